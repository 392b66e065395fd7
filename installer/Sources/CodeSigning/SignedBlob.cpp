/*
 * Signs content into a DER PKCS#7 blob with GnuTLS and opens such blobs again. Opening first walks
 * the DER by hand and refuses a foreign layout, then lets GnuTLS parse the bytes, imports the
 * embedded certificates, finds the signer among them and verifies the signature with that
 * certificate. Only then does it take the content, build the issuer chain and hand the chain to
 * the anchor store. Opening answers a failed step with a refusal, while signing throws
 * SigningError. The layout check spells out the bytes that signing yields, so a change to the
 * signing flags or algorithms needs a matching change there.
 */
#include "SignedBlob.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "SigningError.h"

namespace CodeSigning {

// Deeper chains than this are not built; real ones have three certificates.
static constexpr std::size_t maxChainLength = 8;
// Bounds the certificates that open imports before any signature has been verified.
static constexpr int maxEmbeddedCertificates = 16;

std::vector<unsigned char> signEmbedded(std::string_view content, const SigningIdentity& identity) {
    Gnutls::Pkcs7 pkcs7 = Gnutls::makePkcs7();
    gnutls_datum_t data = Gnutls::view(content);
    // The flags put the content and the leaf certificate inside the blob. No flag asks for signed
    // attributes, and hasCanonicalSignerInfo refuses a blob that has them.
    if (gnutls_pkcs7_sign(pkcs7.get(), identity.leaf(), identity.key(), &data, nullptr, nullptr,
                          GNUTLS_DIG_SHA256,
                          GNUTLS_PKCS7_EMBED_DATA | GNUTLS_PKCS7_INCLUDE_CERT) < 0)
        throw SigningError("Cannot create the PKCS#7 signature");
    // Starts at 1 because GNUTLS_PKCS7_INCLUDE_CERT has already embedded the leaf, which is
    // chain()[0].
    for (std::size_t i = 1; i < identity.chain().size(); ++i) {
        if (gnutls_pkcs7_set_crt(pkcs7.get(), identity.chain()[i].get()) < 0)
            throw SigningError("Cannot embed the certificate chain");
    }
    Gnutls::Datum der;
    if (gnutls_pkcs7_export2(pkcs7.get(), GNUTLS_X509_FMT_DER, der.out()) < 0)
        throw SigningError("Cannot encode the PKCS#7 signature");
    return {der.bytes().begin(), der.bytes().end()};
}

static bool sameBytes(const gnutls_datum_t& a, const gnutls_datum_t& b) {
    // The size test comes first so that memcmp never reads past the shorter buffer, and an empty
    // datum may hold a null pointer.
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

// The embedded certificate named by the signature's issuer and serial number, or null.
static gnutls_x509_crt_t findSigner(const std::vector<Gnutls::Crt>& embedded,
                                    const gnutls_pkcs7_signature_info_st& info) {
    for (const Gnutls::Crt& crt : embedded) {
        gnutls_datum_t issuer{};
        if (gnutls_x509_crt_get_raw_issuer_dn(crt.get(), &issuer) < 0)
            continue;
        bool issuerMatches = sameBytes(issuer, info.issuer_dn);
        // GnuTLS allocates the issuer name, so it is freed here, before the continue below can
        // skip the rest of the turn.
        gnutls_free(issuer.data);
        unsigned char serial[64];
        // In: the buffer's capacity; out: the serial's length. A serial longer than 64 bytes makes
        // the call fail, and the certificate is passed over.
        size_t serialSize = sizeof serial;
        if (!issuerMatches || gnutls_x509_crt_get_serial(crt.get(), serial, &serialSize) < 0)
            continue;
        gnutls_datum_t serialDatum{serial, static_cast<unsigned>(serialSize)};
        if (sameBytes(serialDatum, info.signer_serial))
            return crt.get();
    }
    return nullptr;
}

// Climbs from the signer to its issuer, one certificate per turn, in whatever order they are
// embedded. It ends at a self-issued certificate, at a missing issuer or at maxChainLength, so the
// result may stop short of a root. The handles are borrowed from `embedded`, which must outlive
// the chain.
static SignerChain buildChain(gnutls_x509_crt_t signer, const std::vector<Gnutls::Crt>& embedded) {
    SignerChain chain;
    chain.certificates.push_back(signer);
    while (chain.certificates.size() < maxChainLength && !isSelfIssued(chain.certificates.back())) {
        gnutls_x509_crt_t issuer = nullptr;
        for (const Gnutls::Crt& crt : embedded) {
            // Skipping certificates already in the chain keeps two that name each other as issuer
            // from being added in turns.
            bool used = std::find(chain.certificates.begin(), chain.certificates.end(),
                                  crt.get()) != chain.certificates.end();
            // This matches names and key identifiers and does not check the issuer's signature, so
            // a link made here is not yet proof of issuance.
            if (!used && gnutls_x509_crt_check_issuer(chain.certificates.back(), crt.get())) {
                issuer = crt.get();
                break;
            }
        }
        if (!issuer)
            break;
        chain.certificates.push_back(issuer);
    }
    return chain;
}

// One DER element: its tag and contents, and the bytes after it.
struct DerElement {
    // The whole identifier byte, class and constructed bits included, so 0xa0 and 0x30 compare
    // directly.
    unsigned char tag = 0;
    std::span<const unsigned char> contents;
    // Reading on from here gives the next sibling, while reading `contents` goes one level down.
    // Empty means this was the last element.
    std::span<const unsigned char> rest;
};

// Reads the element at the start of `bytes`; definite, minimally encoded lengths only.
static std::optional<DerElement> readDer(std::span<const unsigned char> bytes) {
    if (bytes.size() < 2)
        return std::nullopt;
    DerElement element;
    element.tag = bytes[0];
    std::size_t length = bytes[1];
    std::size_t header = 2;
    // Long form: the low seven bits say how many length bytes follow. For 82 01 2c, count is 2,
    // length becomes 0x012c = 300 and header becomes 4.
    if (length & 0x80) {
        std::size_t count = length & 0x7f;
        // A count of 0 is the indefinite form, and a leading zero byte is padding. The size test
        // must stand before bytes[2] is read.
        if (count == 0 || count > 4 || bytes.size() < 2 + count || bytes[2] == 0)
            return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < count; ++i)
            length = length << 8 | bytes[2 + i];
        // A length below 128 belongs in the short form, so 81 7f is refused and each length keeps
        // a single accepted encoding.
        if (length < 0x80)
            return std::nullopt;
        header += count;
    }
    // The checks above ensure header <= bytes.size(), so the subtraction cannot wrap, whereas
    // header + length might where size_t has 32 bits.
    if (bytes.size() - header < length)
        return std::nullopt;
    element.contents = bytes.subspan(header, length);
    element.rest = bytes.subspan(header + length);
    return element;
}

static bool equalBytes(std::span<const unsigned char> a, std::initializer_list<unsigned char> b) {
    // std::equal takes no end for `b`, so the sizes must be compared first.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// id-data content held in one OCTET STRING.
static bool hasDataContent(std::span<const unsigned char> contents) {
    std::optional<DerElement> type = readDer(contents);
    if (!type || type->tag != 0x06 ||
        !equalBytes(type->contents, {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x07, 0x01}))
        return false;
    std::optional<DerElement> wrapper = readDer(type->rest);
    if (!wrapper || wrapper->tag != 0xa0 || !wrapper->rest.empty())
        return false;
    // Tag 0x04 is the primitive form; an OCTET STRING split into pieces has tag 0x24 and is
    // refused.
    std::optional<DerElement> octets = readDer(wrapper->contents);
    return octets && octets->tag == 0x04 && octets->rest.empty();
}

// Version 1, issuer and serial, SHA-256, no signed attributes, ECDSA with SHA-256, the
// signature, no unsigned attributes.
static bool hasCanonicalSignerInfo(std::span<const unsigned char> contents) {
    std::optional<DerElement> version = readDer(contents);
    if (!version || version->tag != 0x02 || !equalBytes(version->contents, {0x01}))
        return false;
    // Just the tag is checked here; findSigner later compares the issuer and serial with the
    // embedded certificates.
    std::optional<DerElement> signer = readDer(version->rest);
    if (!signer || signer->tag != 0x30)
        return false;
    std::optional<DerElement> digest = readDer(signer->rest);
    if (!digest || digest->tag != 0x30 ||
        !equalBytes(digest->contents,
                    {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}))
        return false;
    // Signed attributes would stand at this place with tag 0xa0, so requiring 0x30 refuses them.
    std::optional<DerElement> algorithm = readDer(digest->rest);
    if (!algorithm || algorithm->tag != 0x30 ||
        !equalBytes(algorithm->contents,
                    {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x04, 0x03, 0x02}))
        return false;
    std::optional<DerElement> signature = readDer(algorithm->rest);
    // Unsigned attributes would follow the signature, so an empty rest rules them out.
    return signature && signature->tag == 0x04 && signature->rest.empty();
}

// GnuTLS verifies what is signed but ignores some fields outside it (the digest algorithm
// identifiers, the content type, the version numbers). Accepting only the layout signEmbedded
// writes means that no byte of a signature can change without the signature being refused.
static bool hasCanonicalLayout(std::span<const unsigned char> der) {
    std::optional<DerElement> contentInfo = readDer(der);
    // An empty rest refuses bytes appended after the outer structure.
    if (!contentInfo || contentInfo->tag != 0x30 || !contentInfo->rest.empty())
        return false;
    std::optional<DerElement> type = readDer(contentInfo->contents);
    if (!type || type->tag != 0x06 ||
        !equalBytes(type->contents, {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x07, 0x02}))
        return false;
    std::optional<DerElement> wrapper = readDer(type->rest);
    if (!wrapper || wrapper->tag != 0xa0 || !wrapper->rest.empty())
        return false;
    std::optional<DerElement> signedData = readDer(wrapper->contents);
    if (!signedData || signedData->tag != 0x30 || !signedData->rest.empty())
        return false;
    std::optional<DerElement> version = readDer(signedData->contents);
    if (!version || version->tag != 0x02 || !equalBytes(version->contents, {0x01}))
        return false;
    std::optional<DerElement> digests = readDer(version->rest);
    // Comparing the whole set leaves no room for a second digest algorithm or for parameters.
    if (!digests || digests->tag != 0x31 ||
        !equalBytes(digests->contents,
                    {0x30, 0x0b, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}))
        return false;
    std::optional<DerElement> content = readDer(digests->rest);
    if (!content || content->tag != 0x30 || !hasDataContent(content->contents))
        return false;
    // The certificates themselves are not walked here; open imports each one.
    std::optional<DerElement> certificates = readDer(content->rest);
    if (!certificates || certificates->tag != 0xa0)
        return false;
    std::optional<DerElement> signerInfos = readDer(certificates->rest); // no CRLs
    // A CRL list would come first with tag 0xa1 and fail this tag test.
    if (!signerInfos || signerInfos->tag != 0x31 || !signerInfos->rest.empty())
        return false;
    std::optional<DerElement> signerInfo = readDer(signerInfos->contents);
    // The empty rest limits the set to one signer.
    return signerInfo && signerInfo->tag == 0x30 && signerInfo->rest.empty() &&
           hasCanonicalSignerInfo(signerInfo->contents);
}

namespace {
// Frees the signature info on every return path of open. The zeroed start makes that harmless when
// GnuTLS never filled it.
struct SignatureInfo {
    gnutls_pkcs7_signature_info_st info{};
    ~SignatureInfo() { gnutls_pkcs7_signature_info_deinit(&info); }
};
} // namespace

Verdict<VerifiedBlob> VerifiedBlob::open(std::span<const unsigned char> der,
                                         const AnchorStore& anchors) {
    if (!hasCanonicalLayout(der))
        return refuse("signature is not laid out as signed");
    Gnutls::Pkcs7 pkcs7 = Gnutls::makePkcs7();
    gnutls_datum_t data = Gnutls::view(der);
    if (gnutls_pkcs7_import(pkcs7.get(), &data, GNUTLS_X509_FMT_DER) < 0)
        return refuse("signature is not a DER PKCS#7 structure");
    if (gnutls_pkcs7_get_signature_count(pkcs7.get()) != 1)
        return refuse("signature must hold exactly one signer");
    SignatureInfo signature;
    if (gnutls_pkcs7_get_signature_info(pkcs7.get(), 0, &signature.info) < 0 ||
        signature.info.algo != GNUTLS_SIGN_ECDSA_SHA256)
        return refuse("signature is not ECDSA with SHA-256");

    VerifiedBlob blob;
    int count = gnutls_pkcs7_get_crt_count(pkcs7.get());
    // A negative count is a GnuTLS error code and is refused along with zero.
    if (count <= 0 || count > maxEmbeddedCertificates)
        return refuse("signature does not carry its certificate chain");
    for (int i = 0; i < count; ++i) {
        Gnutls::Datum raw;
        if (gnutls_pkcs7_get_crt_raw2(pkcs7.get(), static_cast<unsigned>(i), raw.out()) < 0)
            return refuse("embedded certificate cannot be read");
        Gnutls::Crt crt = importDerCertificate(raw.bytes());
        if (!crt)
            return refuse("embedded certificate is malformed");
        // The blob owns the certificates, because the signer and chain handles taken below point
        // into them. Moving the vector leaves those handles valid.
        blob.m_embedded.push_back(std::move(crt));
    }
    gnutls_x509_crt_t signer = findSigner(blob.m_embedded, signature.info);
    if (!signer)
        return refuse("signer certificate is not embedded");
    // GnuTLS 3.7 leaks a key object when verify_direct meets a key it cannot import, so such
    // a signer is refused before that.
    Gnutls::PubKey signerKey = Gnutls::makePubKey();
    if (gnutls_pubkey_import_x509(signerKey.get(), signer, 0) < 0)
        return refuse("signer certificate holds no usable key");
    // Checks the signature with this one certificate and says nothing about who issued it. The
    // data argument is null because the content is embedded.
    if (gnutls_pkcs7_verify_direct(pkcs7.get(), signer, 0, nullptr, 0) < 0)
        return refuse("signature does not verify");
    Gnutls::Datum content;
    if (gnutls_pkcs7_get_embedded_data(pkcs7.get(), 0, content.out()) < 0)
        return refuse("signature embeds no content");
    blob.m_content = content.text();
    blob.m_chain = buildChain(signer, blob.m_embedded);
    // No result is checked here: a blob whose chain does not reach the store is still returned, so
    // callers must look at the chain before relying on the signer.
    anchors.anchor(blob.m_chain);
    return blob;
}

} // namespace CodeSigning
