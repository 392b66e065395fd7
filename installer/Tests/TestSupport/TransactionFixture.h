// Update scenarios for the transaction tests: bundles, images, a running host, real tools.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Files.h"
#include "Installer.h"
#include "TemporaryDirectory.h"

namespace TransactionTesting {

inline constexpr const char* kAppId = "orvel.brimlock.sample";
inline constexpr const char* kTransactionId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// A fresh directory under `parent`, resolved to its real path, removed with its contents.
struct TempDir : TestSupport::TemporaryDirectory {
    explicit TempDir(const std::string& parent = "/tmp")
        : TestSupport::TemporaryDirectory("brimlock-txn", parent) {}
};

using TestSupport::writeFile;
// The whole file, or "<missing path>" when it cannot be opened.
std::string readFile(const std::string& path);
bool exists(const std::string& path);
// Names directly inside `directory`, sorted.
std::vector<std::string> entriesOf(const std::string& directory);

// The message of what `action` throws (InstallerFailure or a platform failure), or
// "<succeeded>".
std::string failureOf(const std::function<void()>& action);

// Runs a program by absolute path and waits; its exit status (-1 if it did not exit normally).
int runProgram(const std::vector<std::string>& argv,
               const std::vector<std::string>& extraEnvironment = {});

// An application bundle of the test application: Info.plist (identifier, executable and the
// release as SwivaneRelease, plus `extraKeys` as text values), the executable, the release
// in Contents/Resources/release.
void makeBundle(const std::string& path, const std::string& release,
                const std::string& appId = kAppId,
                const std::map<std::string, std::string>& extraKeys = {});
// Whether `path` is exactly a bundle makeBundle made for `release` (extra keys aside).
bool isCompleteBundle(const std::string& path, const std::string& release);
// Seals the bundle with the build's demo Developer ID identity.
void signBundle(const std::string& path);
// A squashfs image of the directory `contents`.
void makeImage(const std::string& contents, const std::string& image);

// The installed helper, started as the host application starts it: one command and one path,
// standard output and standard error going to files under the scenario's root. `wrapper`, when
// given, runs it (for example strace with its options).
class Scenario;
struct HelperRun {
    pid_t pid{-1};
    std::string stdoutPath;
    std::string stderrPath;
};
struct HelperResult {
    int status{-1}; // the exit status; -1 when it was ended by a signal
    std::string out;
    std::string err;
};
HelperRun startHelper(const Scenario& scenario, const std::string& command, const std::string& path,
                      const std::vector<std::string>& wrapper = {});
HelperResult finish(const HelperRun& run);
HelperResult helper(const Scenario& scenario, const std::string& command, const std::string& path,
                    const std::vector<std::string>& wrapper = {});

// Whether anything is mounted below `path`.
bool mountedBelow(const std::string& path);

// Whether process `pid` still runs (a zombie does not).
bool isRunning(pid_t pid);
// Polls `condition` every few milliseconds for up to `seconds`; its last answer.
template <typename Condition>
bool eventually(Condition&& condition, double seconds = 20);

// A code trust that accepts everything: these tests are about transactions, and the real
// signature path is run end to end through the installed helper.
class AcceptingTrust final : public InstallerCore::CodeTrust {
public:
    void validateScope(const InstallerCore::InstallRequest&) const override {}
    void validate(const std::string&, const std::string&) const override {}
    void assess(const std::string&) const override {}
};

// The build tree's platform tools.
InstallerCore::SystemTools builtTools();

// What a transaction test changes of its scenario's installer, named as in InstallerServices:
// `scenario.installer({.tools = tools})`. The rest is the accepting trust and the system's
// runner and identity reader.
struct ScenarioInstaller {
    InstallerCore::SystemTools tools = builtTools();
    InstallerCore::CheckpointObserver observe = InstallerCore::ignoreCheckpoint;
    double exitTimeout = 20;
};

// A running test application, started directly as the host; ended and reaped on destruction.
class HostProcess {
public:
    HostProcess(const std::string& executable, const std::vector<std::string>& environment);
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    ~HostProcess();

    pid_t pid() const { return m_pid; }
    // Ends it now and reaps it.
    void stop();

private:
    pid_t m_pid{-1};
};

// One update scenario: an applications directory holding v1 ("Sample.app", release 1), a
// running host started from it, an image holding v2 (release 2) beside a link named
// Applications, and a request describing all of it.
class Scenario {
public:
    // Everything lives in a fresh directory under `parent`, the installed application in
    // `applicationsDirectory` when one is given ("reports" beside it then leads to the
    // scenario's own).
    explicit Scenario(bool hostExitsOnHandoff = true, const std::string& parent = "/tmp",
                      const std::string& applicationsDirectory = {});
    ~Scenario();

    TempDir root;
    std::string applications = root / "Applications";
    std::string target = applications + "/Sample.app";
    std::string reports = root / "reports";
    std::string imageContents = root / "image";
    std::string image = root / "Sample.sqfs";
    std::string requestFile = root / "request.json";
    std::string directory = applications + "/.swivane-" + kAppId + "-" + kTransactionId;
    std::string lockFile = applications + "/.swivane-" + std::string(kAppId) + ".lock";
    std::unique_ptr<HostProcess> host;

    // Environment of the host (what the installer relaunches gets the session's instead; the
    // test application finds "reports" from where its bundle lies).
    std::vector<std::string> appEnvironment(bool exitOnHandoff) const;
    void startHost(bool exitOnHandoff);
    // Rebuilds the image from imageContents and rewrites the request to match it.
    void rebuildImage();
    // Signs the installed application and the release in imageContents, then rebuilds the image.
    void signReleases();
    // Rewrites the request to the length and digest of the image file as it is.
    void describeImage();
    // The request, with edits applied on top, written to requestFile.
    void writeRequest(const std::map<std::string, std::string>& rawJsonEdits = {});

    InstallerCore::Installer installer(ScenarioInstaller options = {}) const;
    // prepare with the default installer; fails the test unless it returns the directory.
    void prepare() const;

    // The release at a bundle path ("1", "2"), from its metadata.
    std::string releaseAt(const std::string& app) const;
    // The pid the test application of `release` reported, once it has (bounded wait).
    std::optional<pid_t> reportedPid(const std::string& release) const;

private:
    std::string m_reportsLink; // made beside an applications directory given
    std::string m_sha256;
    std::int64_t m_size{};
};

template <typename Condition>
bool eventually(Condition&& condition, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 200); ++i) {
        if (condition())
            return true;
        ::usleep(5000);
    }
    return condition();
}

} // namespace TransactionTesting
