// A non-editable line (or a few lines) of text. The text is drawn from the top of the bounds,
// aligned left, centred or right; what does not fit is truncated at the tail with an ellipsis
// or clipped. Clicks pass through to the superview.
#pragma once

#include <string>

#include "Color.h"
#include "Font.h"
#include "View.h"

namespace tk {

class Label : public View {
public:
    using View::View;
    static std::shared_ptr<Label> make(std::string text = {});

    bool isFlipped() const override { return true; }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return color_; }
    void setTextColor(const Color& color);
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment a);
    LineBreak lineBreak() const { return lineBreak_; }
    void setLineBreak(LineBreak b);
    // At most this many lines; 0 = any number; 1 (the default) is a single line.
    int maximumNumberOfLines() const { return maxLines_; }
    void setMaximumNumberOfLines(int n);

    // The size the text needs: one line, or wrapped to the current width when multi-line.
    Size fittingSize() const;
    // Sets the frame size to fittingSize().
    void sizeToFit();

    void drawRect(Canvas& canvas, const Rect& dirty) override;

private:
    std::string text_;
    Font font_ = Font::system(13);
    Color color_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreak lineBreak_ = LineBreak::TruncateTail;
    int maxLines_ = 1;
};

} // namespace tk
