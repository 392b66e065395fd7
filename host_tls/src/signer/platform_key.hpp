// The signing key that stays with the host: every signature is asked of the host's signer.
#pragma once

#include "base/failure.hpp"
#include "base/limits.hpp"
#include "base/public_key.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace brimlock_host_tls::signer {

// Message bytes to a DER signature, or a Failure. The JNI layer's function captures the JVM and
// a global reference to the host's signer object; releasing the function releases the reference.
using SignFunction =
    std::function<Result<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

// The way to the host signer and the local public key that checks every signature it returns.
struct Callback {
    SignFunction sign;
    PublicKey public_key;
};

// The TLS engine's signing key for one session. Copies share the callback and the signed flag.
class PlatformKey {
public:
    static constexpr std::string_view text = "PlatformP256SigningKey";

    // A fresh key whose signed flag is false.
    static PlatformKey make(PublicKey public_key, SignFunction sign);

    // Asks the host for a signature over message and checks it with the local key; sets the
    // signed flag on success. Every failure reads "platform TLS signing failed".
    Result<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> message) const;

    std::span<const std::uint8_t> public_der() const { return callback_->public_key.der(); }
    const std::shared_ptr<bool>& signed_flag() const { return signed_; }

private:
    PlatformKey(std::shared_ptr<const Callback> callback, std::shared_ptr<bool> signed_flag)
        : callback_(std::move(callback)), signed_(std::move(signed_flag)) {}

    std::shared_ptr<const Callback> callback_;
    std::shared_ptr<bool> signed_;
};

} // namespace brimlock_host_tls::signer
