// The installer's production code trust against real signed bundles and executables.
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "AppendedSignature.h"
#include "BundleSeal.h"
#include "DeveloperIDTrust.h"
#include "Fixtures.h"
#include "InstallerFailure.h"

using namespace CodeTrustTests;
using InstallerCore::DeveloperIDTrust;
using InstallerCore::InstallerFailure;

namespace {

constexpr const char* kInvalid = "Invalid Developer ID signature or publisher";

// The refusal followed by the verdict's own reason.
std::string invalid(const std::string& reason) {
    return std::string(kInvalid) + ": " + reason;
}

// A refusal's text before its reason: where the reason is not what a case is about.
std::optional<std::string> head(const std::optional<std::string>& message) {
    // An acceptance (nullopt) and messages of another kind, such as "Cannot read code signature",
    // come back whole, so comparing the result with kInvalid still tells them apart from a
    // refusal.
    if (!message || !message->starts_with(std::string(kInvalid) + ": "))
        return message;
    return std::string(kInvalid);
}

// The message validate fails with, or nullopt when it accepts.
std::optional<std::string> validateMessage(const DeveloperIDTrust& trust, const fs::path& path,
                                           const std::string& team = kTeam) {
    // Only InstallerFailure becomes a message; an exception of another type leaves here and fails
    // the running test.
    try {
        trust.validate(path.string(), team);
        return std::nullopt;
    } catch (const InstallerFailure& failure) {
        return failure.description();
    }
}

// One row of the verdict table: `prepare` works on a freshly made app, which is then validated
// against kTeam.
struct BundleCase {
    const char* name;
    // Signs the app (or leaves it unsigned) and then changes it.
    std::function<void(const fs::path& app)> prepare;
    // The complete message, reason included; nullopt when the bundle must be accepted.
    std::optional<std::string> expected;
};

void signWithTeam(const fs::path& app) {
    CodeSigning::sealBundle(app.string(), teamIdentity());
}

} // namespace

