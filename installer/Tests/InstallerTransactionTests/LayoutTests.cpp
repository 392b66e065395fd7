// The update on the file systems and layouts users have, through the installed and signed
// helper with a real host: loop-mounted ext4, xfs and btrfs, an overlay, bind mounts and exFAT
// through its FUSE driver. Layouts the exchange cannot replace are refused by prepare before
// anything is handed off; the rest update, and leave a running application behind.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TransactionFixture.h"

using namespace TransactionTesting;
namespace fs = std::filesystem;

namespace {

// A file system made on a sparse image and mounted for the whole suite; unmounted, its loop
// device freed and its image removed at the end.
class LoopFileSystem {
public:
    LoopFileSystem(const std::string& base, const std::string& type,
                   const std::vector<std::string>& mkfs, const std::string& size)
        : m_image(base + "/" + type + ".img"), m_path(base + "/" + type) {
        fs::create_directories(m_path);
        if (runProgram({"/usr/bin/truncate", "-s", size, m_image}) != 0)
            return;
        std::vector<std::string> make(mkfs);
        make.push_back(m_image);
        if (runProgram(make) != 0)
            return;
        if (type != "exfat") {
            m_mounted = runProgram({"/bin/mount", "-o", "loop", m_image, m_path}) == 0;
            return;
        }
        // The kernel here has no exFAT driver; its FUSE driver wants a block device.
        std::string device = fs::path(base) / "exfat.loop";
        if (::system(("/sbin/losetup -f --show " + m_image + " > " + device).c_str()) != 0)
            return;
        m_loop = readFile(device).substr(0, readFile(device).find('\n'));
        m_mounted = runProgram({"/usr/sbin/mount.exfat-fuse", m_loop, m_path}) == 0;
    }
    LoopFileSystem(const LoopFileSystem&) = delete;
    LoopFileSystem& operator=(const LoopFileSystem&) = delete;
    ~LoopFileSystem() {
        if (m_mounted)
            (void)runProgram({"/bin/umount", m_path});
        if (!m_loop.empty())
            (void)runProgram({"/sbin/losetup", "-d", m_loop});
        (void)::unlink(m_image.c_str());
    }

    bool mounted() const { return m_mounted; }
    const std::string& path() const { return m_path; }

private:
    std::string m_image;
    std::string m_path;
    std::string m_loop;
    bool m_mounted{false};
};

// Mounts an overlay of the layers "lower", "upper" and "work" in `layers` on "merged" there.
bool mountOverlay(const TempDir& layers) {
    for (const char* layer : {"lower/Applications", "upper", "work", "merged"})
        fs::create_directories(layers / layer);
    return runProgram({"/bin/mount", "-t", "overlay", "overlay", "-o",
                       "lowerdir=" + layers / "lower" + ",upperdir=" + layers / "upper" +
                           ",workdir=" + layers / "work",
                       layers / "merged"}) == 0;
}

// Unmounts `path` at the end of a scope.
struct Unmount {
    std::string path;
    ~Unmount() {
        if (!path.empty())
            (void)::umount2(path.c_str(), MNT_DETACH);
    }
};

class Layouts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base = std::make_unique<TempDir>();
        systems.emplace("ext4",
                        std::make_unique<LoopFileSystem>(
                            base->path(), "ext4",
                            std::vector<std::string>{"/sbin/mkfs.ext4", "-q", "-m", "0"}, "32M"));
        systems.emplace("xfs", std::make_unique<LoopFileSystem>(
                                   base->path(), "xfs",
                                   std::vector<std::string>{"/sbin/mkfs.xfs", "-q"}, "300M"));
        systems.emplace("btrfs", std::make_unique<LoopFileSystem>(
                                     base->path(), "btrfs",
                                     std::vector<std::string>{"/sbin/mkfs.btrfs", "-q"}, "128M"));
        systems.emplace("exfat", std::make_unique<LoopFileSystem>(
                                     base->path(), "exfat",
                                     std::vector<std::string>{"/sbin/mkfs.exfat"}, "16M"));
    }
    static void TearDownTestSuite() {
        systems.clear();
        base.reset();
    }

    // The mounted file system of `type`, or a skip of the test where it cannot be made here.
    static const LoopFileSystem* fileSystem(const std::string& type) {
        const LoopFileSystem* system = systems.at(type).get();
        return system->mounted() ? system : nullptr;
    }

    static std::unique_ptr<TempDir> base;
    static std::map<std::string, std::unique_ptr<LoopFileSystem>> systems;
};

std::unique_ptr<TempDir> Layouts::base;
std::map<std::string, std::unique_ptr<LoopFileSystem>> Layouts::systems;

