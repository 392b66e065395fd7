// A small application for update tests: it stands in for the host application and for its new
// release. It reads its release from Contents/Resources/release in its own bundle, reports
// "<pid> <release>" in "<release>.running" in the directory "reports" beside the directory that
// holds its bundle (the relaunched release gets the session's environment, not the test's, so
// the place comes from where it is installed), and runs until told to exit:
// by a file "<release>.exit" in that directory, by the path in TESTAPP_EXIT_WHEN_<release>
// coming into existence (the hand-off file of an update), or by SIGTERM; or it exits at once with
// the status in "<release>.fails" when that file exists. Just before it exits normally
// it writes the monotonic clock in nanoseconds to "<release>.exiting".
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string parentOf(const std::string& path) {
    return path.substr(0, path.find_last_of('/'));
}

std::string ownExecutable() {
    char exe[4096];
    ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    return length > 0 ? std::string(exe, static_cast<std::size_t>(length)) : "";
}

std::string bundleRelease(const std::string& executable) {
    std::string macos = parentOf(executable); // .../Contents/MacOS
    std::ifstream in(macos + "/../Resources/release");
    std::string release;
    std::getline(in, release);
    return release.empty() ? "unknown" : release;
}

// Writes `text` to `path` through a rename, so a reader never sees half of it.
void publish(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
    }
    std::rename(temporary.c_str(), path.c_str());
}

bool exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

} // namespace

int main() {
    std::string executable = ownExecutable();
    if (executable.empty())
        return 2;
    // <root>/Applications/X.app/Contents/MacOS/TestApp reports to <root>/reports.
    std::string bundle = parentOf(parentOf(parentOf(executable)));
    std::string reportDir = parentOf(parentOf(bundle)) + "/reports";
    std::string release = bundleRelease(executable);
    std::string base = reportDir + "/" + release;
    const char* handoff = std::getenv(("TESTAPP_EXIT_WHEN_" + release).c_str());
    std::string handoffPath = handoff ? handoff : "";

    std::ostringstream line;
    line << ::getpid() << " " << release << "\n";
    publish(base + ".running", line.str());
    // A release that fails at start: "<release>.fails" holds the status it exits with.
    std::ifstream fails(base + ".fails");
    int failure = 0;
    if (fails >> failure)
        return failure;

    while (!exists(base + ".exit") && !exists(handoffPath))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));

    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    publish(base + ".exiting",
            std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec));
    return 0;
}
