// Owning wrappers for GnuTLS handles, one per handle type.
#pragma once

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace brimlock_host_tls {

struct PubkeyDeleter {
    void operator()(gnutls_pubkey_t key) const { gnutls_pubkey_deinit(key); }
};
struct PrivkeyDeleter {
    void operator()(gnutls_privkey_t key) const { gnutls_privkey_deinit(key); }
};
struct CredentialsDeleter {
    void operator()(gnutls_certificate_credentials_t c) const {
        gnutls_certificate_free_credentials(c);
    }
};
struct SessionDeleter {
    void operator()(gnutls_session_t s) const { gnutls_deinit(s); }
};

using UniquePubkey = std::unique_ptr<std::remove_pointer_t<gnutls_pubkey_t>, PubkeyDeleter>;
using UniquePrivkey = std::unique_ptr<std::remove_pointer_t<gnutls_privkey_t>, PrivkeyDeleter>;
using UniqueCredentials =
    std::unique_ptr<std::remove_pointer_t<gnutls_certificate_credentials_t>, CredentialsDeleter>;
using UniqueGnutlsSession =
    std::unique_ptr<std::remove_pointer_t<gnutls_session_t>, SessionDeleter>;

// Memory GnuTLS allocated and hands over; wiped before it is freed.
class GnutlsBuffer {
public:
    GnutlsBuffer() = default;
    GnutlsBuffer(const GnutlsBuffer&) = delete;
    GnutlsBuffer& operator=(const GnutlsBuffer&) = delete;
    ~GnutlsBuffer() {
        if (datum.data != nullptr) {
            gnutls_memset(datum.data, 0, datum.size);
            gnutls_free(datum.data);
        }
    }
    std::span<const std::uint8_t> bytes() const { return {datum.data, datum.size}; }

    gnutls_datum_t datum{nullptr, 0};
};

// A decrypted record the engine hands over; its plaintext is wiped before the engine frees it.
class DecryptedPacket {
public:
    explicit DecryptedPacket(gnutls_packet_t packet) : packet_(packet) {
        gnutls_packet_get(packet_, &data_, nullptr);
    }
    DecryptedPacket(const DecryptedPacket&) = delete;
    DecryptedPacket& operator=(const DecryptedPacket&) = delete;
    ~DecryptedPacket() {
        gnutls_memset(data_.data, 0, data_.size);
        gnutls_packet_deinit(packet_);
    }
    std::span<const std::uint8_t> bytes() const { return {data_.data, data_.size}; }

private:
    gnutls_packet_t packet_;
    gnutls_datum_t data_{nullptr, 0};
};

// A datum viewing bytes the caller owns.
inline gnutls_datum_t datum_of(std::span<const std::uint8_t> bytes) {
    return {const_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size())};
}

} // namespace brimlock_host_tls
