#include "QtText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>
#include <cmath>

namespace tk::qt {

QFont toQFont(const Font& font) {
    static const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont f(family);
    // Points here are logical pixels; Qt takes whole pixel sizes.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size))));
    f.setWeight(static_cast<QFont::Weight>(static_cast<int>(font.weight)));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(!font.monospacedDigits);
    return f;
}

static QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<QString> layoutLines(const QString& text, const QFont& font, double width,
                                 LineBreak lineBreak, int maxLines) {
    QFontMetricsF fm(font);
    if (lineBreak != LineBreak::WordWrap || maxLines == 1) {
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (lineBreak == LineBreak::TruncateTail || (lineBreak == LineBreak::WordWrap))
            line = fm.elidedText(line, Qt::ElideRight, width);
        return {line};
    }
    std::vector<QString> lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        bool last = maxLines > 0 && static_cast<int>(lines.size()) == maxLines - 1;
        if (last) {
            QString rest = text.mid(line.textStart()).simplified();
            lines.push_back(fm.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

Size measureText(const std::string& text, const Font& font) {
    QFontMetricsF fm(toQFont(font));
    return {fm.horizontalAdvance(fromUtf8(text)), fm.height()};
}

Size measureWrappedText(const std::string& text, const Font& font, double width, int maxLines) {
    QFont f = toQFont(font);
    QFontMetricsF fm(f);
    auto lines = layoutLines(fromUtf8(text), f, width, LineBreak::WordWrap, maxLines);
    double w = 0;
    for (const QString& line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    return {w, fm.height() * static_cast<double>(lines.size())};
}

double fontAscent(const Font& font) {
    return QFontMetricsF(toQFont(font)).ascent();
}
double fontLineHeight(const Font& font) {
    return QFontMetricsF(toQFont(font)).height();
}

} // namespace tk::qt
