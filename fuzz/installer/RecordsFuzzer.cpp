// Arbitrary bytes as a request or record file: decoding either succeeds or fails with the JSON
// reader's exception, and whatever decodes survives a round trip through its stored form.

#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "InstallRecords.h"

using namespace InstallerCore;

template <typename Record, typename Decode>
static void checkRoundTrip(const nlohmann::json& json, Decode decode) {
    Record record;
    try {
        record = decode(json);
    } catch (const nlohmann::json::exception&) {
        return;
    }
    nlohmann::json stored;
    try {
        stored = nlohmann::json::parse(encode(record).dump());
    } catch (const nlohmann::json::exception&) {
        return; // text that is not UTF-8 cannot be stored, and is refused there
    }
    if (!(decode(stored) == record))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(data, data + size);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    checkRoundTrip<InstallRequest>(json, decodeInstallRequest);
    checkRoundTrip<InstallRecord>(json, decodeInstallRecord);
    return 0;
}
