// The update as the host application drives it, through the installed and signed helper and
// platform tools: real Developer ID signatures on both releases, the real system assessment,
// the host and the relaunched release as real processes.
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TransactionFixture.h"

using namespace TransactionTesting;

namespace {

// For a helper run under strace: a sanitizer's leak check cannot run in a traced process.
const char* const kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

} // namespace

TEST(EndToEnd, SignedUpdateReplacesTheRunningApplication) {
    Scenario scenario;
    scenario.signReleases();

    HelperResult prepared = helper(scenario, "prepare", scenario.requestFile);
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    EXPECT_EQ(prepared.out, scenario.directory + "\n");
    EXPECT_EQ(prepared.err, "");
    HelperResult status = helper(scenario, "status", scenario.directory);
    EXPECT_EQ(status.out, "original-retained\n") << status.err;

    // The host exits once "accepted" appears; install waits for that, swaps and relaunches.
    HelperRun install = startHelper(scenario, "install", scenario.directory);
    ASSERT_TRUE(eventually([&] { return !isRunning(scenario.host->pid()); }));
    HelperResult installed = finish(install);
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.out + installed.err, "");
    EXPECT_EQ(readFile(scenario.directory + "/accepted"), kTransactionId);
    EXPECT_EQ(readFile(scenario.directory + "/phase"), "relaunch-requested");

    auto relaunched = scenario.reportedPid("2");
    ASSERT_TRUE(relaunched);
    EXPECT_TRUE(isRunning(*relaunched));
    EXPECT_EQ(readFile("/proc/" + std::to_string(*relaunched) + "/cmdline"),
              scenario.target + "/Contents/MacOS/TestApp" + std::string(1, '\0'));

    // What the new release runs: status, then confirm.
    status = helper(scenario, "status", scenario.directory);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, "installed\n") << status.err;
    EXPECT_EQ(status.err, ""); // a release that runs has nothing noted
    HelperResult discarded = helper(scenario, "discard", scenario.directory);
    EXPECT_EQ(discarded.status, 1);
    EXPECT_EQ(discarded.err, "Installed transactions retain the old app for recovery\n");
    HelperResult confirmed = helper(scenario, "confirm", scenario.directory);
    EXPECT_EQ(confirmed.status, 0) << confirmed.err;
    EXPECT_EQ(confirmed.out + confirmed.err, "");

    EXPECT_FALSE(exists(scenario.directory));
    EXPECT_TRUE(exists(scenario.lockFile));
    EXPECT_EQ(scenario.releaseAt(scenario.target), "2");
    EXPECT_TRUE(isCompleteBundle(scenario.target, "2"));

    writeFile(scenario.reports + "/2.exit", "");
    EXPECT_TRUE(eventually([&] { return !isRunning(*relaunched); }));
}

// The real trust refuses an image whose application is not signed, and prepare leaves
// nothing behind.
TEST(EndToEnd, UnsignedImageApplicationIsRefused) {
    Scenario scenario;
    signBundle(scenario.target);
    HelperResult prepared = helper(scenario, "prepare", scenario.requestFile);
    EXPECT_EQ(prepared.status, 1);
    EXPECT_EQ(prepared.out, "");
    EXPECT_EQ(prepared.err, "Invalid Developer ID signature or publisher: bundle is not sealed\n");
    EXPECT_FALSE(exists(scenario.directory));
}

