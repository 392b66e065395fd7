// swivane-codesign and the spctl stand-in as real child processes, and DeveloperIDTrust's
// assessment through the real spctl.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "BundleSeal.h"
#include "DeveloperIDTrust.h"
#include "Fixtures.h"
#include "InstallerFailure.h"

using namespace CodeTrustTests;

namespace {

// Writes the PKI's team identity as PEM files for the tool.
struct IdentityFiles {
    // Only paths are kept here, because the tool takes its key and certificates as file arguments.
    std::string key;
    std::string chain;
};

// The chain file starts with the leaf and goes on with the intermediate. No root is written to it:
// verification gets its roots separately, through `--anchors`.
IdentityFiles writeIdentity(const fs::path& dir, const CodeSigning::Pki::Issued& leaf,
                            const CodeSigning::Pki::Issued& intermediate) {
    IdentityFiles files{(dir / "key.pem").string(), (dir / "chain.pem").string()};
    CodeSigning::Pki::writeFile(files.key, leaf.keyPem(), true);
    CodeSigning::Pki::writeFile(files.chain, leaf.certificatePem() + intermediate.certificatePem());
    return files;
}

// Each test gets its own directory, holding the key, chain, anchors, tool output and whatever code
// it signs. The certificates come from the one shared PKI, so tests must not change it.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        const TestPki& pki = TestPki::shared();
        identity = writeIdentity(dir.path(), pki.teamLeaf, pki.intermediate);
        anchors = pki.writeAnchors(dir.path());
    }

    // Runs of one test name the same output file, so they have to follow one another and not
    // overlap.
    ToolResult run(std::vector<std::string> argv) { return runTool(argv, dir / "output.txt"); }

    // Takes a bundle or a single executable. The result is returned unchecked, so a caller that
    // goes on to verify must first assert status 0, or it would be judging unsigned code.
    ToolResult sign(const fs::path& path) {
        return run({SWIVANE_CODESIGN, "sign", "--key", identity.key, "--chain", identity.chain,
                    path.string()});
    }

    // Names the test's own anchor store, since the test certificates chain to roots from the test
    // PKI.
    ToolResult assess(const fs::path& app) {
        return run({SPCTL, "--assess", "--type", "execute", "--anchors", anchors, app.string()});
    }

    TempDir dir;
    IdentityFiles identity;
    std::string anchors;
};

} // namespace

// Takes a bundle and a lone executable through the same sign and verify steps, then damages the
// signed bundle. The order matters: the last two checks work on the bundle as the loop and the
// damage left it.
TEST_F(ToolTest, CodesignSignsAndVerifies) {
    fs::path app = makeApp(dir.path());
    fs::path tool = dir / "tool";
    // A real program that exits with 0 is needed, because the signed copy is run after the loop to
    // show that signing did not break it.
    fs::copy_file("/bin/true", tool);
    // The requirement text comes from the installer's own code, so the tool is tested with the
    // wording that production builds for this team.
    std::string requirement = InstallerCore::DeveloperIDTrust::developerIdRequirement(kTeam);
    for (const fs::path& code : {app, tool}) {
        SCOPED_TRACE(code.string());
        ASSERT_EQ(sign(code).status, 0);
        ToolResult verified = run({SWIVANE_CODESIGN, "verify", "--anchors", anchors,
                                   "--requirement", requirement, code.string()});
        EXPECT_EQ(verified.status, 0) << verified.output;
        EXPECT_EQ(verified.output, code.string() + ": valid\n");
    }
    // A signed executable still runs.
    EXPECT_EQ(run({tool.string()}).status, 0);

    // Changes one sealed resource after signing. The report must name it relative to the bundle,
    // while the bundle itself is given by its full path.
    flipByte(app / "Contents/Resources/greeting.txt", 0);
    ToolResult tampered = run({SWIVANE_CODESIGN, "verify", "--anchors", anchors, app.string()});
    EXPECT_EQ(tampered.status, 1);
    EXPECT_EQ(tampered.output,
              app.string() + ": invalid: changed: Contents/Resources/greeting.txt\n");

    // The bundle is already damaged and no anchors are given, yet the output speaks only of the
    // requirement. An unreadable requirement is thus reported ahead of anything about the code.
    ToolResult badRequirement =
        run({SWIVANE_CODESIGN, "verify", "--requirement", "anchor apple", app.string()});
    EXPECT_EQ(badRequirement.status, 1);
    EXPECT_EQ(badRequirement.output, "Invalid code signing requirement\n");
}

