#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "AtomicFile.h"
#include "FileIo.h"
#include "TestSupport.h"
#include "UniqueFd.h"

using namespace InstallerTesting;

namespace {

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string patternOfSize(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

void ignoreSignal(int) {}

// SIGUSR1 caught without SA_RESTART while it lives, so that it cuts blocking calls short.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = ignoreSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, &m_previous);
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &m_previous, nullptr); }

private:
    struct sigaction m_previous {};
};

// Sends SIGUSR1 to `thread` over and over until destroyed, so that its blocking pipe reads and
// writes end early with EINTR or with a short count.
class Interrupter {
public:
    explicit Interrupter(pthread_t thread)
        : m_worker([this, thread] {
              while (!m_stop.load()) {
                  ::pthread_kill(thread, SIGUSR1);
                  std::this_thread::yield();
              }
          }) {}
    ~Interrupter() {
        m_stop = true;
        m_worker.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

} // namespace

// A pipe takes 64 KiB at a time, and a reader that drains it in odd small pieces makes both
// sides see short transfers; the signals add EINTR on top.
TEST(FileIo, WriteAllAndReadFullCarryEveryByteThroughShortAndInterruptedTransfers) {
    const std::string bytes = patternOfSize(3 << 20);
    InterruptingSignal signal; // outlives both interrupters
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    Support::UniqueFd readEnd(ends[0]), writeEnd(ends[1]);

    std::string received(bytes.size(), '\0');
    ssize_t count = -2;
    std::thread reader([&] {
        Interrupter interrupts(::pthread_self());
        count = Support::readFull(readEnd.get(), received.data(), received.size());
    });
    bool written = false;
    {
        Interrupter interrupts(::pthread_self());
        written = Support::writeAll(writeEnd.get(), bytes);
    }
    writeEnd.reset();
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(count, static_cast<ssize_t>(bytes.size()));
    EXPECT_TRUE(received == bytes);
}

TEST(FileIo, ReadAllStopsOneByteAfterTheLimitAndReportsFailures) {
    TemporaryDirectory dir;
    struct Case {
        std::size_t size, limit, expected;
    };
    for (Case c : {Case{0, 10, 0}, Case{10, 10, 10}, Case{11, 10, 11}, Case{100000, 10, 11},
                   Case{100000, 99999, 100000}, Case{100000, 200000, 100000}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
        std::string content = patternOfSize(c.size);
        writeFile(dir / "file", content);
        Support::UniqueFd fd(::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC));
        auto got = Support::readAll(fd.get(), c.limit);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, content.substr(0, c.expected));
    }
    // A file of the kernel's own, whose size says 0, is read whole.
    Support::UniqueFd stat(::open("/proc/self/stat", O_RDONLY | O_CLOEXEC));
    auto line = Support::readAll(stat.get(), 4096);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->substr(0, std::to_string(::getpid()).size() + 1),
              std::to_string(::getpid()) + " ");

    Support::UniqueFd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_FALSE(Support::readAll(directory.get(), 10));
    EXPECT_EQ(errno, EISDIR);
}

TEST(AtomicFile, ReplacesTheDestinationOnlyOnCommit) {
    TemporaryDirectory dir;
    std::string destination = dir / "seal";
    writeFile(destination, "old");
    {
        Support::AtomicFile file(destination, 0644);
        // A tool started meanwhile must not inherit the half-written file.
        EXPECT_EQ(::fcntl(file.fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_EQ(std::filesystem::path(file.temporaryPath()).parent_path(), dir.path());
        file.write("new content");
        EXPECT_EQ(readFile(destination), "old");
        file.commit();
    }
    EXPECT_EQ(readFile(destination), "new content");
    struct stat info {};
    ASSERT_EQ(::stat(destination.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"seal"});
}

TEST(AtomicFile, AnUncommittedFileLeavesNothingBehindWhereverItWasMoved) {
    TemporaryDirectory dir;
    std::string destination = dir / "record.json";
    writeFile(destination, "kept");
    std::string temporary;
    {
        Support::AtomicFile first(destination);
        first.write("lost");
        temporary = first.temporaryPath();
        Support::AtomicFile second(std::move(first));
        EXPECT_EQ(second.temporaryPath(), temporary);
        Support::AtomicFile third(dir / "other");
        third = std::move(second); // drops "other"'s temporary file at once
        EXPECT_EQ(namesIn(dir.path()).size(), 2u);
    }
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"record.json"});
    EXPECT_EQ(readFile(destination), "kept");

    // A commit that cannot rename (the destination is a directory) keeps nothing either.
    std::filesystem::create_directory(dir / "busy");
    writeFile(dir / "busy/inside", "");
    {
        Support::AtomicFile blocked(dir / "busy");
        blocked.write("x");
        EXPECT_THROW(blocked.commit(), std::system_error);
    }
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"busy", "record.json"}));
}
