// A plain GnuTLS peer in memory, configured as the test needs, to drive a bridge session into
// cases two bridge sessions never reach (HelloRetryRequest, no client authentication).
#pragma once

#include "native_key.hpp"
#include "tls/session.hpp"

#include <gnutls/gnutls.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brimlock_host_tls::testing {

class PlainPeer {
public:
    // server: the role of the plain peer. priorities: its full priority string.
    PlainPeer(bool server, const NativeKey& key, const std::string& priorities,
              bool request_client_key = true);
    ~PlainPeer();
    PlainPeer(const PlainPeer&) = delete;
    PlainPeer& operator=(const PlainPeer&) = delete;

    // Runs the handshake as far as the input allows: 0 when done, GNUTLS_E_AGAIN, or an error.
    int step();
    // Everything it wrote since the last call.
    std::vector<std::uint8_t> take_output();
    void give_input(std::span<const std::uint8_t> bytes);
    std::size_t unread_input() const { return input_.size() - input_pos_; }
    gnutls_session_t session() const { return session_; }
    // How many HelloRetryRequests went either way.
    int hello_retries() const { return hello_retries_; }
    // The request_update byte of every KeyUpdate received, in order (1: update_requested).
    const std::vector<std::uint8_t>& key_updates_received() const { return key_updates_; }
    // The sequence number of the next record the peer will read: 0 right after its read key
    // changed, since every traffic key starts counting afresh.
    std::uint64_t read_sequence() const;

    // Shuttles bytes between the peer and a bridge session until neither has anything to say.
    // Returns the bridge session's first failure, if any.
    Status exchange(tls::Session& bridge);

private:
    static ssize_t pull(gnutls_transport_ptr_t, void*, std::size_t);
    static ssize_t push(gnutls_transport_ptr_t, const void*, std::size_t);
    static int on_handshake_message(gnutls_session_t, unsigned, unsigned, unsigned,
                                    const gnutls_datum_t*);

    gnutls_certificate_credentials_t credentials_ = nullptr;
    gnutls_session_t session_ = nullptr;
    std::vector<std::uint8_t> input_;
    std::size_t input_pos_ = 0;
    std::vector<std::uint8_t> output_;
    int hello_retries_ = 0;
    std::vector<std::uint8_t> key_updates_;
};

} // namespace brimlock_host_tls::testing
