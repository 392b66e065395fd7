// The view and layer trees painted through the Qt painter into bitmaps, checked at known
// pixels. The window content is 200 × 100 points, snapshots are at 1 pixel per point.
#include <cmath>
#include <filesystem>
#include <numbers>
#include <unistd.h>

#include "Canvas.h"
#include "ImageView.h"
#include "Label.h"
#include "Layer.h"
#include "ScrollView.h"
#include "ToolkitTestSupport.h"

using namespace toolkit_test;

namespace {

const tk::Color kRed{1, 0, 0, 1};
const tk::Color kBlue{0, 0, 1, 1};
// Alpha is 0, so a comparison with this colour checks in effect only that the pixel is
// transparent.
const tk::Color kClear = tk::Color::clear();

// Fills a rectangle given in its own space, to show which way that space runs.
class MarkerView : public tk::View {
public:
    // The mark is in the view's own coordinates, so the same rectangle lands at the top or the
    // bottom depending on the flipped flag.
    MarkerView(bool flipped, tk::Rect mark) : flipped_(flipped), mark_(mark) {}
    bool isFlipped() const override { return flipped_; }
    void drawRect(tk::Canvas& canvas, const tk::Rect&) override { canvas.fillRect(mark_, kRed); }

private:
    bool flipped_;
    tk::Rect mark_;
};

std::shared_ptr<tk::View> layerView(tk::Color background, double radius) {
    auto view = std::make_shared<tk::FlippedView>();
    // The backing layer is requested first, because the next lines set its properties.
    view->setWantsLayer(true);
    view->layer()->setBackgroundColor(background);
    view->layer()->setCornerRadius(radius);
    return view;
}

} // namespace

class Rendering : public WindowTest {};

TEST_F(Rendering, FlippedViewsDrawFromTheTopAndUnflippedFromTheBottom) {
    // Both views are 40 high with a mark 10 high at y = 0. Flipped, it covers rows 0 to 9 from the
    // top. Unflipped, it covers rows 30 to 39.
    show(std::make_shared<MarkerView>(true, tk::Rect{0, 0, 40, 10}), {0, 0, 40, 40});
    show(std::make_shared<MarkerView>(false, tk::Rect{0, 0, 40, 10}), {100, 0, 40, 40});
    tk::Image shot = snapshot();
    EXPECT_TRUE(colorNear(shot.pixel(20, 5), kRed));
    EXPECT_TRUE(colorNear(shot.pixel(20, 35), kClear));
    EXPECT_TRUE(colorNear(shot.pixel(120, 5), kClear));
    EXPECT_TRUE(colorNear(shot.pixel(120, 35), kRed));
}

TEST_F(Rendering, LayerBackgroundCornerRadiusBorderAndClipping) {
    auto box = layerView(kBlue, 10);
    box->layer()->setMasksToBounds(true);
    box->layer()->setBorderColor(kRed);
    box->layer()->setBorderWidth(2);
    // The box covers x 10 to 90 and y 10 to 70 in the window. Its child's frame is relative to the
    // box, so it covers x 70 to 110 and y 50 to 90.
    show(box, {10, 10, 80, 60});
    // A child sticking out of the rounded box is cut at its edge.
    auto child = layerView(kRed, 0);
    child->setFrame({60, 40, 40, 40});
    box->addSubview(child);

    tk::Image shot = snapshot();
    EXPECT_TRUE(colorNear(shot.pixel(50, 40), kBlue)) << "inside";
    // The corner's arc has its centre at (20, 20) and radius 10. This pixel's centre is about 12
    // away, so it lies outside the arc.
    EXPECT_TRUE(colorNear(shot.pixel(11, 11), kClear)) << "rounded corner";
    EXPECT_TRUE(colorNear(shot.pixel(50, 10), kRed)) << "border, top edge";
    EXPECT_TRUE(colorNear(shot.pixel(80, 60), kRed)) << "child inside the box";
    // x = 95 is within the child but past the box's right edge at 90, so only clipping can leave
    // it clear.
    EXPECT_TRUE(colorNear(shot.pixel(95, 65), kClear)) << "child outside the box is clipped";
}

