// The provider switcher: a strip of chips with a highlight behind the selected one. A click
// selects at once in the panel and reports to the host only once the highlight has slid over
// and no newer click (or dispose) superseded it.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "BLStatusBarController.h"
#include "Label.h"
#include "Layer.h"
#include "model/BLPalette.h"
#include "platform/BLPlatformAccess.h"
#include "views/BLBasicViews.h"
#include "views/BLFilterScrollView.h"
#include "views/BLPillButton.h"

namespace {

// Lays out one chip per provider filter, puts a movable highlight behind them and wraps the strip
// in a scroll view when it is wider than the room given. A click does not rebuild the panel: it
// writes the selection into the state, recolours the existing chips, starts the highlight's slide
// and queues the report to the host. The slide and the report both carry the value
// providerSelectionGeneration had at their click, and do nothing more once the counter has moved
// on. A rebuild replaces providerIndicator, which ends a running slide but does not cancel the
// report.
constexpr double kStripHeight = 28;
// Left around the chips on all sides: 2 above, 24 of chip and 2 below make up the strip height of
// 28.
constexpr double kInset = 2;
constexpr double kChipHeight = 24;

// Used both to measure the labels and to draw them. If the two differed, the chip widths would no
// longer match their text.
tk::Font chipFont() {
    return tk::Font::system(11, tk::FontWeight::Medium);
}

// The step sets only how often the highlight is redrawn. Its position follows the clock, so a late
// step skips ahead and does not lengthen the slide.
constexpr double kSlideStep = 1.0 / 60;

// Moves each edge and size in a straight line from a at 0 to b at 1. From x 2 to x 42, a fraction
// of 0.25 gives 12.
tk::Rect blend(const tk::Rect& a, const tk::Rect& b, double f) {
    return {a.minX() + (b.minX() - a.minX()) * f, a.minY() + (b.minY() - a.minY()) * f,
            a.width() + (b.width() - a.width()) * f, a.height() + (b.height() - a.height()) * f};
}

// The same rectangle serves the chip button and, for the selected chip, the highlight, which keeps
// the two aligned.
struct FilterChip {
    std::string id;
    std::string label;
    tk::Rect rect; // in the strip
};

// The chips side by side from the strip's inset, each as wide as its label and 16 points more;
// the selected index is that of the last chip whose id is the selection, else 0.
std::vector<FilterChip> layOutChips(const BLDocument& filters, const std::string& selected,
                                    std::size_t& selectedIndex) {
    std::vector<FilterChip> chips;
    selectedIndex = 0;
    double x = kInset;
    for (const BLDocument& element : filters) {
        const BLDocument& filter = BLObjectElement(element);
        FilterChip chip{BLStringIn(filter, "id", ""), BLStringIn(filter, "label", "All"), {}};
        // Rounded up so that a fractional text width is not cut. Labels 20.3 and 40 points wide
        // give chips of 37 and 56, at x 2 and 39; they end at 95, and the strip is 97 wide.
        const double chipWidth = std::ceil(tk::measureText(chip.label, chipFont()).width) + 16;
        chip.rect = {x, kInset, chipWidth, kChipHeight};
        x += chipWidth;
        // Read before the chip is appended, so the current size is the index this chip is about to
        // get.
        if (chip.id == selected)
            selectedIndex = chips.size();
        chips.push_back(std::move(chip));
    }
    return chips;
}

} // namespace

// Animates by a function that queues itself again after each frame, until the time is up or one of
// its checks fails. The first move comes one step after the call.
void BLStatusBarController::slideHighlight(const std::shared_ptr<BLStatusBarController>& controller,
                                           const std::shared_ptr<BLFillView>& highlight,
                                           const tk::Rect& to, std::uint64_t generation) {
    // The controller and the highlight are held weakly, so a running slide keeps neither alive.
    struct Slide {
        std::weak_ptr<BLStatusBarController> controller;
        std::weak_ptr<BLFillView> highlight;
        tk::Rect from, to;
        double start;
        std::uint64_t generation;
    };
    // Starts from where the highlight is now, so a click during a slide continues from the halfway
    // position without a jump back.
    auto slide = std::make_shared<Slide>(Slide{controller, highlight, highlight->frame(), to,
                                               tk::platform().mainQueue.mediaTime(), generation});
    auto step = std::make_shared<std::function<void()>>();
    *step = [slide, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        auto owner = slide->controller.lock();
        auto view = slide->highlight.lock();
        // Stops when the controller or view is gone, when a newer click has raised the generation,
        // or when a rebuild has put another highlight in place.
        if (!owner || !view || owner->providerSelectionGeneration != slide->generation ||
            owner->providerIndicator != view)
            return;
        const double elapsed = tk::platform().mainQueue.mediaTime() - slide->start;
        // Sets the exact target at the end, because the last timed step rarely falls on the full
        // duration.
        if (elapsed >= BLMotionNormal) {
            view->setFrame(slide->to);
            return;
        }
        const double eased = BLStandardEasing().evaluate(elapsed / BLMotionNormal);
        view->setFrame(blend(slide->from, slide->to, eased));
        if (auto next = weakStep.lock())
            tk::platform().mainQueue.after(kSlideStep, [next] { (*next)(); });
    };
    // The step function owns itself only through the queued tasks.
    tk::platform().mainQueue.after(kSlideStep, [step] { (*step)(); });
}

