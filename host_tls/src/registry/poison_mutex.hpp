// A mutex that remembers, for good, that an internal fault unwound while it was held.
#pragma once

#include <exception>
#include <mutex>

namespace brimlock_host_tls {

class PoisonMutex {
public:
    void lock() { mutex_.lock(); }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }
    bool poisoned() const { return poisoned_; }

    // Held for the guard's life; an exception escaping while it is held poisons the mutex.
    class Guard {
    public:
        Guard(PoisonMutex& m, std::adopt_lock_t)
            : mutex_(&m), exceptions_(std::uncaught_exceptions()) {}
        Guard(Guard&& other) noexcept : mutex_(other.mutex_), exceptions_(other.exceptions_) {
            other.mutex_ = nullptr;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() { release(); }

        void release() {
            if (mutex_ == nullptr)
                return;
            if (std::uncaught_exceptions() > exceptions_)
                mutex_->poisoned_ = true;
            mutex_->unlock();
            mutex_ = nullptr;
        }

    private:
        PoisonMutex* mutex_;
        int exceptions_;
    };

private:
    std::mutex mutex_;
    bool poisoned_ = false; // written and read only with mutex_ held
};

} // namespace brimlock_host_tls
