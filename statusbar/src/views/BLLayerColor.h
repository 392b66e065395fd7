// Setting a colour-valued layer property, optionally cross-fading to it.
#pragma once

#include <string>

#include "Color.h"
#include "Layer.h"

// Sets keyPath ("backgroundColor" or "strokeColor") of layer to colour (transparent when
// missing). With duration > 0 the change animates from the colour now on screen, so a transition
// interrupted by another continues from where it was; with duration <= 0 any running transition
// of the property is dropped and the colour shows at once.
void BLSetLayerColor(tk::Layer& layer, const std::string& keyPath, const tk::OptionalColor& color,
                     double duration);
