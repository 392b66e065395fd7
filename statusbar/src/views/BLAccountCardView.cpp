/*
 * Decides when a card's refresh button shows and passes clicks on the card to onToggle. Mouse
 * events, focus changes and holdRefreshFor change an input of the visibility rule and then call
 * syncRefreshVisibility, the single place that applies it. accountBusy and refreshable are plain
 * public fields, so whoever sets them must make that call too.
 */
#include "BLAccountCardView.h"

#include "BLPillButton.h"
#include "Platform.h"

bool BLAccountCardView::containsEvent(const tk::MouseEvent& e) const {
    return bounds().contains(convertFromWindow(e.locationInWindow));
}

void BLAccountCardView::mouseUp(const tk::MouseEvent& e) {
    if (!onToggle || !containsEvent(e)) {
        BLFillView::mouseUp(e);
        return;
    }
    performPress();
}

bool BLAccountCardView::performPress() {
    if (!onToggle)
        return false;
    // The toggle rebuilds the panel, which may release this card: keep both alive for the call.
    const std::shared_ptr<tk::View> keepAlive = weak_from_this().lock();
    // Copied because the rebuild may replace or destroy onToggle while it is still running.
    const std::function<void()> toggle = onToggle;
    toggle();
    return true;
}

void BLAccountCardView::updateTrackingAreas() {
    BLFillView::updateTrackingAreas();
    removeAllTrackingAreas();
    addTrackingArea(bounds(), tk::TrackingMouseEnteredAndExited | tk::TrackingActiveAlways |
                                  tk::TrackingInVisibleRect);
    syncHoverFromMouse();
}

void BLAccountCardView::viewDidMoveToWindow() {
    BLFillView::viewDidMoveToWindow();
    syncHoverFromMouse();
}

void BLAccountCardView::mouseEntered(const tk::MouseEvent&) {
    hovering = true;
    syncRefreshVisibility();
}

void BLAccountCardView::mouseExited(const tk::MouseEvent& e) {
    // Moving onto a child's own tracking area reports an exit while still inside the card.
    if (containsEvent(e))
        return;
    hovering = false;
    syncRefreshVisibility();
}

void BLAccountCardView::syncHoverFromMouse() {
    // Without a window there is no pointer position to ask for, so the last hovering value stands.
    if (window() != nullptr) {
        const std::optional<tk::Point> mouse = mouseLocationInView();
        hovering = mouse && bounds().contains(*mouse);
    }
    syncRefreshVisibility();
}

void BLAccountCardView::syncRefreshVisibility() {
    if (!refreshButton)
        return;
    const bool visible =
        refreshable && (hovering || accountBusy || refreshHeld || containsFirstResponder());
    refreshButton->setHidden(!visible);
    const bool enabled = refreshable && !accountBusy;
    // BLPillButton::setEnabled reapplies the look without animation even for an equal value, which
    // would cut short a running fade.
    if (refreshButton->isEnabled() != enabled)
        refreshButton->setEnabled(enabled);
}

void BLAccountCardView::holdRefreshFor(double seconds) {
    // Written as a negation so that NaN is turned away along with zero and negatives.
    if (!(seconds > 0))
        return;
    refreshHeld = true;
    syncRefreshVisibility();
    // A rebuild may replace the card meanwhile; then the expiry has nothing to do.
    std::weak_ptr<tk::View> weak = weak_from_this();
    tk::platform().mainQueue.after(seconds, [weak] {
        auto card = std::static_pointer_cast<BLAccountCardView>(weak.lock());
        if (!card)
            return;
        card->refreshHeld = false;
        card->syncRefreshVisibility();
    });
}
