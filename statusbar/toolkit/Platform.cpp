#include "Platform.h"

#include <atomic>
#include <cstdlib>

namespace tk {

namespace {
std::atomic<const Platform*> current{nullptr};
} // namespace

Platform::~Platform() {
    const Platform* self = this;
    current.compare_exchange_strong(self, nullptr);
}

const Platform* currentPlatform() {
    return current.load();
}

void setCurrentPlatform(const Platform* platform) {
    current.store(platform);
}

const Platform& platform() {
    const Platform* p = current.load();
    // The entry points install a platform before any toolkit call; reaching here without one is
    // a programming error.
    if (!p)
        std::abort();
    return *p;
}

} // namespace tk