TEST_F(Rendering, ViewAlphaAndHiddenViews) {
    auto half = layerView(kBlue, 0);
    // Alpha is set on the parent only and applies to the finished group. Blending the two views
    // one by one at 0.5 would give 0.75 where they overlap, and the pixel at (10, 10) would show
    // it.
    half->setAlphaValue(0.5);
    show(half, {0, 0, 50, 50});
    // A child over its parent in a half-transparent group composes as one: no darker overlap.
    auto inner = layerView(kBlue, 0);
    inner->setFrame({0, 0, 20, 20});
    half->addSubview(inner);
    auto hidden = layerView(kRed, 0);
    hidden->setHidden(true);
    show(hidden, {100, 0, 50, 50});

    tk::Image shot = snapshot();
    EXPECT_TRUE(colorNear(shot.pixel(30, 30), tk::Color{0, 0, 1, 0.5}));
    EXPECT_TRUE(colorNear(shot.pixel(10, 10), tk::Color{0, 0, 1, 0.5}));
    EXPECT_TRUE(colorNear(shot.pixel(120, 20), kClear));
}

TEST_F(Rendering, ShapeLayersStrokeRotateAndFollowAnimations) {
    auto host = std::make_shared<tk::FlippedView>();
    host->setWantsLayer(true);
    show(host, {0, 0, 100, 100});
    // A horizontal bar, 40 long and 4 thick, centred in a 40 × 40 layer at (50, 50).
    auto bar = tk::ShapeLayer::make();
    tk::Path path;
    path.moveTo({0, 20});
    path.lineTo({40, 20});
    bar->setPath(path);
    bar->setLineWidth(4);
    bar->setStrokeColor(kRed);
    // Position places the middle of these bounds, so the bar covers x 30 to 70 and y 48 to 52 in
    // the host. It also turns about that middle.
    bar->setBounds({0, 0, 40, 40});
    bar->setPosition({50, 50});
    host->layer()->addSublayer(bar);

    tk::Image shot = snapshot();
    EXPECT_TRUE(colorNear(shot.pixel(35, 50), kRed));
    EXPECT_TRUE(colorNear(shot.pixel(50, 35), kClear));

    // A quarter turn, half-way through an animation from 0 to a half turn.
    tk::BasicAnimation turn;
    turn.keyPath = tk::keys::rotationZ;
    turn.from = 0.0;
    turn.to = std::numbers::pi;
    turn.duration = 1;
    bar->addAnimation(turn, "turn");
    // Half of 1 s gives half of pi, a quarter turn. The bar now covers x 48 to 52 and y 30 to 70,
    // so the two sampled pixels swap colours. The direction of the turn makes no difference to a
    // bar that is symmetric about its centre.
    platform.advance(0.5);
    shot = snapshot();
    EXPECT_TRUE(colorNear(shot.pixel(50, 35), kRed));
    EXPECT_TRUE(colorNear(shot.pixel(35, 50), kClear));
}

TEST_F(Rendering, AGradientMaskFadesTheMaskedView) {
    auto strip = layerView(kBlue, 0);
    show(strip, {0, 0, 200, 20});
    auto mask = tk::GradientLayer::make();
    mask->setColors({tk::Color{0, 0, 0, 0}, tk::Color{0, 0, 0, 1}});
    // Start and end points are fractions of the mask's bounds, so the gradient runs from the left
    // edge to the right at mid height.
    mask->setStartPoint({0, 0.5});
    mask->setEndPoint({1, 0.5});
    mask->setFrame({0, 0, 200, 20});
    // Only the mask's alpha counts: its colours are black, yet the strip stays blue. Alpha grows
    // as x / 200, which gives about 0.01 at x = 2, 0.5 at x = 100 and 0.99 at x = 197.
    strip->layer()->setMask(mask);

    tk::Image shot = snapshot();
    EXPECT_LT(shot.pixel(2, 10).alpha, 0.05);
    EXPECT_NEAR(shot.pixel(100, 10).alpha, 0.5, 0.03);
    EXPECT_GT(shot.pixel(197, 10).alpha, 0.95);
    // Alpha is forced to 1 on the sampled pixel so that only its colour is compared.
    EXPECT_TRUE(colorNear(shot.pixel(197, 10).withAlpha(1), kBlue, 4));
}

