/*
 * Decides whether the peer's raw public key is admitted. verify() takes the credential from the
 * GnuTLS session and reduces every refusal to one error code, while identity() does the actual
 * check and remembers the last key that parsed, so a repeat costs only a comparison.
 */
#include "tls/peer.hpp"

#include <algorithm>

namespace brimlock_host_tls::tls {

Peer::Verdict Peer::identity(std::span<const std::uint8_t> credential,
                             std::size_t further_certificates) {
    if (further_certificates > 0)
        return Verdict::malformed_credential;
    // The empty test matters: without it an empty credential would equal the initial empty parsed_
    // and skip parsing. A remembered key still goes through the pin check below.
    if (parsed_.empty() || !std::ranges::equal(credential, parsed_)) {
        if (!parse_spki(credential))
            return Verdict::malformed_credential;
        parsed_.assign(credential.begin(), credential.end());
    }
    if (!pin_)
        return Verdict::accept;
    if (!pins_equal(pin_of(credential), *pin_))
        return Verdict::application_verification_failure;
    return Verdict::accept;
}

int Peer::verify(gnutls_session_t session, bool server_role) {
    // Only a server may run without a pin.
    if (!server_role && !pin_)
        return GNUTLS_E_CERTIFICATE_ERROR;
    if (gnutls_certificate_type_get2(session, GNUTLS_CTYPE_PEERS) != GNUTLS_CRT_RAWPK)
        return GNUTLS_E_CERTIFICATE_ERROR;
    unsigned count = 0;
    const gnutls_datum_t* presented = gnutls_certificate_get_peers(session, &count);
    if (presented == nullptr || count == 0)
        return GNUTLS_E_CERTIFICATE_ERROR;
    std::span<const std::uint8_t> credential(presented[0].data, presented[0].size);
    if (identity(credential, count - 1) != Verdict::accept)
        return GNUTLS_E_CERTIFICATE_ERROR;
    return 0;
}

} // namespace brimlock_host_tls::tls
