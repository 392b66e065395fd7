// The status item as a QSystemTrayIcon: the template image tinted for the desktop, the tooltip,
// and the tray's clicks as clicks on the button.
#pragma once

#include "../Platform.h"

class QSystemTrayIcon;

namespace tk::qt {

class QtStatusItem final : public StatusItem {
public:
    explicit QtStatusItem(bool dark);
    ~QtStatusItem() override;

    std::optional<Rect> buttonRectOnScreen() const override;
    bool containsScreenPoint(Point p) const;

protected:
    void appearanceDidChange() override;
    void didRemove() override;

private:
    QSystemTrayIcon* tray_;
    bool dark_;
};

} // namespace tk::qt
