#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FileIo.h"
#include "RecordFiles.h"
#include "TransactionFixture.h"

using namespace TransactionTesting;
namespace fs = std::filesystem;

namespace {

// A JSON string value of `text`, for request edits.
std::string jsonText(const std::string& text) {
    return nlohmann::json(text).dump();
}

std::string prepareFailure(const Scenario& scenario,
                           InstallerCore::SystemTools tools = builtTools()) {
    return failureOf(
        [&] { (void)scenario.installer({}, 20, tools).prepare(scenario.requestFile); });
}

constexpr uid_t kNobody = 65534;
constexpr const char* kCannotDrop = "<cannot become nobody>";

// The failure of `action` (as failureOf words it) run with nobody's rights: as root, in a child
// that drops every group and identity first; otherwise in this process, already unprivileged.
std::string failureUnprivileged(const std::function<void()>& action) {
    if (::geteuid() != 0)
        return failureOf(action);
    int channel[2];
    if (::pipe(channel) != 0)
        return "<no pipe>";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string message = kCannotDrop;
        if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
            ::setresuid(kNobody, kNobody, kNobody) == 0)
            message = failureOf(action);
        ssize_t written = ::write(channel[1], message.data(), message.size());
        ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        return "<no child>";
    }
    std::string message;
    char buffer[512];
    pollfd readable{channel[0], POLLIN, 0};
    bool ended = false;
    // Bounded: a child that hangs is killed rather than waited for forever.
    for (int round = 0; round < 600 && !ended; ++round) {
        if (::poll(&readable, 1, 100) <= 0)
            continue;
        ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got > 0)
            message.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            ended = true;
    }
    ::close(channel[0]);
    if (!ended) {
        ::kill(child, SIGKILL);
        message = "<child did not finish>";
    }
    int status = 0;
    (void)Support::retryInterrupted([&] { return ::waitpid(child, &status, 0); });
    return message;
}

} // namespace

