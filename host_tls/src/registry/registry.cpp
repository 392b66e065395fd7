/*
 * Maps integer handles to sessions under two levels of locking, one lock for the table and one per
 * slot. registry() hands out the table already locked. open_session and close_session keep that
 * lock while they work on the table, whereas lock_live_slot drops it once it has a shared pointer
 * to the slot, so a long operation on one session does not hold up the others. The table lock is
 * waited for but a slot lock is only tried, so a busy session never stalls a thread that holds the
 * table.
 */
#include "registry/registry.hpp"
#include "base/failure_messages.hpp"

#include <gnutls/crypto.h>

namespace brimlock_host_tls {

namespace {

// Reached only through registry(), which takes lock before it gives out registry.
struct Process {
    PoisonMutex lock;
    Registry registry;
};

// Created once, even under concurrent first calls, and never destroyed: sessions may still be
// open when the process exits.
Process& process() {
    static Process* the_process = new Process;
    return *the_process;
}

} // namespace

HandleHash::HandleHash() : key(0) {
    (void)gnutls_rnd(GNUTLS_RND_NONCE, &key, sizeof key);
}

std::size_t HandleHash::operator()(std::uint64_t handle) const {
    // splitmix64's finaliser over the keyed value
    std::uint64_t x = handle ^ key;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(x ^ (x >> 31));
}

Result<LockedRegistry> registry() {
    Process& p = process();
    p.lock.lock();
    // The guard adopts the lock before the poison check, so the failure return unlocks as well.
    PoisonMutex::Guard guard(p.lock, std::adopt_lock);
    if (p.lock.poisoned())
        return failures::registry_unavailable;
    return LockedRegistry(p.registry, std::move(guard));
}

Result<std::uint64_t> open_session(bool server, std::span<const std::uint8_t> local_spki,
                                   signer::PlatformKey key, std::optional<Pin> pin) {
    auto locked = registry();
    if (!locked)
        return locked.failure();
    Registry& r = **locked;
    // Slots whose session has failed count here too, until their handles are closed.
    if (r.sessions.size() >= limits::max_sessions)
        return failures::too_many_sessions;
    auto session = tls::Session::create(server, local_spki, std::move(key), pin);
    if (!session)
        return session.failure();
    if (r.next == limits::last_handle)
        return failures::handles_exhausted;
    auto slot = std::make_shared<SessionSlot>();
    slot->session.emplace(std::move(session).value());
    r.sessions.emplace(r.next + 1, std::move(slot));
    // Moved on only after the insert, so a failed open uses up no handle: with next at 4, a
    // success stores and returns 5.
    r.next += 1;
    return r.next;
}

Status close_session(std::uint64_t handle) {
    std::optional<tls::Session> doomed;
    {
        auto locked = registry();
        if (!locked)
            return locked.failure();
        auto entry = (*locked)->sessions.find(handle);
        if (entry == (*locked)->sessions.end())
            return failures::unknown_session;
        SessionSlot& slot = *entry->second;
        // A poisoned slot lock is taken all the same: closing must always be possible.
        if (!slot.lock.try_lock())
            return failures::busy_session;
        doomed = std::move(slot.session);
        // A moved-from optional still holds a value; the reset is what shows the slot as empty to
        // a thread that copied its pointer earlier.
        slot.session.reset();
        // Unlocked before the erase, which may free the slot and its mutex.
        slot.lock.unlock();
        (*locked)->sessions.erase(entry);
    }
    // Teardown last, outside every lock: it deletes the signer's JVM reference.
    doomed.reset();
    return {};
}

namespace detail {

Result<LockedSlot> lock_live_slot(std::uint64_t handle) {
    std::shared_ptr<SessionSlot> slot;
    {
        auto locked = registry();
        if (!locked)
            return locked.failure();
        auto entry = (*locked)->sessions.find(handle);
        if (entry == (*locked)->sessions.end())
            return failures::unknown_session;
        // This copy keeps the slot and its mutex alive if close_session erases the entry before
        // the lock is tried below.
        slot = entry->second;
    }
    if (!slot->lock.try_lock())
        return failures::busy_or_failed_session;
    PoisonMutex::Guard guard(slot->lock, std::adopt_lock);
    if (slot->lock.poisoned())
        return failures::busy_or_failed_session;
    if (!slot->session)
        return failures::failed_session;
    return LockedSlot{std::move(slot), std::move(guard)};
}

} // namespace detail

} // namespace brimlock_host_tls
