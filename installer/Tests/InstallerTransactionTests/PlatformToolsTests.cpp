/*
 * Runs the programs behind DITTO_TOOL, HDIUTIL_TOOL and OPEN_TOOL as separate processes and judges
 * them by exit status and by what they leave on disk or in /proc. The copy and image tests build
 * their input in a fresh TempDir, while the open tests launch small bundles inside a Scenario. A
 * launched application is found through the pid it reports, inspected in /proc while it still
 * runs, and then told to quit by an exit file. That order matters, because its /proc entries
 * vanish with the process.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TransactionFixture.h"
#include "UniqueFd.h"

using namespace TransactionTesting;
namespace fs = std::filesystem;

namespace {

// Uses lstat, so a symbolic link is described itself and not its target, which also lets dangling
// links be compared. A failure is recorded without stopping the test, and the caller goes on with
// the struct that was zeroed first.
struct stat statOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The environment of a running process, one "NAME=value" per entry.
std::vector<std::string> environmentOf(pid_t pid) {
    // The kernel shows here the environment the program was started with, so the result is what
    // the opener handed over, not what the application set later.
    std::string block = readFile("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> entries;
    // Entries are separated by NUL bytes. For "A=1\0B=2\0" (8 bytes) begin goes 0, 4, 8 and end 3,
    // 7, so the closing NUL adds no empty entry.
    for (std::size_t begin = 0, end; begin < block.size(); begin = end + 1) {
        end = block.find('\0', begin);
        // A last entry without its NUL runs to the end of the block; begin then becomes size + 1
        // and the loop stops.
        if (end == std::string::npos)
            end = block.size();
        entries.push_back(block.substr(begin, end - begin));
    }
    return entries;
}

// The value `name` has in `entries`, or "<unset>".
std::string valueIn(const std::vector<std::string>& entries, const std::string& name) {
    for (const std::string& entry : entries) {
        // The "=" is part of the match, so LANG does not pick up LANGUAGE=de. The first match
        // wins, and a variable set to nothing gives "", distinct from "<unset>".
        if (entry.starts_with(name + "="))
            return entry.substr(name.size() + 1);
    }
    return "<unset>";
}

} // namespace

// Builds a tree with unusual modes, a relative and a dangling link, an extended attribute and old
// timestamps, copies it, and compares both trees entry by entry.
TEST(Ditto, KeepsModesLinksTimesAndAttributes) {
    TempDir dir;
    std::string source = dir / "Source.app";
    fs::create_directories(source + "/Contents/MacOS");
    fs::permissions(source, fs::perms(0755));
    fs::permissions(source + "/Contents/MacOS", fs::perms(0755));
    writeFile(source + "/Contents/MacOS/run", "#!/bin/sh\n");
    fs::permissions(source + "/Contents/MacOS/run", fs::perms(0751));
    writeFile(source + "/Contents/data", std::string(200000, 'd'));
    // Set after the content is written, since 0440 leaves even the owner no write access.
    fs::permissions(source + "/Contents/data", fs::perms(0440));
    fs::create_symlink("MacOS/run", source + "/Contents/link");
    fs::create_symlink("/nonexistent/elsewhere", source + "/Contents/dangling");
    ASSERT_EQ(::setxattr((source + "/Contents/data").c_str(), "user.origin", "image", 5, 0), 0);
    // Has to follow the creation of everything inside Contents, because an ordinary user cannot
    // add entries to a 0555 directory. The tool faces the same problem: it must fill its copy of
    // Contents and still end with this mode.
    fs::permissions(source + "/Contents", fs::perms(0555));
    // The first element is the access time and the second the modification time; only the latter
    // is compared below. Its nanoseconds are not zero, so a copy that keeps whole seconds only is
    // noticed.
    struct timespec old[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    // Stamped once the tree is complete, because adding an entry to a directory would renew its
    // modification time. AT_SYMLINK_NOFOLLOW stamps the link itself, not MacOS/run.
    for (const char* relative : {"/Contents/data", "/Contents/link", "/Contents", ""})
        ASSERT_EQ(::utimensat(AT_FDCWD, (source + relative).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);

    std::string copy = dir / "Copy.app";
    ASSERT_EQ(runProgram({DITTO_TOOL, source, copy}), 0);

    for (const char* relative : {"", "/Contents", "/Contents/MacOS", "/Contents/MacOS/run",
                                 "/Contents/data", "/Contents/link", "/Contents/dangling"}) {
        SCOPED_TRACE(relative);
        struct stat from = statOf(source + relative);
        struct stat to = statOf(copy + relative);
        // st_mode holds the file type as well as the permissions, so a link that was copied as a
        // regular file fails here.
        EXPECT_EQ(to.st_mode, from.st_mode);
        EXPECT_EQ(to.st_mtim.tv_sec, from.st_mtim.tv_sec);
        EXPECT_EQ(to.st_mtim.tv_nsec, from.st_mtim.tv_nsec);
        EXPECT_EQ(to.st_size, from.st_size);
    }
    EXPECT_EQ(fs::read_symlink(copy + "/Contents/link"), "MacOS/run");
    EXPECT_EQ(fs::read_symlink(copy + "/Contents/dangling"), "/nonexistent/elsewhere");
    EXPECT_EQ(readFile(copy + "/Contents/data"), std::string(200000, 'd'));
    // The attribute was stored as 5 bytes without a terminating NUL; the zeroed buffer supplies it
    // for the string comparison.
    char value[16] = {};
    EXPECT_EQ(::getxattr((copy + "/Contents/data").c_str(), "user.origin", value, sizeof value), 5);
    EXPECT_STREQ(value, "image");

    // Without write access to Contents, an ordinary user could not delete what lies in either
    // tree.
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
    // The expected mode is the source mode with 06022 cleared: set-user-id, set-group-id, and
    // write for group and others. So 02775 becomes 0755 and 0460 becomes 0440. Entries are listed
    // before the directories that contain them, an order the chmod loop depends on.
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
        // The three directories already exist at this point, so only the four files are written.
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
        // Checks that the source really carried the bits under test, and that the tool left them
        // alone there.
        EXPECT_EQ(statOf(source + entry.path).st_mode & 07777, entry.mode);
        EXPECT_EQ(statOf(copy + entry.path).st_mode & 07777, entry.copied);
    }
}

// Files are copied on several threads; one that cannot be written still fails the whole copy.
TEST(Ditto, AFileThatCannotBeWrittenFailsTheCopy) {
    TempDir dir;
    std::string source = dir / "Source.app";
    fs::create_directories(source + "/Contents");
    for (int i = 0; i < 40; ++i)
        writeFile(source + "/Contents/f" + std::to_string(i), std::string(70000, 'a'));
    std::string copy = dir / "Copy.app";
    fs::create_directories(copy + "/Contents");
    std::string blocked = copy + "/Contents/f17";
    // The destination exists beforehand with different content, so the last check can tell an
    // untouched file from an overwritten one.
    writeFile(blocked, "kept");
    // An immutable file refuses writes even to root.
    Support::UniqueFd fd(::open(blocked.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
        GTEST_SKIP() << "no file flags here";
    // Adds one flag to those just read, so the file's other flags survive both this change and its
    // reversal.
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0)
        GTEST_SKIP() << "cannot make a file immutable here";

    int status = runProgram({DITTO_TOOL, source, copy});
    // Cleared before the result is judged: an immutable file cannot be deleted, so leaving the
    // flag set would leave the directory behind.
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
    // One string for sh -c, with the paths unquoted, so the temporary directory's path must hold
    // no spaces or shell characters.
    const std::string attach = std::string(HDIUTIL_TOOL) +
                               " attach -readonly -nobrowse -noautoopen -mountpoint " +
                               (dir / "mount") + " " + (dir / "image.sqfs");
    // An empty prefix runs the tool directly. In the second case the bind mount over /dev/fuse is
    // seen only inside the new namespace, while extracted files land in the ordinary directory and
    // can be checked from out here.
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
        if (command.empty())
            command = {HDIUTIL_TOOL,  "attach",      "-readonly",   "-nobrowse",
                       "-noautoopen", "-mountpoint", dir / "mount", dir / "image.sqfs"};
        int status = runProgram(command);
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
        // A device number different from the parent directory's means something is mounted. With
        // /dev/fuse replaced that must not be so; the first case may go either way.
        EXPECT_TRUE(c.prefix.empty() || !mounted);
        if (mounted) {
            EXPECT_ANY_THROW(writeFile(dir / "mount/Sample.app/new", "x"));
        } else {
            // The mode bits are read rather than a write attempted, because root could write in
            // spite of them.
            EXPECT_EQ(statOf(dir / "mount/Sample.app/Contents/Info.plist").st_mode & 0222, 0u);
            EXPECT_EQ(statOf(dir / "mount/Sample.app/Contents").st_mode & 0222, 0u);
        }
        // A second attach onto a busy mount point is refused.
        EXPECT_NE(runProgram({HDIUTIL_TOOL, "attach", "-readonly", "-nobrowse", "-noautoopen",
                              "-mountpoint", dir / "mount", dir / "image.sqfs"}),
                  0);

        ASSERT_EQ(runProgram({HDIUTIL_TOOL, "detach", dir / "mount"}), 0);
        EXPECT_EQ(entriesOf(dir / "mount"), std::vector<std::string>{});
        // Neither attach nor detach may leave a file of its own beside the mount point.
        EXPECT_EQ(entriesOf(dir.path()),
                  (std::vector<std::string>{"contents", "image.sqfs", "mount"}));
        // Nothing is attached any more, so detach refuses rather than emptying a directory.
        EXPECT_NE(runProgram({HDIUTIL_TOOL, "detach", dir / "mount"}), 0);
        fs::remove(dir / "mount");
    }
}

// What an old release's launcher leaves in the environment of its updater must not reach the new
// release: it would load the old release's libraries, or start a runtime with the old one's
// settings. The session's own variables do reach it.
TEST(Open, StartsTheApplicationWithTheSessionsEnvironmentNotTheCallers) {
    struct Case {
        const char* name;
        const char* value;    // in the caller's environment
        const char* expected; // in the application's
    };
    // Three outcomes are covered: variables that must vanish, session variables that pass
    // unchanged, and PATH, which is replaced by a fixed list, so the caller's "." and /tmp/planted
    // are gone.
    const Case cases[] = {
        {"LD_LIBRARY_PATH", ":/opt/old-release/lib", "<unset>"},
        {"LD_PRELOAD", "/opt/old-release/lib/libhook.so", "<unset>"},
        {"LD_BIND_NOW", "1", "<unset>"},
        {"_JPACKAGE_LAUNCHER", "12345", "<unset>"},
        {"JAVA_TOOL_OPTIONS", "-Dold.release=1", "<unset>"},
        {"JDK_JAVA_OPTIONS", "--add-opens=java.base/java.lang=ALL-UNNAMED", "<unset>"},
        {"CLASSPATH", "/opt/old-release/app.jar", "<unset>"},
        {"TESTAPP_EXIT_WHEN_2", "/", "<unset>"},
        {"PATH", ".:/tmp/planted:/usr/bin", "/usr/local/bin:/usr/bin:/bin"},
        {"DISPLAY", ":42", ":42"},
        {"WAYLAND_DISPLAY", "wayland-7", "wayland-7"},
        {"XAUTHORITY", "/home/u/.Xauthority", "/home/u/.Xauthority"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus",
         "unix:path=/run/user/1000/bus"},
        {"XDG_RUNTIME_DIR", "/run/user/1000", "/run/user/1000"},
        {"XDG_CURRENT_DESKTOP", "GNOME", "GNOME"},
        {"LANG", "de_DE.UTF-8", "de_DE.UTF-8"},
        {"LC_TIME", "en_GB.UTF-8", "en_GB.UTF-8"},
        {"HOME", "/home/u", "/home/u"},
        {"USER", "u", "u"},
    };
    Scenario scenario;
    makeBundle(scenario.applications + "/Next.app", "3");
    std::vector<std::string> caller;
    for (const Case& c : cases)
        caller.push_back(std::string(c.name) + "=" + c.value);
    ASSERT_EQ(runProgram({OPEN_TOOL, scenario.applications + "/Next.app"}, caller), 0);
    auto pid = scenario.reportedPid("3");
    ASSERT_TRUE(pid);
    std::vector<std::string> launched = environmentOf(*pid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueIn(launched, c.name), c.expected);
    }
    writeFile(scenario.reports + "/3.exit", "");
    EXPECT_TRUE(eventually([&] { return !isRunning(*pid); }));
}

TEST(Open, StartsTheBundleExecutableDetached) {
    Scenario scenario;
    makeBundle(scenario.applications + "/Next.app", "3");
    ASSERT_EQ(runProgram({OPEN_TOOL, scenario.applications + "/Next.app"}), 0);
    auto pid = scenario.reportedPid("3");
    ASSERT_TRUE(pid);
    // A process whose session id equals its own pid leads a session, so it is not tied to the
    // opener's.
    EXPECT_EQ(::getsid(*pid), *pid);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*pid) + "/fd/1"), "/dev/null");
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*pid) + "/cwd"), "/");
    // Nothing of the opener's (an installer's lock among it) reaches the application.
    // A second copy elsewhere reports to its own place.
    std::string elsewhere = scenario.root / "elsewhere";
    // Same release number as the first copy, which is still running, so its report has to be read
    // from a separate directory.
    makeBundle(elsewhere + "/Applications/Next.app", "3");
    fs::create_directories(elsewhere + "/reports");
    int inherited = ::open("/dev/null", O_RDONLY); // without close-on-exec
    ASSERT_EQ(runProgram({OPEN_TOOL, elsewhere + "/Applications/Next.app"}), 0);
    ::close(inherited);
    std::string second = elsewhere + "/reports/3.running";
    ASSERT_TRUE(eventually([&] { return exists(second); }));
    pid_t secondPid = std::atoi(readFile(second).c_str());
    // Had the descriptor opened above leaked through the opener, it would show up as a further
    // entry here.
    EXPECT_EQ(entriesOf("/proc/" + std::to_string(secondPid) + "/fd"),
              (std::vector<std::string>{"0", "1", "2"}));
    writeFile(elsewhere + "/reports/3.exit", "");
    EXPECT_TRUE(eventually([&] { return !isRunning(secondPid); }));
    writeFile(scenario.reports + "/3.exit", "");
    EXPECT_TRUE(eventually([&] { return !isRunning(*pid); }));

    makeBundle(scenario.applications + "/Broken.app", "4");
    // The bundle stays otherwise intact, so the status 1 below comes from the missing executable;
    // a call without a path gives 2 instead.
    fs::remove(scenario.applications + "/Broken.app/Contents/MacOS/TestApp");
    EXPECT_EQ(runProgram({OPEN_TOOL, scenario.applications + "/Broken.app"}), 1);
    EXPECT_EQ(runProgram({OPEN_TOOL}), 2);
}
