/*
 * Builds the world an update test runs in: bundles of releases 1 and 2, a squashfs image holding
 * the newer one, a running host process and a request file. The request is written last, because
 * it carries the host's pid and the image's size and digest. Tests then drive the update in
 * process through installer() or as a child process through helper(). The test applications report
 * through files in the reports directory, which the fixture polls to learn pids and the destructor
 * uses to end them.
 */
#include "TransactionFixture.h"
#include "FileIo.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Sha256.h"

extern char** environ;

namespace TransactionTesting {

namespace fs = std::filesystem;

// A missing file gives a marker with its path, so a failed comparison names the file and an empty
// file stays distinct from an absent one.
std::string readFile(const std::string& path) {
    if (!std::ifstream(path, std::ios::binary))
        return "<missing " + path + ">";
    return TestSupport::readFile(path);
}

// Uses lstat, so a symbolic link counts as existing even when its target does not.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Sorted because directory iteration has no defined order; callers can then compare the result
// with a fixed list.
std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The marker makes a missing exception visible when a test compares the message it expected.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "<succeeded>";
}

// The pointers lead into `texts`, which must outlive the result. The closing null ends the array,
// as posix_spawn requires for arguments and environment.
static std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (const std::string& text : texts)
        result.push_back(const_cast<char*>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

// The extra entries come first, so a lookup that takes the first match finds them before an
// inherited variable of the same name.
static std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> result(extra);
    for (char** entry = environ; *entry; ++entry)
        result.emplace_back(*entry);
    return result;
}

// The first argument must be a path, since posix_spawn does not search PATH. The caller owns the
// returned pid and has to reap it with waitFor.
static pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
                   bool quiet) {
    std::vector<std::string> environment = environmentWith(extra);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    int error = posix_spawn(&pid, argv.front().c_str(), &actions, nullptr, pointers(argv).data(),
                            pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv.front());
    return pid;
}

// A process ended by a signal gives -1, which no normal exit status (0 to 255) can equal.
static int waitFor(pid_t pid) {
    int status = 0;
    (void)Support::retryInterrupted([&] { return ::waitpid(pid, &status, 0); });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProgram(const std::vector<std::string>& argv,
               const std::vector<std::string>& extraEnvironment) {
    return waitFor(spawn(argv, extraEnvironment, true));
}

// Works in a single pass over the input, so the ampersand of an entity just added is not escaped
// again.
static std::string plistEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

void makeBundle(const std::string& path, const std::string& release, const std::string& appId,
                const std::map<std::string, std::string>& extraKeys) {
    fs::create_directories(path + "/Contents/MacOS");
    fs::create_directories(path + "/Contents/Resources");
    std::map<std::string, std::string> keys = extraKeys;
    // emplace leaves an existing key alone, so extraKeys win over these defaults. With
    // SwivaneRelease set to "7" there, the plist says 7 while Resources/release still holds the
    // `release` argument.
    keys.emplace("CFBundleIdentifier", appId);
    keys.emplace("CFBundleExecutable", "TestApp");
    keys.emplace("SwivaneRelease", release);
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                        "<dict>\n";
    for (const auto& [key, value] : keys)
        plist +=
            "  <key>" + plistEscape(key) + "</key><string>" + plistEscape(value) + "</string>\n";
    plist += "</dict>\n</plist>\n";
    writeFile(path + "/Contents/Info.plist", plist);
    writeFile(path + "/Contents/Resources/release", release + "\n");
    std::string executable = path + "/Contents/MacOS/TestApp";
    // A new file, not a rewrite: the old one may be running.
    fs::remove(executable);
    fs::copy_file(TEST_APP_BINARY, executable);
    // Fixed modes, whatever the umask: seals cover them, and staging drops group write.
    fs::permissions(path, fs::perms(0755));
    // Links are skipped because setting permissions follows them and would change the target
    // instead.
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        if (!entry.is_symlink())
            fs::permissions(entry.path(), fs::perms(entry.is_directory() ? 0755 : 0644));
    }
    // Has to come after the loop, which has just set this file to 0644 like every other regular
    // file.
    fs::permissions(executable, fs::perms(0755));
}

// The name list must match exactly, so a leftover or missing entry directly in Contents fails the
// check; _CodeSignature is dropped first so signed and unsigned bundles both pass. The plist
// search relies on makeBundle writing a key and its value on one line.
bool isCompleteBundle(const std::string& path, const std::string& release) {
    std::vector<std::string> contents = entriesOf(path + "/Contents");
    std::erase(contents, "_CodeSignature");
    return contents == std::vector<std::string>{"Info.plist", "MacOS", "Resources"} &&
           readFile(path + "/Contents/Info.plist")
                   .find("<key>SwivaneRelease</key><string>" + release + "</string>") !=
               std::string::npos &&
           readFile(path + "/Contents/Resources/release") == release + "\n" &&
           readFile(path + "/Contents/MacOS/TestApp") == readFile(TEST_APP_BINARY);
}