TEST_F(Rendering, ImagesKeepTheirOrientationAndTint) {
    // A drawn image handler paints the lower half (y up) red.
    tk::Image lowerHalf = tk::Image::drawn({20, 20}, [](tk::Canvas& c, const tk::Rect& r) {
        // With y pointing up, the half from minY is the lower one, which is rows 10 to 19 on
        // screen.
        c.fillRect({r.minX(), r.minY(), r.width(), r.height() / 2}, kRed);
    });
    auto view = tk::ImageView::make(lowerHalf);
    show(view, {0, 0, 20, 20});
    // A bitmap with its top row of pixels blue, tinted red, scaled up into 40 × 40.
    tk::Image bitmap = tk::Image::bitmap(4, 4);
    // Painting into a bitmap runs from the top, unlike the drawn handler above, so y = 0 is the
    // top row. Scaled by 10 it covers rows 0 to 9 of the view.
    bitmap.paint([](tk::Canvas& c) { c.fillRect({0, 0, 4, 1}, kBlue); });
    auto tinted = tk::ImageView::make(bitmap);
    tinted->setScaling(tk::ImageScaling::ProportionallyUpOrDown);
    // The tint replaces the colour and keeps the alpha. The blue row turns red and the empty rows
    // stay clear.
    tinted->setTintColor(kRed);
    show(tinted, {100, 0, 40, 40});

    tk::Image shot = snapshot();
    EXPECT_TRUE(colorNear(shot.pixel(10, 15), kRed)) << "lower half on screen";
    EXPECT_TRUE(colorNear(shot.pixel(10, 5), kClear));
    EXPECT_TRUE(colorNear(shot.pixel(120, 4), kRed)) << "top row, tinted";
    EXPECT_TRUE(colorNear(shot.pixel(120, 30), kClear));
}

TEST_F(Rendering, LabelsDrawTextInsideTheirBoundsAndTruncate) {
    auto label = tk::Label::make("Brimlock usage panel");
    label->setFont(tk::Font::system(13, tk::FontWeight::Semibold));
    label->setTextColor(kRed);
    tk::Size fitted = label->fittingSize();
    // A fitting width above 60 is what makes the 60 point frame below cut the text.
    EXPECT_GT(fitted.width, 60);
    EXPECT_GT(fitted.height, 12);
    EXPECT_LT(fitted.height, 20);
    show(label, {0, 0, 60, 20});

    tk::Image shot = snapshot();
    // The scan runs 40 columns past the label so that any spill is counted. The 0.3 alpha
    // threshold leaves out faint anti-aliased edges.
    int inside = 0, outside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            if (shot.pixel(x, y).alpha > 0.3)
                ++(x < 60 ? inside : outside);
    EXPECT_GT(inside, 30) << "text drawn";
    EXPECT_EQ(outside, 0) << "nothing past the label's width";

    // Wider fonts measure wider; monospaced digits do not change the height.
    EXPECT_GT(tk::measureText("0000", tk::Font::system(13, tk::FontWeight::Bold)).width,
              tk::measureText("0000", tk::Font::system(13)).width);
    // Digits of equal width keep changing numbers from shifting the text, and equal heights mean
    // either font fits the same row.
    EXPECT_EQ(tk::measureText("12", tk::Font::monospacedDigitSystem(11)).height,
              tk::measureText("12", tk::Font::system(11)).height);
}

