// A StatusNotifierItem on the session bus: the tray protocol of KDE Plasma, GNOME's
// AppIndicator extension, swaybar and waybar. Each item has a bus connection of its own, so
// every status item of the process has its own name and object, and an empty menu beside it
// (see QtNotifierMenu.h). It is registered with the session's watcher whenever one is present,
// again whenever a watcher (re)starts, and again when a watcher drops it. Trays report a click
// as Activate(x, y); Qt's own tray icon drops that position.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace tk::qt {

class NotifierItem {
public:
    struct Callbacks {
        std::function<void(QPoint globalPosition)> activated;
        // Whether a tray host shows the item changed: a watcher with a host came (the item
        // is registered with it) or the watcher or its host went.
        std::function<void(bool shown)> hostChanged;
    };

    // None when the session bus cannot be reached.
    static std::unique_ptr<NotifierItem> create(Callbacks callbacks);
    ~NotifierItem();
    NotifierItem(const NotifierItem&) = delete;
    NotifierItem& operator=(const NotifierItem&) = delete;

    // The icon at several pixel sizes; the tray picks the one that fits its bar.
    void setIcon(const std::vector<QImage>& sizes);
    void setToolTip(const QString& text);
    // Whether a watcher with a host holds the item, as far as the last answers tell; none
    // while a watcher is still being asked.
    std::optional<bool> hostPresent() const { return hostPresent_; }

    class Object;

private:
    NotifierItem() = default;
    void registerWithWatcher();
    void askWhetherHostRegistered();
    void setHostPresent(bool present);
    void dropped(const QString& item);

    std::unique_ptr<Object> object_;
    std::unique_ptr<QObject> menu_;
    std::unique_ptr<QObject> listener_; // the watcher's signals; context of delayed work
    QString connectionName_;
    QString serviceName_;
    QString watcher_; // the watcher's bus name while one is present
    std::optional<bool> hostPresent_;
    int registerDelayMs_ = 0; // grows while a watcher keeps dropping the item
    Callbacks callbacks_;
    std::vector<std::unique_ptr<QObject>> watches_;
};

} // namespace tk::qt