// The real trust on a real squashfs image: an application whose links leave it, or whose modes
// gained set-id or shared-write bits after signing, is refused and nothing is left behind. One
// sealed with such bits is staged without them.
TEST(EndToEnd, PrepareRefusesLinksOutOfTheBundleAndUnsafeModes) {
    namespace fs = std::filesystem;
    auto link = [](const char* path, const char* target) {
        return [=](const std::string& app) {
            fs::create_symlink(target, app + "/" + path);
        };
    };
    auto mode = [](const char* path, mode_t bits) {
        return [=](const std::string& app) {
            ASSERT_EQ(::chmod((app + "/" + path).c_str(), bits), 0);
        };
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& app)> beforeSigning;
        std::function<void(const std::string& app)> afterSigning;
        const char* refusal; // the signature check's reason; none when it is prepared
    };
    const auto none = [](const std::string&) {
    };
    const Case cases[] = {
        {"a link inside", link("Contents/Resources/current", "release"), none, nullptr},
        {"a resource linked to a system file", link("Contents/Resources/x", "/etc/passwd"), none,
         "link leaves the bundle: Contents/Resources/x"},
        {"a relative escape", link("Contents/Resources/x", "../../../../../etc/passwd"), none,
         "link leaves the bundle: Contents/Resources/x"},
        {"an escape through a chain of links",
         [&](const std::string& app) {
             link("Contents/Resources/up", "..")(app);
             link("Contents/Resources/x", "up/../..")(app);
         },
         none, "link leaves the bundle: Contents/Resources/x"},
        {"the executable a link to a file beside it in the image",
         [](const std::string& app) {
             fs::rename(app + "/Contents/MacOS/TestApp", app + "/../payload");
             fs::create_symlink("../../../payload", app + "/Contents/MacOS/TestApp");
         },
         none, "link leaves the bundle: Contents/MacOS/TestApp"},
        {"set-user-id added after signing", none, mode("Contents/MacOS/TestApp", 04755),
         "changed: Contents/MacOS/TestApp"},
        {"a world-writable directory added after signing", none, mode("Contents/Resources", 0777),
         "changed: Contents/Resources"},
        // Staged without them: the copy holds less than its seal allows, and still verifies.
        {"set-user-id sealed", mode("Contents/MacOS/TestApp", 04755), none, nullptr},
        {"a group-writable file sealed", mode("Contents/Info.plist", 0664), none, nullptr},
        {"a world-writable directory sealed", mode("Contents/Resources", 0777), none, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        signBundle(scenario.target);
        std::string app = scenario.imageContents + "/Sample.app";
        c.beforeSigning(app);
        signBundle(app);
        c.afterSigning(app);
        scenario.rebuildImage();

        HelperResult prepared = helper(scenario, "prepare", scenario.requestFile);
        if (!c.refusal) {
            EXPECT_EQ(prepared.status, 0) << prepared.err;
            std::string staged = scenario.directory + "/next.app";
            for (const auto& entry : fs::recursive_directory_iterator(staged)) {
                if (!entry.is_symlink()) {
                    EXPECT_EQ(fs::status(entry).permissions() &
                                  (fs::perms::set_uid | fs::perms::set_gid |
                                   fs::perms::group_write | fs::perms::others_write),
                              fs::perms::none)
                        << entry.path();
                }
            }
            continue;
        }
        EXPECT_EQ(prepared.status, 1);
        EXPECT_EQ(prepared.err,
                  std::string("Invalid Developer ID signature or publisher: ") + c.refusal + "\n");
        EXPECT_FALSE(exists(scenario.directory));
        EXPECT_TRUE(isCompleteBundle(scenario.target, "1"));
    }
}

// A power loss soon after the swap must not find a torn release at the target: every file and
// directory of the staged copy reaches the disk before the record that makes the transaction
// installable. The helper's own system calls, traced.
TEST(EndToEnd, PrepareSyncsTheStagedTreeBeforeItsRecord) {
    Scenario scenario;
    scenario.signReleases();
    std::string log = scenario.root / "prepare.trace";
    HelperResult prepared =
        helper(scenario, "prepare", scenario.requestFile,
               {"/usr/bin/strace", "-qq", "-E", kNoLeakCheck, "-y", "-e", "signal=none", "-e",
                "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", log});
    ASSERT_EQ(prepared.status, 0) << prepared.err;

    std::set<std::string> synced;
    bool recordWritten = false;
    std::set<std::string> syncedBeforeRecord;
    std::istringstream lines(readFile(log));
    const std::regex sync(R"(^f(data)?sync\(\d+<(.*)>\) += 0$)");
    const std::regex rename(R"re(^rename(at2?)?\(.*"(.*)"(, \w+)?\) += 0$)re");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, sync))
            synced.insert(match[2]);
        else if (std::regex_match(line, match, rename) &&
                 match[2] == scenario.directory + "/record.json" && !recordWritten) {
            recordWritten = true;
            syncedBeforeRecord = synced;
        }
    }
    ASSERT_TRUE(recordWritten) << readFile(log);

    std::vector<std::string> tree{scenario.directory, scenario.directory + "/next.app"};
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(scenario.directory + "/next.app")) {
        if (!entry.is_symlink())
            tree.push_back(entry.path().string());
    }
    ASSERT_GT(tree.size(), 5u);
    for (const std::string& path : tree)
        EXPECT_TRUE(syncedBeforeRecord.count(path)) << path << " not synced before record.json";
    // The directory that now holds the transaction keeps its entry too.
    EXPECT_TRUE(synced.count(scenario.applications));
}

