/*
 * Pins down how install requests and records are decoded from JSON, which identifier texts the
 * rules accept, and how the names beside an application are built. Tests of single fields take a
 * fresh sampleRequestJson(), which decodes as it stands, and change one key, so a throw can be
 * traced to that key. Bad input must surface as json::exception, whether it is a missing key, a
 * wrong type or a number that does not fit. Records wrap a decoded request, so their tests build
 * on the request decoder as well.
 */
#include <gtest/gtest.h>

#include <limits>

#include "InstallRecords.h"
#include "RequestRules.h"
#include "TestSupport.h"
#include "TransactionLayout.h"

using namespace InstallerCore;
using InstallerTesting::sampleRequestJson;
using nlohmann::json;

TEST(InstallRequestDecoding, ReadsEveryFieldAndIgnoresExtraKeys) {
    json text = sampleRequestJson();
    text["comment"] = "written by a newer host";
    InstallRequest request = decodeInstallRequest(text);
    // The sample gives every field a different value, so two fields read from each other's keys
    // would show up here; the sequences, 41 and 42, differ for that reason too.
    EXPECT_EQ(request.transactionId, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(request.target, "/Applications/Brimlock.app");
    EXPECT_EQ(request.archive, "/tmp/Brimlock.dmg");
    EXPECT_EQ(request.size, 1048576);
    EXPECT_EQ(request.sha256, std::string(64, 'a'));
    EXPECT_EQ(request.appId, "orvel.brimlock");
    EXPECT_EQ(request.teamId, "ABCDE12345");
    EXPECT_EQ(request.installedSequence, 41);
    EXPECT_EQ(request.releaseSequence, 42);
    EXPECT_EQ(request.hostPid, 4242);
}

TEST(InstallRequestDecoding, EveryKeyIsRequired) {
    // items() only refers to its object, so it needs this named copy. The loop walks that copy and
    // erases from a second one, because erasing from the object being walked would invalidate the
    // iterator.
    const json complete = sampleRequestJson();
    for (const auto& [key, value] : complete.items()) {
        SCOPED_TRACE(key);
        json text = sampleRequestJson();
        text.erase(key);
        EXPECT_THROW(decodeInstallRequest(text), json::exception);
    }
}

TEST(InstallRequestDecoding, RejectsWrongTypesAndNumbersOutsideTheirField) {
    struct Case {
        const char* key;
        json value;
    };
    // A plain get<> of the JSON library converts numbers with a cast: 1.5 would become 1, and
    // 2147483648 would wrap to -2147483648 in a 32-bit field. Decoding has to throw instead.
    // 9223372036854775808.0 is 2^63, one more than the largest signed 64-bit value.
    const Case cases[] = {
        {"transactionId", 7},
        {"target", nullptr},
        {"sha256", json::array()},
        {"teamId", json::object()},
        {"size", "1048576"},
        {"size", true},
        {"size", 1.5},
        {"size", 9223372036854775808.0},
        {"size", std::numeric_limits<std::uint64_t>::max()},
        {"hostPid", 2147483648LL},
        {"hostPid", -2147483649LL},
        {"hostPid", 12.25},
        {"installedSequence", nullptr},
        {"releaseSequence", std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        // dump() writes infinity as null, so the trace of the last case reads "releaseSequence =
        // null".
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        json text = sampleRequestJson();
        text[c.key] = c.value;
        EXPECT_THROW(decodeInstallRequest(text), json::exception);
    }
}

TEST(InstallRequestDecoding, AcceptsWholeNumbersAtTheEdgesOfTheirRange) {
    json text = sampleRequestJson();
    text["hostPid"] = 2147483647;
    text["size"] = std::numeric_limits<std::int64_t>::max();
    text["installedSequence"] = std::numeric_limits<std::int64_t>::min();
    text["releaseSequence"] = 3.0; // a whole number, written with a fraction part
    InstallRequest request = decodeInstallRequest(text);
    EXPECT_EQ(request.hostPid, 2147483647);
    EXPECT_EQ(request.size, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(request.installedSequence, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(request.releaseSequence, 3);

    // One below this value, -2147483649, is among the rejected cases above, so the two tests
    // together fix the exact lower limit of hostPid.
    text["hostPid"] = -2147483648LL;
    EXPECT_EQ(decodeInstallRequest(text).hostPid, std::numeric_limits<std::int32_t>::min());
}

TEST(InstallRequestDecoding, RejectsAnythingButAnObject) {
    const std::vector<json> texts = {json::array(), json("request"), json(nullptr), json(5)};
    for (const json& text : texts) {
        SCOPED_TRACE(text.dump());
        EXPECT_THROW(decodeInstallRequest(text), json::exception);
    }
}

TEST(InstallRecordDecoding, RoundTripsThroughItsStoredText) {
    // The largest unsigned 64-bit value, 18446744073709551615, survives only if it is stored and
    // read as unsigned: a double would round it to 2^64 and a signed integer would turn it into
    // -1.
    InstallRecord record{decodeInstallRequest(sampleRequestJson()),
                         "6F9619FF-8B86-D011-B42D-00C04FC964FF",
                         std::numeric_limits<std::uint64_t>::max(), 999999};
    std::string text = encodeRecordText(record);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "stored compactly";
    EXPECT_EQ(decodeInstallRecord(json::parse(text)), record);
}

TEST(InstallRecordDecoding, StartTimesAreUnsigned) {
    InstallRecord record{decodeInstallRequest(sampleRequestJson()), "x", 1, 2};
    // 18446744073709551616.0 is 2^64, one past the largest value that fits. With a plain cast, -1
    // would wrap to a huge start time and 0.5 would become 0.
    const std::vector<json> bads = {json(-1), json(18446744073709551616.0), json(0.5), json("1")};
    for (const json& bad : bads) {
        SCOPED_TRACE(bad.dump());
        json text = encode(record);
        text["hostStartSeconds"] = bad;
        EXPECT_THROW(decodeInstallRecord(text), json::exception);
    }
    json text = encode(record);
    text["request"].erase("hostPid");
    EXPECT_THROW(decodeInstallRecord(text), json::exception) << "the nested request is strict too";
}

TEST(InstallRecordDecoding, TextThatIsNotUtf8CannotBeStored) {
    // The bytes 0xff and 0xfe never occur in UTF-8. A json string can hold them, and the library
    // checks the encoding only when it writes the text out.
    InstallRecord record{decodeInstallRequest(sampleRequestJson()), "\xff\xfe", 1, 2};
    EXPECT_THROW(encodeRecordText(record), json::exception);
}

TEST(RequestRules, TeamAppAndTransactionIdentifierForms) {
    struct Case {
        // A pointer to the rule under test lets one table cover all three rules.
        bool (*rule)(std::string_view);
        std::string text;
        bool accepted;
    };
    // Accepted and refused texts sit on both sides of each limit: 10 characters for a team, 128
    // for an application. The UUID without its first dash is padded to the usual 36 characters, so
    // its length alone cannot get it refused. Application and transaction identifiers become parts
    // of file names, so a slash must not pass.
    const Case cases[] = {
        {isTeamIdForm, "ABCDE12345", true},
        {isTeamIdForm, "ABCDE1234", false},
        {isTeamIdForm, "ABCDE123456", false},
        {isTeamIdForm, "ABCDe12345", false},
        {isTeamIdForm, "ABCDE 2345", false},
        {isAppIdForm, "a", true},
        {isAppIdForm, "A.b", true},
        {isAppIdForm, "orvel.brimlock_helper-2", true},
        {isAppIdForm, std::string(128, 'x'), true},
        {isAppIdForm, std::string(129, 'x'), false},
        {isAppIdForm, "", false},
        {isAppIdForm, ".hidden", false},
        {isAppIdForm, "-dash", false},
        {isAppIdForm, "a/b", false},
        {isAppIdForm, "caf\xc3\xa9", false},
        {isUuidText, "6f9619ff-8b86-d011-b42d-00c04fc964ff", true},
        {isUuidText, "6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
        {isUuidText, "6F9619FF8B86-D011-B42D-00C04FC964FF0", false},
        {isUuidText, "6F9619FF-8B86-D011-B42D-00C04FC964F", false},
        {isUuidText, "6F9619FG-8B86-D011-B42D-00C04FC964FF", false},
        {isUuidText, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", false},
        {isUuidText, "../../../../etc/passwd-aaaaaaaaaaaaaa", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.rule(c.text), c.accepted);
    }
}

TEST(TransactionLayout, NamesLieBesideTheInstalledApplication) {
    EXPECT_EQ(transactionDirectoryPath("/Applications/X.app", "A.b", "U"),
              "/Applications/.swivane-A.b-U");
    // The lock name leaves out the transaction identifier, so all transactions of one application
    // in that directory share a single lock file.
    EXPECT_EQ(lockFilePath("/Applications/X.app", "A.b"), "/Applications/.swivane-A.b.lock");
    // For an application directly under the root the parent is "/" itself, and joining must not
    // produce "//.swivane-A.b-U".
    EXPECT_EQ(transactionDirectoryPath("/X.app", "A.b", "U"), "/.swivane-A.b-U");
    // Identifiers are used verbatim, never normalised.
    EXPECT_EQ(transactionDirectoryName("A.b", "6F9619FF-8B86-D011-B42D-00C04FC964FF"),
              ".swivane-A.b-6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(parentDirectory("/Applications/X.app"), "/Applications");
}
