// Whether the desktop prefers dark colours: the colour-scheme setting of the desktop portal
// where one publishes it, else the lightness of the default window colour.
#pragma once

#include <optional>

class QObject;

namespace tk::qt {

class DesktopAppearance {
public:
    // Reads the portal once, blocking briefly, so the first panel has the right theme. Runs on
    // the UI thread; context owns the later asynchronous reads.
    explicit DesktopAppearance(QObject* context);

    // The answer in hand. With requestFresh (UI thread only) a fresh portal read is requested
    // for the next time, so a caller never waits on D-Bus.
    bool isDark(bool requestFresh);

private:
    void refresh();

    QObject* context_;
    std::optional<bool> portalDark_;
    bool readPending_ = false;
};

} // namespace tk::qt