void signBundle(const std::string& path) {
    int status =
        runProgram({SWIVANE_CODESIGN, "sign", "--key", DEMO_KEY, "--chain", DEMO_CHAIN, path});
    if (status != 0)
        throw std::runtime_error("signing " + path + " failed");
}

// Without -noappend, mksquashfs would add to an image already at that path, and rebuildImage
// writes to the same path each time.
void makeImage(const std::string& contents, const std::string& image) {
    int status =
        runProgram({"/usr/bin/mksquashfs", contents, image, "-noappend", "-quiet", "-no-progress"});
    if (status != 0)
        throw std::runtime_error("mksquashfs " + contents + " failed");
}

// Starts the helper without waiting; pass the result to finish to reap it. Output goes to files,
// so a helper that prints much cannot block on a full pipe. The wrapper precedes the helper:
// {"/usr/bin/env", "A=1"} runs env, which sets A and then starts the helper.
HelperRun startHelper(const Scenario& scenario, const std::string& command, const std::string& path,
                      const std::vector<std::string>& wrapper) {
    // Numbers the output files, so runs within one scenario do not overwrite each other's.
    static int serial = 0;
    HelperRun run;
    run.stdoutPath = scenario.root / ("helper-" + std::to_string(++serial) + ".out");
    run.stderrPath = run.stdoutPath + ".err";
    std::vector<std::string> argv(wrapper);
    argv.insert(argv.end(), {INSTALLED_HELPER, command, path});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, run.stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(posix_spawn(&run.pid, argv.front().c_str(), &actions, nullptr, pointers(argv).data(),
                          environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Waits before reading, so both files are complete. Call it once per run, as a reaped pid cannot
// be waited for again.
HelperResult finish(const HelperRun& run) {
    int status = 0;
    (void)Support::retryInterrupted([&] { return ::waitpid(run.pid, &status, 0); });
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(run.stdoutPath),
            readFile(run.stderrPath)};
}

HelperResult helper(const Scenario& scenario, const std::string& command, const std::string& path,
                    const std::vector<std::string>& wrapper) {
    return finish(startHelper(scenario, command, path, wrapper));
}

bool mountedBelow(const std::string& path) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point;
    // Takes the first two fields of each line, device and mount point; the rest is skipped up to
    // the newline.
    while (mounts >> device >> point) {
        if (point.starts_with(path))
            return true;
        mounts.ignore(1 << 16, '\n');
    }
    return false;
}

bool isRunning(pid_t pid) {
    return InstallerCore::readProcessIdentity(pid).has_value();
}

// The third tool is /bin/false, so a step that runs it gets a failing status.
InstallerCore::SystemTools builtTools() {
    return InstallerCore::SystemTools{HDIUTIL_TOOL, DITTO_TOOL, "/bin/false", OPEN_TOOL};
}

HostProcess::HostProcess(const std::string& executable, const std::vector<std::string>& environment)
    : m_pid(spawn({executable}, environment, false)) {}

HostProcess::~HostProcess() {
    stop();
}

// Can be called repeatedly: the pid becomes -1 once reaped, so the destructor does nothing after
// an explicit stop and never signals a pid the system has reused. The guard also matters because
// kill with -1 addresses every process the caller may signal.
void HostProcess::stop() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    (void)waitFor(m_pid);
    m_pid = -1;
}

Scenario::Scenario(bool hostExitsOnHandoff, const std::string& parent,
                   const std::string& applicationsDirectory)
    : root(parent),
      applications(applicationsDirectory.empty() ? root / "Applications" : applicationsDirectory) {
    fs::create_directories(applications);
    fs::create_directories(reports);
    if (!applicationsDirectory.empty()) {
        // The test application reports beside the directory that holds its bundle: a link to
        // the scenario's reports where the file system has links, else a directory there.
        std::string beside = fs::path(applications).parent_path() / "reports";
        // The error code turns a failed link into the fallback branch instead of an exception. For
        // "/mnt/x/Applications" the path is "/mnt/x/reports". Only a link that was made is
        // remembered for the destructor to unlink.
        std::error_code error;
        fs::create_directory_symlink(reports, beside, error);
        if (error) {
            reports = beside;
            fs::create_directories(reports);
        } else {
            m_reportsLink = beside;
        }
    }
    fs::create_directories(imageContents);
    makeBundle(target, "1");
    makeBundle(imageContents + "/Sample.app", "2");
    fs::create_symlink("/Applications", imageContents + "/Applications");
    // The host runs from the target bundle, so that must exist by now, and rebuildImage follows
    // because the request records the host's pid.
    startHost(hostExitsOnHandoff);
    rebuildImage();
}