// A seal holds only what lies inside the bundle: a link that resolves outside, directly or
// through other links of the bundle, would let the code it names change under a valid seal.
TEST_F(ToolTest, VerifyRefusesLinksThatLeaveTheBundle) {
    struct Link {
        const char* path; // relative to the bundle
        // Stored in the link as written, so a relative target is resolved from the directory that
        // holds the link.
        std::string target;
    };
    struct Case {
        const char* name;
        std::vector<Link> links;
        const char* refused; // the link verification names, or nullptr when it verifies
    };
    const std::string outside = (dir / "outside").string();
    // For the relative escape, the link sits in Contents/Resources: the first ".." gives Contents,
    // the second Sample.app, the third the test directory, and so "../../../outside" names the
    // file made below. An absolute target is refused even when it points into this bundle, because
    // it would still name the old place once the bundle is copied elsewhere. A loop never arrives
    // anywhere and gets the same message. Where two links of a chain are both bad, the expected
    // report names "a", not "b".
    const Case cases[] = {
        {"inside", {{"Contents/Resources/next", "../Resources/other.txt"}}, nullptr},
        {"inside through another link",
         {{"Contents/Resources/up", ".."}, {"Contents/Resources/tool", "up/MacOS/Sample"}},
         nullptr},
        {"inside but dangling", {{"Contents/Resources/later", "missing/later.txt"}}, nullptr},
        {"absolute outside", {{"Contents/Resources/x", "/etc/passwd"}}, "Contents/Resources/x"},
        {"absolute into the bundle's own place",
         {{"Contents/Resources/x", (dir / "Sample.app/Contents/Info.plist").string()}},
         "Contents/Resources/x"},
        {"relative escape", {{"Contents/Resources/x", "../../../outside"}}, "Contents/Resources/x"},
        {"escape from the root", {{"up", ".."}}, "up"},
        // Read as text, "up/../.." stays inside; followed, "up" is Contents and ".." twice
        // leaves the bundle.
        {"escape through a chain",
         {{"Contents/Resources/up", ".."}, {"Contents/Resources/x", "up/../.."}},
         "Contents/Resources/x"},
        {"escape at the end of a chain",
         {{"Contents/Resources/a", "b"}, {"Contents/Resources/b", "../../../outside"}},
         "Contents/Resources/a"},
        {"loop",
         {{"Contents/Resources/a", "b"}, {"Contents/Resources/b", "a"}},
         "Contents/Resources/a"},
        {"main executable a link outside",
         {{"Contents/MacOS/Sample", outside}},
         "Contents/MacOS/Sample"},
    };
    // The target exists and is a real program, so the case with the main executable linked outside
    // has working code behind its link.
    fs::copy_file("/bin/true", outside);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bundle is rebuilt for each case, so links do not pile up. Its path must stay the
        // same, because one case spells out Sample.app in its target.
        fs::remove_all(dir / "Sample.app");
        fs::path app = makeApp(dir.path());
        for (const Link& link : c.links) {
            // Clears the fixture's own file where a link takes its place, as with
            // Contents/MacOS/Sample; creating a link over an existing name would throw. For names
            // that do not exist yet, this does nothing.
            fs::remove(app / link.path);
            fs::create_symlink(link.target, app / link.path);
        }
        // Signing succeeds even for bundles whose links lead outside. The refusal belongs to
        // verification, so a good exit from signing says nothing about the links.
        ASSERT_EQ(sign(app).status, 0);
        ToolResult verified = run({SWIVANE_CODESIGN, "verify", "--anchors", anchors, app.string()});
        if (!c.refused) {
            EXPECT_EQ(verified.status, 0) << verified.output;
            continue;
        }
        EXPECT_EQ(verified.status, 1);
        EXPECT_EQ(verified.output,
                  app.string() + ": invalid: link leaves the bundle: " + c.refused + "\n");
    }
}

