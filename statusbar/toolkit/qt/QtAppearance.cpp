#include "QtAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace tk::qt {

namespace {

QDBusMessage portalColorSchemeRequest() {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                       "/org/freedesktop/portal/desktop",
                                                       "org.freedesktop.portal.Settings", "Read");
    call << QString("org.freedesktop.appearance") << QString("color-scheme");
    return call;
}

// The portal's answer: 1 prefers dark, 2 prefers light; 0 (no preference), errors and anything
// else give none.
std::optional<bool> portalPrefersDark(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant v = reply.arguments().first().value<QDBusVariant>().variant();
    if (v.canConvert<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    uint scheme = v.toUInt(&ok);
    if (!ok || scheme == 0 || scheme > 2)
        return std::nullopt;
    return scheme == 1;
}

bool paletteLooksDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

DesktopAppearance::DesktopAppearance(QObject* context) : context_(context) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        portalDark_ = portalPrefersDark(bus.call(portalColorSchemeRequest(), QDBus::Block, 200));
}

bool DesktopAppearance::isDark(bool requestFresh) {
    if (requestFresh)
        refresh();
    return portalDark_ ? *portalDark_ : paletteLooksDark();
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
                         portalDark_ = portalPrefersDark(w->reply());
                         readPending_ = false;
                         w->deleteLater();
                     });
}

} // namespace tk::qt
