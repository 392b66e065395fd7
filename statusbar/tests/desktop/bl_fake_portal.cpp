// A stand-in for the desktop portal's settings, on the session bus: it publishes the colour
// scheme and the contrast the test chooses and announces each change the way
// xdg-desktop-portal does.
//   bl_fake_portal SCHEME [CONTRAST]   SCHEME is dark, light or none (no preference); CONTRAST
//                                      is high or normal (the default)
// Each line on standard input changes one setting and emits SettingChanged: dark, light or
// none the scheme, high or normal the contrast. Prints "ready" once it owns its bus name.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

uint schemeValue(const std::string& name) {
    return name == "dark" ? 1 : name == "light" ? 2 : 0;
}

bool isContrastWord(const std::string& word) {
    return word == "high" || word == "normal";
}

class Settings final : public QDBusVirtualObject {
public:
    uint scheme = 0;
    uint contrast = 0;

    QString introspect(const QString&) const override {
        return "<interface name=\"org.freedesktop.portal.Settings\">"
               "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/>"
               "<arg type=\"s\" direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
               "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/>"
               "<arg type=\"v\"/></signal></interface>";
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kInterface || message.member() != "Read")
            return false;
        const QList<QVariant> args = message.arguments();
        const QString key = args.size() == 2 ? args[1].toString() : QString();
        if (args.size() != 2 || args[0].toString() != "org.freedesktop.appearance" ||
            (key != "color-scheme" && key != "contrast")) {
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound",
                                                     "no such setting"));
            return true;
        }
        // Read answers with the value inside one more variant than the signal carries.
        const uint value = key == "contrast" ? contrast : scheme;
        connection.send(message.createReply(
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(value))))));
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Settings settings;
    settings.scheme = schemeValue(argc > 1 ? argv[1] : "none");
    settings.contrast = argc > 2 && std::string(argv[2]) == "high" ? 1 : 0;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(kPath, &settings) ||
        !bus.registerService("org.freedesktop.portal.Desktop")) {
        std::fprintf(stderr, "cannot serve the portal on the session bus\n");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            const std::string word = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            const bool contrast = isContrastWord(word);
            if (contrast)
                settings.contrast = word == "high" ? 1 : 0;
            else
                settings.scheme = schemeValue(word);
            QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
            signal << QString("org.freedesktop.appearance")
                   << QString(contrast ? "contrast" : "color-scheme")
                   << QVariant::fromValue(
                          QDBusVariant(contrast ? settings.contrast : settings.scheme));
            bus.send(signal);
            std::puts("changed");
            std::fflush(stdout);
        }
    });
    return app.exec();
}