// Runs every row against the same trust and compares whole messages, so a row fails when the
// bundle is refused for a different reason than the one it was built to cause.
TEST(DeveloperIDTrust, BundleVerdicts) {
    const TestPki& pki = TestPki::shared();
    auto signedBy = [](const CodeSigning::Pki::Issued& leaf,
                       const CodeSigning::Pki::Issued& intermediate) {
        // Captures by reference, which holds because the certificates passed in are members of
        // `pki`, and that outlives the table.
        return [&leaf, &intermediate](const fs::path& app) {
            CodeSigning::sealBundle(app.string(), identityOf(leaf, intermediate));
        };
    };
    // Signs first and changes afterwards, so the seal describes the tree as it was before the
    // change. Rows that need the seal to cover their change call signWithTeam themselves, last.
    auto signedThen = [](std::function<void(const fs::path&)> change) {
        return [change](const fs::path& app) {
            signWithTeam(app);
            change(app);
        };
    };
    // The first row is the control and the only one expected to pass; without it, a trust that
    // refused everything would satisfy the rest.
    const BundleCase cases[] = {
        {"correctly signed", signWithTeam, std::nullopt},
        {"development certificate", signedBy(pki.developmentLeaf, pki.intermediate),
         invalid("code does not satisfy the requirement")},
        {"another team", signedBy(pki.otherTeamLeaf, pki.intermediate),
         invalid("code does not satisfy the requirement")},
        {"another root", signedBy(pki.foreignLeaf, pki.foreignIntermediate),
         invalid("code does not satisfy the requirement")},
        {"intermediate without the Developer ID marker",
         signedBy(pki.leafUnderPlainIntermediate, pki.plainIntermediate),
         invalid("code does not satisfy the requirement")},
        {"unsigned", [](const fs::path&) {}, invalid("bundle is not sealed")},
        {"one resource byte changed", signedThen([](const fs::path& app) {
             flipByte(app / "Contents/Resources/greeting.txt", 3);
         }),
         invalid("changed: Contents/Resources/greeting.txt")},
        {"main executable changed",
         signedThen([](const fs::path& app) { flipByte(app / "Contents/MacOS/Sample", -1); }),
         invalid("changed: Contents/MacOS/Sample")},
        {"file added", signedThen([](const fs::path& app) {
             writeText(app / "Contents/Resources/new.txt", "x");
         }),
         invalid("added: Contents/Resources/new.txt")},
        {"empty directory added",
         signedThen([](const fs::path& app) { fs::create_directory(app / "Contents/Plugins"); }),
         invalid("added: Contents/Plugins")},
        {"file removed",
         signedThen([](const fs::path& app) { fs::remove(app / "Contents/Resources/other.txt"); }),
         invalid("removed: Contents/Resources/other.txt")},
        {"symbolic link retargeted", signedThen([](const fs::path& app) {
             // The new target is still inside the bundle, so what is refused here is the
             // difference from the sealed target, not a link that leads outside.
             fs::remove(app / "Contents/Resources/current");
             fs::create_symlink("other.txt", app / "Contents/Resources/current");
         }),
         invalid("changed: Contents/Resources/current")},
        {"file replaced by a link to identical content", signedThen([](const fs::path& app) {
             // Reading other.txt still yields the same bytes, now through a link. The tree differs
             // in two ways, the new copy.txt and the changed type of other.txt, and the message
             // names the addition.
             fs::path other = app / "Contents/Resources/other.txt";
             fs::copy_file(other, app / "Contents/Resources/copy.txt");
             fs::remove(other);
             fs::create_symlink("copy.txt", other);
         }),
         invalid("added: Contents/Resources/copy.txt")},
        {"executable bit dropped", signedThen([](const fs::path& app) {
             // The content stays the same; the mode alone must be enough for a refusal.
             fs::permissions(app / "Contents/MacOS/Sample", fs::perms(0644));
         }),
         invalid("changed: Contents/MacOS/Sample")},
        {"main executable a link outside the bundle",
         [](const fs::path& app) {
             // Signed after the link is in place, so the seal matches the tree and the refusal has
             // to come from where the link leads. The moved executable lands beside the app, in
             // the case's own temporary directory.
             fs::path outside = app.parent_path() / "outside";
             fs::rename(app / "Contents/MacOS/Sample", outside);
             fs::create_symlink(outside, app / "Contents/MacOS/Sample");
             signWithTeam(app);
         },
         invalid("link leaves the bundle: Contents/MacOS/Sample")},
        {"resource linked to a system file",
         [](const fs::path& app) {
             fs::create_symlink("/etc/passwd", app / "Contents/Resources/passwd");
             signWithTeam(app);
         },
         invalid("link leaves the bundle: Contents/Resources/passwd")},
        {"nested resource linked out of its bundle",
         [](const fs::path& app) {
             // From Kit.framework/Resources the three steps up lead to Kit.framework, Frameworks
             // and Contents, so the link ends at Contents/Resources/greeting.txt. That is inside
             // the app but outside the framework, and the framework's own boundary is the one that
             // counts.
             fs::create_symlink("../../../Resources/greeting.txt",
                                app / "Contents/Frameworks/Kit.framework/Resources/up");
             signWithTeam(app);
         },
         invalid("nested bundle Contents/Frameworks/Kit.framework: link leaves the bundle: "
                 "Resources/up")},
        {"set-user-id added", signedThen([](const fs::path& app) {
             // ASSERT_EQ returns from this lambda only: a failed chmod is reported, but the case
             // still goes on to validate the unchanged app.
             ASSERT_EQ(::chmod((app / "Contents/MacOS/Sample").c_str(), 04755), 0);
         }),
         invalid("changed: Contents/MacOS/Sample")},
        {"world-writable directory", signedThen([](const fs::path& app) {
             ASSERT_EQ(::chmod((app / "Contents/Resources").c_str(), 0777), 0);
         }),
         invalid("changed: Contents/Resources")},
        {"nested bundle tampered", signedThen([](const fs::path& app) {
             // The reason names the nested bundle first and then the file by its path within that
             // bundle, not within the app.
             flipByte(app / "Contents/Frameworks/Kit.framework/Resources/kit.txt", 0);
         }),
         invalid("nested bundle Contents/Frameworks/Kit.framework: changed: Resources/kit.txt")},
        {"nested bundle re-signed by another team", signedThen([&pki](const fs::path& app) {
             // The framework gets a new seal after the app was signed, so the app's record of the
             // nested seal no longer matches, whoever signed the new one.
             CodeSigning::sealBundle((app / "Contents/Frameworks/Kit.framework").string(),
                                     identityOf(pki.otherTeamLeaf, pki.intermediate));
         }),
         invalid("nested seal changed: Contents/Frameworks/Kit.framework")},
        {"nested seal removed", signedThen([](const fs::path& app) {
             fs::remove_all(app / "Contents/Frameworks/Kit.framework/_CodeSignature");
         }),
         invalid("nested bundle is not sealed: Contents/Frameworks/Kit.framework")},
        {"extra file beside the seal", signedThen([](const fs::path& app) {
             // The added file lies in the seal's own directory, and the refusal is a message of
             // its own rather than an "added:" line.
             writeText(app / "Contents/_CodeSignature/notes", "x");
         }),
         invalid("seal directory holds other files")},
        {"seal swapped with another signed bundle's", signedThen([](const fs::path& app) {
             TempDir other;
             // The donor is signed by the same team, so its seal is genuine but belongs to another
             // tree. Its greeting.txt differs too, yet the expected reason is the framework's
             // seal, which is therefore reported ahead of the resource.
             fs::path donor = makeApp(other.path(), "Donor.app");
             writeText(donor / "Contents/Resources/greeting.txt", "something else\n");
             signWithTeam(donor);
             fs::copy_file(donor / "Contents/_CodeSignature/CodeSignature",
                           app / "Contents/_CodeSignature/CodeSignature",
                           fs::copy_options::overwrite_existing);
         }),
         invalid("nested seal changed: Contents/Frameworks/Kit.framework")},
    };

    TempDir dir;
    DeveloperIDTrust trust(pki.writeAnchors(dir.path()));
    for (const BundleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps one case's changes, files placed beside the app
        // included, away from the next.
        TempDir work;
        fs::path app = makeApp(work.path());
        c.prepare(app);
        EXPECT_EQ(validateMessage(trust, app), c.expected);
    }
}

