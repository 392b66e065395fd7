/*
 * Seals and opens application data records with the keys of a GnuTLS session, in place of the
 * engine's own record functions. take_over() copies key, IV and sequence number for both
 * directions; seal() and open() then advance the numbers here, while the engine's counters stand
 * still. hand_back() writes them to the engine, which must happen before it processes records
 * again. open() leaves records of other types to the engine.
 */
#include "tls/record_layer.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace brimlock_host_tls::tls {

namespace {

constexpr std::uint8_t application_data = 23;
// Content plus its one-byte type, the most a record may carry (RFC 8446 section 5.4).
constexpr std::size_t max_inner = max_record_plaintext + 1;

std::array<std::uint8_t, 8> big_endian(std::uint64_t n) {
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
    return bytes;
}

std::uint64_t from_big_endian(const unsigned char* bytes) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < 8; ++i)
        n = (n << 8) | bytes[i];
    return n;
}

// The length of the content: what precedes the last non-zero byte, which is its type. Zero
// padding may follow; a record of zeros alone has no type.
std::optional<std::size_t> content_length(std::span<const std::uint8_t> inner) {
    // For the bytes 'h', 'i', 23, 0, 0 the search from the back stops at 23, three from the front,
    // so the length is 2. The type byte then sits at that index.
    auto last = std::find_if(inner.rbegin(), inner.rend(), [](std::uint8_t b) { return b != 0; });
    if (last == inner.rend())
        return std::nullopt;
    return static_cast<std::size_t>(inner.rend() - last) - 1;
}

} // namespace

RecordLayer::Direction::Direction(Direction&& other) noexcept
    : cipher(std::move(other.cipher)), iv(other.iv), sequence(other.sequence) {
    // The IV array is copied, not moved, so the source is wiped to leave a single copy.
    gnutls_memset(other.iv.data(), 0, other.iv.size());
}

RecordLayer::Direction& RecordLayer::Direction::operator=(Direction&& other) noexcept {
    // Without this test, self-assignment would wipe the IV still in use.
    if (this != &other) {
        cipher = std::move(other.cipher);
        iv = other.iv;
        sequence = other.sequence;
        gnutls_memset(other.iv.data(), 0, other.iv.size());
    }
    return *this;
}

RecordLayer::Direction::~Direction() {
    gnutls_memset(iv.data(), 0, iv.size());
}

// RFC 8446 section 5.3: the sequence number, padded to the IV's length, XORed into it.
std::array<std::uint8_t, 12> RecordLayer::Direction::nonce() const {
    std::array<std::uint8_t, 12> n = iv;
    const auto seq = big_endian(sequence);
    // Only the last eight of the twelve bytes change; sequence 1 flips just the lowest bit of byte
    // 11.
    for (std::size_t i = 0; i < seq.size(); ++i)
        n[n.size() - seq.size() + i] ^= seq[i];
    return n;
}

std::optional<RecordLayer::Direction> RecordLayer::take_direction(gnutls_session_t engine,
                                                                  bool read) {
    const gnutls_cipher_algorithm_t algorithm = gnutls_cipher_get(engine);
    if (algorithm != GNUTLS_CIPHER_AES_256_GCM && algorithm != GNUTLS_CIPHER_AES_128_GCM &&
        algorithm != GNUTLS_CIPHER_CHACHA20_POLY1305)
        return std::nullopt;
    // The datums point into the engine's own state; nothing here is to be freed.
    gnutls_datum_t mac{}, iv{}, key{};
    unsigned char sequence[8];
    if (gnutls_record_get_state(engine, read ? 1 : 0, &mac, &iv, &key, sequence) < 0)
        return std::nullopt;
    Direction d;
    // The memcpy below reads a full IV, so its length must be checked first.
    if (iv.size != d.iv.size() || key.size != gnutls_cipher_get_key_size(algorithm))
        return std::nullopt;
    gnutls_aead_cipher_hd_t raw = nullptr;
    if (gnutls_aead_cipher_init(&raw, algorithm, &key) < 0)
        return std::nullopt;
    // Owned by d from here on, since the raw handle needs an explicit release.
    d.cipher.reset(raw);
    std::memcpy(d.iv.data(), iv.data, d.iv.size());
    d.sequence = from_big_endian(sequence);
    return d;
}

std::optional<RecordLayer> RecordLayer::take_over(gnutls_session_t engine) {
    RecordLayer layer;
    auto read = take_direction(engine, true);
    auto write = take_direction(engine, false);
    // Both directions or neither: a layer with one usable key is never returned.
    if (!read || !write)
        return std::nullopt;
    layer.read_ = std::move(*read);
    layer.write_ = std::move(*write);
    return layer;
}

Status RecordLayer::hand_back(gnutls_session_t engine) const {
    // Only the sequence numbers go back; the engine still has the keys and IVs.
    const auto read = big_endian(read_.sequence);
    const auto write = big_endian(write_.sequence);
    if (gnutls_record_set_state(engine, 1, read.data()) < 0 ||
        gnutls_record_set_state(engine, 0, write.data()) < 0)
        return Failure("TLS session failed");
    return {};
}

