// The rules that place text and images in their boxes: truncation, clipping and wrapping of
// label text, and where an image view puts its image under each scaling rule.
#include <QFontMetricsF>
#include <QStringList>

#include "ImageView.h"
#include "ToolkitTestSupport.h"
#include "qt/QtText.h"

namespace {

QString layoutOf(const std::vector<QString>& lines) {
    QStringList all;
    for (const QString& l : lines)
        all << l;
    return all.join('|');
}

} // namespace

TEST(LabelText, TruncatesClipsOrWrapsToTheBox) {
    tk::testing::TestPlatform platform; // fonts need the application
    const tk::Font font = tk::Font::system(13);
    const QFont qfont = tk::qt::toQFont(font);
    const QFontMetricsF metrics(qfont);
    const QString text = "Brimlock usage panel";

    auto tail = tk::qt::layoutLines(text, qfont, 60, tk::LineBreak::TruncateTail, 1);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_TRUE(tail[0].endsWith(QChar(0x2026))) << tail[0].toStdString();
    EXPECT_LE(metrics.horizontalAdvance(tail[0]), 60);

    auto clip = tk::qt::layoutLines(text, qfont, 60, tk::LineBreak::Clip, 1);
    EXPECT_EQ(layoutOf(clip), text) << "clipping keeps the whole text; the box cuts it";

    auto fits = tk::qt::layoutLines(text, qfont, 1000, tk::LineBreak::TruncateTail, 1);
    EXPECT_EQ(layoutOf(fits), text);

    // Two lines at most: the first breaks at a word, the rest is elided on the second.
    const QString hint = "Add an account in Brimlock to show live usage here.";
    auto wrapped = tk::qt::layoutLines(hint, qfont, 120, tk::LineBreak::WordWrap, 2);
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_TRUE(hint.startsWith(wrapped[0]));
    EXPECT_TRUE(wrapped[1].endsWith(QChar(0x2026)));
    for (const QString& line : wrapped)
        EXPECT_LE(metrics.horizontalAdvance(line), 120);
    auto unlimited = tk::qt::layoutLines(hint, qfont, 120, tk::LineBreak::WordWrap, 0);
    EXPECT_GT(unlimited.size(), 2u);
    EXPECT_EQ(layoutOf(unlimited).replace('|', ' '), hint);

    tk::Size two = tk::measureWrappedText(hint.toStdString(), font, 120, 2);
    EXPECT_DOUBLE_EQ(two.height, 2 * tk::fontLineHeight(font));
    EXPECT_LE(two.width, 120);
}

TEST(ImageViewScaling, PlacesTheImageByItsRule) {
    tk::testing::TestPlatform platform;
    struct Case {
        tk::ImageScaling scaling;
        tk::Size image;
        tk::Rect expected; // in a 40 × 20 view
    };
    const Case cases[] = {
        {tk::ImageScaling::ProportionallyDown, {10, 10}, {15, 5, 10, 10}}, // small: as is
        {tk::ImageScaling::ProportionallyDown, {80, 80}, {10, 0, 20, 20}}, // large: shrunk
        {tk::ImageScaling::ProportionallyUpOrDown, {10, 5}, {0, 0, 40, 20}},
        {tk::ImageScaling::AxesIndependently, {10, 10}, {0, 0, 40, 20}},
        {tk::ImageScaling::None, {80, 80}, {-20, -30, 80, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scaling));
        tk::Image image = tk::Image::bitmap(1, 1);
        image.setSize(c.image);
        auto view = tk::ImageView::make(image);
        view->setFrame({0, 0, 40, 20});
        view->setScaling(c.scaling);
        EXPECT_EQ(view->imageRect(), c.expected);
    }
    auto empty = tk::ImageView::make();
    empty->setFrame({0, 0, 40, 20});
    EXPECT_TRUE(empty->imageRect().isEmpty());
}
