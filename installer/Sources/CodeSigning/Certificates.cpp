/*
 * Converts certificates between PEM or DER and owned GnuTLS handles, and answers small questions
 * about a single certificate. Malformed input gives an empty or null result, while a failed export
 * throws std::bad_alloc.
 */
#include "Certificates.h"

#include <cstring>

namespace CodeSigning {

std::vector<Gnutls::Crt> importPemCertificates(std::string_view pem) {
    std::vector<Gnutls::Crt> out;
    if (pem.empty())
        return out;
    gnutls_x509_crt_t* list = nullptr;
    unsigned count = 0;
    gnutls_datum_t data = Gnutls::view(pem);
    if (gnutls_x509_crt_list_import2(&list, &count, &data, GNUTLS_X509_FMT_PEM, 0) < 0)
        return out;
    out.reserve(count);
    // Each handle passes to a Gnutls::Crt here, so afterwards only the array that held them is
    // freed.
    for (unsigned i = 0; i < count; ++i)
        out.emplace_back(list[i]);
    gnutls_free(list);
    return out;
}

Gnutls::Crt importDerCertificate(std::span<const unsigned char> der) {
    Gnutls::Crt crt = Gnutls::makeCrt();
    gnutls_datum_t data = Gnutls::view(der);
    if (gnutls_x509_crt_import(crt.get(), &data, GNUTLS_X509_FMT_DER) < 0)
        return nullptr;
    return crt;
}

std::string exportPem(gnutls_x509_crt_t certificate) {
    Gnutls::Datum pem;
    if (gnutls_x509_crt_export2(certificate, GNUTLS_X509_FMT_PEM, pem.out()) < 0)
        throw std::bad_alloc();
    return pem.text();
}

// Copies by exporting to DER and importing again, so the result shares no handle with the
// original.
Gnutls::Crt duplicate(gnutls_x509_crt_t certificate) {
    Gnutls::Datum der;
    if (gnutls_x509_crt_export2(certificate, GNUTLS_X509_FMT_DER, der.out()) < 0)
        throw std::bad_alloc();
    return importDerCertificate(der.bytes());
}

bool hasExtension(gnutls_x509_crt_t certificate, std::string_view oid) {
    for (unsigned index = 0;; ++index) {
        char name[128];
        // The call overwrites `size`, so it is reset for each extension.
        size_t size = sizeof name;
        unsigned critical = 0;
        int rc = gnutls_x509_crt_get_extension_info(certificate, index, name, &size, &critical);
        // This code is negative too, so it must be tested before the general error check, which
        // ends the loop once the index passes the last extension.
        if (rc == GNUTLS_E_SHORT_MEMORY_BUFFER)
            continue; // longer than any identifier we look for
        if (rc < 0)
            return false;
        if (std::string_view(name, std::strlen(name)) == oid)
            return true;
    }
}

std::optional<std::string> subjectAttribute(gnutls_x509_crt_t certificate, const char* oid) {
    size_t size = 0;
    // The first call only asks for the length, so "buffer too short" means the attribute exists.
    // For "Test" it reports 5 with the NUL, and the second call then sets 4.
    int rc = gnutls_x509_crt_get_dn_by_oid(certificate, oid, 0, 0, nullptr, &size);
    if (rc != GNUTLS_E_SHORT_MEMORY_BUFFER)
        return std::nullopt;
    std::string value(size, '\0');
    if (gnutls_x509_crt_get_dn_by_oid(certificate, oid, 0, 0, value.data(), &size) < 0)
        return std::nullopt;
    value.resize(size); // size excludes the terminating NUL on success
    return value;
}

// Compares names and key identifiers; it does not verify the certificate's signature.
bool isSelfIssued(gnutls_x509_crt_t certificate) {
    return gnutls_x509_crt_check_issuer(certificate, certificate) != 0;
}

} // namespace CodeSigning
