// The menu a StatusNotifierItem names in its Menu property: a com.canonical.dbusmenu object
// holding an empty layout. The click opens our own panel, so there is nothing to list, but
// GNOME's AppIndicator extension drops an item whose menu it cannot read.
#pragma once

#include <memory>

class QDBusConnection;
class QObject;

namespace tk::qt {

// The object path the item's Menu property names.
inline constexpr const char* kNotifierMenuPath = "/MenuBar";

// Exports the empty menu on the connection; the object lives as long as the returned owner.
std::unique_ptr<QObject> exportEmptyNotifierMenu(QDBusConnection& bus);

} // namespace tk::qt