// The app is correctly signed throughout; only the expected team or the anchor store varies. The
// reasons are cut off because just the refusal matters here.
TEST(DeveloperIDTrust, RightSignatureWrongAnchorsOrTeamFails) {
    TempDir dir;
    fs::path app = makeApp(dir.path());
    signWithTeam(app);
    const TestPki& pki = TestPki::shared();

    EXPECT_EQ(
        head(validateMessage(DeveloperIDTrust(pki.writeAnchors(dir.path())), app, kOtherTeam)),
        kInvalid);
    fs::path foreignStore = dir / "foreign.pem";
    writeText(foreignStore, pki.foreignRoot.certificatePem());
    EXPECT_EQ(head(validateMessage(DeveloperIDTrust(foreignStore.string()), app)), kInvalid);
    // The trust is constructed before validateMessage enters its try block, so a missing store
    // must show up as a refusal from validate; an exception from the constructor would fail the
    // test.
    EXPECT_EQ(head(validateMessage(DeveloperIDTrust((dir / "missing.pem").string()), app)),
              kInvalid);
}

TEST(DeveloperIDTrust, UnreadableCodeAndUncompilableRequirement) {
    TempDir dir;
    DeveloperIDTrust trust(TestPki::shared().writeAnchors(dir.path()));
    EXPECT_EQ(validateMessage(trust, dir / "Missing.app"), "Cannot read code signature");
    ::mkfifo((dir / "pipe").c_str(), 0600);
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so validate must return its message without waiting for one.
    EXPECT_EQ(validateMessage(trust, dir / "pipe"), "Cannot read code signature");

    // A team far beyond the requirement compiler's limit cannot be compiled; validateScope
    // keeps such a team from ever reaching validate in the installer.
    fs::path app = makeApp(dir.path());
    signWithTeam(app);
    // The app is correctly signed for kTeam, so the message can only come from the requirement
    // built with the 20000-letter team.
    EXPECT_EQ(validateMessage(trust, app, std::string(20000, 'A')),
              "Invalid code signing requirement");
}