// Takes every free block of the file system at `path` into the file "filler": reserved in ever
// smaller pieces (without writing them), then a few bytes more until a write fails.
void fillUp(const std::string& path) {
    int fd = ::open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    struct statvfs info {};
    ASSERT_EQ(::fstatvfs(fd, &info), 0);
    off_t end = 0;
    for (off_t piece = static_cast<off_t>(info.f_bavail * info.f_frsize); piece >= 512;
         piece /= 2) {
        while (::fallocate(fd, 0, end, piece) == 0)
            end += piece;
    }
    char byte = 'x';
    (void)::lseek(fd, 0, SEEK_END);
    while (::write(fd, &byte, 1) == 1 && ::fsync(fd) == 0) {
    }
    ::close(fd);
    int probe = ::open((path + "/probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::vector<char> block(4096, 'x');
    EXPECT_TRUE(probe < 0 || ::write(probe, block.data(), block.size()) < 0 || ::fsync(probe) != 0)
        << "the disk is not full";
    if (probe >= 0)
        ::close(probe);
    (void)::unlink((path + "/probe").c_str());
}

const char* const kNeedsRoot = "needs root, loop devices and FUSE to mount file systems";

} // namespace

// Each layout on which the exchange would fail after the host has quit is refused by prepare
// with one line, before any transaction exists; the host keeps running.
TEST_F(Layouts, PrepareRefusesWhatTheExchangeCannotReplace) {
    const LoopFileSystem* ext4 = fileSystem("ext4");
    const LoopFileSystem* exfat = fileSystem("exfat");
    if (!ext4 || !exfat)
        GTEST_SKIP() << kNeedsRoot;
    const std::string mountPoint = "Application is a mount point and cannot be replaced atomically";
    struct Case {
        const char* name;
        // Makes the layout; returns the applications directory, "" for the default one.
        std::function<std::string(const TempDir& scratch)> before;
        // Rearranges the installed application once the scenario exists; what to unmount.
        std::function<std::string(Scenario&, const TempDir& scratch)> after;
        std::string message;
    };
    const auto nothingBefore = [](const TempDir&) {
        return std::string();
    };
    const Case cases[] = {
        {"bind-mounted over its own name", nothingBefore,
         [](Scenario& s, const TempDir&) {
             EXPECT_EQ(runProgram({"/bin/mount", "--bind", s.target, s.target}), 0);
             return s.target;
         },
         mountPoint},
        {"on a file system of its own", nothingBefore,
         [&](Scenario& s, const TempDir&) {
             std::string own = ext4->path() + "/own.app";
             EXPECT_EQ(runProgram({"/bin/cp", "-a", s.target, own}), 0);
             EXPECT_EQ(runProgram({"/bin/mount", "--bind", own, s.target}), 0);
             return s.target;
         },
         mountPoint},
        // The usual layout of an application shipped in a system or container image.
        {"in an overlay's lower layer",
         [](const TempDir& scratch) {
             EXPECT_TRUE(mountOverlay(scratch));
             return scratch / "merged/Applications";
         },
         [](Scenario& s, const TempDir& scratch) {
             // Made through the overlay, the bundle went to the upper layer: move it down.
             s.host->stop();
             EXPECT_EQ(::umount2((scratch / "merged").c_str(), 0), 0);
             fs::rename(scratch / "upper/Applications/Sample.app",
                        scratch / "lower/Applications/Sample.app");
             EXPECT_TRUE(mountOverlay(scratch));
             s.startHost(true);
             s.writeRequest();
             return scratch / "merged";
         },
         "Application lies in a read-only overlay layer and cannot be replaced atomically"},
        {"on exFAT",
         [&](const TempDir&) {
             std::string applications = exfat->path() + "/Applications";
             fs::remove_all(applications);
             return applications;
         },
         [](Scenario&, const TempDir&) { return std::string(); },
         "Application file system cannot hold file modes and links (exfat)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        Unmount layout{};
        std::string applications = c.before(scratch);
        if (!applications.empty() && applications.starts_with(scratch.path()))
            layout.path = scratch / "merged";
        {
            Scenario scenario(/*hostExitsOnHandoff=*/true, "/tmp", applications);
            scenario.signReleases();
            Unmount rearranged{c.after(scenario, scratch)};
            if (rearranged.path == layout.path)
                rearranged.path.clear();
            std::vector<std::string> before = entriesOf(scenario.applications);

            HelperResult prepared = helper(scenario, "prepare", scenario.requestFile);
            EXPECT_EQ(prepared.status, 1);
            EXPECT_EQ(prepared.out, "");
            EXPECT_EQ(prepared.err, c.message + "\n");
            EXPECT_EQ(entriesOf(scenario.applications), before);
            EXPECT_TRUE(isRunning(scenario.host->pid()));
            EXPECT_FALSE(mountedBelow(scenario.directory));
        }
        fs::remove_all(ext4->path() + "/own.app");
    }
}

// The usual layout of an application a user installed into a container: in the overlay's upper
// layer, in a directory the image also has. It moves, and updates.
TEST_F(Layouts, AnApplicationInAnOverlaysUpperLayerIsUpdated) {
    TempDir layers;
    if (!mountOverlay(layers))
        GTEST_SKIP() << kNeedsRoot;
    Unmount overlay{layers / "merged"};
    Scenario scenario(/*hostExitsOnHandoff=*/true, "/tmp", layers / "merged/Applications");
    scenario.signReleases();
    HelperResult prepared = helper(scenario, "prepare", scenario.requestFile);
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    HelperResult installed = helper(scenario, "install", scenario.directory);
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_TRUE(scenario.reportedPid("2"));
    HelperResult confirmed = helper(scenario, "confirm", scenario.directory);
    EXPECT_EQ(confirmed.status, 0) << confirmed.err;
    EXPECT_TRUE(isCompleteBundle(scenario.target, "2"));
}

// An application that is a btrfs subvolume of its own moves like a directory; confirm then
// removes the previous release, subvolume and all, instead of taking it for a mount.
TEST_F(Layouts, ASubvolumeApplicationIsUpdatedAndConfirmed) {
    const LoopFileSystem* btrfs = fileSystem("btrfs");
    if (!btrfs)
        GTEST_SKIP() << kNeedsRoot;
    std::string applications = btrfs->path() + "/Applications";
    fs::create_directories(applications);
    ASSERT_EQ(runProgram({"/bin/btrfs", "-q", "subvolume", "create", applications + "/Sample.app"}),
              0);
    {
        Scenario scenario(/*hostExitsOnHandoff=*/true, "/tmp", applications);
        scenario.signReleases();
        HelperResult prepared = helper(scenario, "prepare", scenario.requestFile);
        ASSERT_EQ(prepared.status, 0) << prepared.err;
        HelperResult installed = helper(scenario, "install", scenario.directory);
        ASSERT_EQ(installed.status, 0) << installed.err;
        auto relaunched = scenario.reportedPid("2");
        ASSERT_TRUE(relaunched);
        EXPECT_TRUE(isRunning(*relaunched));

        HelperResult confirmed = helper(scenario, "confirm", scenario.directory);
        EXPECT_EQ(confirmed.status, 0) << confirmed.err;
        EXPECT_FALSE(exists(scenario.directory));
        EXPECT_TRUE(isCompleteBundle(scenario.target, "2"));
        EXPECT_EQ(
            entriesOf(applications),
            (std::vector<std::string>{".swivane-" + std::string(kAppId) + ".lock", "Sample.app"}));
    }
    fs::remove_all(applications);
}

// The disk fills while install waits for the host to quit. Nothing install writes from then on
// needs new space: it swaps, records its progress and starts the new release.
TEST_F(Layouts, ADiskThatFillsDuringTheHandOffStillGetsTheNewRelease) {
    for (std::string type : {"ext4", "xfs"}) {
        SCOPED_TRACE(type);
        const LoopFileSystem* system = fileSystem(type);
        if (!system)
            GTEST_SKIP() << kNeedsRoot;
        std::string applications = system->path() + "/Applications";
        {
            Scenario scenario(/*hostExitsOnHandoff=*/false, "/tmp", applications);
            scenario.signReleases();
            HelperResult prepared = helper(scenario, "prepare", scenario.requestFile);
            ASSERT_EQ(prepared.status, 0) << prepared.err;
            HelperRun install = startHelper(scenario, "install", scenario.directory);
            ASSERT_TRUE(eventually([&] { return exists(scenario.directory + "/accepted"); }));

            // Every free block taken, then the host quits.
            fillUp(system->path());
            writeFile(scenario.reports + "/1.exit", "");

            HelperResult installed = finish(install);
            EXPECT_EQ(installed.status, 0) << installed.err;
            EXPECT_EQ(readFile(scenario.directory + "/phase"), "relaunch-requested");
            EXPECT_TRUE(isCompleteBundle(scenario.target, "2"));
            auto relaunched = scenario.reportedPid("2");
            ASSERT_TRUE(relaunched) << "no application is running";
            EXPECT_TRUE(isRunning(*relaunched));

            fs::remove(system->path() + "/filler");
            HelperResult confirmed = helper(scenario, "confirm", scenario.directory);
            EXPECT_EQ(confirmed.status, 0) << confirmed.err;
            EXPECT_FALSE(exists(scenario.directory));
        }
        fs::remove(system->path() + "/filler");
        fs::remove_all(applications);
    }
}
