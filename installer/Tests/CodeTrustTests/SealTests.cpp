// Bundle seals and appended signatures at the code-signing layer: round trips of awkward
// names, malformed seals and trailers, and what the validation flags change.
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AppendedSignature.h"
#include "BundleSeal.h"
#include "Fixtures.h"
#include "Manifest.h"
#include "SignedBlob.h"
#include "SigningError.h"
#include "UniqueFd.h"

using namespace CodeTrustTests;
using namespace CodeSigning;

namespace {

// The default for the tests here, the strictest combination they use. The flag test passes single
// flags to show what each one adds.
constexpr ValidityFlags kStrictNested = CheckAllArchitectures | CheckNestedCode | StrictValidate;

// The reason verification gives, or "" when the bundle verifies.
std::string bundleVerdict(const fs::path& app, ValidityFlags flags = kStrictNested) {
    // Anchors are built from the trusted test root at each call, so no verifier state carries over
    // between verdicts.
    AnchorStore anchors = AnchorStore::fromPem(TestPki::shared().anchorsPem());
    // O_DIRECTORY makes the open fail for anything but a directory. The descriptor closes when the
    // function returns.
    Support::UniqueFd fd(::open(app.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return verifyBundle(fd.get(), flags, anchors).reason();
}

std::string executableVerdict(const fs::path& file) {
    AnchorStore anchors = AnchorStore::fromPem(TestPki::shared().anchorsPem());
    Support::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    return verifyExecutable(fd.get(), anchors).reason();
}

// The view carries its length, so binary content with NUL bytes is written whole.
void writeBytes(const fs::path& path, std::string_view bytes) {
    writeText(path, std::string(bytes));
}

// Puts a genuine team signature around arbitrary content. A malformed manifest wrapped this way
// passes the signature check, so the refusal has to come from reading the manifest.
std::string signedText(std::string_view content) {
    std::vector<unsigned char> der = signEmbedded(content, teamIdentity());
    return {der.begin(), der.end()};
}

} // namespace

TEST(BundleSeal, AwkwardNamesRoundTrip) {
    TempDir dir;
    fs::path app = makeApp(dir.path());
    // A space, a literal percent sequence and a newline in one name: the manifest is line-based
    // text, so unescaped they would break or blur its entries.
    writeText(app / "Contents/Resources/with space %41 and\nnewline", "a");
    writeText(app / "Contents/Resources/\xc3\xa9t\xc3\xa9.txt", "b");
    writeText(app / "Contents/Resources/empty", "");
    fs::create_symlink("../Resources/with space %41 and\nnewline", app / "Contents/Resources/l 2");
    sealBundle(app.string(), teamIdentity());
    EXPECT_EQ(bundleVerdict(app), "");

    // The escaped form must not collide with the name it stands for.
    writeText(app / "Contents/Resources/with%20space %41 and\nnewline", "a");
    // If escaping left a literal percent sign alone, this new name and the sealed one could share
    // a spelling and the addition would go unseen.
    EXPECT_EQ(bundleVerdict(app), "added: Contents/Resources/with%20space %41 and\nnewline");
}

TEST(BundleSeal, ResigningReplacesTheSealAndCoversChanges) {
    TempDir dir;
    fs::path app = makeApp(dir.path());
    sealBundle(app.string(), teamIdentity());
    writeText(app / "Contents/Resources/greeting.txt", "changed\n");
    // Shows that the old seal really notices the edit, so the clean verdict below is due to the
    // new seal.
    ASSERT_NE(bundleVerdict(app), "");
    // The earlier seal is still in place. It must neither block the new one nor be counted as
    // bundle content.
    sealBundle(app.string(), teamIdentity());
    EXPECT_EQ(bundleVerdict(app), "");
}

TEST(BundleSeal, MalformedSealsFailCleanly) {
    TempDir dir;
    fs::path app = makeApp(dir.path());
    sealBundle(app.string(), teamIdentity());
    const fs::path seal = app / "Contents/_CodeSignature/CodeSignature";
    const std::string good = readText(seal);
    // Has the length of a SHA-256 digest in hex, so in the entries using it the size field is what
    // is wrong.
    const std::string sha(64, 'a');

    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    // The damage goes from the outside in: raw bytes of the seal, then the kind of file or
    // directory holding it, then correctly signed manifests with bad content.
    const Case cases[] = {
        {"empty",
         [&] {
             writeBytes(seal, "");
         }},
        {"truncated",
         [&] {
             writeBytes(seal, good.substr(0, good.size() / 2));
         }},
        {"last byte cut",
         [&] {
             writeBytes(seal, good.substr(0, good.size() - 1));
         }},
        {"garbage",
         [&] {
             writeBytes(seal, std::string(4096, '\x5a'));
         }},
        {"DER claiming a huge length",
         [&] {
             // The header claims 0x7fffffff bytes of content, about 2 GiB, while two bytes follow.
             // A reader must compare the claim with what is there before it allocates or advances.
             writeBytes(seal, "\x30\x84\x7f\xff\xff\xff\x02\x01");
         }},
        {"larger than any seal",
         [&] {
             // Truncating first and then extending gives 65 MiB of zeros, 68157440 bytes.
             Support::UniqueFd fd(::open(seal.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
             ASSERT_EQ(::ftruncate(fd.get(), off_t{65} << 20), 0); // sparse: costs nothing
         }},
        {"a symbolic link to a valid seal",
         [&] {
             // The linked file holds the exact valid bytes, so the refusal can only be about the
             // link itself.
             writeBytes(dir / "elsewhere", good);
             fs::remove(seal);
             fs::create_symlink(dir / "elsewhere", seal);
         }},
        {"seal directory replaced by a link",
         [&] {
             // The intact seal stays reachable through the link, so a check of the last path
             // component alone would miss this.
             fs::rename(app / "Contents/_CodeSignature", dir / "moved");
             fs::create_directory_symlink(dir / "moved", app / "Contents/_CodeSignature");
         }},
        {"signed manifest of garbage",
         [&] {
             writeBytes(seal, signedText("not a manifest"));
         }},
        {"signed manifest with a size beyond 64 bits",
         [&] {
             // Larger than 18446744073709551615, the highest unsigned 64-bit value, so a parser
             // that wraps around would accept a wrong size.
             writeBytes(
                 seal,
                 signedText(
                     "brimlock-seal 2\nidentifier x\nroot 0111\nf 0000 99999999999999999999 " +
                     sha + " Contents/Info.plist\n"));
         }},
        {"signed manifest with a huge size",
         [&] {
             // This is the highest signed 64-bit value: it parses, but adding anything to it would
             // overflow.
             writeBytes(
                 seal, signedText(
                           "brimlock-seal 2\nidentifier x\nroot 0111\nf 0000 9223372036854775807 " +
                           sha + " Contents/Info.plist\n"));
         }},
        {"signed manifest out of order",
         [&] {
             // Entries must ascend by path, and here b comes before a. The next case shows that
             // equal neighbours are refused too, so the order is strict.
             writeBytes(
                 seal,
                 signedText("brimlock-seal 2\nidentifier x\nroot 0111\nd 0111 b\nd 0111 a\n"));
         }},
        {"signed manifest with a repeated entry",
         [&] {
             writeBytes(
                 seal,
                 signedText("brimlock-seal 2\nidentifier x\nroot 0111\nd 0111 a\nd 0111 a\n"));
         }},
        {"signed manifest escaping the bundle",
         [&] {
             // A parent component would let a signed entry name something outside the bundle.
             writeBytes(seal,
                        signedText("brimlock-seal 2\nidentifier x\nroot 0111\nd 0111 ../a\n"));
         }},
        {"signed manifest of the version without modes",
         [&] {
             writeBytes(seal, signedText("brimlock-seal 1\nidentifier x\nd Contents\n"));
         }},
        {"signed manifest with a mode bit it does not seal",
         [&] {
             // The valid form elsewhere is 0111, the execute bits. 0755 also carries read and
             // write bits, which a seal does not record.
             writeBytes(seal, signedText("brimlock-seal 2\nidentifier x\nroot 0755\n"));
         }},
        {"signed manifest without the root's mode",
         [&] {
             writeBytes(seal, signedText("brimlock-seal 2\nidentifier x\nd 0111 Contents\n"));
         }},
        {"signed manifest without a final newline",
         [&] {
             writeBytes(seal, signedText("brimlock-seal 2\nidentifier x\nroot 0111"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir copyDir;
        // Each case starts from the valid seal.
        std::error_code ignored;
        // Undoes what an earlier case may have left. If the directory is a link, remove_all
        // deletes just the link, so its moved target needs its own removal. The error code keeps
        // absent paths from throwing.
        fs::remove_all(app / "Contents/_CodeSignature", ignored);
        fs::remove_all(dir / "moved", ignored);
        fs::remove(dir / "elsewhere", ignored);
        fs::create_directory(app / "Contents/_CodeSignature");
        writeBytes(seal, good);
        // Proves the restored bundle verifies, so the failure after the damage belongs to this
        // case.
        ASSERT_EQ(bundleVerdict(app), "");
        c.damage();
        EXPECT_NE(bundleVerdict(app), "");
    }
}

TEST(BundleSeal, EntriesThatCannotBeSealed) {
    TempDir dir;
    fs::path app = makeApp(dir.path());
    sealBundle(app.string(), teamIdentity());
    // A plain open of a FIFO for reading waits for a writer, so getting a verdict at all also
    // shows that verification does not hang on it.
    ASSERT_EQ(::mkfifo((app / "Contents/Resources/pipe").c_str(), 0600), 0);
    EXPECT_EQ(bundleVerdict(app), "unsupported entry Contents/Resources/pipe");
    // Sealing refuses as well; skipping the entry would produce a seal that its own verification
    // rejects.
    EXPECT_THROW(sealBundle(app.string(), teamIdentity()), SigningError);
}

// Files are hashed while the walk goes on; the verdict is still the first fault in walk order.
TEST(BundleSeal, TheFirstFaultInWalkOrderIsReported) {
    struct Case {
        std::vector<std::string> changed;
        std::string added;
        std::string verdict;
    };
    const std::string res = "Contents/Resources/";
    // The name r10x sorts after r10 and before r30, so the addition is met before the changed r30.
    // With r05 changed and r30x added, the change comes first.
    const Case cases[] = {
        {{"r05", "r30"}, "", "changed: " + res + "r05"},
        {{"r39"}, "", "changed: " + res + "r39"},
        {{"r30"}, "r10x", "added: " + res + "r10x"},
        {{"r05"}, "r30x", "changed: " + res + "r05"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::path app = makeApp(dir.path());
        for (int i = 0; i < 40; ++i) {
            // Zero padding makes name order equal number order; without it r5 would sort after
            // r30.
            std::string name = (i < 10 ? "r0" : "r") + std::to_string(i);
            // Each file has 65536 bytes, giving hashing something to do while the walk moves on,
            // and leaves offset 1000 well inside.
            writeText(app / res / name, std::string(std::size_t(1) << 16, char('a' + i % 26)));
        }
        sealBundle(app.string(), teamIdentity());
        for (const std::string& name : c.changed)
            flipByte(app / res / name, 1000);
        if (!c.added.empty())
            writeText(app / res / c.added, "x");
        EXPECT_EQ(bundleVerdict(app), c.verdict) << c.verdict;
    }
}

TEST(BundleSeal, FlagsDecideHowFarVerificationGoes) {
    TempDir dir;
    fs::path app = makeApp(dir.path());
    sealBundle(app.string(), teamIdentity());
    writeText(app / "Contents/Resources/added.txt", "x");
    // Without StrictValidate an added file is tolerated, although the sealed files are intact.
    EXPECT_EQ(bundleVerdict(app, CheckNestedCode), "");
    EXPECT_EQ(bundleVerdict(app), "added: Contents/Resources/added.txt");
    // Removes the first fault so that the next verdicts depend on the nested change alone.
    fs::remove(app / "Contents/Resources/added.txt");

    // Without the nested flag the nested seal is still bound by its digest, but its contents
    // are not read.
    flipByte(app / "Contents/Frameworks/Kit.framework/Resources/kit.txt", 0);
    EXPECT_EQ(bundleVerdict(app, StrictValidate), "");
    // The inner path is relative to the framework, not the application. Only the outer bundle was
    // passed to sealBundle, so that call sealed the framework too.
    EXPECT_EQ(bundleVerdict(app),
              "nested bundle Contents/Frameworks/Kit.framework: changed: Resources/kit.txt");
}

TEST(AppendedSignature, MalformedTrailersFailCleanly) {
    TempDir dir;
    fs::path file = dir / "tool";
    fs::copy_file("/bin/true", file);
    signExecutable(file.string(), teamIdentity());
    ASSERT_EQ(executableVerdict(file), "");
    const std::string good = readText(file);
    const std::string content = readText("/bin/true");
    const std::string magic(appendedSignatureMagic);

    // Builds a trailer: the length as 8 bytes, most significant first, then the magic. For 300,
    // which is 0x012C, index 7 gets 0x2C, index 6 gets 0x01 and the rest stay zero.
    auto withLength = [&](std::uint64_t length) {
        std::string trailer(8, '\0');
        for (int i = 7; i >= 0; --i, length >>= 8)
            trailer[static_cast<std::size_t>(i)] = static_cast<char>(length & 0xff);
        return trailer + magic;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A signed file is content, signature and trailer in that order, so removing the known sizes
    // at both ends leaves the signature.
    const std::string signature =
        good.substr(content.size(), good.size() - content.size() - appendedTrailerSize);
    // Lengths are tried at the edges: zero, more than the file holds, and all ones, where adding
    // the trailer size would wrap. Two other cases have genuine signatures, one paired with
    // different content and one over a statement that does not parse.
    const Case cases[] = {
        {"empty file", ""},
        {"trailer only", withLength(0)},
        {"length beyond the file", content + withLength(good.size())},
        {"length of all ones", content + withLength(~std::uint64_t{0})},
        {"zero length", content + withLength(0)},
        {"garbage signature", content + std::string(300, '\x30') + withLength(300)},
        {"signature over other content", "other" + signature + withLength(signature.size())},
        {"signed statement of garbage",
         content + signedText("garbage") + withLength(signedText("garbage").size())},
        {"magic damaged", good.substr(0, good.size() - 1) + "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewrites the whole file, so no case inherits damage from the one before.
        writeBytes(file, c.bytes);
        EXPECT_NE(executableVerdict(file), "");
    }
}

TEST(AppendedSignature, SigningKeepsModeAndRefusesBadIdentities) {
    TempDir dir;
    fs::path file = dir / "tool";
    fs::copy_file("/bin/true", file);
    // An uncommon mode, so finding it again after signing means it was carried over and not a
    // creation default.
    fs::permissions(file, fs::perms(0750));
    signExecutable(file.string(), teamIdentity());
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0750));
    // Signing again replaces the signature instead of stacking a second one.
    signExecutable(file.string(), teamIdentity());
    EXPECT_EQ(executableVerdict(file), "");
    // One removal must give back the original bytes. Had the second signing stacked, the first
    // signature would still be attached.
    ASSERT_TRUE(removeAppendedSignature(file.string()));
    EXPECT_EQ(readText(file), readText("/bin/true"));

    // Each half of the first pair is valid alone, but the key belongs to another leaf than the
    // certificate. The other attempts have an unreadable key and no certificate; all are refused
    // on loading, before anything is signed.
    const TestPki& pki = TestPki::shared();
    EXPECT_THROW(
        SigningIdentity::fromPem(pki.otherTeamLeaf.keyPem(), pki.teamLeaf.certificatePem()),
        SigningError);
    EXPECT_THROW(SigningIdentity::fromPem("not a key", pki.teamLeaf.certificatePem()),
                 SigningError);
    EXPECT_THROW(SigningIdentity::fromPem(pki.teamLeaf.keyPem(), ""), SigningError);
}
