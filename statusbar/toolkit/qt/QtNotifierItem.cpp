/*
 * Puts a status item on the session bus and keeps it registered with whichever StatusNotifier
 * watcher is running. NotifierItem::create exports an Object whose ItemAdaptor answers the tray's
 * property reads and clicks, then subscribes to the watcher's signals and to changes of its bus
 * name. Those events lead back to registerWithWatcher or askWhetherHostRegistered, and the outcome
 * reaches the owner through setHostPresent, only when it changes. Each item has a bus connection
 * of its own, looked up by connectionName_ wherever it is needed.
 */
#include "QtNotifierItem.h"

#include <unistd.h>

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <atomic>

#include "QtNotifierMenu.h"

// The protocol's composite types: an icon pixmap (width, height, ARGB32 bytes in network
// order) and the tooltip (icon name, pixmaps, title, text).
struct BLNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
struct BLNotifierToolTip {
    QString iconName;
    QList<BLNotifierPixmap> pixmaps;
    QString title;
    QString text;
};
Q_DECLARE_METATYPE(BLNotifierPixmap)
Q_DECLARE_METATYPE(BLNotifierToolTip)

// Found by argument-dependent lookup, so beside the types.
static QDBusArgument& operator<<(QDBusArgument& out, const BLNotifierPixmap& p) {
    // The order of the fields is the wire format, signature (iiay); the reading operator must take
    // them in the same order.
    out.beginStructure();
    out << p.width << p.height << p.bytes;
    out.endStructure();
    return out;
}
static const QDBusArgument& operator>>(const QDBusArgument& in, BLNotifierPixmap& p) {
    in.beginStructure();
    in >> p.width >> p.height >> p.bytes;
    in.endStructure();
    return in;
}
// Signature (sa(iiay)ss); the pixmap list uses the operators above.
static QDBusArgument& operator<<(QDBusArgument& out, const BLNotifierToolTip& t) {
    out.beginStructure();
    out << t.iconName << t.pixmaps << t.title << t.text;
    out.endStructure();
    return out;
}
static const QDBusArgument& operator>>(const QDBusArgument& in, BLNotifierToolTip& t) {
    in.beginStructure();
    in >> t.iconName >> t.pixmaps >> t.title >> t.text;
    in.endStructure();
    return in;
}

namespace {

// The static makes this run once per process. The types must be known to QtDBus before the item is
// exported, or the properties that use them cannot be sent; the list needs a registration of its
// own.
void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<BLNotifierPixmap>();
        qDBusRegisterMetaType<QList<BLNotifierPixmap>>();
        qDBusRegisterMetaType<BLNotifierToolTip>();
        return true;
    }();
    (void)done;
}

// Converting to ARGB32 also undoes premultiplied alpha. Each pixel is then stored most significant
// byte first: 0xFF102030 becomes FF 10 20 30 on any machine, and a 22 × 22 image gives 1936 bytes.
BLNotifierPixmap toPixmap(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    BLNotifierPixmap p;
    p.width = argb.width();
    p.height = argb.height();
    p.bytes.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(p.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(row[x]);
    }
    return p;
}

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// KDE's name first; some hosts offer only the freedesktop one.
const char* const kWatcherNames[] = {"org.kde.StatusNotifierWatcher",
                                     "org.freedesktop.StatusNotifierWatcher"};

} // namespace