// The seal covers who may run, set-id and write: such bits added after signing fail; bits that
// grant nobody anything (read, owner write), and set-id or write bits a copy drops, do not.
TEST_F(ToolTest, VerifyCoversTheModeBitsThatMatter) {
    struct Case {
        const char* name;
        const char* path;  // relative to the bundle; "" is its root
        mode_t signedMode; // set before signing; 0 keeps the fixture's
        mode_t mode;       // set after signing
        bool valid;
    };
    // Execute bits have to match in both directions: 0744 on the text file adds one and fails, and
    // 0754 on the program takes one from others and fails too. Write and set-id bits count only
    // when gained, so going from 04755 to 0755 passes while the way back does not.
    const Case cases[] = {
        {"set-user-id added", "Contents/MacOS/Sample", 0, 04755, false},
        {"set-group-id added", "Contents/MacOS/Sample", 0, 02755, false},
        {"group write added to a file", "Contents/Resources/greeting.txt", 0, 0664, false},
        {"world-writable directory", "Contents/Resources", 0, 0757, false},
        {"world-writable bundle root", "", 0, 0757, false},
        {"execute bit added", "Contents/Resources/greeting.txt", 0, 0744, false},
        {"execute dropped for others", "Contents/MacOS/Sample", 0, 0754, false},
        {"read bits dropped", "Contents/Resources/greeting.txt", 0, 0600, true},
        {"owner write dropped", "Contents/MacOS/Sample", 0, 0555, true},
        {"set-user-id kept as signed", "Contents/MacOS/Sample", 04755, 04755, true},
        // A copy may hold fewer privileges than its seal, as a staged copy does.
        {"set-user-id dropped", "Contents/MacOS/Sample", 04755, 0755, true},
        {"group write dropped", "Contents/Resources", 0775, 0755, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "Sample.app");
        fs::path app = makeApp(dir.path());
        // An empty path selects the bundle directory itself, which the seal covers like the
        // entries below it.
        fs::path changed = *c.path ? app / c.path : app;
        if (c.signedMode != 0) {
            ASSERT_EQ(::chmod(changed.c_str(), c.signedMode), 0);
        }
        ASSERT_EQ(sign(app).status, 0);
        // Sets the complete mode instead of adding bits, so each case must list every permission
        // the entry is to end up with.
        ASSERT_EQ(::chmod(changed.c_str(), c.mode), 0);
        ToolResult verified = run({SWIVANE_CODESIGN, "verify", "--anchors", anchors, app.string()});
        if (c.valid) {
            EXPECT_EQ(verified.status, 0) << verified.output;
            continue;
        }
        EXPECT_EQ(verified.status, 1);
        // The root has no path relative to itself, so the report uses fixed words for it.
        EXPECT_EQ(verified.output, app.string() + ": invalid: changed: " +
                                       (*c.path ? c.path : "bundle root") + "\n");
    }
}