// Returns the bare strip if it fits the width, else a scroll view around it. It also points
// providerIndicator and providerScroll at the new views, on which the click handler relies.
std::shared_ptr<tk::View> BLStatusBarController::buildProviderSwitcher(const BLDocument& filters,
                                                                       const std::string& selected,
                                                                       double width,
                                                                       const BLPalette& palette) {
    std::size_t selectedIndex = 0;
    const std::vector<FilterChip> chips = layOutChips(filters, selected, selectedIndex);
    const double chipsEnd = chips.empty() ? kInset : chips.back().rect.maxX();

    auto strip = std::make_shared<BLFillView>(tk::Rect{0, 0, chipsEnd + kInset, kStripHeight});
    strip->setFillColor(palette.track.withAlpha(0.55));
    strip->setBorderColor(palette.border);
    strip->setCornerRadius(6);
    strip->setFocusGroup(true);

    auto highlight =
        std::make_shared<BLFillView>(chips.empty() ? tk::Rect{} : chips[selectedIndex].rect);
    highlight->setFillColor(palette.surface);
    highlight->setBorderColor(palette.border);
    highlight->setCornerRadius(4);
    // Added before the chips, so that it lies behind their labels.
    strip->addSubview(highlight);
    providerIndicator = highlight;

    for (std::size_t i = 0; i < chips.size(); ++i) {
        auto chip = BLPillButton::buttonWithTitle(chips[i].label, BLPillStylePlain, palette,
                                                  shared_from_this(),
                                                  &BLStatusBarController::providerFilterClicked);
        chip->setProviderIdentifier(chips[i].id);
        chip->setTitleFont(chipFont());
        // Clear at rest and on hover, so that the highlight shows through the selected chip; only
        // a press draws a background of its own.
        chip->setRestBg(tk::Color::clear());
        chip->setHoverBg(tk::Color::clear());
        chip->setPressedBg(palette.textPrimary.withAlpha(0.1));
        chip->setCornerRadius(4);
        chip->setFgColor(i == selectedIndex ? palette.textPrimary : palette.textSecondary);
        chip->setFrame(chips[i].rect);
        chip->setToolTip(chips[i].label);
        chip->setAccessible(
            {tk::AccessibleRole::RadioButton, chips[i].label, {}, {}, i == selectedIndex});
        chip->setIdentifier("chip:" + chips[i].id);
        strip->addSubview(chip);
    }

    if (strip->frame().width() <= width) {
        providerScroll.reset();
        return strip;
    }

    auto scroll = std::make_shared<BLFilterScrollView>(tk::Rect{0, 0, width, kStripHeight});
    scroll->setDocumentView(strip);
    // Has to be read before providerScroll is pointed at the new view below.
    auto previous = providerScroll.lock();
    // A rebuild of an open panel keeps the strip where the user left it. Otherwise the strip
    // scrolls until the selected chip is visible, with 2 points to spare on each side.
    if (isPanelVisible() && previous)
        scroll->scrollToOffset(previous->documentVisibleRect().origin);
    else
        scroll->scrollRectToVisible(highlight->frame().insetBy(-2, 0));
    scroll->updateFades();
    providerScroll = scroll;
    return scroll;
}

void BLStatusBarController::providerFilterClicked(tk::Control* sender) {
    auto* chip = dynamic_cast<BLPillButton*>(sender);
    if (!chip)
        return;
    const std::string id = chip->providerIdentifier().value_or(std::string());
    // A click on the selected chip changes nothing. It does not raise the generation either, so a
    // report still waiting for that selection goes out.
    if (id == BLStringIn(state, "selectedProvider", ""))
        return;

    BLDocument next = state;
    next["selectedProvider"] = id;
    state = std::move(next);
    // Passed to BLAcceptStateDocument with the next document from the host, which may have been
    // written before the host heard of this click.
    pendingProviderSelection = id;

    const BLPalette palette = BLPaletteFor(BLResolveDarkTheme(state), BLPrefersHighContrast());
    if (tk::View* strip = chip->superview()) {
        // The highlight is also a subview of the strip; the cast skips it, as it is not a button.
        for (const auto& sibling : strip->subviews()) {
            auto* other = dynamic_cast<BLPillButton*>(sibling.get());
            if (!other)
                continue;
            other->setFgColor(other->providerIdentifier().value_or(std::string()) == id
                                  ? palette.textPrimary
                                  : palette.textSecondary);
            other->setAccessibleSelected(other == chip);
            other->applyStateAnimated(false);
        }
    }

    // The lock is null when the strip fits without scrolling, and there is then nothing to move.
    if (auto scroll = std::dynamic_pointer_cast<BLFilterScrollView>(providerScroll.lock()))
        scroll->scrollRectToVisible(chip->frame().insetBy(-2, 0));

    // Raised before the slide and the report are set up, so that both carry the new value and
    // those of earlier clicks become stale.
    const std::uint64_t generation = ++providerSelectionGeneration;
    auto self = shared_from_this();
    if (providerIndicator)
        slideHighlight(self, providerIndicator, chip->frame(), generation);

    // The report waits for the slide to finish; it keeps the controller until then, and a newer
    // click or a dispose in the meantime drops it.
    tk::platform().mainQueue.after(BLMotionNormal, [self, generation, id] {
        if (self->providerSelectionGeneration == generation && self->onSelectProvider)
            self->onSelectProvider(id.c_str());
    });
}