TEST(DeveloperIDTrust, QuotesInTheTeamCannotWidenTheRequirement) {
    TempDir dir;
    fs::path app = makeApp(dir.path());
    signWithTeam(app);
    DeveloperIDTrust trust(TestPki::shared().writeAnchors(dir.path()));
    // Unquoted, this would read: ... = "X" or anchor trusted or identifier "".
    EXPECT_EQ(head(validateMessage(trust, app, "X\" or anchor trusted or identifier \"")),
              kInvalid);
    // Pins the exact text, with the team as a quoted string compared with the leaf's
    // organisational unit.
    EXPECT_EQ(DeveloperIDTrust::developerIdRequirement(kTeam),
              "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
              "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and certificate "
              "leaf[subject.OU] = \"TEAMAAAAAA\"");
}

TEST(DeveloperIDTrust, SignedExecutable) {
    TempDir dir;
    DeveloperIDTrust trust(TestPki::shared().writeAnchors(dir.path()));
    fs::path original = dir / "tool";
    fs::copy_file("/bin/true", original);
    CodeSigning::signExecutable(original.string(), teamIdentity());
    // The baseline for what follows: if the untouched executable were refused, the refusals in the
    // loop below would prove nothing.
    ASSERT_EQ(validateMessage(trust, original), std::nullopt);
    ASSERT_EQ(head(validateMessage(trust, original, kOtherTeam)), kInvalid);

    // Content bytes at the start, middle and end, then every byte of the signature and the
    // trailer: none of them can change without the executable being refused.
    auto contentSize = static_cast<long>(fs::file_size("/bin/true"));
    auto signedSize = static_cast<long>(fs::file_size(original));
    // The signature is appended, so the content keeps its offsets. With 100 bytes of content and
    // 130 signed, this tries 0, 50 and 99, then each offset from 100 to 129.
    std::vector<long> offsets = {0, contentSize / 2, contentSize - 1};
    for (long offset = contentSize; offset < signedSize; ++offset)
        offsets.push_back(offset);
    fs::path copy = dir / "copy";
    fs::copy_file(original, copy);
    for (long offset : offsets) {
        SCOPED_TRACE("byte " + std::to_string(offset));
        flipByte(copy, offset);
        EXPECT_EQ(head(validateMessage(trust, copy)), kInvalid);
        // Flipping the same byte again restores it, so each round differs from the original in one
        // byte only. The check after the loop confirms that the copy ended up intact.
        flipByte(copy, offset);
    }
    ASSERT_EQ(validateMessage(trust, copy), std::nullopt);

    fs::path stripped = dir / "stripped";
    fs::copy_file(original, stripped);
    ASSERT_TRUE(CodeSigning::removeAppendedSignature(stripped.string()));
    // Removing the signature must give back the exact bytes that were signed, which also shows
    // that signing left the content alone.
    EXPECT_EQ(readText(stripped), readText("/bin/true"));
    EXPECT_EQ(head(validateMessage(trust, stripped)), kInvalid);

    fs::path extended = dir / "extended";
    fs::copy_file(original, extended);
    // The temporary stream is closed at the end of this statement, so the extra byte is in the
    // file before validate reads it.
    std::ofstream(extended, std::ios::app | std::ios::binary) << 'x';
    EXPECT_EQ(head(validateMessage(trust, extended)), kInvalid);
}

TEST(DeveloperIDTrust, ValidateScopeRequiresTenUpperCaseLettersOrDigits) {
    DeveloperIDTrust trust;
    struct Case {
        const char* team;
        bool accepted;
    };
    // Nine and eleven characters fail on length. The lower-case, hyphen and newline teams are ten
    // characters long, so only a check of each character can refuse them; the newline one has nine
    // good letters before it.
    const Case cases[] = {{"TEAMAAAAAA", true},   {"0123456789", true},  {"TEAMAAAAA", false},
                          {"TEAMAAAAAAA", false}, {"TEAMaAAAAA", false}, {"", false},
                          {"TEAM-AAAAA", false},  {"TEAMAAAAA\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team);
        InstallerCore::InstallRequest request;
        request.teamId = c.team;
        if (c.accepted) {
            EXPECT_NO_THROW(trust.validateScope(request));
            continue;
        }
        try {
            trust.validateScope(request);
            // Reached only when validateScope did not throw. The failure is not fatal, so the
            // remaining teams are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const InstallerFailure& failure) {
            EXPECT_EQ(failure.description(), "Invalid Developer ID publisher");
        }
    }
}
