// The process-wide registry of sessions behind the Java handles.
#pragma once

#include "base/failure.hpp"
#include "base/limits.hpp"
#include "registry/poison_mutex.hpp"
#include "signer/platform_key.hpp"
#include "tls/session.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>

namespace brimlock_host_tls {

// One registry entry. An empty session means the session failed and was discarded.
struct SessionSlot {
    PoisonMutex lock;
    std::optional<tls::Session> session;
};

// Keyed per process at random, so no caller can predict how handles land in the table.
struct HandleHash {
    HandleHash();
    std::size_t operator()(std::uint64_t handle) const;
    std::uint64_t key;
};

struct Registry {
    std::unordered_map<std::uint64_t, std::shared_ptr<SessionSlot>, HandleHash> sessions;
    std::uint64_t next = 0; // the last handle issued
};

// The registry, locked for as long as this lives.
class LockedRegistry {
public:
    LockedRegistry(Registry& r, PoisonMutex::Guard guard)
        : registry_(&r), guard_(std::move(guard)) {}
    Registry* operator->() const { return registry_; }
    Registry& operator*() const { return *registry_; }
    void unlock() { guard_.release(); }

private:
    Registry* registry_;
    PoisonMutex::Guard guard_;
};

// Creates the registry on first use and takes its lock, waiting for it. A lock once poisoned
// fails every later call with "TLS registry unavailable".
Result<LockedRegistry> registry();

// Builds a session (under the registry lock, so opens are serialised) and registers it under
// the next handle: 1, 2, 3 ... never reused.
Result<std::uint64_t> open_session(bool server, std::span<const std::uint8_t> local_spki,
                                   signer::PlatformKey key, std::optional<Pin> pin);

// Unregisters the handle and discards its session; the session is torn down after both locks
// are released.
Status close_session(std::uint64_t handle);

namespace detail {
// Looks the handle up and tries its slot lock; on success the slot is locked and live.
struct LockedSlot {
    std::shared_ptr<SessionSlot> slot;
    PoisonMutex::Guard guard;
};
Result<LockedSlot> lock_live_slot(std::uint64_t handle);
} // namespace detail

// Runs operation(Session&) -> Result<T> on the handle's session, one call at a time: a call that
// finds the session busy fails at once. Any failure of the operation discards the session for
// good; its handle stays registered until close.
template <typename Operation>
auto with_session(std::uint64_t handle, Operation&& operation)
    -> std::invoke_result_t<Operation, tls::Session&> {
    auto locked = detail::lock_live_slot(handle);
    if (!locked)
        return locked.failure();
    SessionSlot& slot = *locked->slot;
    auto result = operation(*slot.session);
    if (!result) {
        // Torn down before the slot lock goes, so nothing it queued ever leaves.
        slot.session.reset();
    }
    return result;
}

} // namespace brimlock_host_tls
