// The Qt platform: the main queue on Qt's event loop, QScreen screens, QCursor, panels and the
// status item, and the watchers that report mouse downs in other applications.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "QtAppearance.h"
#include "QtDrawnPlatform.h"

class QObject;
class QThread;
class QTimer;
struct xcb_connection_t;

namespace tk::qt {

class OutsideCatcher;
class QtPanelWindow;
class QtStatusItem;
class RawButtonWatcher;

class QtPlatformImpl final : public QtDrawnPlatform {
public:
    explicit QtPlatformImpl(QThread* uiThread);
    ~QtPlatformImpl() override;

    // Runs on the UI thread once the platform is current.
    void setUp();

    void async(Task task) override;
    void after(double seconds, Task task) override;
    void sync(const Task& task) override;
    bool isMainThread() const override;
    double mediaTime() const override;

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

    QObject* context_;
    QTimer* poller_ = nullptr;
    std::unique_ptr<RawButtonWatcher> rawButtons_;
    xcb_connection_t* xcb_ = nullptr;
    std::uint16_t buttonsDown_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::optional<DesktopAppearance> appearance_;
    std::shared_ptr<OutsideCatcher> outsideCatcher_;
    std::vector<std::weak_ptr<QtPanelWindow>> panels_;
    std::vector<std::weak_ptr<QtStatusItem>> items_;
};

} // namespace tk::qt
