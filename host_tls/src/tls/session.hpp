// One TLS 1.3 connection in the client or server role, driven by byte arrays.
#pragma once

#include "base/failure.hpp"
#include "base/limits.hpp"
#include "base/public_key.hpp"
#include "signer/platform_key.hpp"
#include "tls/byte_source.hpp"
#include "tls/plaintext_buffer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace brimlock_host_tls::tls {

class Session {
public:
    // Builds the fixed configuration for the role; a client has its ClientHello queued after this.
    // local_spki has passed parse_spki; key's signed flag is the session's.
    static Result<Session> create(bool server, std::span<const std::uint8_t> local_spki,
                                  signer::PlatformKey key, std::optional<Pin> pin);

    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;
    ~Session();

    // Encrypts application data for outbound(); only once authenticated. A source is asked for
    // one record's worth at a time. The engine protects every record: a KeyUpdate the peer
    // asked for goes out before the data.
    Status send(std::span<const std::uint8_t> data);
    Status send(ByteSource& data);

    // Takes ciphertext from the peer, one record at a time; a partial record at the end waits
    // for the next call. A source is asked for one header or one record at a time, and each
    // piece is consumed only once the engine is done with it.
    Status receive(std::span<const std::uint8_t> data);
    Status receive(ByteSource& data);

    // All ciphertext ready to transmit; valid until the next operation. Call output_taken()
    // once it has been copied out.
    Result<std::span<const std::uint8_t>> outbound();
    void output_taken();

    PlaintextBuffer& plaintext();
    const std::optional<Pin>& peer_pin() const;
    std::uint64_t handshake_bytes() const;

    // How many application data records one write key protects before the session moves to the
    // next (limits::records_per_write_key); for tests.
    void limit_records_per_key(std::uint64_t n);

    struct State;

private:
    explicit Session(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace brimlock_host_tls::tls
