// The status item on Linux trays. Where the session runs a StatusNotifierItem watcher (KDE
// Plasma, GNOME's AppIndicator extension, swaybar, waybar) the item is a NotifierItem of our
// own, whose Activate(x, y) gives the click's position; the panel then hangs from that point.
// On an X11 session without a watcher it is a QSystemTrayIcon docked into the XEmbed tray,
// whose window gives the anchor. The item moves between the two as watchers and their hosts
// come and go. Where neither shows it, that is said once on standard error, and the item
// appears when a tray starts.
#pragma once

#include <QRect>
#include <memory>
#include <optional>
#include <vector>

#include "../StatusItem.h"
#include "QtTrayIconArt.h"

class QSystemTrayIcon;

namespace tk::qt {

class NotifierItem;

class QtStatusItem final : public StatusItem {
public:
    QtStatusItem();
    ~QtStatusItem() override;

    std::optional<Rect> buttonRectOnScreen() const override;
    bool containsScreenPoint(Point p) const;

    // While a tray's Activate is being handled: the position it passed, in screen
    // coordinates. The pointer is there, whether or not this process can see it.
    static std::optional<Point> activationPoint();

    // The anchor a tray's click position stands for: the item is taken to sit centred in a bar
    // along the screen edge nearest the point, so the rectangle spans that bar's thickness.
    // Qt coordinates (y down).
    static QRect anchorForActivation(QPoint position, const QRect& screen);
    // Whether a tray's click position says where the click was. Some trays pass (0, 0), and
    // waybar passes the position inside its icon, which lands near an output's top-left
    // corner: a point within one icon size of that corner is no point.
    static bool isTrustedActivationPoint(QPoint position, const std::vector<QRect>& screens);
    // Where trays sit when the click position says nothing: the right end of a bar along the
    // top of the screen. Qt coordinates (y down).
    static QRect anchorAtTrayCorner(const QRect& screen);

protected:
    void appearanceDidChange() override;
    void toolTipDidChange() override;
    void didRemove() override;

private:
    void activated(QPoint position);
    void useXEmbed(bool on);
    void refreshIcons();
    void warnUnlessShown() const;

    std::unique_ptr<NotifierItem> notifier_;
    QSystemTrayIcon* tray_ = nullptr;
    std::optional<QRect> activationAnchor_;
    bool removed_ = false;
};

} // namespace tk::qt