TEST(Prepare, StagesTheImageApplicationAndWritesTheRecord) {
    Scenario scenario;
    scenario.prepare();

    // The image's top level also holds a link named Applications; only the app counts.
    EXPECT_EQ(entriesOf(scenario.directory), (std::vector<std::string>{"next.app", "record.json"}));
    struct stat info {};
    ASSERT_EQ(::stat(scenario.directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_FALSE(mountedBelow(scenario.root.path()));
    EXPECT_EQ(scenario.releaseAt(scenario.directory + "/next.app"), "2");
    EXPECT_EQ(scenario.releaseAt(scenario.target), "1");
    EXPECT_TRUE(fs::is_symlink(scenario.imageContents + "/Applications"));

    auto record =
        InstallerCore::read<InstallerCore::InstallRecord>(scenario.directory + "/record.json");
    EXPECT_EQ(record.request,
              InstallerCore::read<InstallerCore::InstallRequest>(scenario.requestFile));
    EXPECT_EQ(record.transactionId, kTransactionId);
    auto host = InstallerCore::SystemProcessIdentity::read(scenario.host->pid());
    ASSERT_TRUE(host);
    EXPECT_EQ(record.hostStartSeconds, host->seconds);
    EXPECT_EQ(record.hostStartMicroseconds, host->microseconds);
}

// Requests refused before anything is created: the applications directory keeps exactly its
// application, and the image is never attached.
TEST(Prepare, RefusesBadRequestsBeforeCreatingAnything) {
    Scenario scenario;
    fs::create_symlink(scenario.applications, scenario.root / "Linked");
    makeBundle(scenario.applications + "/Upper.APP", "1");
    const std::string pid = std::to_string(scenario.host->pid());
    struct Case {
        const char* name;
        std::map<std::string, std::string> edits;
        std::string message;
    };
    const Case cases[] = {
        {"trailing separator",
         {{"target", jsonText(scenario.target + "/")}},
         "Target must be canonical"},
        {"dot-dot component",
         {{"target", jsonText(scenario.applications + "/../Applications/Sample.app")}},
         "Target must be canonical"},
        {"relative archive",
         {{"archive", jsonText("Sample.sqfs")}},
         "Archive path must be absolute"},
        {"reached through a link",
         {{"target", jsonText(scenario.root / "Linked/Sample.app")}},
         "Symlink in directory path"},
        {"upper-case extension",
         {{"target", jsonText(scenario.applications + "/Upper.APP")}},
         "Invalid installation request"},
        {"equal sequences", {{"installedSequence", "2"}}, "Invalid installation request"},
        {"negative installed sequence",
         {{"installedSequence", "-1"}},
         "Invalid installation request"},
        {"empty archive size", {{"size", "0"}}, "Invalid installation request"},
        {"installed release differs",
         {{"installedSequence", "0"}},
         "Application identity, release or update policy does not match"},
        {"host outside the target",
         {{"hostPid", std::to_string(::getpid())}},
         "Host process does not belong to the installed application"},
        {"archive one byte short",
         {{"size", std::to_string(fs::file_size(scenario.image) - 1)}},
         "Archive length/type changed"},
        {"archive digest in upper case",
         {{"sha256", jsonText(std::string(64, 'A'))}},
         "Archive integrity check failed"},
        {"transaction id not a UUID",
         {{"transactionId", jsonText("6F9619FF-8B86-D011-B42D")}},
         "Invalid transaction identifier"},
        // The archive is read beside the checks before it; theirs still come first.
        {"installed release differs and the archive too",
         {{"installedSequence", "0"}, {"sha256", jsonText(std::string(64, 'a'))}},
         "Application identity, release or update policy does not match"},
        {"host outside the target and the archive short",
         {{"hostPid", std::to_string(::getpid())},
          {"size", std::to_string(fs::file_size(scenario.image) - 1)}},
         "Host process does not belong to the installed application"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenario.writeRequest(c.edits);
        EXPECT_EQ(prepareFailure(scenario), c.message);
        EXPECT_EQ(entriesOf(scenario.applications),
                  (std::vector<std::string>{"Sample.app", "Upper.APP"}));
    }
}

// The writability check is an access check for the caller, and root may write anywhere: the
// check is made with nobody's rights against an applications directory nobody may not write,
// then against one anybody may write, where prepare must get past it.
TEST(Prepare, RequiresAWritableApplicationsDirectory) {
    Scenario scenario;
    // Nobody must reach the request and the installed bundle to come as far as the check.
    fs::permissions(scenario.root.path(), fs::perms(0755));
    fs::permissions(scenario.requestFile, fs::perms(0644));
    const InstallerCore::Installer installer = scenario.installer();
    auto prepare = [&] {
        (void)installer.prepare(scenario.requestFile);
    };

    // As root: writable for its owner only, so reading the mode bits alone would pass it.
    fs::permissions(scenario.applications, fs::perms(::geteuid() == 0 ? 0755 : 0555));
    const bool overridesModes =
        ::geteuid() != 0 && ::access(scenario.applications.c_str(), W_OK) == 0;
    std::string refused = failureUnprivileged(prepare);
    fs::permissions(scenario.applications, fs::perms(0777));
    if (refused == kCannotDrop)
        GTEST_SKIP() << "this process may not take on the identity of user " << kNobody;
    if (overridesModes)
        GTEST_SKIP() << "this process may write to directories whatever their mode";
    EXPECT_EQ(refused, "Installation requires a writable application directory");
    EXPECT_EQ(entriesOf(scenario.applications), std::vector<std::string>{"Sample.app"});

    std::string later = failureUnprivileged(prepare);
    EXPECT_NE(later, "Installation requires a writable application directory");
    EXPECT_NE(later, kCannotDrop);
}

// Images refused after the directory exists: each is detached and the directory removed.
TEST(Prepare, RefusedImagesAreDetachedAndTheDirectoryRemoved) {
    struct Case {
        const char* name;
        void (*shape)(const std::string& contents);
        std::string message;
    };
    const Case cases[] = {
        {"no application", [](const std::string& c) { fs::remove_all(c + "/Sample.app"); },
         "DMG must contain exactly one top-level application"},
        {"two applications", [](const std::string& c) { makeBundle(c + "/Other.app", "2"); },
         "DMG must contain exactly one top-level application"},
        {"application only inside a folder",
         [](const std::string& c) {
             fs::create_directory(c + "/Folder");
             fs::rename(c + "/Sample.app", c + "/Folder/Sample.app");
         },
         "DMG must contain exactly one top-level application"},
        {"upper-case extension in the image",
         [](const std::string& c) { fs::rename(c + "/Sample.app", c + "/Sample.APP"); },
         "DMG must contain exactly one top-level application"},
        {"application is a link",
         [](const std::string& c) {
             fs::rename(c + "/Sample.app", c + "/Real");
             fs::create_directory_symlink("Real", c + "/Sample.app");
         },
         "Expected a real directory"},
        {"wrong release in the image",
         [](const std::string& c) { makeBundle(c + "/Sample.app", "3"); },
         "Application identity, release or update policy does not match"},
        {"update policy in the image",
         [](const std::string& c) {
             makeBundle(c + "/Sample.app", "2", kAppId, {{"NSUpdateSecurityPolicy", ""}});
         },
         "Application identity, release or update policy does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        c.shape(scenario.imageContents);
        scenario.rebuildImage();
        EXPECT_EQ(prepareFailure(scenario), c.message);
        EXPECT_FALSE(exists(scenario.directory));
        EXPECT_FALSE(mountedBelow(scenario.root.path()));
        EXPECT_EQ(scenario.releaseAt(scenario.target), "1");
    }
}

// The system assessment runs beside the helper's own check of the image: its refusal counts, and
// is reported only when the helper's check passed, as when the two run one after the other.
TEST(Prepare, TheAssessmentCountsOnlyAfterTheHelpersOwnCheck) {
    class RefusingAssessment final : public InstallerCore::CodeTrust {
    public:
        void validateScope(const InstallerCore::InstallRequest&) const override {}
        void validate(const std::string&, const std::string&) const override {}
        void assess(const std::string&) const override {
            throw InstallerCore::InstallerFailure("/usr/sbin/spctl failed with status 3");
        }
    };
    struct Case {
        const char* name;
        const char* release;
        std::string message;
    };
    const Case cases[] = {
        {"image passes the helper's check", "2", "/usr/sbin/spctl failed with status 3"},
        {"image fails it too", "3",
         "Application identity, release or update policy does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        makeBundle(scenario.imageContents + "/Sample.app", c.release);
        scenario.rebuildImage();
        InstallerCore::Installer installer(
            std::make_shared<RefusingAssessment>(), 20, [](const std::string&) {},
            [](std::int32_t pid) { return InstallerCore::SystemProcessIdentity::read(pid); },
            builtTools());
        EXPECT_EQ(failureOf([&] { (void)installer.prepare(scenario.requestFile); }), c.message);
        EXPECT_FALSE(exists(scenario.directory));
        EXPECT_FALSE(mountedBelow(scenario.root.path()));
    }
}

// A failed attach mounted nothing, so no detach follows it; the directory still goes.
TEST(Prepare, FailedAttachIsNotDetached) {
    struct Case {
        const char* name;
        bool damagedImage;
    };
    for (const Case c : {Case{"damaged image", true}, Case{"tool fails", false}}) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        std::string log = scenario.root / "hdiutil.log";
        std::string fake = scenario.root / "hdiutil";
        // Records each call, then lets the real tool do the work (or fails by itself).
        writeFile(fake, "#!/bin/sh\necho \"$1\" >>" + log + "\n" +
                            (c.damagedImage ? std::string("exec " HDIUTIL_TOOL " \"$@\"\n")
                                            : std::string("exit 1\n")));
        fs::permissions(fake, fs::perms(0755));
        if (c.damagedImage) {
            // Length and digest match the request, so only the attach can fail.
            writeFile(scenario.image, std::string(8192, 'x'));
            scenario.describeImage();
        }
        InstallerCore::SystemTools tools = builtTools();
        tools.hdiutil = fake;
        // The damaged image's reason is whatever the image reader said; a tool that says
        // nothing gets the bare message.
        std::string failure = prepareFailure(scenario, tools);
        if (c.damagedImage)
            EXPECT_TRUE(failure.starts_with(fake + " failed with status 1: ")) << failure;
        else
            EXPECT_EQ(failure, fake + " failed with status 1");
        EXPECT_EQ(readFile(log), "attach\n");
        EXPECT_FALSE(exists(scenario.directory));
    }
}

// Two prepares of one transaction at once: exactly one wins, and the loser leaves the winner's
// directory as it was; a later one fails the same way.
TEST(Prepare, OneTransactionIdentifierPreparesOnce) {
    Scenario scenario;
    auto installer = scenario.installer();
    std::string results[2];
    std::thread racers[2];
    for (int i = 0; i < 2; ++i) {
        racers[i] = std::thread([&, i] {
            try {
                results[i] = installer.prepare(scenario.requestFile);
            } catch (const std::exception& failure) {
                results[i] = std::string("failed: ") + failure.what();
            }
        });
    }
    for (auto& racer : racers)
        racer.join();
    int winners = (results[0] == scenario.directory) + (results[1] == scenario.directory);
    EXPECT_EQ(winners, 1) << results[0] << " / " << results[1];

    std::string record = readFile(scenario.directory + "/record.json");
    EXPECT_EQ(entriesOf(scenario.directory), (std::vector<std::string>{"next.app", "record.json"}));
    EXPECT_NE(prepareFailure(scenario), "<succeeded>");
    EXPECT_EQ(readFile(scenario.directory + "/record.json"), record);
    EXPECT_EQ(scenario.releaseAt(scenario.directory + "/next.app"), "2");
    EXPECT_EQ(scenario.installer().status(scenario.directory), "original-retained");
}

// A detach that fails after staging is tried once more (here that one works), the directory is
// removed, and the first failure is what prepare reports.
TEST(Prepare, FailedDetachIsRetriedOnceAndReported) {
    Scenario scenario;
    std::string log = scenario.root / "hdiutil.log";
    std::string fake = scenario.root / "hdiutil";
    writeFile(fake, "#!/bin/sh\necho \"$1\" >>" + log + "\nif [ \"$1\" = detach ] && [ ! -e " +
                        log + ".failed ]; then : >" + log +
                        ".failed; exit 1; fi\nexec " HDIUTIL_TOOL " \"$@\"\n");
    fs::permissions(fake, fs::perms(0755));
    InstallerCore::SystemTools tools = builtTools();
    tools.hdiutil = fake;
    EXPECT_EQ(prepareFailure(scenario, tools), fake + " failed with status 1");
    EXPECT_EQ(readFile(log), "attach\ndetach\ndetach\n");
    EXPECT_FALSE(exists(scenario.directory));
    EXPECT_FALSE(mountedBelow(scenario.root.path()));
}
