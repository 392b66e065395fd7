// A registration (monitor, observer) that ends when reset or destroyed.
#pragma once

#include <functional>
#include <utility>

namespace tk {

// Holds a cancel callback that runs at most once: on reset, on destruction, or when another
// registration is move-assigned over it. A move empties the source, so only the new holder
// cancels.
class Observation {
public:
    Observation() = default;
    explicit Observation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Observation(Observation&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = {}; }
    Observation& operator=(Observation&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::move(o.cancel_);
            o.cancel_ = {};
        }
        return *this;
    }
    ~Observation() { reset(); }
    void reset() {
        // Emptied before the call, so a cancel that re-enters reset finds nothing to run.
        auto cancel = std::move(cancel_);
        cancel_ = {};
        if (cancel)
            cancel();
    }
    explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

} // namespace tk
