// The install request and install record, and their strict JSON forms.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace InstallerCore {

// The install request the host application writes. Decoding is strict: every key required,
// exact JSON types, whole numbers within range; unknown keys are ignored.
struct InstallRequest {
    std::string transactionId;
    std::string target;
    std::string archive;
    std::int64_t size{};
    std::string sha256;
    std::string appId;
    std::string teamId;
    std::int64_t installedSequence{};
    std::int64_t releaseSequence{};
    std::int32_t hostPid{};

    bool operator==(const InstallRequest&) const = default;
};

// The install record prepare writes as "record.json": the request as read, the transaction
// identifier the later commands locate the directory with, and the host's start time.
struct InstallRecord {
    InstallRequest request;
    std::string transactionId;
    std::uint64_t hostStartSeconds{};
    std::uint64_t hostStartMicroseconds{};

    bool operator==(const InstallRecord&) const = default;
};

// Decoders fail with nlohmann::json exceptions (the JSON reader's own failures).
InstallRequest decodeInstallRequest(const nlohmann::json& json);
InstallRecord decodeInstallRecord(const nlohmann::json& json);
nlohmann::json encode(const InstallRequest& request);
nlohmann::json encode(const InstallRecord& record);

// Compact JSON text of a record, as stored in "record.json".
std::string encodeRecordText(const InstallRecord& record);

} // namespace InstallerCore
