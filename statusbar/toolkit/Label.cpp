/*
 * Draws and measures text from a handful of stored attributes. Each setter returns early when the
 * value is unchanged, so re-applying the same attributes asks for no repaint; a real change
 * repaints but leaves the frame alone until sizeToFit is called.
 */
#include "Label.h"

#include <cmath>

namespace tk {

std::shared_ptr<Label> Label::make(std::string text) {
    auto label = std::make_shared<Label>();
    label->setText(std::move(text));
    return label;
}

void Label::setText(std::string text) {
    if (text == text_)
        return;
    text_ = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(const Font& font) {
    if (font == font_)
        return;
    font_ = font;
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
    if (color == color_)
        return;
    color_ = color;
    setNeedsDisplay();
}

void Label::setAlignment(TextAlignment a) {
    if (a == alignment_)
        return;
    alignment_ = a;
    setNeedsDisplay();
}

void Label::setLineBreak(LineBreak b) {
    if (b == lineBreak_)
        return;
    lineBreak_ = b;
    setNeedsDisplay();
}

void Label::setMaximumNumberOfLines(int n) {
    if (n == maxLines_)
        return;
    maxLines_ = n;
    setNeedsDisplay();
}

// Wrapping uses the current frame width, so set the width before calling this on a multi-line
// label. With no width yet, the text is measured as a single line.
Size Label::fittingSize() const {
    if (maxLines_ == 1 || frame().width() <= 0)
        return measureText(text_, font_);
    return measureWrappedText(text_, font_, frame().width(), maxLines_);
}

void Label::sizeToFit() {
    setFrameSize(fittingSize());
}

void Label::drawRect(Canvas& canvas, const Rect&) {
    if (text_.empty())
        return;
    LineBreak mode = lineBreak_;
    // Several lines need wrapping, so TruncateTail becomes WordWrap here; Clip is kept as chosen.
    if (maxLines_ != 1 && mode != LineBreak::Clip)
        mode = LineBreak::WordWrap;
    CanvasStateSaver saver(canvas);
    canvas.clipToRect(bounds());
    canvas.drawTextInRect(text_, font_, color_, bounds(), alignment_, mode, maxLines_);
}

} // namespace tk
