// Text through Qt's font engine: the system font family at a pixel size and weight.
#pragma once

#include <QFont>
#include <QString>
#include <vector>

#include "../Canvas.h"
#include "../Font.h"

namespace tk::qt {

QFont toQFont(const Font& font);
// Breaks text into the lines drawn in a box width wide: one line (elided at the tail when
// truncating), or words wrapped into at most maxLines lines (0 = any), the last one elided.
std::vector<QString> layoutLines(const QString& text, const QFont& font, double width,
                                 LineBreak lineBreak, int maxLines);
// The measures of Font.h, by Qt's font engine; both Qt-drawn backends answer with these.
Size measureText(const std::string& text, const Font& font);
Size measureWrappedText(const std::string& text, const Font& font, double width, int maxLines);
double fontAscent(const Font& font);
double fontLineHeight(const Font& font);

} // namespace tk::qt
