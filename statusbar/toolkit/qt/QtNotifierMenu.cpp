/*
 * Answers a tray's com.canonical.dbusmenu calls with a menu made of one childless root node.
 * exportEmptyNotifierMenu registers the D-Bus types, attaches the adaptor to a new QObject and
 * publishes that object on the given connection; from then on Qt dispatches incoming calls to the
 * adaptor's slots. The stream operators define how each structure is laid out in a message, and Qt
 * takes the slots' signatures from them. Nothing is remembered between calls: the answers are
 * constants or are built from rootProperties.
 */
#include "QtNotifierMenu.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

// The protocol's composite types: a layout node (id, properties, child nodes as variants), an
// item's properties, an item's removed property names, and one event of an event group.
struct BLMenuLayout {
    int id = 0;
    QVariantMap properties;
    // Each child is a whole node wrapped in a variant, because a D-Bus signature cannot refer to
    // itself.
    QList<QDBusVariant> children;
};
struct BLMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
struct BLMenuItemRemovedProperties {
    int id = 0;
    QStringList names;
};
struct BLMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
// The macro specialises a Qt template, so it stands at global scope, ahead of the first use of the
// types' metatype ids.
Q_DECLARE_METATYPE(BLMenuLayout)
Q_DECLARE_METATYPE(BLMenuItemProperties)
Q_DECLARE_METATYPE(BLMenuItemRemovedProperties)
Q_DECLARE_METATYPE(BLMenuEvent)

// Found by argument-dependent lookup, so beside the types.
static QDBusArgument& operator<<(QDBusArgument& out, const BLMenuLayout& l) {
    // The order of the writes fixes the signature, (ia{sv}av) here, and the reader below must take
    // the fields in the same order.
    out.beginStructure();
    out << l.id << l.properties;
    // The element type is given up front so that an empty array, as the root sends, still carries
    // its signature.
    out.beginArray(qMetaTypeId<QDBusVariant>());
    for (const QDBusVariant& child : l.children)
        out << child;
    out.endArray();
    out.endStructure();
    return out;
}
static const QDBusArgument& operator>>(const QDBusArgument& in, BLMenuLayout& l) {
    in.beginStructure();
    in >> l.id >> l.properties;
    in.beginArray();
    // The target may already hold nodes, and append would add to them.
    l.children.clear();
    while (!in.atEnd()) {
        QDBusVariant child;
        in >> child;
        l.children.append(child);
    }
    in.endArray();
    in.endStructure();
    return in;
}
static QDBusArgument& operator<<(QDBusArgument& out, const BLMenuItemProperties& p) {
    out.beginStructure();
    out << p.id << p.properties;
    out.endStructure();
    return out;
}
static const QDBusArgument& operator>>(const QDBusArgument& in, BLMenuItemProperties& p) {
    in.beginStructure();
    in >> p.id >> p.properties;
    in.endStructure();
    return in;
}
static QDBusArgument& operator<<(QDBusArgument& out, const BLMenuItemRemovedProperties& p) {
    out.beginStructure();
    out << p.id << p.names;
    out.endStructure();
    return out;
}
static const QDBusArgument& operator>>(const QDBusArgument& in, BLMenuItemRemovedProperties& p) {
    in.beginStructure();
    in >> p.id >> p.names;
    in.endStructure();
    return in;
}
static QDBusArgument& operator<<(QDBusArgument& out, const BLMenuEvent& e) {
    out.beginStructure();
    out << e.id << e.eventId << e.data << e.timestamp;
    out.endStructure();
    return out;
}
static const QDBusArgument& operator>>(const QDBusArgument& in, BLMenuEvent& e) {
    in.beginStructure();
    in >> e.id >> e.eventId >> e.data >> e.timestamp;
    in.endStructure();
    return in;
}

namespace {

void registerTypes() {
    // The static's initialiser runs once, even when several items export menus from different
    // threads.
    static const bool done = [] {
        qDBusRegisterMetaType<BLMenuLayout>();
        qDBusRegisterMetaType<BLMenuItemProperties>();
        // A list is a metatype of its own: without this, GetGroupProperties could not marshal its
        // result.
        qDBusRegisterMetaType<QList<BLMenuItemProperties>>();
        qDBusRegisterMetaType<BLMenuItemRemovedProperties>();
        qDBusRegisterMetaType<QList<BLMenuItemRemovedProperties>>();
        qDBusRegisterMetaType<BLMenuEvent>();
        qDBusRegisterMetaType<QList<BLMenuEvent>>();
        return true;
    }();
    (void)done;
}

// The root, the only item: it has no children.
QVariantMap rootProperties() {
    return {{"children-display", QString("submenu")}};
}

// Slot names and parameter types are the wire format here, so renaming a slot or changing a type
// changes what trays can call.
class MenuAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit MenuAdaptor(QObject* object) : QDBusAbstractAdaptor(object) {}

    uint version() const { return 3; }
    QString textDirection() const { return "ltr"; }
    QString status() const { return "normal"; }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    // The layout never changes, so its revision stays 1.
    uint GetLayout(int, int, const QStringList&, BLMenuLayout& layout) {
        // The reply carries the returned revision first, then the reference parameter. Parent id,
        // depth and property filter are ignored: a request for parent 5 also gets node 0.
        layout = {0, rootProperties(), {}};
        return 1;
    }
    QList<BLMenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList&) {
        QList<BLMenuItemProperties> out;
        // No ids means all items. So {} and {0, 7} both yield the root's entry, while {7} yields
        // an empty list.
        if (ids.isEmpty() || ids.contains(0))
            out.append({0, rootProperties()});
        return out;
    }
    QDBusVariant GetProperty(int id, const QString& name) {
        return QDBusVariant(id == 0 ? rootProperties().value(name) : QVariant());
    }
    void Event(int, const QString&, const QDBusVariant&, uint) {}
    QList<int> EventGroup(const QList<BLMenuEvent>&) { return {}; }
    // False tells the tray that the layout it holds is still current and need not be fetched again
    // before opening.
    bool AboutToShow(int) { return false; }
    QList<int> AboutToShowGroup(const QList<int>&, QList<int>& idErrors) {
        idErrors.clear();
        return {};
    }

Q_SIGNALS:
    void ItemsPropertiesUpdated(const QList<BLMenuItemProperties>& updated,
                                const QList<BLMenuItemRemovedProperties>& removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);
};

} // namespace

namespace tk::qt {

std::unique_ptr<QObject> exportEmptyNotifierMenu(QDBusConnection& bus) {
    // This comes before the export, since Qt needs the registered types to match calls to slots.
    registerTypes();
    auto object = std::make_unique<QObject>();
    // The adaptor is a child of the object, which is how Qt finds it and what deletes it.
    new MenuAdaptor(object.get());
    // Adaptors alone are exported, so QObject's own slots, such as deleteLater, stay off the bus.
    // A path holds one object per connection, so a second menu needs another connection.
    bus.registerObject(kNotifierMenuPath, object.get(), QDBusConnection::ExportAdaptors);
    return object;
}

} // namespace tk::qt

#include "QtNotifierMenu.moc"