Scenario::~Scenario() {
    // Whatever the test left running or attached goes, so the directory can be removed.
    for (const char* release : {"1", "2", "3"})
        writeFile(reports + "/" + release + ".exit", "");
    for (const char* release : {"2", "3"}) {
        std::string running = reports + "/" + release + ".running";
        if (exists(running)) {
            // The report starts with the pid, so "4711 2" gives 4711. Text without a number gives
            // 0, which must not reach kill, where it means the caller's own process group.
            pid_t pid = std::atoi(readFile(running).c_str());
            if (pid > 1)
                ::kill(pid, SIGKILL);
        }
    }
    host.reset();
    if (!m_reportsLink.empty())
        (void)::unlink(m_reportsLink.c_str());
    if (exists(directory + "/mount"))
        (void)runProgram({HDIUTIL_TOOL, "detach", directory + "/mount"});
}

// The variable name ends in the release, so only release 1 obeys it; a release 2 that inherits it
// keeps running.
std::vector<std::string> Scenario::appEnvironment(bool exitOnHandoff) const {
    std::vector<std::string> environment;
    if (exitOnHandoff)
        environment.push_back("TESTAPP_EXIT_WHEN_1=" + directory + "/accepted");
    return environment;
}

// Stops any earlier host and removes its report first, or the wait below would succeed on the old
// file. The request file is not rewritten here, so after a restart it still names the former pid
// until writeRequest runs.
void Scenario::startHost(bool exitOnHandoff) {
    host.reset();
    (void)fs::remove(reports + "/1.running");
    host = std::make_unique<HostProcess>(target + "/Contents/MacOS/TestApp",
                                         appEnvironment(exitOnHandoff));
    if (!eventually([&] { return exists(reports + "/1.running"); }))
        throw std::runtime_error("the host application did not start");
}

// Needed after any change to imageContents, since the image and the request's size and digest are
// snapshots of it.
void Scenario::rebuildImage() {
    makeImage(imageContents, image);
    describeImage();
}

void Scenario::signReleases() {
    signBundle(target);
    signBundle(imageContents + "/Sample.app");
    rebuildImage();
}

void Scenario::describeImage() {
    std::ifstream in(image, std::ios::binary);
    Support::Sha256 hash;
    std::vector<char> buffer(65536);
    m_size = 0;
    // The last block is usually short: read then fails but gcount is positive, so the loop still
    // takes it. An image of 70000 bytes is hashed as 65536 and then 4464 bytes.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
        hash.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
        m_size += in.gcount();
    }
    auto digest = hash.finish();
    m_sha256 = Support::toHex(digest);
    writeRequest();
}

// Edits are raw JSON text, so a test can change a value's type as well: -1 becomes a number, while
// a string needs its own quotes. Unknown keys are added, and text that is not valid JSON throws.
void Scenario::writeRequest(const std::map<std::string, std::string>& rawJsonEdits) {
    nlohmann::json request{{"transactionId", kTransactionId},
                           {"target", target},
                           {"archive", image},
                           {"size", m_size},
                           {"sha256", m_sha256},
                           {"appId", kAppId},
                           {"teamId", BRIMLOCK_DEMO_TEAM},
                           {"installedSequence", 1},
                           {"releaseSequence", 2},
                           {"hostPid", host ? host->pid() : 0}};
    for (const auto& [key, raw] : rawJsonEdits)
        request[key] = nlohmann::json::parse(raw);
    writeFile(requestFile, request.dump());
}

InstallerCore::Installer Scenario::installer(ScenarioInstaller options) const {
    return InstallerCore::Installer({.trust = std::make_shared<AcceptingTrust>(),
                                     .tools = std::move(options.tools),
                                     .observe = std::move(options.observe),
                                     .exitTimeout = options.exitTimeout});
}

// A failed ASSERT_EQ returns from this function only; the calling test goes on unless it checks
// for a fatal failure itself.
void Scenario::prepare() const {
    ASSERT_EQ(installer().prepare(requestFile), directory);
}

std::string Scenario::releaseAt(const std::string& app) const {
    return std::to_string(installer().embeddedSequence(app));
}

// Gives no value when the report does not appear in time. The application renames the finished
// file into place, so once it exists the pid in it is whole.
std::optional<pid_t> Scenario::reportedPid(const std::string& release) const {
    std::string running = reports + "/" + release + ".running";
    if (!eventually([&] { return exists(running); }))
        return std::nullopt;
    return static_cast<pid_t>(std::atoi(readFile(running).c_str()));
}

} // namespace TransactionTesting
