// Whether the desktop prefers dark colours: the colour-scheme setting of the desktop portal
// where one publishes it, else the lightness of the default window colour. The portal's change
// signal keeps the answer current while the process runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>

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

private:
    void refresh();
    void setPortalDark(std::optional<bool> dark);

    QObject* context_;
    std::function<void()> changed_;
    std::unique_ptr<PortalSettingsListener> listener_;
    std::optional<bool> portalDark_;
    bool readPending_ = false;
};

} // namespace tk::qt