Status RecordLayer::seal(std::span<const std::uint8_t> data, OutputQueue& out) {
    // data must not be a view of out, because the resize below may move that storage.
    if (data.size() + 1 > max_inner || write_key_used_up())
        return Failure("internal fault");
    // 100 bytes of data give a body of 117: the data, one type byte and a 16-byte tag. With the
    // header the record takes 122 bytes.
    const std::size_t body = data.size() + 1 + record_tag_size;
    const std::size_t at = out.size();
    out.resize(at + record_header_size + body);
    std::uint8_t* header = out.data() + at;
    header[0] = application_data;
    header[1] = 0x03; // legacy_record_version TLS 1.2
    header[2] = 0x03;
    header[3] = static_cast<std::uint8_t>(body >> 8);
    header[4] = static_cast<std::uint8_t>(body);

    std::uint8_t type = application_data;
    const giovec_t inner[2] = {{const_cast<std::uint8_t*>(data.data()), data.size()}, {&type, 1}};
    // The header is authenticated along with the content, so its length field has to be final
    // before encryption.
    const giovec_t aad{header, record_header_size};
    const auto nonce = write_.nonce();
    std::size_t sealed = body;
    if (gnutls_aead_cipher_encryptv(write_.cipher.get(), nonce.data(), nonce.size(), &aad, 1,
                                    record_tag_size, inner, 2, header + record_header_size,
                                    &sealed) < 0 ||
        sealed != body) {
        // Takes the unfinished record off again, so out holds only whole records.
        out.resize(at);
        return Failure("TLS session failed");
    }
    // Each record needs its own nonce under one key, and the sequence number is what makes it
    // differ.
    ++write_.sequence;
    return {};
}

Result<RecordLayer::Opened> RecordLayer::open(std::span<const std::uint8_t> record,
                                              PlaintextBuffer& plaintext) {
    // Anything sent in the clear after the handshake is the engine's to refuse.
    if (record.size() < record_header_size || record[0] != application_data)
        return Opened::for_engine;
    const auto header = record.first(record_header_size);
    const auto body = record.subspan(record_header_size);
    // The smallest body is a type byte and a tag, 17 bytes; this also keeps the subtraction below
    // from wrapping. The upper bound keeps inner_size within scratch.
    if (body.size() < record_tag_size + 1 || body.size() - record_tag_size > max_inner)
        return record_rejected;
    const std::size_t inner_size = body.size() - record_tag_size;
    const auto nonce = read_.nonce();
    auto decrypt = [&](std::uint8_t* into) {
        std::size_t opened = inner_size;
        return gnutls_aead_cipher_decrypt(read_.cipher.get(), nonce.data(), nonce.size(),
                                          header.data(), header.size(), record_tag_size,
                                          body.data(), body.size(), into, &opened) >= 0 &&
               opened == inner_size;
    };

    if (plaintext.fits(inner_size)) {
        // Straight into the buffer; the type byte and any padding are taken off again.
        auto room = plaintext.append(inner_size);
        if (!room)
            return room.failure();
        const bool ok = decrypt(room->data());
        const auto content = ok ? content_length(*room) : std::nullopt;
        if (!content) {
            plaintext.drop_last(inner_size);
            return record_rejected;
        }
        // The read sequence is not advanced, so hand_back() gives the engine the number this same
        // record was sealed under.
        if ((*room)[*content] != application_data) {
            plaintext.drop_last(inner_size);
            return Opened::for_engine;
        }
        // Takes off the type byte and padding: 100 bytes of content with 3 of padding make 104
        // inner bytes, of which the last 4 go.
        plaintext.drop_last(inner_size - *content);
        ++read_.sequence;
        return Opened::application_data;
    }

    // Near the buffer's limit: only the content itself must fit, so it is measured first.
    std::array<std::uint8_t, max_inner> scratch;
    // Set up before decryption so that every return below wipes what was written. It covers only
    // inner_size bytes, the part that decryption can fill.
    struct Wipe {
        std::span<std::uint8_t> bytes;
        ~Wipe() { gnutls_memset(bytes.data(), 0, bytes.size()); }
    } wipe{std::span(scratch).first(inner_size)};
    if (!decrypt(scratch.data()))
        return record_rejected;
    const auto content = content_length(wipe.bytes);
    if (!content)
        return record_rejected;
    if (scratch[*content] != application_data)
        return Opened::for_engine;
    // With 70 bytes of room, 60 of content and 40 of padding make 101 inner bytes, which fail
    // fits() yet succeed here. If even the content is too long, the append fails and the sequence
    // stays put.
    auto room = plaintext.append(*content);
    if (!room)
        return room.failure();
    std::memcpy(room->data(), scratch.data(), *content);
    ++read_.sequence;
    return Opened::application_data;
}

} // namespace brimlock_host_tls::tls
