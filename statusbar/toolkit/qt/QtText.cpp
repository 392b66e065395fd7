/*
 * Turns the toolkit's fonts and UTF-8 text into Qt fonts, broken lines and sizes. Every measure
 * builds its font through toQFont, and wrapped measuring counts the lines layoutLines returns, so
 * a caller that draws those same lines fills the size it was told. Sizes of unwrapped text are
 * kept in a process-wide cache behind a mutex; wrapped sizes and font heights are worked out anew
 * on each call.
 */
#include "QtText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tk::qt {

// The family is looked up on the first call and kept. Sizes round to whole pixels and stay at 1 or
// more, since Qt rejects a pixel size of zero: 12.6 gives 13, 0.3 gives 1. Kerning is off for
// monospaced digits, as pair adjustments could make equal-width digits advance unequally.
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
        // A line break mode that neither truncates nor wraps returns the line at full length, even
        // where it is wider than the box.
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
        // With maxLines 2 this holds for the second line, which takes all the text from its start
        // rather than just what fits, so the ellipsis appears when anything is cut off. With
        // maxLines 0 it never holds and wrapping runs to the end of the text.
        bool last = maxLines > 0 && static_cast<int>(lines.size()) == maxLines - 1;
        if (last) {
            QString rest = text.mid(line.textStart()).simplified();
            lines.push_back(fm.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // The space at a wrap point counts as part of the line before it; left in, it would widen
        // the measured line.
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

namespace {

// Shaping a line is the dear part of measuring, and a panel measures the same few texts (labels,
// percentages, plan names) in every row of every rebuild. The cache is bounded: when full it
// starts again, so no document can grow it.
class MeasureCache {
public:
    std::optional<Size> find(const std::string& text, const Font& font) {
        std::lock_guard lock(mutex_);
        auto found = sizes_.find(Key{text, font});
        if (found == sizes_.end())
            return std::nullopt;
        return found->second;
    }
    void store(const std::string& text, const Font& font, Size size) {
        std::lock_guard lock(mutex_);
        // The whole cache goes at once: storing on top of 8192 entries leaves just the new one.
        // Two threads that miss on the same text both store it, and emplace keeps the first.
        if (sizes_.size() >= kEntries)
            sizes_.clear();
        sizes_.emplace(Key{text, font}, size);
    }

private:
    static constexpr std::size_t kEntries = 8192;
    struct Key {
        std::string text;
        Font font;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Hash {
        std::size_t operator()(const Key& k) const {
            const std::size_t style = std::hash<double>()(k.font.size) * 31 +
                                      static_cast<std::size_t>(k.font.weight) * 2 +
                                      (k.font.monospacedDigits ? 1 : 0);
            return std::hash<std::string>()(k.text) ^ (style * 0x9e3779b97f4a7c15ull);
        }
    };
    std::mutex mutex_;
    std::unordered_map<Key, Size, Hash> sizes_;
};

MeasureCache& measureCache() {
    static auto* cache = new MeasureCache(); // used until the process ends, by any thread
    return *cache;
}

} // namespace

Size measureText(const std::string& text, const Font& font) {
    MeasureCache& cache = measureCache();
    if (auto size = cache.find(text, font))
        return *size;
    QFontMetricsF fm(toQFont(font));
    const Size size{fm.horizontalAdvance(fromUtf8(text)), fm.height()};
    cache.store(text, font, size);
    return size;
}

// The width returned is that of the widest line, not of the box: lines of 180 and 95 in a box of
// 200 give 180, and at a line height of 15 the size is 180 by 30.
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
