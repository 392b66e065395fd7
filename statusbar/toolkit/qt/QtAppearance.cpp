/*
 * Two portal settings, colour scheme and contrast, arrive by three routes: blocking reads in the
 * constructor, the SettingChanged signal, and asynchronous reads that isDark can request. The
 * constructor stores its replies directly; the later routes go through the setters, which call the
 * changed callback only when the stored answer differs. Replies and signal values share the same
 * decoding helpers, so an error reply or an unexpected value counts as no preference. While no
 * scheme is known, the application palette decides between dark and light.
 */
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

constexpr const char* kAppearanceGroup = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";
constexpr const char* kContrastKey = "contrast";

QDBusMessage portalReadRequest(const char* key) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, "Read");
    call << QString(kAppearanceGroup) << QString(key);
    return call;
}

// An unsigned setting's value; none when it is no number. Read answers wrap the value in one
// variant more than signals do.
std::optional<uint> settingValue(QVariant v) {
    // Strips however many variant layers there are, since toUInt cannot convert a QDBusVariant.
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint value = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The portal's colour-scheme value: 1 prefers dark, 2 prefers light; 0 (no preference) and
// anything else give none.
std::optional<bool> schemePrefersDark(const QVariant& v) {
    const std::optional<uint> scheme = settingValue(v);
    if (!scheme || *scheme == 0 || *scheme > 2)
        return std::nullopt;
    return *scheme == 1;
}

// The portal's contrast value: 1 asks for higher contrast; 0 and anything else do not.
bool contrastIsHigh(const QVariant& v) {
    // An empty optional never equals 1, so a value that is no number gives false.
    return settingValue(v) == 1u;
}

// None for an error reply, which is also what a call that timed out yields, and for a reply
// without arguments.
std::optional<QVariant> replyValue(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().first();
}

std::optional<bool> portalPrefersDark(const QDBusMessage& reply) {
    const std::optional<QVariant> value = replyValue(reply);
    return value ? schemePrefersDark(*value) : std::nullopt;
}

bool portalAsksHighContrast(const QDBusMessage& reply) {
    const std::optional<QVariant> value = replyValue(reply);
    return value && contrastIsHigh(*value);
}

// Lightness runs from 0 to 255, so 128 splits it in half: a window grey of 40 is dark, one of 240
// is light.
bool paletteLooksDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

// Receives the portal's SettingChanged signal; QtDBus delivers signals to slots only.
class PortalSettingsListener final : public QObject {
    Q_OBJECT
public:
    PortalSettingsListener(std::function<void(std::optional<bool>)> schemeChanged,
                           std::function<void(bool)> contrastChanged)
        : schemeChanged_(std::move(schemeChanged)), contrastChanged_(std::move(contrastChanged)) {}

public Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
        if (group != kAppearanceGroup)
            return;
        // A value of 0 passes on none, which hands the decision back to the palette.
        if (key == kColorSchemeKey)
            schemeChanged_(schemePrefersDark(value.variant()));
        else if (key == kContrastKey)
            contrastChanged_(contrastIsHigh(value.variant()));
    }

private:
    std::function<void(std::optional<bool>)> schemeChanged_;
    std::function<void(bool)> contrastChanged_;
};

DesktopAppearance::DesktopAppearance(QObject* context, std::function<void()> changed)
    : context_(context), changed_(std::move(changed)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Each read waits at most 200 ms, so a silent portal delays construction by about 0.4 s.
    // Storing the results directly keeps the changed callback from running inside the constructor.
    portalDark_ =
        portalPrefersDark(bus.call(portalReadRequest(kColorSchemeKey), QDBus::Block, 200));
    highContrast_ =
        portalAsksHighContrast(bus.call(portalReadRequest(kContrastKey), QDBus::Block, 200));
    listener_ = std::make_unique<PortalSettingsListener>(
        [this](std::optional<bool> dark) { setPortalDark(dark); },
        [this](bool high) { setHighContrast(high); });
    // The slot is looked up by this text at run time: renaming settingChanged or changing its
    // parameters would still compile, but the connection would fail.
    bus.connect(QString(), kPortalPath, kSettingsInterface, "SettingChanged", listener_.get(),
                SLOT(settingChanged(QString, QString, QDBusVariant)));
}

// Defined here because the header only declares PortalSettingsListener, and unique_ptr needs the
// complete type to delete it.
DesktopAppearance::~DesktopAppearance() = default;

bool DesktopAppearance::isDark(bool requestFresh) {
    if (requestFresh)
        refresh();
    // Tests for presence, not truth: a stored false is a published wish for light and must win
    // over the palette.
    return portalDark_ ? *portalDark_ : paletteLooksDark();
}

void DesktopAppearance::setPortalDark(std::optional<bool> dark) {
    // None and false count as different, so going from no preference to light calls changed_ even
    // if the palette was light already.
    if (dark == portalDark_)
        return;
    portalDark_ = dark;
    if (changed_)
        changed_();
}

void DesktopAppearance::setHighContrast(bool high) {
    if (high == highContrast_)
        return;
    highContrast_ = high;
    if (changed_)
        changed_();
}

void DesktopAppearance::refresh() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    readLater(bus, kColorSchemeKey, readPending_,
              [this](const QDBusMessage& reply) { setPortalDark(portalPrefersDark(reply)); });
    readLater(bus, kContrastKey, contrastReadPending_, [this](const QDBusMessage& reply) {
        setHighContrast(portalAsksHighContrast(reply));
    });
}

// The finished handler keeps the reference to pending, so callers must pass a flag that outlives
// the read, as the member flags do.
void DesktopAppearance::readLater(QDBusConnection& bus, const char* key, bool& pending,
                                  std::function<void(const QDBusMessage&)> take) {
    if (pending)
        return;
    pending = true;
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(portalReadRequest(key), 500), context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_,
                     [&pending, take = std::move(take)](QDBusPendingCallWatcher* w) {
                         // Cleared before take runs, because take can reach the changed callback,
                         // and a fresh isDark request from there must be able to start a new read.
                         // A timeout after 500 ms also finishes the watcher, so the flag does not
                         // stay set.
                         pending = false;
                         take(w->reply());
                         w->deleteLater();
                     });
}

} // namespace tk::qt

#include "QtAppearance.moc"
