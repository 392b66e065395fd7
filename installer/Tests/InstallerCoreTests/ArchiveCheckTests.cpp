/*
 * Checks how the installer verifies an archive against an expected length and digest. One test
 * passes a good file and then near misses, each of which must fail with the message of the step
 * that catches it. The other appends to a file while a second thread is still hashing it, and
 * finds the right moment by watching the open descriptors of the process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "Installer.h"
#include "Sha256.h"
#include "TestSupport.h"

using namespace InstallerCore;
using namespace InstallerTesting;

namespace {

// Gives lower-case digits, the only letter case that verification accepts.
std::string hexDigest(const std::string& bytes) {
    return Support::toHex(Support::Sha256::digest(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}

// The cast to unsigned char is needed because `toupper` is undefined for negative values other
// than EOF.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Whether this process has `path` open (the check under test opened it).
bool hasOpen(const std::string& path) {
    // Each entry here is a link to the file behind one descriptor, so `path` must be absolute and
    // free of links to compare equal.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor may be closed between listing and reading it. With an error code this
        // yields an empty path, which matches nothing, instead of an exception.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            return true;
    }
    return false;
}

} // namespace

TEST(VerifyArchive, ChecksTypeLengthAndDigest) {
    TemporaryDirectory dir;
    // Spans several read chunks and ends inside one.
    std::string content(3 * 65536 + 123, '\0');
    // The first term repeats every 256 bytes and so would make all full chunks equal. The second
    // sets them apart: they begin with 0, 1 and 2, so a skipped or repeated chunk changes the
    // digest.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 65536);
    std::string archive = dir / "release.dmg";
    writeFile(archive, content);
    const auto size = static_cast<std::int64_t>(content.size());
    const std::string digest = hexDigest(content);
    auto installer = makeInstaller(std::make_shared<RecordingTrust>());

    installer.verifyArchive(archive, size, digest);

    std::string changed = content;
    // Alters the first byte of the third chunk and keeps the length, so only the digest can reveal
    // it.
    changed[2 * 65536] ^= 1;
    writeFile(dir / "changed.dmg", changed);
    // The link leads to the good archive, so it can be refused only for being a link.
    std::filesystem::create_symlink(archive, dir / "link.dmg");
    std::filesystem::create_directory(dir / "folder.dmg");

    struct Case {
        const char* name;
        std::string path;
        std::int64_t size;
        std::string digest;
        const char* message;
    };
    // The digest is compared as exact text: another letter case or a trailing line end fails like
    // a wrong digest.
    const Case cases[] = {
        {"one byte short", archive, size + 1, digest, "Archive length/type changed"},
        {"one byte long", archive, size - 1, digest, "Archive length/type changed"},
        {"symbolic link", dir / "link.dmg", size, digest, "Archive length/type changed"},
        {"directory", dir / "folder.dmg", 4096, digest, "Archive length/type changed"},
        {"missing", dir / "missing.dmg", size, digest, "Archive length/type changed"},
        {"upper-case digest", archive, size, upper(digest), "Archive integrity check failed"},
        {"changed byte", dir / "changed.dmg", size, digest, "Archive integrity check failed"},
        {"digest with line end", archive, size, digest + "\n", "Archive integrity check failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { installer.verifyArchive(c.path, c.size, c.digest); }), c.message);
    }
}

TEST(VerifyArchive, StopsWhenTheArchiveGrowsWhileRead) {
    TemporaryDirectory dir;
    std::string archive = dir / "growing.dmg";
    // A large sparse file takes long enough to hash that the test can append to it after the
    // length check has passed and the file has been opened.
    constexpr std::int64_t kSize = std::int64_t{512} << 20;
    {
        int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Sets the length without writing data, which keeps the large file cheap to make.
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        ::close(fd);
    }
    auto installer = makeInstaller(std::make_shared<RecordingTrust>());
    auto verification = std::async(std::launch::async, [&] {
        return failureOf([&] { installer.verifyArchive(archive, kSize, std::string(64, '0')); });
    });

    // The limit keeps the test from waiting forever if the file is never seen open.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hasOpen(archive) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Appending leaves the first `kSize` bytes as they were and adds four beyond the length
    // already checked.
    int fd = ::open(archive.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "more", 4), 4);
    ::close(fd);

    EXPECT_EQ(verification.get(), "Archive grew after verification");
}
