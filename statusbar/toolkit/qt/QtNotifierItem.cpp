#include "QtNotifierItem.h"

#include <unistd.h>

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QtEndian>
#include <atomic>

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

void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<BLNotifierPixmap>();
        qDBusRegisterMetaType<QList<BLNotifierPixmap>>();
        qDBusRegisterMetaType<BLNotifierToolTip>();
        return true;
    }();
    (void)done;
}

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
    std::function<void(QPoint)> activated;
    QList<BLNotifierPixmap> icon;
    QString toolTip = "Brimlock";
};

namespace {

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

public Q_SLOTS:
    void Activate(int x, int y) {
        if (item_->activated)
            item_->activated(QPoint(x, y));
    }
    void SecondaryActivate(int, int) {}
    void ContextMenu(int, int) {}
    void Scroll(int, const QString&) {}

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    NotifierItem::Object* item_;
};

ItemAdaptor* adaptorOf(NotifierItem::Object* object) {
    return object->findChild<ItemAdaptor*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

std::unique_ptr<NotifierItem> NotifierItem::create(Callbacks callbacks) {
    registerTypes();
    static std::atomic<int> counter{0};
    const int n = ++counter;
    const QString connectionName = QString("brimlock-status-item-%1").arg(n);
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(connectionName);
        return nullptr;
    }
    std::unique_ptr<NotifierItem> item(new NotifierItem());
    item->connectionName_ = connectionName;
    item->serviceName_ = QString("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(n);
    item->callbacks_ = std::move(callbacks);
    item->object_ = std::make_unique<Object>();
    item->object_->activated = item->callbacks_.activated;
    new ItemAdaptor(item->object_.get());
    bus.registerObject(kItemPath, item->object_.get(), QDBusConnection::ExportAdaptors);
    bus.registerService(item->serviceName_);
    for (const char* name : kWatcherNames) {
        auto* watch = new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(watch, &QDBusServiceWatcher::serviceOwnerChanged, watch,
                         [raw = item.get()](const QString&, const QString&, const QString&) {
                             raw->registerWithWatcher();
                         });
        item->watches_.emplace_back(watch);
    }
    item->registerWithWatcher();
    return item;
}

NotifierItem::~NotifierItem() {
    watches_.clear();
    {
        QDBusConnection bus(connectionName_);
        bus.unregisterObject(kItemPath);
        bus.unregisterService(serviceName_);
    }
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
    const bool changed = found != watcher_;
    watcher_ = found;
    if (!found.isEmpty()) {
        QDBusMessage call = QDBusMessage::createMethodCall(found, kWatcherPath, found,
                                                           "RegisterStatusNotifierItem");
        call << serviceName_;
        bus.asyncCall(call);
    }
    if (changed && callbacks_.watcherChanged)
        callbacks_.watcherChanged(!found.isEmpty());
}

bool NotifierItem::watcherPresent() const {
    return !watcher_.isEmpty();
}

void NotifierItem::setIcon(const std::vector<QImage>& sizes) {
    QList<BLNotifierPixmap> icon;
    for (const QImage& image : sizes)
        icon.append(toPixmap(image));
    object_->icon = std::move(icon);
    if (ItemAdaptor* adaptor = adaptorOf(object_.get()))
        Q_EMIT adaptor->NewIcon();
}

void NotifierItem::setToolTip(const QString& text) {
    if (object_->toolTip == text)
        return;
    object_->toolTip = text;
    if (ItemAdaptor* adaptor = adaptorOf(object_.get()))
        Q_EMIT adaptor->NewToolTip();
}

} // namespace tk::qt

#include "QtNotifierItem.moc"
