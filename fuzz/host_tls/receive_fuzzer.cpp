// The first byte picks the target: parse_spki, or one side of a bridge pair driven to one of the
// handshake states. The second byte picks how the rest is cut into receive calls. Every failure
// discards the session, as the registry does.
#include "base/public_key.hpp"
#include "native_key.hpp"
#include "tls/session.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using namespace brimlock_host_tls;
using brimlock_host_tls::testing::NativeKey;

namespace {

const NativeKey& client_key() {
    static const NativeKey key = NativeKey::generate();
    return key;
}
const NativeKey& server_key() {
    static const NativeKey key = NativeKey::generate();
    return key;
}

bool flow(tls::Session& from, tls::Session& to) {
    auto pending = from.outbound();
    if (!pending)
        return false;
    std::vector<std::uint8_t> bytes(pending->begin(), pending->end());
    from.output_taken();
    return to.receive(bytes).ok();
}

enum Stage {
    fresh,        // client: ClientHello queued; server: nothing received
    after_hello,  // server has answered the ClientHello
    after_server, // client has the server's flight and is authenticated
    after_client, // server has the client's flight and is authenticated
    stage_count
};

struct Pair {
    std::optional<tls::Session> client;
    std::optional<tls::Session> server;
};

Pair pair_at(Stage stage) {
    Pair p;
    auto c = tls::Session::create(false, client_key().spki(), client_key().platform_key(),
                                  server_key().pin());
    auto s = tls::Session::create(true, server_key().spki(), server_key().platform_key(),
                                  client_key().pin());
    if (!c || !s)
        __builtin_trap();
    p.client.emplace(std::move(c).value());
    p.server.emplace(std::move(s).value());
    if (stage >= after_hello && !flow(*p.client, *p.server))
        __builtin_trap();
    if (stage >= after_server && !flow(*p.server, *p.client))
        __builtin_trap();
    if (stage >= after_client && !flow(*p.client, *p.server))
        __builtin_trap();
    return p;
}

// Feeds input in pieces; stops at the first failure and discards the session.
void feed(std::optional<tls::Session>& session, std::span<const std::uint8_t> input,
          std::size_t piece) {
    while (session && !input.empty()) {
        const std::size_t n = piece == 0 ? input.size() : std::min(piece, input.size());
        if (!session->receive(input.first(n))) {
            session.reset();
            return;
        }
        input = input.subspan(n);
        auto out = session->outbound();
        if (!out) {
            session.reset();
            return;
        }
        session->output_taken();
        auto& buffer = session->plaintext();
        buffer.consume(buffer.undelivered());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t target = data[0];
    const std::size_t piece = data[1];
    std::span<const std::uint8_t> input(data + 2, size - 2);

    if (target % (2 * stage_count + 1) == 2 * stage_count) {
        auto key = parse_spki(input);
        if (key && (input.size() != spki_size || key->der().size() != spki_size))
            __builtin_trap();
        return 0;
    }
    const Stage stage = static_cast<Stage>((target % (2 * stage_count)) / 2);
    const bool to_server = target % 2 == 0;
    Pair p = pair_at(stage);
    feed(to_server ? p.server : p.client, input, piece);
    return 0;
}
