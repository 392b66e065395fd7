/*
 * Runs the built ditto, hdiutil and open tools as separate processes and checks their exit status
 * and what they leave on disk or running. The ditto tests build a source tree, copy it and compare
 * both trees entry by entry. The hdiutil test packs a directory into an image and attaches and
 * detaches it by two routes, while the open test starts a test application and steers it through
 * files in a report directory. Cases that need file flags or a private mount namespace are skipped
 * where the machine refuses them.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Fixture.h"
#include "UniqueFd.h"

using namespace TransactionTesting;
namespace fs = std::filesystem;

namespace {

struct stat statOf(const std::string& path) {
    struct stat info {};
    // lstat describes a link itself, even a dangling one. If it fails, the test is marked failed
    // but goes on with a zeroed struct.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

} // namespace

TEST(Ditto, KeepsModesLinksTimesAndAttributes) {
    TempDir dir;
    std::string source = dir / "Source.app";
    fs::create_directories(source + "/Contents/MacOS");
    fs::permissions(source, fs::perms(0755));
    fs::permissions(source + "/Contents/MacOS", fs::perms(0755));
    writeFile(source + "/Contents/MacOS/run", "#!/bin/sh\n");
    fs::permissions(source + "/Contents/MacOS/run", fs::perms(0751));
    writeFile(source + "/Contents/data", std::string(200000, 'd'));
    fs::permissions(source + "/Contents/data", fs::perms(0440));
    fs::create_symlink("MacOS/run", source + "/Contents/link");
    fs::create_symlink("/nonexistent/elsewhere", source + "/Contents/dangling");
    ASSERT_EQ(::setxattr((source + "/Contents/data").c_str(), "user.origin", "image", 5, 0), 0);
    // Contents loses its write bit only now, because an ordinary user cannot create entries in a
    // 0555 directory. The copy has the same problem: it must fill its own Contents before giving
    // it this mode.
    fs::permissions(source + "/Contents", fs::perms(0555));
    // The first entry is the access time, the second the modification time, which is the one
    // compared below. Its odd nanoseconds expose a copy that keeps only whole seconds or
    // microseconds. The times are set after all entries exist, since creating an entry would
    // update its directory's time.
    struct timespec old[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    for (const char* relative : {"/Contents/data", "/Contents/link", "/Contents", ""})
        ASSERT_EQ(::utimensat(AT_FDCWD, (source + relative).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);

    std::string copy = dir / "Copy.app";
    ASSERT_EQ(runProgram({DITTO_TOOL, source, copy}), 0);

    for (const char* relative : {"", "/Contents", "/Contents/MacOS", "/Contents/MacOS/run",
                                 "/Contents/data", "/Contents/link", "/Contents/dangling"}) {
        SCOPED_TRACE(relative);
        struct stat from = statOf(source + relative);
        struct stat to = statOf(copy + relative);
        // The whole st_mode includes the file type, so a link copied as a regular file fails here
        // too.
        EXPECT_EQ(to.st_mode, from.st_mode);
        EXPECT_EQ(to.st_mtim.tv_sec, from.st_mtim.tv_sec);
        EXPECT_EQ(to.st_mtim.tv_nsec, from.st_mtim.tv_nsec);
        EXPECT_EQ(to.st_size, from.st_size);
    }
    EXPECT_EQ(fs::read_symlink(copy + "/Contents/link"), "MacOS/run");
    EXPECT_EQ(fs::read_symlink(copy + "/Contents/dangling"), "/nonexistent/elsewhere");
    EXPECT_EQ(readFile(copy + "/Contents/data"), std::string(200000, 'd'));
    char value[16] = {};
    // The result is the length of the value, 5, without a terminator; the zeroed buffer supplies
    // the one that the string comparison needs.
    EXPECT_EQ(::getxattr((copy + "/Contents/data").c_str(), "user.origin", value, sizeof value), 5);
    EXPECT_STREQ(value, "image");

    // An ordinary user cannot delete entries from a 0555 directory, so both trees get their write
    // bit back.
    fs::permissions(source + "/Contents", fs::perms(0755));
    fs::permissions(copy + "/Contents", fs::perms(0755));
    EXPECT_NE(runProgram({DITTO_TOOL, dir / "missing", dir / "other"}), 0);
    EXPECT_NE(runProgram({DITTO_TOOL, source}), 0);
}

// What ditto stages becomes an installed application: whoever runs it, even as root, the copy
// carries no set-id bit and no write access for the group or others; other bits stay.
TEST(Ditto, NeverStagesSetIdOrSharedWriteBits) {
    TempDir dir;
    std::string source = dir / "Source.app";
    fs::create_directories(source + "/Contents/MacOS");
    struct Entry {
        const char* path;
        mode_t mode;
        mode_t copied;
    };
    // Each expected mode is the source mode without the bits 06022: 02775 loses set-group-id and
    // the group's write bit and becomes 0755, while 0460 becomes 0440.
    const Entry entries[] = {
        {"/Contents/MacOS/setuid", 04755, 0755},
        {"/Contents/MacOS/setgid", 02711, 0711},
        {"/Contents/shared", 0666, 0644},
        {"/Contents/group", 0460, 0440},
        {"/Contents/MacOS", 02775, 0755},
        {"/Contents", 0777, 0755},
        {"", 0757, 0755},
    };
    for (const Entry& entry : entries) {
        // The directories exist already, so only the four files are written. This comes before any
        // chmod, because writing to a file can clear its set-id bits.
        if (!exists(source + entry.path))
            writeFile(source + entry.path, "x");
    }
    // Innermost first, so every directory can still be entered while the others are set.
    for (const Entry& entry : entries)
        ASSERT_EQ(::chmod((source + entry.path).c_str(), entry.mode), 0) << entry.path;

    std::string copy = dir / "Copy.app";
    ASSERT_EQ(runProgram({DITTO_TOOL, source, copy}), 0);
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.path);
        // Confirms that the source really carried the bits during the copy, as a chmod can drop
        // set-group-id silently, and that ditto left the source alone.
        EXPECT_EQ(statOf(source + entry.path).st_mode & 07777, entry.mode);
        EXPECT_EQ(statOf(copy + entry.path).st_mode & 07777, entry.copied);
    }
}

// Files are copied on several threads; one that cannot be written still fails the whole copy.
TEST(Ditto, AFileThatCannotBeWrittenFailsTheCopy) {
    TempDir dir;
    std::string source = dir / "Source.app";
    fs::create_directories(source + "/Contents");
    // The blocked file, f17, sits among 40, so other files are there to be copied successfully
    // around the failure.
    for (int i = 0; i < 40; ++i)
        writeFile(source + "/Contents/f" + std::to_string(i), std::string(70000, 'a'));
    std::string copy = dir / "Copy.app";
    fs::create_directories(copy + "/Contents");
    std::string blocked = copy + "/Contents/f17";
    writeFile(blocked, "kept");
    // An immutable file refuses writes even to root.
    Support::UniqueFd fd(::open(blocked.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
        GTEST_SKIP() << "no file flags here";
    flags |= FS_IMMUTABLE_FL;
    // Setting this flag takes a privilege that ordinary users lack, so the test usually runs only
    // as root.
    if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0)
        GTEST_SKIP() << "cannot make a file immutable here";

    int status = runProgram({DITTO_TOOL, source, copy});
    // The flag is cleared before the status is checked, since an immutable file cannot be deleted
    // and would outlive a failed expectation.
    flags &= ~FS_IMMUTABLE_FL;
    ASSERT_EQ(::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(readFile(blocked), "kept");
}

// Attach and detach through FUSE, and by extraction where FUSE cannot be used (a private
// mount namespace whose /dev/fuse is /dev/null).
TEST(Hdiutil, AttachesReadOnlyAndDetaches) {
    TempDir dir;
    fs::create_directories(dir / "contents");
    makeBundle(dir / "contents/Sample.app", "2");
    fs::create_symlink("/Applications", dir / "contents/Applications");
    makeImage(dir / "contents", dir / "image.sqfs");

    struct Case {
        const char* name;
        std::vector<std::string> prefix;
    };
    // The shell splits this string into words, so the temporary path must not contain spaces or
    // shell characters.
    const std::string attach = std::string(HDIUTIL_TOOL) +
                               " attach -readonly -nobrowse -noautoopen -mountpoint " +
                               (dir / "mount") + " " + (dir / "image.sqfs");
    const Case cases[] = {
        {"fuse", {}},
        {"extracted",
         {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
          "mount --bind /dev/null /dev/fuse && exec " + attach}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory(dir / "mount");
        std::vector<std::string> command = c.prefix;
        // An empty prefix means running the tool directly; the other case already holds its whole
        // command, ending in the attach string.
        if (command.empty())
            command = {HDIUTIL_TOOL,  "attach",      "-readonly",   "-nobrowse",
                       "-noautoopen", "-mountpoint", dir / "mount", dir / "image.sqfs"};
        int status = runProgram(command);
        // The shell's status covers both the bind mount and the attach that replaces it through
        // exec.
        if (status != 0 && !c.prefix.empty()) {
            fs::remove(dir / "mount");
            GTEST_SKIP() << "no private mount namespace here";
        }
        ASSERT_EQ(status, 0);
        EXPECT_EQ(entriesOf(dir / "mount"),
                  (std::vector<std::string>{"Applications", "Sample.app"}));
        EXPECT_TRUE(isCompleteBundle(dir / "mount/Sample.app", "2"));
        EXPECT_TRUE(fs::is_symlink(dir / "mount/Applications"));
        // Read-only: a read-only mount, or an extracted tree without write bits. A machine
        // without FUSE extracts in the first case too.
        bool mounted = statOf(dir / "mount").st_dev != statOf(dir.path()).st_dev;
        // A mounted image has a device number of its own, while an extracted tree shares that of
        // the directory around it. The second case must show the latter: its files are visible
        // here although the namespace they were made in has ended.
        EXPECT_TRUE(c.prefix.empty() || !mounted);
        if (mounted) {
            EXPECT_ANY_THROW(writeFile(dir / "mount/Sample.app/new", "x"));
        } else {
            // The mode bits are inspected instead of trying a write, which root could do
            // regardless of them.
            EXPECT_EQ(statOf(dir / "mount/Sample.app/Contents/Info.plist").st_mode & 0222, 0u);
            EXPECT_EQ(statOf(dir / "mount/Sample.app/Contents").st_mode & 0222, 0u);
        }
        // A second attach onto a busy mount point is refused.
        EXPECT_NE(runProgram({HDIUTIL_TOOL, "attach", "-readonly", "-nobrowse", "-noautoopen",
                              "-mountpoint", dir / "mount", dir / "image.sqfs"}),
                  0);

        ASSERT_EQ(runProgram({HDIUTIL_TOOL, "detach", dir / "mount"}), 0);
        EXPECT_EQ(entriesOf(dir / "mount"), std::vector<std::string>{});
        // Detach must leave the emptied mount point in place and no working files beside it.
        EXPECT_EQ(entriesOf(dir.path()),
                  (std::vector<std::string>{"contents", "image.sqfs", "mount"}));
        // Nothing is attached any more, so detach refuses rather than emptying a directory.
        EXPECT_NE(runProgram({HDIUTIL_TOOL, "detach", dir / "mount"}), 0);
        fs::remove(dir / "mount");
    }
}

TEST(Open, StartsTheBundleExecutableDetached) {
    Scenario scenario;
    makeBundle(scenario.applications + "/Next.app", "3");
    ASSERT_EQ(runProgram({OPEN_TOOL, scenario.applications + "/Next.app"},
                         {"TESTAPP_REPORT_DIR=" + scenario.reports}),
              0);
    auto pid = scenario.reportedPid("3");
    ASSERT_TRUE(pid);
    // The application leads a session of its own, so it does not belong to the opener's session or
    // terminal.
    EXPECT_EQ(::getsid(*pid), *pid);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*pid) + "/fd/1"), "/dev/null");
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*pid) + "/cwd"), "/");
    // Nothing of the opener's (an installer's lock among it) reaches the application.
    int inherited = ::open("/dev/null", O_RDONLY); // without close-on-exec
    // This run reports to another directory, because the first application is still running and
    // has already reported as release 3 in the usual one.
    ASSERT_EQ(runProgram({OPEN_TOOL, scenario.applications + "/Next.app"},
                         {"TESTAPP_REPORT_DIR=" + scenario.root.path()}),
              0);
    ::close(inherited);
    std::string second = scenario.root / "3.running";
    // The application reports only once it is up, so its file is polled for.
    ASSERT_TRUE(eventually([&] { return exists(second); }));
    pid_t secondPid = std::atoi(readFile(second).c_str());
    // Exactly the three standard streams may be open; the descriptor opened above would show up as
    // a further entry.
    EXPECT_EQ(entriesOf("/proc/" + std::to_string(secondPid) + "/fd"),
              (std::vector<std::string>{"0", "1", "2"}));
    // The exit file asks an application to end. Both are waited for, so neither outlives the test.
    writeFile(scenario.root / "3.exit", "");
    EXPECT_TRUE(eventually([&] { return !isRunning(secondPid); }));
    writeFile(scenario.reports + "/3.exit", "");
    EXPECT_TRUE(eventually([&] { return !isRunning(*pid); }));

    makeBundle(scenario.applications + "/Broken.app", "4");
    // A bundle without its executable gives status 1, while a call without a bundle gives 2, which
    // keeps a failed launch apart from wrong usage.
    fs::remove(scenario.applications + "/Broken.app/Contents/MacOS/TestApp");
    EXPECT_EQ(runProgram({OPEN_TOOL, scenario.applications + "/Broken.app"}), 1);
    EXPECT_EQ(runProgram({OPEN_TOOL}), 2);
}