namespace tk::qt {

// The object on the bus; its adaptor carries the interface.
class NotifierItem::Object final : public QObject {
public:
    // The state the adaptor reads when the tray asks; setIcon and setToolTip replace it and then
    // signal the change.
    std::function<void(QPoint)> activated;
    QList<BLNotifierPixmap> icon;
    QString toolTip = "Brimlock";
};

namespace {

// QtDBus exports the properties, slots and signals declared here as the D-Bus interface, so their
// names and types are the protocol and cannot be renamed freely. Being a child of the Object, the
// adaptor is deleted with it.
class ItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QString IconName READ none)
    Q_PROPERTY(QList<BLNotifierPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ none)
    Q_PROPERTY(QList<BLNotifierPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ none)
    Q_PROPERTY(QList<BLNotifierPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ none)
    Q_PROPERTY(QString IconThemePath READ none)
    Q_PROPERTY(BLNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit ItemAdaptor(NotifierItem::Object* item) : QDBusAbstractAdaptor(item), item_(item) {}

    QString category() const { return "ApplicationStatus"; }
    QString id() const { return "brimlock"; }
    QString title() const { return "Brimlock"; }
    QString status() const { return "Active"; }
    QString none() const { return {}; }
    QList<BLNotifierPixmap> iconPixmap() const { return item_->icon; }
    QList<BLNotifierPixmap> noPixmaps() const { return {}; }
    BLNotifierToolTip toolTip() const { return {{}, {}, item_->toolTip, {}}; }
    // The click opens our own panel, not a menu the tray would draw.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(kNotifierMenuPath); }

public Q_SLOTS:
    void Activate(int x, int y) {
        if (item_->activated)
            item_->activated(QPoint(x, y));
    }
    // Trays may call these; an empty slot answers the call, where a missing one would return an
    // error.
    void SecondaryActivate(int, int) {}
    void ContextMenu(int, int) {}
    void Scroll(int, const QString&) {}

Q_SIGNALS:
    // Emitting one of these on the adaptor sends it over the bus. They carry no new value (except
    // the status), so the tray reads the property again.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    NotifierItem::Object* item_;
};

// Receives the watcher's signals; QtDBus delivers signals to slots only.
class WatcherListener final : public QObject {
    Q_OBJECT
public:
    // Both are called without a test for empty, so create sets them before it connects any signal.
    std::function<void(const QString&)> itemUnregistered;
    std::function<void()> hostsChanged;

public Q_SLOTS:
    void statusNotifierItemUnregistered(const QString& item) { itemUnregistered(item); }
    void statusNotifierHostRegistered() { hostsChanged(); }
    void statusNotifierHostUnregistered() { hostsChanged(); }
};

// A watcher that keeps dropping the item is asked again after a growing pause, not in a loop.
constexpr int kFirstRetryMs = 500;
constexpr int kLongestRetryMs = 60000;

// Finds the adaptor among the object's direct children, where its constructor put it.
ItemAdaptor* adaptorOf(NotifierItem::Object* object) {
    return object->findChild<ItemAdaptor*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// Gives null when the session bus cannot be reached. Otherwise the item is exported first and
// announced to a watcher last, so that a tray which looks it up at once finds it complete.
std::unique_ptr<NotifierItem> NotifierItem::create(Callbacks callbacks) {
    registerTypes();
    static std::atomic<int> counter{0};
    // Keeps the names of several items in one process apart: the second item of process 4321 is
    // org.kde.StatusNotifierItem-4321-2.
    const int n = ++counter;
    const QString connectionName = QString("brimlock-status-item-%1").arg(n);
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    if (!bus.isConnected()) {
        // Even a failed connection stays listed under its name until it is removed.
        QDBusConnection::disconnectFromBus(connectionName);
        return nullptr;
    }
    std::unique_ptr<NotifierItem> item(new NotifierItem());
    item->connectionName_ = connectionName;
    item->serviceName_ = QString("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(n);
    item->object_ = std::make_unique<Object>();
    // Copied here, because callbacks is moved from at the end.
    item->object_->activated = callbacks.activated;
    // The object owns the adaptor. It has to be attached before registerObject, which exports the
    // adaptors it finds.
    new ItemAdaptor(item->object_.get());
    bus.registerObject(kItemPath, item->object_.get(), QDBusConnection::ExportAdaptors);
    item->menu_ = exportEmptyNotifierMenu(bus);
    bus.registerService(item->serviceName_);

    auto listener = std::make_unique<WatcherListener>();
    // The lambdas below hold this plain pointer; the destructor deletes the listener and the
    // watches first, so none of them can run on a dead item.
    NotifierItem* raw = item.get();
    listener->itemUnregistered = [raw](const QString& name) {
        raw->dropped(name);
    };
    listener->hostsChanged = [raw] {
        raw->askWhetherHostRegistered();
    };
    // Both names are followed whether or not they have an owner now, so a watcher that starts
    // later is noticed. The empty service name accepts the signals from any sender.
    for (const char* name : kWatcherNames) {
        bus.connect(QString(), kWatcherPath, name, "StatusNotifierItemUnregistered", listener.get(),
                    SLOT(statusNotifierItemUnregistered(QString)));
        bus.connect(QString(), kWatcherPath, name, "StatusNotifierHostRegistered", listener.get(),
                    SLOT(statusNotifierHostRegistered()));
        bus.connect(QString(), kWatcherPath, name, "StatusNotifierHostUnregistered", listener.get(),
                    SLOT(statusNotifierHostUnregistered()));
        auto* watch = new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(watch, &QDBusServiceWatcher::serviceOwnerChanged, watch,
                         [raw](const QString&, const QString&, const QString&) {
                             // A new owner is not made to wait for the pauses an earlier watcher
                             // ran up.
                             raw->registerDelayMs_ = 0;
                             raw->registerWithWatcher();
                         });
        item->watches_.emplace_back(watch);
    }
    // Must precede the registration, which uses listener_ as the parent and context of its pending
    // call.
    item->listener_ = std::move(listener);
    item->registerWithWatcher();
    // Told of changes from now on: the caller reads the first answer when this returns.
    item->callbacks_ = std::move(callbacks);
    return item;
}

// The order matters: first whatever could call back into this item, then the bus registrations,
// then the objects they exposed, and the connection last.
NotifierItem::~NotifierItem() {
    watches_.clear();
    listener_.reset();
    {
        // The inner scope drops this handle before the connection is closed by name.
        QDBusConnection bus(connectionName_);
        bus.unregisterObject(kItemPath);
        bus.unregisterObject(kNotifierMenuPath);
        bus.unregisterService(serviceName_);
    }
    menu_.reset();
    object_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
}

// Registers with the first watcher present. A watcher that restarts has forgotten its items,
// so this runs again whenever one comes or changes hands.
void NotifierItem::registerWithWatcher() {
    QDBusConnection bus(connectionName_);
    QString found;
    for (const char* name : kWatcherNames) {
        if (bus.interface() && bus.interface()->isServiceRegistered(name)) {
            found = name;
            break;
        }
    }
    // Set before the host is asked, because the answer is matched against it; empty means that no
    // watcher runs.
    watcher_ = found;
    if (found.isEmpty()) {
        setHostPresent(false);
        return;
    }
    // The watcher's interface has the same name as its service, so found is passed for both.
    QDBusMessage call =
        QDBusMessage::createMethodCall(found, kWatcherPath, found, "RegisterStatusNotifierItem");
    call << serviceName_;
    bus.asyncCall(call);
    askWhetherHostRegistered();
}

// A watcher without a host (kded5 before plasmashell starts) shows nothing. A watcher that
// cannot say counts as one with a host: it is the best there is.
void NotifierItem::askWhetherHostRegistered() {
    if (watcher_.isEmpty())
        return;
    QDBusConnection bus(connectionName_);
    // Reads the property with a plain Get call, interface then property name, so the UI thread
    // does not wait for the watcher.
    QDBusMessage get = QDBusMessage::createMethodCall(watcher_, kWatcherPath,
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << watcher_ << QString("IsStatusNotifierHostRegistered");
    // As a child of the listener, a call still pending when the item is destroyed goes with it,
    // and the lambda's this is never used afterwards.
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(get), listener_.get());
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, listener_.get(),
                     [this, asked = watcher_](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         if (asked != watcher_)
                             return; // a newer watcher is asked already
                         QDBusPendingReply<QDBusVariant> reply = *w;
                         const bool registered =
                             reply.isError() || reply.value().variant().toBool();
                         setHostPresent(registered);
                     });
}

void NotifierItem::setHostPresent(bool present) {
    if (hostPresent_ == present)
        return;
    hostPresent_ = present;
    if (callbacks_.hostChanged)
        callbacks_.hostChanged(present);
}

// The watcher names an item by the bus name it registered with, maybe followed by the path.
void NotifierItem::dropped(const QString& item) {
    // The connection's unique name, such as :1.42, since some watchers list items by that.
    const QString unique = QDBusConnection(connectionName_).baseService();
    // The slash belongs to the test: without it, item 4321-1 would also claim a signal about
    // 4321-10.
    const bool ours = item == serviceName_ || item.startsWith(serviceName_ + "/") ||
                      item == unique || item.startsWith(unique + "/");
    // With no watcher there is nobody to ask again; a change of owner will start the registration.
    if (!ours || watcher_.isEmpty())
        return;
    QTimer::singleShot(registerDelayMs_, listener_.get(), [this] { registerWithWatcher(); });
    // After a change of owner the pauses run 0, 500, 1000, 2000 and so on to 32000 ms; the next
    // doubling, 64000, is held at 60000, where it stays.
    registerDelayMs_ = std::clamp(registerDelayMs_ * 2, kFirstRetryMs, kLongestRetryMs);
}

void NotifierItem::setIcon(const std::vector<QImage>& sizes) {
    QList<BLNotifierPixmap> icon;
    for (const QImage& image : sizes)
        icon.append(toPixmap(image));
    // Stored before the signal, since the tray answers it by reading the icon again.
    object_->icon = std::move(icon);
    if (ItemAdaptor* adaptor = adaptorOf(object_.get()))
        Q_EMIT adaptor->NewIcon();
}

void NotifierItem::setToolTip(const QString& text) {
    // An unchanged text sends no signal, which spares the tray a needless read.
    if (object_->toolTip == text)
        return;
    object_->toolTip = text;
    if (ItemAdaptor* adaptor = adaptorOf(object_.get()))
        Q_EMIT adaptor->NewToolTip();
}

} // namespace tk::qt

#include "QtNotifierItem.moc"
