// A StatusNotifierItem on the session bus: the tray protocol of KDE Plasma, GNOME's
// AppIndicator extension, swaybar and waybar. Each item has a bus connection of its own, so
// every status item of the process has its own name and object. It is registered with the
// session's watcher whenever one is present, and again whenever a watcher (re)starts. Trays
// report a click as Activate(x, y), the position in the compositor's global space; Qt's own
// tray icon drops that position.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace tk::qt {

class NotifierItem {
public:
    struct Callbacks {
        std::function<void(QPoint globalPosition)> activated;
        // A watcher came or went; the item is registered with it when it came.
        std::function<void(bool present)> watcherChanged;
    };

    // None when the session bus cannot be reached.
    static std::unique_ptr<NotifierItem> create(Callbacks callbacks);
    ~NotifierItem();
    NotifierItem(const NotifierItem&) = delete;
    NotifierItem& operator=(const NotifierItem&) = delete;

    // The icon at several pixel sizes; the tray picks the one that fits its bar.
    void setIcon(const std::vector<QImage>& sizes);
    void setToolTip(const QString& text);
    bool watcherPresent() const;

    class Object;

private:
    NotifierItem() = default;
    void registerWithWatcher();

    std::unique_ptr<Object> object_;
    QString connectionName_;
    QString serviceName_;
    QString watcher_; // the watcher's bus name while one is present
    Callbacks callbacks_;
    std::vector<std::unique_ptr<QObject>> watches_;
};

} // namespace tk::qt
