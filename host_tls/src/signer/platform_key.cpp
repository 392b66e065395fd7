#include "signer/platform_key.hpp"
#include "base/failure_messages.hpp"

namespace brimlock_host_tls::signer {

PlatformKey PlatformKey::make(PublicKey public_key, SignFunction sign) {
    auto callback =
        std::make_shared<const Callback>(Callback{std::move(sign), std::move(public_key)});
    return PlatformKey(std::move(callback), std::make_shared<bool>(false));
}

Result<std::vector<std::uint8_t>> PlatformKey::sign(std::span<const std::uint8_t> message) const {
    if (message.size() > limits::max_message_to_sign)
        return failures::signing_failed;
    auto signature = callback_->sign(message);
    if (!signature)
        return failures::signing_failed;
    // A signature the local key does not verify would only be rejected by the peer; refuse it
    // here so nothing wrong is ever sent.
    if (signature->size() > limits::max_signature_size ||
        !callback_->public_key.verifies(message, *signature))
        return failures::signing_failed;
    *signed_ = true;
    return std::move(signature).value();
}

} // namespace brimlock_host_tls::signer
