// The container of one account: reveals its refresh button while hovered, focused, busy or held
// after a refresh, and folds or unfolds on a click (or Space and Return) when it has a toggle.
// Every account is a stop of the keyboard's loop, so the keyboard scrolls through them all.
#pragma once

#include <functional>
#include <memory>

#include "BLBasicViews.h"

class BLPillButton;

class BLAccountCardView : public BLFillView {
public:
    using BLFillView::BLFillView;

    void mouseUp(const tk::MouseEvent& e) override;
    bool acceptsFirstResponder() const override { return true; }
    bool performPress() override;
    void focusDidChange() override { syncRefreshVisibility(); }
    void updateTrackingAreas() override;
    void viewDidMoveToWindow() override;
    void mouseEntered(const tk::MouseEvent& e) override;
    void mouseExited(const tk::MouseEvent& e) override;
    // Re-reads where the pointer is, then applies the visibility rule.
    void syncHoverFromMouse();
    // The button shows while refreshable and hovered, focused (the card or the button), busy or
    // held; it is usable while refreshable and not busy. Safe to call at any time.
    void syncRefreshVisibility();
    // Keeps the refresh button visible for that many seconds even without hover (a settling
    // glyph stays on screen until it rests). Holds are not counted: the first to expire ends it.
    void holdRefreshFor(double seconds);

    std::shared_ptr<BLPillButton> refreshButton;
    bool accountBusy = false;
    bool refreshable = false;
    bool hovering = false;
    bool refreshHeld = false;
    std::function<void()> onToggle;

private:
    bool containsEvent(const tk::MouseEvent& e) const;
};
