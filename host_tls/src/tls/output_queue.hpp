// Ciphertext waiting for outbound(). Growing it leaves the new bytes uninitialised, since they
// are always written over in full right after.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace brimlock_host_tls::tls {

template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U; // default-initialised, not zeroed
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using OutputQueue = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Appends bytes in one copy (an insert would construct them one by one).
inline void append(OutputQueue& queue, std::span<const std::uint8_t> bytes) {
    const std::size_t at = queue.size();
    queue.resize(at + bytes.size());
    std::memcpy(queue.data() + at, bytes.data(), bytes.size());
}

} // namespace brimlock_host_tls::tls