TEST_F(Rendering, ClippedTextThatOverflowsKeepsItsStartWhateverTheAlignment) {
    const std::string text = "50% used \u00b7 in 3 weeks 2 days";
    const tk::Font font = tk::Font::monospacedDigitSystem(11, tk::FontWeight::Medium);
    auto clipped = [&](tk::TextAlignment alignment, const std::string& s) {
        auto label = tk::Label::make(s);
        label->setFont(font);
        label->setTextColor(kRed);
        label->setAlignment(alignment);
        label->setLineBreak(tk::LineBreak::Clip);
        return label;
    };
    // The comparison below means something only if the text overflows. If it fitted, the three
    // alignments would rightly differ.
    ASSERT_GT(tk::measureText(text, font).width, 120) << "the text must overflow its 60 points";
    // The reference: the same text from the left edge, clipped at 60 points.
    show(clipped(tk::TextAlignment::Left, text), {0, 0, 60, 16});
    // Rows start 20 points apart and are 16 high, so text from one row does not reach the next
    // one's scan.
    show(clipped(tk::TextAlignment::Right, text), {0, 20, 60, 16});
    show(clipped(tk::TextAlignment::Center, text), {0, 40, 60, 16});
    // Text that fits stays where its alignment puts it.
    show(clipped(tk::TextAlignment::Right, "12"), {0, 60, 60, 16});

    tk::Image shot = snapshot();
    auto inkIn = [&](int top, int x0, int x1) {
        int ink = 0;
        for (int y = top; y < top + 16; ++y)
            for (int x = x0; x < x1; ++x)
                ink += shot.pixel(x, y).alpha > 0.3;
        return ink;
    };
    // Without ink in the reference row, the rows below could match it simply by being empty.
    ASSERT_GT(inkIn(0, 0, 20), 10) << "the reference shows the start of the text";
    const struct {
        const char* name;
        int top;
    } rows[] = {{"right-aligned", 20}, {"centred", 40}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int differing = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 100; ++x)
                differing += !colorNear(shot.pixel(x, row.top + y), shot.pixel(x, y));
        EXPECT_EQ(differing, 0) << "drawn as the left-aligned text, end clipped";
    }
    // "12" is much narrower than its 60 point box, so right alignment leaves the left half empty.
    EXPECT_EQ(inkIn(60, 0, 30), 0) << "fitting right-aligned text keeps to the right";
    EXPECT_GT(inkIn(60, 45, 60), 5);
}

TEST_F(Rendering, ScrollViewsShowTheScrolledPartOfTheDocument) {
    auto scroll = std::make_shared<tk::ScrollView>(tk::Rect{0, 0, 50, 50});
    auto document = std::make_shared<tk::FlippedView>(tk::Rect{0, 0, 50, 200});
    auto mark = layerView(kRed, 0);
    // The mark lies at y 100 to 110 of the document, below the 50 points first on show.
    mark->setFrame({0, 100, 50, 10});
    document->addSubview(mark);
    scroll->setDocumentView(document);
    show(scroll, {0, 0, 50, 50});

    EXPECT_TRUE(colorNear(snapshot().pixel(25, 5), kClear));
    // Scrolled by 95, the mark moves to rows 5 to 14 of the view.
    scroll->scrollToPoint({0, 95});
    EXPECT_TRUE(colorNear(snapshot().pixel(25, 8), kRed));
    EXPECT_TRUE(colorNear(snapshot().pixel(25, 60), kClear)) << "nothing below the clip";
    // The furthest offset is the document's height less the view's, 200 - 50 = 150.
    scroll->scrollToPoint({0, 1000});
    EXPECT_EQ(scroll->scrollOffset(), (tk::Point{0, 150})) << "clamped to the document";
    EXPECT_EQ(scroll->documentVisibleRect(), (tk::Rect{0, 150, 50, 50}));

    // A trackpad scroll of 30 points toward the start.
    platform.scroll(onScreen(*scroll, {25, 25}), 0, 30);
    EXPECT_EQ(scroll->scrollOffset(), (tk::Point{0, 120}));
}

