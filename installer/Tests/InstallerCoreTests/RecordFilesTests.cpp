/*
 * Exercises reading JSON records from disk and replacing small files durably, using real files in
 * a temporary directory. The reader tests separate two kinds of failure: a file refused for its
 * size or type gives one fixed message, while system and JSON errors reach the caller with their
 * own exception types. The write tests look at the directory afterwards as well as at the content,
 * since a leftover temporary file counts as a failure.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "RecordFiles.h"
#include "TestSupport.h"
#include "UniqueFd.h"

using namespace InstallerCore;
using namespace InstallerTesting;

namespace {

// The sample request padded with trailing spaces to exactly `size` bytes.
std::string requestTextOfSize(std::size_t size) {
    std::string text = sampleRequestJson().dump();
    // JSON allows trailing whitespace, so the padded text still parses; a size below the dump's
    // own length would cut the object instead.
    text.resize(size, ' ');
    return text;
}

} // namespace

TEST(RecordReader, AcceptsFilesUpToTheSizeLimit) {
    TemporaryDirectory dir;
    writeFile(dir / "exact.json", requestTextOfSize(16384));
    EXPECT_EQ(read<InstallRequest>(dir / "exact.json").appId, "orvel.brimlock");

    // One byte more than the accepted file and otherwise the same JSON, so only the size can cause
    // the refusal.
    writeFile(dir / "over.json", requestTextOfSize(16385));
    EXPECT_EQ(failureOf([&] { read<InstallRequest>(dir / "over.json"); }),
              "Invalid installer record");
}

TEST(RecordReader, RefusesAnythingButARegularFile) {
    TemporaryDirectory dir;
    writeFile(dir / "request.json", sampleRequestJson().dump());
    // The link leads to a valid request, so a reader that followed it would succeed and fail this
    // test.
    std::filesystem::create_symlink(dir / "request.json", dir / "link.json");
    std::filesystem::create_directory(dir / "folder.json");
    // Nothing ever opens the FIFO for writing, so a plain blocking open for reading would hang the
    // test rather than fail it.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);

    for (const char* name : {"link.json", "folder.json", "fifo.json"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf([&] { read<InstallRequest>(dir / name); }), "Invalid installer record");
    }
}

TEST(RecordReader, PassesOnPlatformAndDecodingFailures) {
    TemporaryDirectory dir;
    EXPECT_THROW(read<InstallRequest>(dir / "missing.json"), std::system_error);

    // Forty bytes end inside the object, so the parser meets the end of input before the closing
    // brace.
    writeFile(dir / "truncated.json", sampleRequestJson().dump().substr(0, 40));
    EXPECT_THROW(read<InstallRequest>(dir / "truncated.json"), nlohmann::json::parse_error);

    nlohmann::json noPid = sampleRequestJson();
    // The text remains valid JSON, so the failure comes from decoding the fields and not from
    // parsing; hence the broader exception type below.
    noPid.erase("hostPid");
    writeFile(dir / "nopid.json", noPid.dump());
    EXPECT_THROW(read<InstallRequest>(dir / "nopid.json"), nlohmann::json::exception);

    writeFile(dir / "empty.json", "");
    EXPECT_THROW(read<InstallRequest>(dir / "empty.json"), nlohmann::json::parse_error);
}

TEST(RecordReader, ReadsARecordWhateverItsKeyOrderAndSpacing) {
    TemporaryDirectory dir;
    nlohmann::json record = {{"hostStartMicroseconds", 5},
                             {"transactionId", "T"},
                             {"request", sampleRequestJson()},
                             {"hostStartSeconds", 1700000000}};
    // nlohmann::json keeps object keys sorted, so the file starts with hostStartMicroseconds and
    // ends with transactionId; the argument 4 adds line breaks and indentation.
    writeFile(dir / "record.json", record.dump(4));
    InstallRecord decoded = read<InstallRecord>(dir / "record.json");
    EXPECT_EQ(decoded.transactionId, "T");
    EXPECT_EQ(decoded.hostStartSeconds, 1700000000u);
    EXPECT_EQ(decoded.hostStartMicroseconds, 5u);
    EXPECT_EQ(decoded.request.hostPid, 4242);
}

TEST(DurableWrite, ReplacesTheDestinationAtomically) {
    TemporaryDirectory dir;
    std::string phase = dir / "phase";
    durableWrite("replacing", phase);
    EXPECT_EQ(readFile(phase), "replacing");

    // A reader that opened the old file keeps seeing all of it: the new content arrives as a new
    // file renamed over the name, never as a rewrite in place.
    Support::UniqueFd oldReader(::open(phase.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(oldReader);
    durableWrite("installed", phase);
    EXPECT_EQ(readFile(phase), "installed");
    char buffer[32] = {};
    // Both words are 9 bytes long, so the count alone cannot tell old content from new; the
    // comparison that follows does.
    ASSERT_EQ(::pread(oldReader.get(), buffer, sizeof buffer, 0), 9);
    EXPECT_EQ(std::string(buffer, 9), "replacing");

    // No temporary file stays behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"phase"});
}

TEST(DurableWrite, FailsWithoutLeavingTemporaryFiles) {
    TemporaryDirectory dir;
    // The parent directory does not exist, and the final count also shows that the failed call did
    // not create it.
    EXPECT_THROW(durableWrite("x", dir / "missing/accepted"), std::system_error);

    // The destination is a directory: the rename fails and the temporary file is removed.
    std::filesystem::create_directory(dir / "accepted");
    writeFile(dir / "accepted/keep", "");
    EXPECT_THROW(durableWrite("x", dir / "accepted"), std::system_error);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // The iterator does not descend, so "accepted" is the one entry counted and the file inside it
    // is not.
    EXPECT_EQ(entries, 1);
}
