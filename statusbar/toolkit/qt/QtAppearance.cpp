#include "QtAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>

namespace tk::qt {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";

QDBusMessage portalColorSchemeRequest() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, "Read");
    call << QString("org.freedesktop.appearance") << QString("color-scheme");
    return call;
}

// The portal's colour-scheme value: 1 prefers dark, 2 prefers light; 0 (no preference) and
// anything else give none. Read answers wrap the value in one variant more than signals do.
std::optional<bool> schemePrefersDark(QVariant v) {
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok || scheme == 0 || scheme > 2)
        return std::nullopt;
    return scheme == 1;
}

std::optional<bool> portalPrefersDark(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return schemePrefersDark(reply.arguments().first());
}

bool paletteLooksDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

// Receives the portal's SettingChanged signal; QtDBus delivers signals to slots only.
class PortalSettingsListener final : public QObject {
    Q_OBJECT
public:
    explicit PortalSettingsListener(std::function<void(std::optional<bool>)> schemeChanged)
        : schemeChanged_(std::move(schemeChanged)) {}

public Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
        if (group == "org.freedesktop.appearance" && key == "color-scheme")
            schemeChanged_(schemePrefersDark(value.variant()));
    }

private:
    std::function<void(std::optional<bool>)> schemeChanged_;
};

DesktopAppearance::DesktopAppearance(QObject* context, std::function<void()> changed)
    : context_(context), changed_(std::move(changed)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    portalDark_ = portalPrefersDark(bus.call(portalColorSchemeRequest(), QDBus::Block, 200));
    listener_ = std::make_unique<PortalSettingsListener>(
        [this](std::optional<bool> dark) { setPortalDark(dark); });
    bus.connect(QString(), kPortalPath, kSettingsInterface, "SettingChanged", listener_.get(),
                SLOT(settingChanged(QString, QString, QDBusVariant)));
}

DesktopAppearance::~DesktopAppearance() = default;

bool DesktopAppearance::isDark(bool requestFresh) {
    if (requestFresh)
        refresh();
    return portalDark_ ? *portalDark_ : paletteLooksDark();
}

void DesktopAppearance::setPortalDark(std::optional<bool> dark) {
    if (dark == portalDark_)
        return;
    portalDark_ = dark;
    if (changed_)
        changed_();
}

void DesktopAppearance::refresh() {
    if (readPending_)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    readPending_ = true;
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(portalColorSchemeRequest(), 500), context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_,
                     [this](QDBusPendingCallWatcher* w) {
                         readPending_ = false;
                         setPortalDark(portalPrefersDark(w->reply()));
                         w->deleteLater();
                     });
}

} // namespace tk::qt

#include "QtAppearance.moc"
