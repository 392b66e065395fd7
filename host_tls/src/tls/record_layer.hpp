// Application data once a session is authenticated, protected here rather than in the engine's
// record layer: records are sealed straight from the caller's bytes into the output queue and
// opened straight into the plaintext buffer. Every other record (alerts, KeyUpdate, tickets)
// stays the engine's business; the session hands the sequence numbers back before the engine
// sees or writes one and takes the keys over again afterwards.
#pragma once

#include "failure.hpp"
#include "tls/output_queue.hpp"
#include "tls/plaintext_buffer.hpp"
#include "tls/record_format.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace brimlock_host_tls::tls {

class RecordLayer {
public:
    // RFC 8446 section 5.5 allows 2^24.5 full records per AES-GCM key; stop well short of it.
    static constexpr std::uint64_t default_records_per_key = std::uint64_t{1} << 24;

    // The current application traffic keys and sequence numbers of both directions; none for
    // anything but the three AEAD suites, or if the engine will not tell.
    static std::optional<RecordLayer> take_over(gnutls_session_t engine);

    // Gives the engine the sequence numbers this layer has reached.
    Status hand_back(gnutls_session_t engine) const;

    // Whether the write key has protected as many records as it may.
    bool write_key_used_up() const { return write_.sequence >= records_per_key_; }
    void set_records_per_key(std::uint64_t n) { records_per_key_ = n; }

    // Appends data (at most 16384 bytes) to out as one application_data record.
    Status seal(std::span<const std::uint8_t> data, OutputQueue& out);

    enum class Opened { application_data, for_engine };
    // Opens one whole record. Application data lands in plaintext. A record of another type, or
    // one not encrypted at all, is left to the engine untouched: nothing is kept and the sequence
    // number does not move.
    Result<Opened> open(std::span<const std::uint8_t> record, PlaintextBuffer& plaintext);

private:
    struct CipherDeleter {
        void operator()(gnutls_aead_cipher_hd_t h) const { gnutls_aead_cipher_deinit(h); }
    };
    struct Direction {
        std::unique_ptr<std::remove_pointer_t<gnutls_aead_cipher_hd_t>, CipherDeleter> cipher;
        std::array<std::uint8_t, 12> iv{};
        std::uint64_t sequence = 0;

        Direction() = default;
        Direction(Direction&&) noexcept;
        Direction& operator=(Direction&&) noexcept;
        ~Direction();
        std::array<std::uint8_t, 12> nonce() const;
    };

    static std::optional<Direction> take_direction(gnutls_session_t engine, bool read);

    Direction read_;
    Direction write_;
    std::uint64_t records_per_key_ = default_records_per_key;
};

} // namespace brimlock_host_tls::tls
