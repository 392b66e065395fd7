// X.509 helpers for the code-signing layer and the signer chain requirements evaluate.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "GnuTlsHandles.h"

namespace CodeSigning {

// Object identifier of the code-signing extended key usage every signing leaf carries.
inline constexpr const char* codeSigningPurposeOid = GNUTLS_KP_CODE_SIGNING;

// Every certificate of a PEM text, in order; empty when the text holds none or one is malformed.
std::vector<Gnutls::Crt> importPemCertificates(std::string_view pem);
// One DER certificate; null when malformed.
Gnutls::Crt importDerCertificate(std::span<const unsigned char> der);
std::string exportPem(gnutls_x509_crt_t certificate);
Gnutls::Crt duplicate(gnutls_x509_crt_t certificate);

bool hasExtension(gnutls_x509_crt_t certificate, std::string_view oid);
// The first value of a subject attribute (for example GNUTLS_OID_X520_ORGANIZATIONAL_UNIT_NAME).
std::optional<std::string> subjectAttribute(gnutls_x509_crt_t certificate, const char* oid);
bool isSelfIssued(gnutls_x509_crt_t certificate);

// The signer's chain as evaluated by requirements: leaf first, then each issuer; ends with an
// anchor of the store when `anchored`. Points into certificates owned elsewhere (the signed
// blob and the anchor store), which outlive it.
struct SignerChain {
    std::vector<gnutls_x509_crt_t> certificates;
    bool anchored = false;

    gnutls_x509_crt_t leaf() const { return certificates.empty() ? nullptr : certificates.front(); }
    gnutls_x509_crt_t root() const { return certificates.empty() ? nullptr : certificates.back(); }
};

} // namespace CodeSigning
