/*
 * Sets the layer's final colour at once and lays a fade over it when a duration is given.
 */
#include "BLLayerColor.h"

#include "model/BLPalette.h"

void BLSetLayerColor(tk::Layer& layer, const std::string& keyPath, const tk::OptionalColor& color,
                     double duration) {
    const tk::Color target = color.value_or(tk::Color::clear());
    if (duration > 0) {
        // Read before the model value changes below, since the fade starts from what is shown now.
        const tk::Color from = layer.presentationColor(keyPath).value_or(tk::Color::clear());
        if (from != target) {
            tk::BasicAnimation fade;
            fade.keyPath = keyPath;
            fade.from = from;
            fade.to = target;
            fade.duration = duration;
            fade.timing = BLStandardEasing();
            // The property's name doubles as the animation key, so a new fade replaces the running
            // one.
            layer.addAnimation(std::move(fade), keyPath);
        }
    } else {
        layer.removeAnimation(keyPath);
    }
    // The model value changes without the layer's own default transition.
    tk::Transaction noImplicitAnimation(true);
    layer.setValue(keyPath, target);
}
