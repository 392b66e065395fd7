/*
 * Tests what the installer demands of an application directory: a real path without links,
 * readable and bounded metadata, a decimal release number, and the identity the request names. A
 * recording trust object stands in for the signature check, so the tests can see whether control
 * got that far and can make it fail. Later tests feed in paths with NUL bytes and metadata nested
 * thousands of levels deep, which must end in ordinary exceptions.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "Installer.h"
#include "RecordFiles.h"
#include "TestSupport.h"

using namespace InstallerCore;
using namespace InstallerTesting;
using nlohmann::json;

namespace {

// The test and the installer share one trust object, so calls can be read and failures planted
// after the installer is built. `trust` must stay declared before `installer`, because members are
// initialised in that order.
struct BundleChecks : ::testing::Test {
    TemporaryDirectory dir;
    std::shared_ptr<RecordingTrust> trust = std::make_shared<RecordingTrust>();
    Installer installer = makeInstaller(trust);
    InstallRequest request = decodeInstallRequest(sampleRequestJson());

    // An application bundle carrying the request's identifier and `release`.
    std::string makeApp(const std::string& name, const std::string& release) {
        // The release goes in as text exactly as given, so tests can also embed malformed ones.
        // Using a name again replaces the metadata of the earlier bundle.
        std::string app = dir / name;
        writeInfoPlist(app, {{"CFBundleIdentifier", request.appId}, {"SwivaneRelease", release}});
        return app;
    }
};

} // namespace

TEST_F(BundleChecks, CanonicalDirectoryStandardizesSpelling) {
    makeDirectories(dir / "Applications/X.app");
    std::string real = dir / "Applications/X.app";
    for (const std::string& spelling :
         {real, real + "/", real + "//", dir / "Applications/./X.app", dir / "Applications//X.app",
          dir / "Applications/X.app/Contents/..", dir / "Applications/../Applications/X.app"}) {
        SCOPED_TRACE(spelling);
        // The spelling that goes through "Contents/.." needs this directory to exist; creating it
        // again on later rounds changes nothing.
        makeDirectories(real + "/Contents");
        EXPECT_EQ(installer.canonicalDirectory(spelling), real);
    }
    // A relative path is taken from the current directory.
    auto previous = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is put back before the result is
    // compared.
    std::filesystem::current_path(dir / "Applications");
    std::string relative = installer.canonicalDirectory("X.app");
    std::filesystem::current_path(previous);
    EXPECT_EQ(relative, real);
}

TEST_F(BundleChecks, CanonicalDirectoryRefusesLinksAndOtherKinds) {
    makeDirectories(dir / "real/X.app/Contents");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    std::filesystem::create_directory_symlink(dir / "real/X.app", dir / "X-link.app");
    writeFile(dir / "file.app", "");
    struct Case {
        std::string path;
        const char* message;
    };
    // Two messages tell the cases apart. A link in last position is seen as itself and is not a
    // real directory; a link that has to be followed to go further is a symlink in the path. So
    // "X-link.app" gets the first message, and "X-link.app/.." the second.
    const Case cases[] = {
        {dir / "link/X.app", "Symlink in directory path"},
        {dir / "X-link.app", "Expected a real directory"},
        {dir / "X-link.app/", "Symlink in directory path"}, // the trailing "/" follows the link
        {dir / "file.app", "Expected a real directory"},
        // Standardising by text would turn this into dir itself, which it does not name.
        {dir / "link/X.app/..", "Symlink in directory path"},
        {dir / "X-link.app/..", "Symlink in directory path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(failureOf([&] { installer.canonicalDirectory(c.path); }), c.message);
    }
    // A missing directory surfaces as the system's own error and not as one of the two messages
    // above.
    EXPECT_THROW(installer.canonicalDirectory(dir / "missing"), std::system_error);
}

TEST_F(BundleChecks, AppInfoReadsXmlAndBinaryPropertyLists) {
    std::string xmlApp = makeApp("Xml.app", "42");
    EXPECT_EQ(installer.appInfo(xmlApp).text("CFBundleIdentifier"), request.appId);

    std::string binaryApp = dir / "Binary.app";
    // Stores the same kind of metadata in the binary format; callers of `appInfo` see no
    // difference.
    writeInfoPlist(binaryApp, {{"CFBundleIdentifier", "orvel.brimlock"}}, PlistFormat::binary);
    EXPECT_EQ(installer.appInfo(binaryApp).text("CFBundleIdentifier"), "orvel.brimlock");
}

TEST_F(BundleChecks, AppInfoBoundsSizeAndRequiresADictionary) {
    // A complete small document, which the helper below pads to an exact size. XML allows white
    // space after the root element, so the padded texts differ only in length.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>"
        "CFBundleIdentifier</key><string>orvel.brimlock</string></dict>\n</plist>\n";
    auto plistOfSize = [&](std::size_t size) {
        std::string text = head;
        text.resize(size, ' '); // trailing white space after the document
        return text;
    };
    makeDirectories(dir / "Exact.app/Contents");
    // The limit is inclusive: 262144 bytes, or 256 KiB, are read, and one byte more is refused.
    writeFile(dir / "Exact.app/Contents/Info.plist", plistOfSize(262144));
    EXPECT_EQ(installer.appInfo(dir / "Exact.app").text("CFBundleIdentifier"), "orvel.brimlock");

    makeDirectories(dir / "Over.app/Contents");
    writeFile(dir / "Over.app/Contents/Info.plist", plistOfSize(262145));
    EXPECT_EQ(failureOf([&] { installer.appInfo(dir / "Over.app"); }), "Invalid app metadata");

    // A well-formed property list whose root is an array is refused with the same message as an
    // oversized one, since nothing can be looked up in it by key.
    makeDirectories(dir / "Array.app/Contents");
    writeFile(
        dir / "Array.app/Contents/Info.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    EXPECT_EQ(failureOf([&] { installer.appInfo(dir / "Array.app"); }), "Invalid app metadata");

    makeDirectories(dir / "Garbage.app/Contents");
    // Text that does not parse at all must also end in an exception, here checked by type only.
    writeFile(dir / "Garbage.app/Contents/Info.plist", "not a property list");
    EXPECT_THROW(installer.appInfo(dir / "Garbage.app"), std::runtime_error);

    // There is no Contents directory, so the failure comes from opening the file and carries a
    // system error.
    makeDirectories(dir / "Empty.app");
    EXPECT_THROW(installer.appInfo(dir / "Empty.app"), std::system_error);
}

TEST_F(BundleChecks, EmbeddedSequenceIsADecimalText) {
    // A sign and leading zeros are allowed, up to the largest signed 64-bit value. "-0" passes
    // because its value is 0; it is negative values that are refused, not the minus sign.
    const std::pair<const char*, std::int64_t> good[] = {
        {"42", 42}, {"+7", 7}, {"-0", 0}, {"007", 7}, {"0", 0}, {"9223372036854775807", INT64_MAX}};
    for (const auto& [text, number] : good) {
        SCOPED_TRACE(text);
        EXPECT_EQ(installer.embeddedSequence(makeApp("Good.app", text)), number);
    }
    // The entire text has to be a number, so spaces, a fraction, a second sign, hexadecimal and
    // exponents all fail. 9223372036854775808 is one above the maximum and must be refused, not
    // wrapped or cut to the limit.
    for (const char* text : {"", " 42", "42 ", "4.2", "-3", "+", "+-1", "0x10", "1e3",
                             "9223372036854775808", "-9223372036854775808", "\xd9\xa3"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf([&] { installer.embeddedSequence(makeApp("Bad.app", text)); }),
                  "Application must embed SwivaneRelease as a decimal string");
    }
    std::string integer = dir / "Integer.app";
    // The right number with the wrong type: an integer entry is refused just like a missing one,
    // because the value has to be text.
    writeInfoPlist(integer, {{"SwivaneRelease", 42}});
    std::string missing = dir / "Missing.app";
    writeInfoPlist(missing, {{"CFBundleIdentifier", request.appId}});
    for (const std::string& app : {integer, missing}) {
        SCOPED_TRACE(app);
        EXPECT_EQ(failureOf([&] { installer.embeddedSequence(app); }),
                  "Application must embed SwivaneRelease as a decimal string");
    }
}

// Starts with a bundle that passes, then varies it. The recorded calls show that the signature is
// looked at only after identity, release and policy have matched.
TEST_F(BundleChecks, ValidateAppChecksIdentityReleaseAndPolicyBeforeTheSignature) {
    std::string app = makeApp("Brimlock.app", "42");
    installer.validateApp(app, request, 42);
    // Comparing the full list proves there was exactly one call, made with the bundle's path and
    // the team from the request.
    EXPECT_EQ(trust->calls, std::vector<std::string>{"validate " + app + " ABCDE12345"});

    struct Case {
        const char* name;
        json entries;
        std::int64_t sequence;
        const char* message;
    };
    // Identifiers are compared with regard to case, and an identifier that is not text counts as a
    // mismatch. For the policy entry its presence is enough, even as an empty dictionary. A
    // release that reads as 41 is a mismatch with 42, whereas "v42" cannot be read at all and gets
    // the message for malformed releases.
    const Case cases[] = {
        {"wrong-id",
         {{"CFBundleIdentifier", "orvel.other"}, {"SwivaneRelease", "42"}},
         42,
         "Application identity, release or update policy does not match"},
        {"id-case",
         {{"CFBundleIdentifier", "Orvel.Brimlock"}, {"SwivaneRelease", "42"}},
         42,
         "Application identity, release or update policy does not match"},
        {"id-not-text",
         {{"CFBundleIdentifier", 7}, {"SwivaneRelease", "42"}},
         42,
         "Application identity, release or update policy does not match"},
        {"no-id",
         {{"SwivaneRelease", "42"}},
         42,
         "Application identity, release or update policy does not match"},
        {"wrong-release",
         {{"CFBundleIdentifier", "orvel.brimlock"}, {"SwivaneRelease", "41"}},
         42,
         "Application identity, release or update policy does not match"},
        {"policy",
         {{"CFBundleIdentifier", "orvel.brimlock"},
          {"SwivaneRelease", "42"},
          {"NSUpdateSecurityPolicy", json::object()}},
         42,
         "Application identity, release or update policy does not match"},
        {"bad-release",
         {{"CFBundleIdentifier", "orvel.brimlock"}, {"SwivaneRelease", "v42"}},
         42,
         "Application must embed SwivaneRelease as a decimal string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the call recorded for the good bundle and for earlier cases, so the list must
        // still be empty afterwards.
        trust->calls.clear();
        std::string bundle = dir / (std::string(c.name) + ".app");
        writeInfoPlist(bundle, c.entries);
        EXPECT_EQ(failureOf([&] { installer.validateApp(bundle, request, c.sequence); }),
                  c.message);
        EXPECT_TRUE(trust->calls.empty()) << "no signature check for a bundle that is not the app";
    }
}

TEST_F(BundleChecks, ValidateAppPassesOnPathAndSignatureFailures) {
    std::string app = makeApp("Brimlock.app", "42");
    std::filesystem::create_directory_symlink(app, dir / "Alias.app");
    // The link leads to a bundle that would pass, so the refusal is for the path alone.
    EXPECT_EQ(failureOf([&] { installer.validateApp(dir / "Alias.app", request, 42); }),
              "Expected a real directory");

    // The failure of the trust object must arrive with its text unchanged.
    trust->failValidateWith = "Invalid Developer ID signature or publisher";
    EXPECT_EQ(failureOf([&] { installer.validateApp(app, request, 42); }),
              "Invalid Developer ID signature or publisher");
}

TEST_F(BundleChecks, ANulByteNeverShortensAPath) {
    // Each path below would name a real, acceptable file or directory if cut at the NUL byte.
    std::string app = makeApp("Brimlock.app", "42");
    writeFile(dir / "request.json", sampleRequestJson().dump());
    writeFile(dir / "release.dmg", "x");
    // The length has to be given: built from the literal alone, the string would end at the NUL
    // and be empty.
    const std::string nul("\0", 1);
    // Cut at the NUL, this path would be the bundle itself, which exists and would be accepted.
    EXPECT_THROW(installer.canonicalDirectory(app + nul + "/../other"), std::system_error);
    EXPECT_THROW(installer.appInfo(app + nul + "x"), std::system_error);
    EXPECT_THROW(read<InstallRequest>(dir / "request.json" + nul), std::system_error);
    EXPECT_THROW(durableWrite("x", dir / "phase" + nul + "x"), std::system_error);
    EXPECT_THROW(SystemCommand::run("/bin/true" + nul + "x", {}, 10), std::system_error);
    // Arguments are held to the same rule as the program path; a child process would otherwise
    // receive just "a".
    EXPECT_THROW(SystemCommand::run("/bin/true", {"a" + nul + "b"}, 10), std::system_error);
    // Shows that the refused write did not create a file under the shortened name.
    EXPECT_EQ(std::filesystem::exists(dir / "phase"), false);
}

namespace {

// A binary property list of `depth` arrays, each holding the next; about 6 bytes a level.
std::string nestedBinaryArrays(std::uint32_t depth) {
    std::string bytes = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < depth; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        if (i + 1 == depth) {
            bytes.push_back(static_cast<char>(0xA0)); // empty array
            break;
        }
        bytes.push_back(static_cast<char>(0xA1)); // array of one reference, 2 bytes wide
        // Object i refers to object i + 1, high byte first, which forms one chain from the top
        // object down to the empty array.
        bytes.push_back(static_cast<char>((i + 1) >> 8));
        bytes.push_back(static_cast<char>((i + 1) & 0xff));
    }
    auto tableOffset = static_cast<std::uint64_t>(bytes.size());
    for (std::uint32_t offset : offsets) { // 3-byte offsets
        bytes.push_back(static_cast<char>(offset >> 16));
        bytes.push_back(static_cast<char>((offset >> 8) & 0xff));
        bytes.push_back(static_cast<char>(offset & 0xff));
    }
    auto bigEndian64 = [&](std::uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    };
    // The trailer must be the last 32 bytes: these 6, the two sizes, and three 8-byte numbers. A
    // reader starts from it to find the table and the top object.
    bytes.append(6, '\0');
    bytes.push_back(3); // offset size
    bytes.push_back(2); // reference size
    bigEndian64(depth); // object count
    bigEndian64(0);     // top object
    bigEndian64(tableOffset);
    return bytes;
}

// Runs `action` on a thread with a small stack, as a host with a low stack limit would give.
template <typename Action>
void onSmallStack(Action action) {
    // A thread function takes a single untyped pointer and the lambda passed to pthread_create may
    // capture nothing, so the action travels through this struct.
    struct Job {
        Action* action;
    } job{&action};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{1} << 20);
    pthread_t thread{};
    // On failure the assertion returns here, so a thread that never started is not joined.
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* raw) -> void* {
                      (*static_cast<Job*>(raw)->action)();
                      return nullptr;
                  },
                  &job),
              0);
    pthread_attr_destroy(&attributes);
    // Joining before returning is required, because the running thread uses `job` and `action` on
    // this stack. It also makes everything the action wrote visible to the caller.
    pthread_join(thread, nullptr);
}

} // namespace

TEST_F(BundleChecks, DeeplyNestedMetadataIsRefusedWithoutExhaustingTheStack) {
    // The objects take 60006 bytes, the offsets 60000 and the trailer 32, so 120038 in all. That
    // is under the size limit, which the next line confirms, and the refusal must therefore come
    // from parsing and not from the length.
    std::string deep = nestedBinaryArrays(20000);
    ASSERT_LE(deep.size(), kMaxInfoPlistSize);
    makeDirectories(dir / "Deep.app/Contents");
    writeFile(dir / "Deep.app/Contents/Info.plist", deep);
    makeDirectories(dir / "Nested.app/Contents");
    // Modest nesting is the counterpart: 50 levels must still parse, and the bundle then fails
    // only because its root is an array.
    writeFile(dir / "Nested.app/Contents/Info.plist", nestedBinaryArrays(50));

    std::string deepFailure, nestedFailure;
    onSmallStack([&] {
        // An exception that left the thread's function would end the whole process, so the failure
        // is caught here and its text is compared after the join.
        try {
            installer.appInfo(dir / "Deep.app");
        } catch (const std::runtime_error& failure) {
            deepFailure = failure.what();
        }
        nestedFailure = failureOf([&] { installer.appInfo(dir / "Nested.app"); });
    });
    EXPECT_EQ(deepFailure, "Cannot parse property list");
    EXPECT_EQ(nestedFailure, "Invalid app metadata") << "parsed: an array is not a dictionary";
}
