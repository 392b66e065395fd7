// Paints view trees and layer trees into a canvas, from presentation values at a media time.
#pragma once

namespace tk {

class Canvas;
class Layer;
class View;

// Paints view (in its superview's space) and its subtree, but for the views that clipping views
// above keep out of sight (View::isOutOfSight).
void paintView(View& view, Canvas& canvas, double mediaTime);
// Paints a standalone layer (in its superlayer's space) and its sublayers.
void paintLayer(const Layer& layer, Canvas& canvas, double mediaTime);

} // namespace tk
