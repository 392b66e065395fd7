// Certificate generation for the demo and test PKIs.
#pragma once

#include <string>
#include <vector>

#include "GnuTlsHandles.h"

// Generates code-signing certificates: the build's demo PKI and the test suite's PKI, made
// fresh each time so no private key is ever checked in.
namespace CodeSigning::Pki {

// Marker of a Developer ID certification authority (on the intermediate).
inline constexpr const char* developerIdCaOid = "1.2.840.113635.100.6.2.6";
// Marker of a Developer ID Application certificate (on the leaf).
inline constexpr const char* developerIdApplicationOid = "1.2.840.113635.100.6.1.13";

struct CertificateSpec {
    std::string commonName;
    std::string organizationalUnit; // the team, on leaves; empty for none
    std::string organization;
    bool certificateAuthority = false;
    std::vector<std::string> markerOids; // extensions carried with a DER NULL value
};

// An ECDSA P-256 key with its certificate.
struct Issued {
    Gnutls::X509PrivKey key;
    Gnutls::Crt certificate;

    std::string keyPem() const;
    std::string certificatePem() const;
};

// Signed by `issuer`, or self-signed when it is null. Leaves get the code-signing key purpose.
Issued issue(const CertificateSpec& spec, const Issued* issuer);

Issued makeRoot(const std::string& name);
Issued makeDeveloperIdIntermediate(const Issued& root);
// A leaf for `team`; `developerIdMarker` false makes a development certificate.
Issued makeLeaf(const Issued& issuer, const std::string& team, bool developerIdMarker = true);

// Writes text to a file (mode 0600 for keys). Every failure here is a SigningError.
void writeFile(const std::string& path, const std::string& text, bool secret = false);

} // namespace CodeSigning::Pki
