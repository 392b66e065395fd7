// What the engine tests share besides the plain peer: a bridge session on a test key, and a
// Status as the text a test compares.
#pragma once

#include "native_key.hpp"
#include "tls/session.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimlock_host_tls::testing {

// seen, if given, collects every message the session's signer is asked to sign.
inline tls::Session
open_test_session(bool server, const NativeKey& key, std::optional<Pin> pin,
                  std::shared_ptr<std::vector<std::vector<std::uint8_t>>> seen = nullptr) {
    auto session = tls::Session::create(server, key.spki(), key.platform_key(seen), pin);
    if (!session)
        throw std::runtime_error(std::string(session.failure().message()));
    return std::move(session).value();
}

inline std::string message_of(const Status& s) {
    return s ? "ok" : std::string(s.failure().message());
}

} // namespace brimlock_host_tls::testing
