/*
 * Converts install requests and records to and from JSON, accepting only values of the exact kind
 * each field needs. Both decoders fetch fields through textMember and wholeMember, which look keys
 * up through member, so a missing key or wrong type ends decoding with a json exception and no
 * half-filled value is returned. The encode functions write the same keys the decoders read, so a
 * key renamed on one side must be renamed on the other.
 */
#include "InstallRecords.h"

#include <cmath>
#include <limits>

namespace InstallerCore {

using nlohmann::json;

namespace {

// Tests the type first so that a non-object fails with error 302, like the other type mismatches
// here, not with the 304 that at() would raise. The result refers into `object` and must not
// outlive it.
const json& member(const json& object, const char* key) {
    if (!object.is_object())
        throw json::type_error::create(
            302, std::string("type must be object, but is ") + object.type_name(), &object);
    return object.at(key); // out_of_range 403 names a missing key
}

std::string textMember(const json& object, const char* key) {
    const json& value = member(object, key);
    // get would reject a non-string too, but its message would not name the key.
    if (!value.is_string())
        throw json::type_error::create(302,
                                       std::string("type must be string, but is ") +
                                           value.type_name() + " for key '" + key + "'",
                                       &value);
    return value.get<std::string>();
}

// A JSON number that is a whole number within [low, high]. Integers are taken exactly; a
// floating-point value counts when it has no fractional part (2.0 is the number 2).
template <typename Integer>
Integer wholeMember(const json& object, const char* key) {
    const json& value = member(object, key);
    constexpr auto low = std::numeric_limits<Integer>::min();
    constexpr auto high = std::numeric_limits<Integer>::max();
    auto outOfRange = [&] {
        return json::out_of_range::create(
            406, "number " + value.dump() + " out of range for key '" + key + "'", &value);
    };
    // Must come before the is_number_integer test, which also holds for unsigned values: 2^63 read
    // there as signed would turn negative. For std::int32_t, 2147483647 passes here and 2147483648
    // is out of range.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(high))
            throw outOfRange();
        return static_cast<Integer>(number);
    }
    if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        // std::uint64_t, the one unsigned type used here, holds every nonnegative std::int64_t, so
        // only the sign needs testing.
        if constexpr (std::is_unsigned_v<Integer>) {
            if (number < 0)
                throw outOfRange();
        } else if (number < static_cast<std::int64_t>(low) ||
                   number > static_cast<std::int64_t>(high)) {
            throw outOfRange();
        }
        return static_cast<Integer>(number);
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        // 2.5 truncates to 2 and is refused as a type error, not a range error. Infinity equals
        // its own truncation, hence the separate finiteness test.
        if (!std::isfinite(number) || std::trunc(number) != number)
            throw json::type_error::create(
                302, "number " + value.dump() + " is not a whole number for key '" + key + "'",
                &value);
        // Compare as doubles before converting: 2^digits itself is already out of range.
        if (number < static_cast<double>(low) ||
            number >= std::ldexp(1.0, std::numeric_limits<Integer>::digits))
            throw outOfRange();
        // Converting an out-of-range double is undefined, so the range test has to precede this.
        // For std::int64_t the limit is 2^63; the maximum, 2^63 - 1, rounds up to 2^63 as a
        // double, so comparing with `>` against it would let 2^63 through.
        return static_cast<Integer>(number);
    }
    throw json::type_error::create(302,
                                   std::string("type must be number, but is ") + value.type_name() +
                                       " for key '" + key + "'",
                                   &value);
}

} // namespace

// Checks form, not meaning: a size of -5 decodes here, and prepare is what refuses it. With
// several bad keys, the first in this order decides the exception.
InstallRequest decodeInstallRequest(const json& object) {
    InstallRequest request;
    request.transactionId = textMember(object, "transactionId");
    request.target = textMember(object, "target");
    request.archive = textMember(object, "archive");
    request.size = wholeMember<std::int64_t>(object, "size");
    request.sha256 = textMember(object, "sha256");
    request.appId = textMember(object, "appId");
    request.teamId = textMember(object, "teamId");
    request.installedSequence = wholeMember<std::int64_t>(object, "installedSequence");
    request.releaseSequence = wholeMember<std::int64_t>(object, "releaseSequence");
    request.hostPid = wholeMember<std::int32_t>(object, "hostPid");
    return request;
}

// The transaction identifier occurs both inside the request and beside it; each is read on its
// own, without comparing them.
InstallRecord decodeInstallRecord(const json& object) {
    InstallRecord record;
    record.request = decodeInstallRequest(member(object, "request"));
    record.transactionId = textMember(object, "transactionId");
    record.hostStartSeconds = wholeMember<std::uint64_t>(object, "hostStartSeconds");
    record.hostStartMicroseconds = wholeMember<std::uint64_t>(object, "hostStartMicroseconds");
    return record;
}

json encode(const InstallRequest& request) {
    return json{
        {"transactionId", request.transactionId},
        {"target", request.target},
        {"archive", request.archive},
        {"size", request.size},
        {"sha256", request.sha256},
        {"appId", request.appId},
        {"teamId", request.teamId},
        {"installedSequence", request.installedSequence},
        {"releaseSequence", request.releaseSequence},
        {"hostPid", request.hostPid},
    };
}

json encode(const InstallRecord& record) {
    return json{
        {"request", encode(record.request)},
        {"transactionId", record.transactionId},
        {"hostStartSeconds", record.hostStartSeconds},
        {"hostStartMicroseconds", record.hostStartMicroseconds},
    };
}

std::string encodeRecordText(const InstallRecord& record) {
    return encode(record).dump(); // strict: text that is not UTF-8 fails to encode
}

} // namespace InstallerCore
