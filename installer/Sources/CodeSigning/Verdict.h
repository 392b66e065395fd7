// The outcome of every verification step: what it verified, or why it refused.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace CodeSigning {

// Why a check refused: a short text for tools and diagnostics, never empty.
struct Refusal {
    std::string reason;
};

inline Refusal refuse(std::string reason) {
    assert(!reason.empty() && "a refusal says why");
    return Refusal{std::move(reason)};
}

// For steps that accept without producing anything.
struct Accepted {};
inline constexpr Accepted accepted{};

// A verification step's answer. Code that does not check out is a verdict, not an error:
// errors (a key that cannot be read, a seal that cannot be written) are SigningError.
template <typename Verified = Accepted>
class [[nodiscard]] Verdict {
public:
    Verdict(Verified verified) : m_verified(std::move(verified)) {}
    Verdict(Refusal refusal) : m_reason(std::move(refusal.reason)) {}

    explicit operator bool() const { return m_verified.has_value(); }
    Verified& operator*() { return *m_verified; }
    const Verified& operator*() const { return *m_verified; }
    Verified* operator->() { return &*m_verified; }
    const Verified* operator->() const { return &*m_verified; }
    // Empty when the step accepted.
    const std::string& reason() const { return m_reason; }
    // The refusal, to pass on from a step that refused.
    Refusal refusal() const { return Refusal{m_reason}; }

private:
    std::optional<Verified> m_verified;
    std::string m_reason;
};

} // namespace CodeSigning
