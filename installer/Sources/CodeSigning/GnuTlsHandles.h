// Owning wrappers for the GnuTLS handles of the code-signing layer.
#pragma once

#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/pkcs7.h>
#include <gnutls/x509.h>

// Owning wrappers for the GnuTLS handles the code-signing layer uses. Each make function throws
// std::bad_alloc when the library cannot allocate, the only way its init calls fail.
namespace CodeSigning::Gnutls {

template <typename Handle, void (*Free)(Handle)>
struct HandleDeleter {
    void operator()(Handle handle) const { Free(handle); }
};

template <typename Handle, void (*Free)(Handle)>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, HandleDeleter<Handle, Free>>;

inline void freeTrustList(gnutls_x509_trust_list_t list) {
    gnutls_x509_trust_list_deinit(list, 1);
}

using Crt = Owned<gnutls_x509_crt_t, gnutls_x509_crt_deinit>;
using Pkcs7 = Owned<gnutls_pkcs7_t, gnutls_pkcs7_deinit>;
using PrivKey = Owned<gnutls_privkey_t, gnutls_privkey_deinit>;
using X509PrivKey = Owned<gnutls_x509_privkey_t, gnutls_x509_privkey_deinit>;
using PubKey = Owned<gnutls_pubkey_t, gnutls_pubkey_deinit>;
using TrustList = Owned<gnutls_x509_trust_list_t, freeTrustList>;

// `init` is the library's init function applied to a handle's address, as in
// gnutls_x509_crt_init(&handle).
template <typename Wrapper, typename Handle, typename Init>
Wrapper initialized(Init init) {
    Handle handle{};
    if (init(&handle) < 0)
        throw std::bad_alloc();
    return Wrapper(handle);
}

inline Crt makeCrt() {
    return initialized<Crt, gnutls_x509_crt_t>(gnutls_x509_crt_init);
}
inline Pkcs7 makePkcs7() {
    return initialized<Pkcs7, gnutls_pkcs7_t>(gnutls_pkcs7_init);
}
inline PrivKey makePrivKey() {
    return initialized<PrivKey, gnutls_privkey_t>(gnutls_privkey_init);
}
inline X509PrivKey makeX509PrivKey() {
    return initialized<X509PrivKey, gnutls_x509_privkey_t>(gnutls_x509_privkey_init);
}
inline PubKey makePubKey() {
    return initialized<PubKey, gnutls_pubkey_t>(gnutls_pubkey_init);
}
inline TrustList makeTrustList() {
    return initialized<TrustList, gnutls_x509_trust_list_t>(
        [](gnutls_x509_trust_list_t* list) { return gnutls_x509_trust_list_init(list, 0); });
}

// A datum whose memory GnuTLS allocated; freed with gnutls_free.
class Datum {
public:
    Datum() = default;
    Datum(const Datum&) = delete;
    Datum& operator=(const Datum&) = delete;
    ~Datum() { gnutls_free(m_datum.data); }

    gnutls_datum_t* out() { return &m_datum; }
    std::span<const unsigned char> bytes() const { return {m_datum.data, m_datum.size}; }
    std::string text() const { return {reinterpret_cast<const char*>(m_datum.data), m_datum.size}; }

private:
    gnutls_datum_t m_datum{nullptr, 0};
};

// A read-only view handed to GnuTLS; the functions taking it never write through it.
inline gnutls_datum_t view(std::span<const unsigned char> bytes) {
    return {const_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size())};
}
inline gnutls_datum_t view(std::string_view text) {
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
            static_cast<unsigned>(text.size())};
}

} // namespace CodeSigning::Gnutls
