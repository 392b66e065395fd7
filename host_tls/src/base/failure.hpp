// Failure and Result: how every fallible step of the bridge reports.
#pragma once

#include <cassert>
#include <string_view>
#include <utility>
#include <variant>

namespace brimlock_host_tls {

// The bridge's only error: one message from a fixed set of static strings, nothing else.
class Failure {
public:
    // Only string literals, so a message can never point at transient memory.
    template <std::size_t N>
    constexpr Failure(const char (&message)[N]) : message_(message) {}

    constexpr std::string_view message() const { return message_; }
    constexpr const char* c_str() const { return message_; }
    friend constexpr bool operator==(const Failure& a, const Failure& b) {
        return a.message() == b.message();
    }

private:
    const char* message_;
};

// A value or a Failure.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, failure) {}

    explicit operator bool() const { return state_.index() == 0; }
    bool ok() const { return state_.index() == 0; }

    T& value() & {
        assert(ok() && "value() of a failed result");
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok() && "value() of a failed result");
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    T* operator->() { return &value(); }

    Failure failure() const {
        assert(!ok() && "failure() of a successful result");
        return std::get<1>(state_);
    }

private:
    std::variant<T, Failure> state_;
};

struct Done {};

// Result of a step that has no value.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Done) {}
    Result(Failure failure) : failure_(failure), failed_(true) {}

    explicit operator bool() const { return !failed_; }
    bool ok() const { return !failed_; }
    Failure failure() const {
        assert(failed_ && "failure() of a successful result");
        return failure_;
    }

private:
    Failure failure_{""};
    bool failed_ = false;
};

using Status = Result<void>;

} // namespace brimlock_host_tls