// Tells apart two exit codes: 2 for a command line that makes no sense, 1 for a proper command
// that could not be carried out.
TEST_F(ToolTest, CodesignRefusesBadInvocations) {
    fs::path app = makeApp(dir.path());
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // The cases with status 2 lack a command, option or path, or use an unknown one. Those with
    // status 1 are complete but name a key file or target that is not there, or ask to remove a
    // signature from an unsigned bundle. That last case depends on the earlier ones leaving the
    // bundle unsigned.
    const Case cases[] = {
        {{SWIVANE_CODESIGN}, 2},
        {{SWIVANE_CODESIGN, "sign", app.string()}, 2},
        {{SWIVANE_CODESIGN, "sign", "--key", identity.key, app.string()}, 2},
        {{SWIVANE_CODESIGN, "sign", "--key", identity.key, "--chain", identity.chain}, 2},
        {{SWIVANE_CODESIGN, "sign", "--bogus", "x", app.string()}, 2},
        {{SWIVANE_CODESIGN, "frobnicate", app.string()}, 2},
        {{SWIVANE_CODESIGN, "sign", "--key", (dir / "none.pem").string(), "--chain", identity.chain,
          app.string()},
         1},
        {{SWIVANE_CODESIGN, "sign", "--key", identity.key, "--chain", identity.chain,
          (dir / "missing").string()},
         1},
        {{SWIVANE_CODESIGN, "remove-signature", app.string()}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        ToolResult result = run(c.args);
        EXPECT_EQ(result.status, c.status) << result.output;
        // Whatever the status, the tool has to say something about the failure.
        EXPECT_FALSE(result.output.empty());
    }
    // All cases share one bundle, so a single look at the end shows that no refused command left a
    // signature in it.
    EXPECT_FALSE(fs::exists(app / "Contents/_CodeSignature/CodeSignature"));
}

// Status 0 means fit to run, 3 means rejected, and 2 means the command line was wrong. The test
// holds these apart because the installer puts the status into its failure message.
TEST_F(ToolTest, SpctlAssessesSealAndMainExecutable) {
    const TestPki& pki = TestPki::shared();
    struct Case {
        const char* name;
        // Receives a fresh unsigned bundle and leaves it in the state to be assessed.
        std::function<void(const fs::path& app)> prepare;
        int status;
    };
    // Makes the change first and signs afterwards, so the seal matches the odd bundle and a
    // rejection has to come from another rule. The change is captured by copy because the returned
    // function outlives this call.
    auto sealed = [this](std::function<void(const fs::path&)> change) {
        return [this, change](const fs::path& app) {
            change(app);
            ASSERT_EQ(sign(app).status, 0);
        };
    };
    const Case cases[] = {
        {"signed application", sealed([](const fs::path&) {}), 0},
        {"unsigned", [](const fs::path&) {}, 3},
        {"tampered after signing",
         [this](const fs::path& app) {
             ASSERT_EQ(sign(app).status, 0);
             writeText(app / "Contents/Resources/greeting.txt", "changed");
         },
         3},
        {"signed under another root",
         [&pki](const fs::path& app) {
             // The seal is intact and matches its contents; only the certificate chain differs,
             // ending at a root that the assessment does not accept.
             CodeSigning::sealBundle(app.string(),
                                     identityOf(pki.foreignLeaf, pki.foreignIntermediate));
         },
         3},
        {"main executable is a script", sealed([](const fs::path& app) {
             // The script is sealed as it stands, so it is refused for the kind of file it is and
             // not for a mismatch.
             writeText(app / "Contents/MacOS/Sample", "#!/bin/sh\nexit 0\n");
         }),
         3},
        {"main executable not executable", sealed([](const fs::path& app) {
             fs::permissions(app / "Contents/MacOS/Sample", fs::perms(0644));
         }),
         3},
        {"main executable a symbolic link", sealed([](const fs::path& app) {
             // The link stays inside the bundle and leads to the very same program, so the rule on
             // links leaving the bundle does not apply. It is refused because the main executable
             // must not itself be a link.
             fs::rename(app / "Contents/MacOS/Sample", app / "Contents/MacOS/Real");
             fs::create_symlink("Real", app / "Contents/MacOS/Sample");
         }),
         3},
        {"main executable missing",
         sealed([](const fs::path& app) { fs::remove(app / "Contents/MacOS/Sample"); }), 3},
        {"CFBundleExecutable escapes MacOS", sealed([](const fs::path& app) {
             // Taken from Contents/MacOS, the name leads to Contents/Resources/greeting.txt, a
             // sealed file that exists. Being inside the bundle is therefore not enough for a main
             // executable.
             writeText(app / "Contents/Info.plist",
                       "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
                       "<string>../Resources/greeting.txt</string></dict></plist>");
         }),
         3},
        {"a resource linked outside", sealed([](const fs::path& app) {
             fs::create_symlink("/etc/passwd", app / "Contents/Resources/passwd");
         }),
         3},
        {"set-user-id added after signing",
         [this](const fs::path& app) {
             // Signs before the chmod, since a bit that was there at signing would be part of the
             // seal.
             ASSERT_EQ(sign(app).status, 0);
             ASSERT_EQ(::chmod((app / "Contents/MacOS/Sample").c_str(), 04755), 0);
         },
         3},
        {"no Info.plist",
         sealed([](const fs::path& app) { fs::remove(app / "Contents/Info.plist"); }), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own place for the bundle, while the key, chain and anchors stay in
        // the fixture's directory.
        TempDir work;
        fs::path app = makeApp(work.path());
        // A failed assertion inside the step returns from that step only, so the assessment below
        // still runs and may report a second failure.
        c.prepare(app);
        ToolResult result = assess(app);
        EXPECT_EQ(result.status, c.status) << result.output;
    }

    // A type other than "execute" and a missing path are both usage errors. A path that names
    // nothing is a rejection, as the line after next shows.
    EXPECT_EQ(run({SPCTL, "--assess", "--type", "install", (dir / "x").string()}).status, 2);
    EXPECT_EQ(run({SPCTL, "--assess", "--type", "execute"}).status, 2);
    EXPECT_EQ(assess(dir / "Missing.app").status, 3);
}

TEST_F(ToolTest, AssessRunsSpctlAndPassesItsFailureOn) {
    // The installer runs spctl with the production arguments only; the wrapper adds the test's
    // anchor store.
    fs::path wrapper = dir / "spctl";
    // The wrapper puts the anchor option between the third and fourth argument, giving the same
    // order as the fixture's own call. Through `exec` the shell is replaced, so the status of
    // spctl reaches the installer unchanged. The paths stand in single quotes and so must not
    // contain one.
    writeText(wrapper, std::string("#!/bin/sh\nexec '") + SPCTL +
                           "' \"$1\" \"$2\" \"$3\" --anchors '" + anchors + "' \"$4\"\n");
    fs::permissions(wrapper, fs::perms(0755));
    InstallerCore::DeveloperIDTrust trust(anchors, wrapper.string());

    fs::path app = makeApp(dir.path());
    ASSERT_EQ(sign(app).status, 0);
    EXPECT_NO_THROW(trust.assess(app.string()));

    // A sealed file that is gone is reported as "removed", where an altered one is reported as
    // "changed".
    fs::remove(app / "Contents/Resources/other.txt");
    try {
        trust.assess(app.string());
        ADD_FAILURE() << "a tampered application was assessed as fit";
    } catch (const InstallerCore::InstallerFailure& failure) {
        // The message joins the program as it was started, here the wrapper, with its exit status
        // and its output. That is how the reason for a rejection reaches the user of the
        // installer.
        EXPECT_EQ(failure.description(), wrapper.string() +
                                             " failed with status 3: " + app.string() +
                                             ": rejected (removed: Contents/Resources/other.txt)");
    }
}
