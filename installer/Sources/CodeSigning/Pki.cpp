#include "Pki.h"

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <gnutls/crypto.h>

#include "Certificates.h"
#include "FileIo.h"
#include "SigningError.h"
#include "UniqueFd.h"

namespace CodeSigning::Pki {

static void check(int rc, const char* what) {
    if (rc < 0)
        throw SigningError(std::string("Cannot ") + what + ": " + gnutls_strerror(rc));
}

std::string Issued::keyPem() const {
    Gnutls::Datum pem;
    check(gnutls_x509_privkey_export2(key.get(), GNUTLS_X509_FMT_PEM, pem.out()), "export key");
    return pem.text();
}

std::string Issued::certificatePem() const {
    return exportPem(certificate.get());
}

static std::vector<unsigned char> keyId(gnutls_x509_privkey_t key) {
    std::vector<unsigned char> id(64);
    size_t size = id.size();
    check(gnutls_x509_privkey_get_key_id(key, GNUTLS_KEYID_USE_SHA1, id.data(), &size),
          "compute key id");
    id.resize(size);
    return id;
}

static void setSubject(gnutls_x509_crt_t crt, const char* oid, const std::string& value) {
    if (!value.empty())
        check(gnutls_x509_crt_set_dn_by_oid(crt, oid, 0, value.data(),
                                            static_cast<unsigned>(value.size())),
              "set subject");
}

Issued issue(const CertificateSpec& spec, const Issued* issuer) {
    Issued out{Gnutls::makeX509PrivKey(), Gnutls::makeCrt()};
    check(gnutls_x509_privkey_generate(out.key.get(), GNUTLS_PK_ECDSA,
                                       GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
          "generate key");
    gnutls_x509_crt_t crt = out.certificate.get();
    check(gnutls_x509_crt_set_version(crt, 3), "set version");
    unsigned char serial[16];
    check(gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial), "draw serial");
    serial[0] = static_cast<unsigned char>((serial[0] & 0x7f) | 0x01);
    check(gnutls_x509_crt_set_serial(crt, serial, sizeof serial), "set serial");
    std::time_t now = std::time(nullptr);
    check(gnutls_x509_crt_set_activation_time(crt, now - 3600), "set activation");
    check(gnutls_x509_crt_set_expiration_time(crt, now + 10L * 365 * 86400), "set expiration");
    setSubject(crt, GNUTLS_OID_X520_COMMON_NAME, spec.commonName);
    setSubject(crt, GNUTLS_OID_X520_ORGANIZATIONAL_UNIT_NAME, spec.organizationalUnit);
    setSubject(crt, GNUTLS_OID_X520_ORGANIZATION_NAME, spec.organization);
    check(gnutls_x509_crt_set_key(crt, out.key.get()), "set key");
    check(gnutls_x509_crt_set_basic_constraints(crt, spec.certificateAuthority ? 1 : 0, -1),
          "set constraints");
    check(gnutls_x509_crt_set_key_usage(crt, spec.certificateAuthority
                                                 ? GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN
                                                 : GNUTLS_KEY_DIGITAL_SIGNATURE),
          "set key usage");
    if (!spec.certificateAuthority)
        check(gnutls_x509_crt_set_key_purpose_oid(crt, GNUTLS_KP_CODE_SIGNING, 0), "set purpose");
    static constexpr unsigned char derNull[] = {0x05, 0x00};
    for (const std::string& oid : spec.markerOids)
        check(gnutls_x509_crt_set_extension_by_oid(crt, oid.c_str(), derNull, sizeof derNull, 0),
              "set marker");
    std::vector<unsigned char> subjectId = keyId(out.key.get());
    check(gnutls_x509_crt_set_subject_key_id(crt, subjectId.data(), subjectId.size()),
          "set subject key id");
    const Issued& signer = issuer ? *issuer : out;
    std::vector<unsigned char> authorityId = keyId(signer.key.get());
    check(gnutls_x509_crt_set_authority_key_id(crt, authorityId.data(), authorityId.size()),
          "set authority key id");
    check(gnutls_x509_crt_sign2(crt, signer.certificate.get(), signer.key.get(), GNUTLS_DIG_SHA256,
                                0),
          "sign certificate");
    return out;
}

Issued makeRoot(const std::string& name) {
    return issue({name, "", "Brimlock Test", true, {}}, nullptr);
}

Issued makeDeveloperIdIntermediate(const Issued& root) {
    return issue(
        {"Developer ID Certification Authority", "", "Brimlock Test", true, {developerIdCaOid}},
        &root);
}

Issued makeLeaf(const Issued& issuer, const std::string& team, bool developerIdMarker) {
    CertificateSpec spec{(developerIdMarker ? "Developer ID Application: " : "Development: ") +
                             team,
                         team,
                         "Brimlock Test",
                         false,
                         {}};
    if (developerIdMarker)
        spec.markerOids.push_back(developerIdApplicationOid);
    return issue(spec, &issuer);
}

void writeFile(const std::string& path, const std::string& text, bool secret) {
    Support::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, secret ? 0600 : 0644));
    if (!fd)
        throw systemSigningError("Cannot create " + path);
    if (!Support::writeAll(fd.get(), text))
        throw systemSigningError("Cannot write " + path);
}

} // namespace CodeSigning::Pki
