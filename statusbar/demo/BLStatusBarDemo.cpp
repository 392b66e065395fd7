// A stand-in host application for the status panel: loads libBrimlockStatusBar with dlopen the
// way the JVM host does, feeds it state documents and prints every callback it receives, one
// line each on standard output ("callback onSelectProvider CLAUDE_CODE").
//
//   brimlock-statusbar-demo [--library PATH] [--cycle SECONDS] [FILE ...]
//
// Each FILE holds one state document ("-" reads standard input). With --cycle the files are
// applied in turn, one every SECONDS, round and round; otherwise each is applied once. Standard
// input carries one document per line; the line "quit" ends the program, as do end of input
// (unless files are cycling), "Quit" in the panel, SIGINT and SIGTERM.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using VoidCallback = void (*)();
using StringCallback = void (*)(const char*);
using CreateFunction = void* (*)(VoidCallback, VoidCallback, VoidCallback, VoidCallback,
                                 StringCallback, StringCallback);
using UpdateFunction = void (*)(void*, const char*);
using DisposeFunction = void (*)(void*);

std::atomic<bool> quitRequested{false};
volatile sig_atomic_t signalled = 0;

void printCallback(const char* name, const char* argument) {
    // Callbacks arrive on the library's UI thread; one write per line keeps lines whole.
    std::string line = std::string("callback ") + name;
    if (argument)
        line += std::string(" ") + argument;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void onRefresh() {
    printCallback("onRefresh", nullptr);
}
void onShow() {
    printCallback("onShow", nullptr);
}
void onOpenHide() {
    printCallback("onOpenHide", nullptr);
}
void onQuit() {
    printCallback("onQuit", nullptr);
    quitRequested = true;
}
void onSelectProvider(const char* id) {
    printCallback("onSelectProvider", id);
}
void onRefreshAccount(const char* id) {
    printCallback("onRefreshAccount", id);
}

void onSignal(int) {
    signalled = 1;
}

bool readFile(const std::string& path, std::string& text) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

std::string defaultLibraryPath() {
#ifdef BL_DEMO_BUILD_LIBRARY
    if (access(BL_DEMO_BUILD_LIBRARY, R_OK) == 0)
        return BL_DEMO_BUILD_LIBRARY;
#endif
    return "libBrimlockStatusBar.so";
}

struct Library {
    void* handle = nullptr;
    CreateFunction create = nullptr;
    UpdateFunction update = nullptr;
    DisposeFunction dispose = nullptr;
    // Never unloaded: the library's UI thread may outlive dispose, as in a real host.
};

bool load(Library& library, const std::string& path) {
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        return false;
    }
    library.create = reinterpret_cast<CreateFunction>(dlsym(library.handle, "bl_statusbar_create"));
    library.update = reinterpret_cast<UpdateFunction>(dlsym(library.handle, "bl_statusbar_update"));
    library.dispose =
        reinterpret_cast<DisposeFunction>(dlsym(library.handle, "bl_statusbar_dispose"));
    if (!library.create || !library.update || !library.dispose) {
        std::fprintf(stderr, "%s lacks the bl_statusbar_ entry points\n", path.c_str());
        return false;
    }
    return true;
}

bool stopping() {
    return quitRequested || signalled;
}

// Waits up to timeout for a line on standard input. Returns false at end of input.
bool pollLine(std::string& pending, std::vector<std::string>& lines, int timeoutMs) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0)
        return true;
    char buffer[65536];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
        lines.push_back(pending.substr(0, newline));
        pending.erase(0, newline + 1);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string libraryPath = defaultLibraryPath();
    double cycleSeconds = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--library" && i + 1 < argc) {
            libraryPath = argv[++i];
        } else if (arg == "--cycle" && i + 1 < argc) {
            cycleSeconds = std::atof(argv[++i]);
        } else if (arg == "--help") {
            std::printf("usage: %s [--library PATH] [--cycle SECONDS] [FILE ...]\n", argv[0]);
            return 0;
        } else {
            files.push_back(arg);
        }
    }

    std::vector<std::string> documents;
    bool readStdinLines = files.empty();
    for (const std::string& file : files) {
        if (file == "-" && files.size() == 1) {
            readStdinLines = true;
            continue;
        }
        std::string text;
        if (!readFile(file, text)) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 2;
        }
        documents.push_back(std::move(text));
    }

    Library library;
    if (!load(library, libraryPath))
        return 2;

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    void* panel =
        library.create(onRefresh, onShow, onOpenHide, onQuit, onSelectProvider, onRefreshAccount);
    if (!panel) {
        std::fprintf(stderr, "bl_statusbar_create failed\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    std::size_t next = 0;
    auto nextDue = Clock::now();
    std::string pending;
    std::vector<std::string> lines;
    bool inputOpen = readStdinLines;
    while (!stopping()) {
        if (next < documents.size() && Clock::now() >= nextDue) {
            library.update(panel, documents[next].c_str());
            std::printf("applied %zu\n", next);
            std::fflush(stdout);
            ++next;
            if (cycleSeconds > 0) {
                next %= documents.size();
                nextDue = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(cycleSeconds));
            }
        }
        if (inputOpen) {
            inputOpen = pollLine(pending, lines, 50);
            for (const std::string& line : lines) {
                if (line == "quit") {
                    quitRequested = true;
                    break;
                }
                if (line.find_first_not_of(" \t\r") == std::string::npos)
                    continue;
                library.update(panel, line.c_str());
                std::printf("applied line\n");
                std::fflush(stdout);
            }
            lines.clear();
            if (!inputOpen && cycleSeconds <= 0)
                break;
        } else {
            // Files applied once stay up until Quit or a signal.
            usleep(50 * 1000);
        }
    }
    library.dispose(panel);
    std::printf("disposed\n");
    std::fflush(stdout);
    return 0;
}
