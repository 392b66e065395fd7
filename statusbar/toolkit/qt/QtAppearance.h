// Whether the desktop prefers dark colours: the colour-scheme setting of the desktop portal
// where one publishes it, else the lightness of the default window colour; and whether it asks
// for higher contrast (the portal's contrast setting). The portal's change signal keeps both
// answers current while the process runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>

class QDBusConnection;
class QDBusMessage;
class QObject;

namespace tk::qt {

class PortalSettingsListener;

class DesktopAppearance {
public:
    // Reads the portal once, blocking briefly, so the first panel has the right theme, and
    // listens for its changes. Runs on the UI thread; context owns the later reads.
    DesktopAppearance(QObject* context, std::function<void()> changed);
    ~DesktopAppearance();

    // The answer in hand. With requestFresh (UI thread only) a fresh portal read is requested
    // for the next time, so a caller never waits on D-Bus.
    bool isDark(bool requestFresh);
    // The desktop's published preference, none where nothing is published.
    std::optional<bool> publishedDark() const { return portalDark_; }
    // Whether the desktop asks for higher contrast; false where nothing is published.
    bool prefersHighContrast() const { return highContrast_; }

private:
    void refresh();
    void setPortalDark(std::optional<bool> dark);
    void setHighContrast(bool high);
    // Asks the portal for one setting unless that read is pending already; take gets the reply.
    void readLater(QDBusConnection& bus, const char* key, bool& pending,
                   std::function<void(const QDBusMessage&)> take);

    QObject* context_;
    std::function<void()> changed_;
    std::unique_ptr<PortalSettingsListener> listener_;
    std::optional<bool> portalDark_;
    bool highContrast_ = false;
    bool readPending_ = false;
    bool contrastReadPending_ = false;
};

} // namespace tk::qt