TEST(ImageLoading, SVGRendersToPixelsAndBadTextGivesNoImage) {
    tk::testing::TestPlatform platform;
    const char* svg = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 24 24">
<path fill="#000000" fill-rule="evenodd" d="M0 0H24V24H0Z M6 6h12v12H6z"/></svg>)";
    // The view box is 24 units wide, so 24 pixels give one pixel per unit whatever width the text
    // declares. The inner square covers 6 to 18, which puts (12, 12) in the hole and (2, 2) in the
    // solid border.
    tk::Image image = tk::Image::fromSVG(svg, 24, 24);
    ASSERT_TRUE(image);
    EXPECT_EQ(image.pixelWidth(), 24);
    EXPECT_GT(image.pixel(2, 2).alpha, 0.95);
    EXPECT_LT(image.pixel(12, 12).alpha, 0.05) << "even-odd hole";
    // Neither cut-off markup nor plain text yields an image, and the result tests false.
    EXPECT_FALSE(tk::Image::fromSVG("<svg", 24, 24));
    EXPECT_FALSE(tk::Image::fromSVG("not svg at all", 24, 24));

    // PNG output for the rendering tests' artefacts.
    auto file = std::filesystem::temp_directory_path() /
                ("toolkit-svg-" + std::to_string(::getpid()) + ".png");
    // The process id in the file name keeps test processes that run at the same time from writing
    // to one file.
    EXPECT_TRUE(image.writePNG(file.string()));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    std::filesystem::remove(file);
}

TEST_F(Rendering, SublayerChangesAndRunningAnimationsKeepTheWindowRepainting) {
    // The repaint counter belongs to the test window type, so the general window pointer is cast
    // first.
    auto test = std::dynamic_pointer_cast<tk::testing::TestWindow>(window);
    ASSERT_TRUE(test);
    auto host = layerView(kBlue, 0);
    show(host, {0, 0, 40, 40});
    auto glyph = tk::ShapeLayer::make();
    host->layer()->addSublayer(glyph);
    (void)snapshot();

    // Read after the first snapshot, so requests made while building the tree do not count.
    int before = test->displayRequests;
    {
        // With actions disabled no implicit animation starts, so a new request can come only from
        // the change itself.
        tk::Transaction noActions;
        glyph->setStrokeColor(kRed);
    }
    EXPECT_GT(test->displayRequests, before) << "a sublayer's change reaches the window";
    before = test->displayRequests;
    {
        tk::Transaction noActions;
        glyph->setStrokeColor(kRed); // the same value again
    }
    // Without this, code that sets the same properties again on each update would keep the window
    // repainting.
    EXPECT_EQ(test->displayRequests, before) << "re-applying a value asks for nothing";

    EXPECT_FALSE(window->hasRunningAnimations());
    tk::BasicAnimation spin;
    spin.keyPath = tk::keys::rotationZ;
    spin.from = 0.0;
    spin.to = 1.0;
    spin.duration = 0.5;
    glyph->addAnimation(spin, "spin");
    EXPECT_TRUE(window->hasRunningAnimations());
    // 0.6 s passes the 0.5 s duration, so the animation ends and the window no longer needs
    // frames.
    platform.advance(0.6);
    EXPECT_FALSE(window->hasRunningAnimations()) << "finished and removed";
    spin.repeatCount = tk::BasicAnimation::forever;
    glyph->addAnimation(spin, "spin");
    // This is 200 times the duration, and only the endless repeat keeps the animation running.
    platform.advance(100);
    EXPECT_TRUE(window->hasRunningAnimations());
    // The animation sits on a sublayer of the host's layer, so the answer must take account of
    // hidden views above it.
    host->setHidden(true);
    EXPECT_FALSE(window->hasRunningAnimations()) << "hidden views need no frames";
}
