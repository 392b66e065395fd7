/*
 * Keeps the application's windows, their front-to-back order, the key window, the observers and
 * the input monitors in one shared registry. Windows are held as raw pointers, so windowDestroyed
 * has to be called before a window's memory goes. Notifications and input are delivered from a
 * copy of the handlers, so a handler may add or cancel registrations while a delivery is under
 * way. A handler cancelled during a delivery is therefore still called in that round, and one
 * added has to wait for the next.
 */
#include "Desktop.h"

#include <algorithm>
#include <map>

#include "Window.h"

namespace tk {

// Registrations are held apart from the desktop so that an Observation outliving the desktop
// finds nothing to cancel instead of touching freed memory.
struct Desktop::Registry {
    struct Observer {
        Notification name;
        std::function<void(Window*)> handler;
    };
    std::vector<Window*> windows; // creation order
    std::vector<Window*> zOrder;  // visible windows, front to back
    Window* key = nullptr;
    // One counter serves all the tables and only goes up. As the maps are sorted by id, handlers
    // run in the order they were registered.
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, Observer> observers;
    std::map<std::uint64_t, std::function<bool(const MouseEvent&)>> localMonitors;
    std::map<std::uint64_t, std::function<void(const MouseEvent&)>> globalMonitors;
    std::map<std::uint64_t, std::function<void()>> escapeMonitors;
};

namespace {

// Enters `entry` in one of the registry's tables under a new id. Cancelling the observation
// removes it and then runs `removed`, unless the registry, and with it the desktop, is gone: so
// `removed` may use the desktop.
template <typename Registry, typename Entry>
Observation enter(const std::shared_ptr<Registry>& registry,
                  std::map<std::uint64_t, Entry> Registry::*table, Entry entry,
                  std::function<void()> removed = {}) {
    std::uint64_t id = ++registry->nextId;
    ((*registry).*table)[id] = std::move(entry);
    std::weak_ptr<Registry> weak = registry;
    return Observation([weak, table, id, removed = std::move(removed)] {
        if (auto reg = weak.lock()) {
            ((*reg).*table).erase(id);
            // Runs after the erase, so it sees the table without this entry: when the last global
            // monitor goes, hasGlobalMouseDownMonitors is already false.
            if (removed)
                removed();
        }
    });
}

} // namespace

Desktop::Desktop() : registry_(std::make_shared<Registry>()) {}

Desktop::~Desktop() = default;

// Takes the first screen without looking at the key window, so a backend that follows the key
// window has to override this.
std::optional<Screen> Desktop::mainScreen() const {
    auto all = screens();
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::vector<std::shared_ptr<Window>> Desktop::applicationWindows() const {
    std::vector<std::shared_ptr<Window>> out;
    // A window whose last shared owner is gone can't be locked and is left out, even while its
    // pointer is still listed.
    for (Window* w : registry_->windows)
        if (auto strong = w->weak_from_this().lock())
            out.push_back(std::move(strong));
    return out;
}

void Desktop::activateIgnoringOtherApps() {
    setApplicationActive(true);
}

void Desktop::setApplicationActive(bool active) {
    if (active == active_)
        return;
    if (!active) {
        // Posted before the flag changes, whereas the activation below is posted after it: in both
        // cases observers run while active_ is true.
        postNotification(Notification::ApplicationWillResignActive, nullptr);
        active_ = false;
        return;
    }
    active_ = true;
    postNotification(Notification::ApplicationDidBecomeActive, nullptr);
}

Window* Desktop::keyWindow() const {
    return registry_->key;
}

std::vector<Window*> Desktop::orderedWindows() const {
    return registry_->zOrder;
}

Observation Desktop::addObserver(Notification name, std::function<void(Window*)> handler) {
    return enter(registry_, &Registry::observers, Registry::Observer{name, std::move(handler)});
}

void Desktop::postNotification(Notification name, Window* sender) {
    std::vector<std::function<void(Window*)>> handlers;
    for (const auto& [id, o] : registry_->observers)
        if (o.name == name)
            handlers.push_back(o.handler);
    for (const auto& h : handlers)
        h(sender);
}

Observation Desktop::addLocalMouseDownMonitor(std::function<bool(const MouseEvent&)> handler) {
    return enter(registry_, &Registry::localMonitors, std::move(handler));
}

Observation Desktop::addGlobalMouseDownMonitor(std::function<void(const MouseEvent&)> handler) {
    Observation observation = enter(registry_, &Registry::globalMonitors, std::move(handler),
                                    [this] { globalMonitorsChanged(); });
    // Comes after the entry is in the table, so an override that asks hasGlobalMouseDownMonitors
    // gets the new state.
    globalMonitorsChanged();
    return observation;
}

bool Desktop::hasGlobalMouseDownMonitors() const {
    return !registry_->globalMonitors.empty();
}

Observation Desktop::addEscapeKeyMonitor(std::function<void()> handler) {
    Observation observation = enter(registry_, &Registry::escapeMonitors, std::move(handler),
                                    [this] { escapeMonitorsChanged(); });
    escapeMonitorsChanged();
    return observation;
}

bool Desktop::hasEscapeKeyMonitors() const {
    return !registry_->escapeMonitors.empty();
}

void Desktop::deliverEscapeKey() {
    std::vector<std::function<void()>> monitors;
    for (const auto& [id, m] : registry_->escapeMonitors)
        monitors.push_back(m);
    for (const auto& m : monitors)
        m();
}

void Desktop::deliverEvent(Window& window, const MouseEvent& event) {
    // A monitor or the window's own handling may drop the last other reference to the window; this
    // one lasts until sendEvent has returned.
    auto keep = window.weak_from_this().lock();
    MouseEvent e = event;
    e.window = &window;
    if (e.isMouseDown()) {
        std::vector<std::function<bool(const MouseEvent&)>> monitors;
        for (const auto& [id, m] : registry_->localMonitors)
            monitors.push_back(m);
        // The first monitor to return false ends the delivery: the monitors after it miss the
        // event, as does the window.
        for (const auto& m : monitors)
            if (!m(e))
                return;
    }
    window.sendEvent(e);
}

void Desktop::deliverGlobalMouseDown(const MouseEvent& event) {
    std::vector<std::function<void(const MouseEvent&)>> monitors;
    for (const auto& [id, m] : registry_->globalMonitors)
        monitors.push_back(m);
    MouseEvent e = event;
    // The press belongs to another application, so monitors get no window, whatever the caller
    // filled in.
    e.window = nullptr;
    for (const auto& m : monitors)
        m(e);
}

void Desktop::windowCreated(Window* w) {
    registry_->windows.push_back(w);
}

void Desktop::windowDestroyed(Window* w) {
    auto& r = *registry_;
    r.windows.erase(std::remove(r.windows.begin(), r.windows.end(), w), r.windows.end());
    r.zOrder.erase(std::remove(r.zOrder.begin(), r.zOrder.end(), w), r.zOrder.end());
    if (r.key == w)
        r.key = nullptr;
}

void Desktop::windowOrderedFront(Window* w) {
    auto& z = registry_->zOrder;
    // Taken out before the new place is sought, so a window ordered again isn't listed twice.
    z.erase(std::remove(z.begin(), z.end(), w), z.end());
    // Goes ahead of the first window of its own level or a lower one. With levels 3, 1, 1 from the
    // front, a window of level 1 lands at index 1: before its equals, behind the 3.
    auto it = std::find_if(z.begin(), z.end(), [w](Window* o) { return o->level() <= w->level(); });
    z.insert(it, w);
}

void Desktop::windowOrderedBack(Window* w) {
    auto& z = registry_->zOrder;
    z.erase(std::remove(z.begin(), z.end(), w), z.end());
    // The comparison is strict here, which puts the window behind its equals: with levels 3, 1, 0,
    // a window of level 1 lands at index 2.
    auto it = std::find_if(z.begin(), z.end(), [w](Window* o) { return o->level() < w->level(); });
    z.insert(it, w);
}

void Desktop::windowOrderedOut(Window* w) {
    auto& z = registry_->zOrder;
    z.erase(std::remove(z.begin(), z.end(), w), z.end());
    // A window that isn't visible can't stay key. No successor is chosen and nothing is posted.
    if (registry_->key == w)
        registry_->key = nullptr;
}

void Desktop::windowBecameKey(Window* w) {
    if (registry_->key == w)
        return;
    // Set before posting, so that observers calling keyWindow get the new window.
    registry_->key = w;
    postNotification(Notification::WindowDidBecomeKey, w);
}

} // namespace tk
