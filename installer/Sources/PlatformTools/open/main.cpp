// The application opener stand-in:
//   open APP
// Starts the bundle's CFBundleExecutable (Contents/MacOS/<name>) detached: a session of its
// own, the standard streams on /dev/null, working directory "/", no other descriptors, and the
// desktop session's environment rather than the caller's (an updater's caller is the release
// being replaced, whose launcher and loader settings must not reach the new one). Exits 0 once
// the program has been executed, 1 when it could not be, 2 on usage.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "BundleInfo.h"
#include "FileIo.h"
#include "SessionEnvironment.h"
#include "UniqueFd.h"

extern char** environ;

namespace {

int failure(const std::string& message) {
    std::fprintf(stderr, "open: %s\n", message.c_str());
    return 1;
}

// Runs in the forked child: detaches and executes, or writes errno to `report` and exits.
[[noreturn]] void startDetached(const std::string& executable, char* const* environment,
                                int report) {
    sigset_t none;
    sigemptyset(&none);
    (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    if (::setsid() < 0)
        error = errno;
    int null = error == 0 ? ::open("/dev/null", O_RDWR) : -1;
    if (error == 0 && null < 0)
        error = errno;
    if (error == 0) {
        for (int fd = 0; fd <= 2 && error == 0; ++fd) {
            if (::dup2(null, fd) < 0)
                error = errno;
        }
        if (null > 2)
            ::close(null);
    }
    if (error == 0 && ::chdir("/") != 0)
        error = errno;
    if (error == 0) {
        // Everything but the streams and the report pipe (close-on-exec) stays behind.
        if (report > 3)
            (void)::close_range(3, static_cast<unsigned>(report) - 1, 0);
        (void)::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
        char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
        ::execve(executable.c_str(), argv, environment);
        error = errno;
    }
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs("Usage: open APP\n", stderr);
        return 2;
    }
    std::string app = argv[1];
    Support::UniqueFd bundle(::open(app.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!bundle)
        return failure(app + ": " + std::strerror(errno));
    std::optional<std::string> name =
        CodeSigning::infoPlistString(bundle.get(), "CFBundleExecutable");
    if (!name || name->empty() || *name == "." || *name == ".." ||
        name->find('/') != std::string::npos)
        return failure(app + ": no usable CFBundleExecutable in Contents/Info.plist");
    std::string executable = app + "/Contents/MacOS/" + *name;
    struct stat st {};
    if (::stat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return failure(executable + ": not a regular file");

    std::vector<std::string> session = Support::sessionEnvironment(environ);
    std::vector<char*> environment = Support::environmentBlock(session);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return failure(std::string("cannot create pipe: ") + std::strerror(errno));
    Support::UniqueFd readEnd(pipeFds[0]);
    Support::UniqueFd writeEnd(pipeFds[1]);
    pid_t child = ::fork();
    if (child < 0)
        return failure(std::string("cannot fork: ") + std::strerror(errno));
    if (child == 0)
        startDetached(executable, environment.data(), writeEnd.get());
    writeEnd.reset();

    // The pipe closes on a successful exec; otherwise it carries the child's errno.
    int error = 0;
    ssize_t count = Support::readFull(readEnd.get(), &error, sizeof error);
    if (count == static_cast<ssize_t>(sizeof error)) {
        (void)::waitpid(child, nullptr, 0);
        return failure(executable + ": " + std::strerror(error));
    }
    return 0;
}
