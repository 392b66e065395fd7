// The status item on Linux trays. Where the session runs a StatusNotifierItem watcher (KDE
// Plasma, GNOME's AppIndicator extension, swaybar, waybar) the item is a NotifierItem of our
// own, whose Activate(x, y) gives the click's position; the panel then hangs from that point.
// On an X11 session without a watcher it is a QSystemTrayIcon docked into the XEmbed tray,
// whose window gives the anchor. The item moves between the two as watchers come and go.
#pragma once

#include <QRect>
#include <memory>
#include <optional>

#include "../Platform.h"
#include "QtTrayIconArt.h"

class QSystemTrayIcon;

namespace tk::qt {

class NotifierItem;

class QtStatusItem final : public StatusItem {
public:
    explicit QtStatusItem(TrayTint tint);
    ~QtStatusItem() override;

    std::optional<Rect> buttonRectOnScreen() const override;
    bool containsScreenPoint(Point p) const;
    void setTint(TrayTint tint);

    // While a tray's Activate is being handled: the position it passed, in screen
    // coordinates. The pointer is there, whether or not this process can see it.
    static std::optional<Point> activationPoint();

    // The anchor a tray's click position stands for: the item is taken to sit centred in a bar
    // along the screen edge nearest the point, so the rectangle spans that bar's thickness.
    // Qt coordinates (y down).
    static QRect anchorForActivation(QPoint position, const QRect& screen);

protected:
    void appearanceDidChange() override;
    void toolTipDidChange() override;
    void didRemove() override;

private:
    void activated(QPoint position);
    void useXEmbed(bool on);
    void refreshIcons();

    std::unique_ptr<NotifierItem> notifier_;
    QSystemTrayIcon* tray_ = nullptr;
    std::optional<QRect> activationAnchor_;
    TrayTint tint_;
    bool removed_ = false;
};

} // namespace tk::qt
