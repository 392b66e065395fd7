// The Qt desktop: QScreen screens, QCursor, the desktop's appearance, panels and the status
// item, and the watchers that report mouse downs in other applications.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "../Desktop.h"
#include "QtAppearance.h"

class QTimer;
struct xcb_connection_t;

namespace tk::qt {

class OutsideCatcher;
class QtMainQueue;
class QtPanelWindow;
class QtStatusItem;
class RawButtonWatcher;

class QtDesktop final : public Desktop {
public:
    // The queue's UI thread is the desktop's: its watchers and connections run there.
    explicit QtDesktop(const QtMainQueue& queue);
    ~QtDesktop() override;

    // Runs on the UI thread once the platform is current.
    void setUp();

    std::vector<Screen> screens() const override;
    Point mouseLocation() const override;
    bool isDarkAppearance() const override;
    bool prefersHighContrast() const override;
    void activateIgnoringOtherApps() override;

    std::shared_ptr<Window> createPanel(const Rect& contentRect) override;
    std::shared_ptr<StatusItem> createStatusItem() override;

protected:
    void globalMonitorsChanged() override;
    void escapeMonitorsChanged() override;

private:
    std::uint16_t currentButtons() const;
    void pollPointer();
    void reportOutsidePress(MouseEventType type);

    const QtMainQueue& queue_;
    QTimer* poller_ = nullptr;
    std::unique_ptr<RawButtonWatcher> rawButtons_;
    xcb_connection_t* xcb_ = nullptr;
    std::uint16_t buttonsDown_ = 0;
    std::optional<DesktopAppearance> appearance_;
    std::shared_ptr<OutsideCatcher> outsideCatcher_;
    std::vector<std::weak_ptr<QtPanelWindow>> panels_;
    std::vector<std::weak_ptr<QtStatusItem>> items_;
};

} // namespace tk::qt
