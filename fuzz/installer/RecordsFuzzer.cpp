// Arbitrary bytes as a request or record file: the readers either return a record or fail with
// the installer's or the JSON reader's failure, and whatever decodes survives a round trip
// through its stored form.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "InstallRecords.h"
#include "InstallerFailure.h"
#include "RecordFiles.h"

using namespace InstallerCore;

namespace {

// One scratch file per fuzzing process, rewritten for every input.
const std::string& scratchFile() {
    static const std::string path = [] {
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/records-fuzz-XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
        std::atexit([] { (void)::unlink(scratchFile().c_str()); });
        return pattern;
    }();
    return path;
}

void store(const std::uint8_t* data, std::size_t size) {
    int fd = ::open(scratchFile().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)))
        std::abort();
    ::close(fd);
}

template <typename Record>
void readStored() {
    try {
        Record record = read<Record>(scratchFile());
        // The reader stores nothing it could not read back the same.
        if (!(read<Record>(scratchFile()) == record))
            std::abort();
    } catch (const InstallerFailure&) {
    } catch (const nlohmann::json::exception&) {
    }
}

template <typename Record, typename Decode>
void checkRoundTrip(const nlohmann::json& json, Decode decode) {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    store(data, size);
    readStored<InstallRequest>();
    readStored<InstallRecord>();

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