namespace {

// A scratch file system mounted on a fresh directory: "tmpfs", or "ext4" on a loop-mounted
// image. Unmounted and removed on destruction; mounted() is false where mounting is not allowed.
class ScratchFileSystem {
public:
    explicit ScratchFileSystem(const std::string& type) {
        std::string pattern = "/tmp/brimlock-" + type + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        m_path = pattern;
        if (type == "tmpfs") {
            m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=256m,mode=0755") == 0;
            return;
        }
        m_image = m_path + ".img";
        m_mounted = ::truncate((m_image).c_str(), 0) != 0 && // absent, as it should be
                    runProgram({"/usr/bin/truncate", "-s", "192M", m_image}) == 0 &&
                    runProgram({"/sbin/mkfs.ext4", "-q", "-F", m_image}) == 0 &&
                    runProgram({"/bin/mount", "-o", "loop", m_image, m_path}) == 0;
    }
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;
    ~ScratchFileSystem() {
        if (m_mounted)
            (void)::umount2(m_path.c_str(), MNT_DETACH);
        if (!m_path.empty())
            (void)::rmdir(m_path.c_str());
        if (!m_image.empty())
            (void)::unlink(m_image.c_str());
    }

    bool mounted() const { return m_mounted; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_image;
    bool m_mounted{false};
};

} // namespace

// confirm and discard killed right before each removal they make, on tmpfs (which lists the
// newest entry first, so the record went before next.app) and on ext4: a rerun of the same
// command always ends the transaction, and the target keeps its whole release.
TEST(EndToEnd, ARemovalKilledHalfWayIsFinishedByARerun) {
    for (std::string type : {"tmpfs", "ext4"}) {
        ScratchFileSystem scratch(type);
        if (!scratch.mounted())
            GTEST_SKIP() << "cannot mount " << type << " here (needs root and loop devices)";
        for (std::string command : {"discard", "confirm"}) {
            SCOPED_TRACE(command + " on " + type);
            Scenario scenario(/*hostExitsOnHandoff=*/true, scratch.path());
            scenario.signReleases();
            ASSERT_EQ(helper(scenario, "prepare", scenario.requestFile).status, 0);
            std::string release = "1";
            if (command == "confirm") {
                HelperResult installed = helper(scenario, "install", scenario.directory);
                ASSERT_EQ(installed.status, 0) << installed.err;
                release = "2";
            }
            std::string saved = scenario.root / "saved";
            ASSERT_EQ(runProgram({"/bin/cp", "-a", scenario.directory, saved}), 0);

            int killed = 0;
            for (int removal = 1; removal < 200; ++removal) {
                ASSERT_EQ(runProgram({"/bin/cp", "-a", saved, scenario.directory}), 0);
                int status = runProgram(
                    {"/usr/bin/strace", "-qq", "-E", kNoLeakCheck, "-o", "/dev/null", "-e",
                     "trace=unlink,unlinkat,rmdir", "-e",
                     "inject=unlink,unlinkat,rmdir:signal=KILL:when=" + std::to_string(removal),
                     INSTALLED_HELPER, command, scenario.directory});
                if (status == 0)
                    break; // it made fewer removals than that
                ASSERT_EQ(status, -1) << "not killed: failed before removal " << removal;
                if (!exists(scenario.directory))
                    break; // killed only after its last removal, at one of the runtime's own
                ++killed;
                HelperResult rerun = helper(scenario, command, scenario.directory);
                EXPECT_EQ(rerun.status, 0)
                    << "killed before removal " << removal << ": " << rerun.err;
                EXPECT_FALSE(exists(scenario.directory));
                EXPECT_TRUE(isCompleteBundle(scenario.target, release));
                if (exists(scenario.directory))
                    std::filesystem::remove_all(scenario.directory);
            }
            EXPECT_GE(killed, 8) << "the transaction holds more entries than were removed";
            EXPECT_FALSE(exists(scenario.directory));
        }
    }
}

namespace {

// The copying tool the helper `pid` is running, once it runs one (bounded wait); -1 otherwise.
pid_t runningCopy(pid_t helperPid) {
    pid_t found = -1;
    eventually([&] {
        std::istringstream children(readFile("/proc/" + std::to_string(helperPid) + "/task/" +
                                             std::to_string(helperPid) + "/children"));
        for (pid_t child; children >> child;) {
            std::error_code error;
            auto exe =
                std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
            if (!error && exe.filename() == "ditto")
                found = child;
        }
        return found > 0;
    });
    return found;
}

} // namespace

// A prepare killed while it copies the release out of the image: the copy ends with it, so the
// documented discard detaches the image and removes the transaction at the first attempt.
TEST(EndToEnd, DiscardAfterAPrepareKilledMidCopyFinishesAtOnce) {
    Scenario scenario;
    std::string app = scenario.imageContents + "/Sample.app";
    // Enough to copy that the copy is still running when its helper dies.
    int status = runProgram(
        {"/bin/sh", "-c", "head -c 64M /dev/urandom > '" + app + "/Contents/Resources/data'"});
    ASSERT_EQ(status, 0);
    signBundle(scenario.target);
    signBundle(app);
    scenario.rebuildImage();

    HelperRun prepare = startHelper(scenario, "prepare", scenario.requestFile);
    pid_t copy = runningCopy(prepare.pid);
    ASSERT_GT(copy, 0) << "prepare never ran its copy";
    ASSERT_EQ(::kill(prepare.pid, SIGKILL), 0);
    HelperResult killed = finish(prepare);
    ASSERT_EQ(killed.status, -1);
    ASSERT_TRUE(exists(scenario.directory + "/mount"));

    HelperResult discarded = helper(scenario, "discard", scenario.directory);
    EXPECT_EQ(discarded.status, 0) << discarded.err;
    EXPECT_FALSE(exists(scenario.directory));
    EXPECT_FALSE(mountedBelow(scenario.root.path()));
    EXPECT_TRUE(eventually([&] { return !isRunning(copy); }, 5));
    EXPECT_TRUE(isCompleteBundle(scenario.target, "1"));
}

// A relaunched release that ends at once (its launcher cannot start it, say) is noted in the
// transaction: status still answers "installed" and says how it ended, install still succeeded,
// and the release confirms once it is started again.
TEST(EndToEnd, ARelaunchedReleaseThatEndsAtOnceIsNotedForStatus) {
    Scenario scenario;
    scenario.signReleases();
    writeFile(scenario.reports + "/2.fails", "3");

    ASSERT_EQ(helper(scenario, "prepare", scenario.requestFile).status, 0);
    HelperResult installed = helper(scenario, "install", scenario.directory);
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.out + installed.err, "");
    ASSERT_TRUE(scenario.reportedPid("2"));
    std::string note = scenario.directory + "/relaunch";
    ASSERT_TRUE(eventually([&] {
        std::error_code error;
        return std::filesystem::file_size(note, error) > 0 && !error;
    }));

    HelperResult status = helper(scenario, "status", scenario.directory);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, "installed\n");
    EXPECT_TRUE(std::regex_match(status.err,
                                 std::regex("The relaunched application exited with status 3 "
                                            "[0-9]+\\.[0-9] seconds after it was started, before "
                                            "it confirmed the update\n")))
        << status.err;
    HelperResult confirmed = helper(scenario, "confirm", scenario.directory);
    EXPECT_EQ(confirmed.status, 0) << confirmed.err;
    EXPECT_FALSE(exists(scenario.directory));
}

// An application directory without room for the release is refused before the copy starts,
// with how much is needed, rather than by the copy running out of space half-way.
TEST(EndToEnd, PrepareRefusesAReleaseThatDoesNotFitBesideTheApplication) {
    Scenario scenario;
    // The applications directory becomes a small file system of its own, in a mount namespace
    // of this test process (the helper it starts inherits it).
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    scenario.host.reset();
    ASSERT_EQ(::mount("brimlock-small", scenario.applications.c_str(), "tmpfs", 0, "size=4m"), 0);
    makeBundle(scenario.target, "1");
    signBundle(scenario.target);
    std::string app = scenario.imageContents + "/Sample.app";
    ASSERT_EQ(runProgram({"/bin/sh", "-c",
                          "head -c 6M /dev/urandom > '" + app + "/Contents/Resources/data'"}),
              0);
    signBundle(app);
    scenario.startHost(true);
    scenario.rebuildImage();

    HelperResult prepared = helper(scenario, "prepare", scenario.requestFile);
    EXPECT_EQ(prepared.status, 1);
    EXPECT_TRUE(std::regex_match(prepared.err,
                                 std::regex("Not enough free space beside the application for the "
                                            "release: [0-9]+ bytes needed, [0-9]+ available\n")))
        << prepared.err;
    EXPECT_FALSE(exists(scenario.directory));
    EXPECT_FALSE(mountedBelow(scenario.applications + "/"));
    EXPECT_TRUE(isCompleteBundle(scenario.target, "1"));
    scenario.host.reset();
    ASSERT_EQ(::umount2(scenario.applications.c_str(), MNT_DETACH), 0);
}
