/*
 * Makes what the code trust tests work on: one certificate hierarchy, signing identities cut from
 * it, a sample application bundle, and helpers that damage files or run a tool. The hierarchy is
 * built on first use and then shared read-only, while files go under directories the caller passes
 * in. A typical test makes a bundle, seals it with the team identity, changes something and looks
 * at the verdict. File and spawn helpers are independent of the hierarchy.
 */
#include "Fixtures.h"

#include "Files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

namespace CodeTrustTests {

namespace Pki = CodeSigning::Pki;

// A function-local static runs the lambda once, even with concurrent first calls, so later calls
// compare against the same keys and certificates.
const TestPki& TestPki::shared() {
    static const TestPki pki = [] {
        Pki::Issued root = Pki::makeRoot("Test Root CA");
        Pki::Issued intermediate = Pki::makeDeveloperIdIntermediate(root);
        Pki::Issued teamLeaf = Pki::makeLeaf(intermediate, kTeam);
        Pki::Issued otherTeamLeaf = Pki::makeLeaf(intermediate, kOtherTeam);
        Pki::Issued developmentLeaf = Pki::makeLeaf(intermediate, kTeam, false);
        // Issued by the trusted root, so a leaf below it fails for the missing intermediate marker
        // and not for its anchor.
        Pki::Issued plainIntermediate =
            Pki::issue({"Plain Intermediate", "", "Brimlock Test", true, {}}, &root);
        Pki::Issued leafUnderPlain = Pki::makeLeaf(plainIntermediate, kTeam);
        Pki::Issued foreignRoot = Pki::makeRoot("Foreign Root CA");
        Pki::Issued foreignIntermediate = Pki::makeDeveloperIdIntermediate(foreignRoot);
        Pki::Issued foreignLeaf = Pki::makeLeaf(foreignIntermediate, kTeam);
        // Initialization is by position and the members share one type, so a swapped pair would
        // still compile. Keep this order equal to the declaration order in TestPki.
        return TestPki{
            std::move(root),           std::move(intermediate),    std::move(teamLeaf),
            std::move(otherTeamLeaf),  std::move(developmentLeaf), std::move(plainIntermediate),
            std::move(leafUnderPlain), std::move(foreignRoot),     std::move(foreignIntermediate),
            std::move(foreignLeaf)};
    }();
    return pki;
}

std::string TestPki::writeAnchors(const fs::path& dir) const {
    fs::path path = dir / "anchors.pem";
    writeText(path, anchorsPem());
    return path.string();
}

// The chain text is leaf first, then its issuer. The root is left out, since the verifier supplies
// it from its own anchors.
CodeSigning::SigningIdentity identityOf(const Pki::Issued& leaf, const Pki::Issued& intermediate) {
    return CodeSigning::SigningIdentity::fromPem(leaf.keyPem(), leaf.certificatePem() +
                                                                    intermediate.certificatePem());
}

CodeSigning::SigningIdentity teamIdentity() {
    const TestPki& pki = TestPki::shared();
    return identityOf(pki.teamLeaf, pki.intermediate);
}

void writeText(const fs::path& path, const std::string& text) {
    TestSupport::writeFile(path, text);
}

std::string readText(const fs::path& path) {
    return TestSupport::readFile(path);
}

// Inverting guarantees a different value, for example 0x41 becomes 0xBE. With a 100-byte file,
// offset -1 addresses byte 99.
void flipByte(const fs::path& path, long offset) {
    // Opening for both reading and writing keeps the existing content; output mode alone would
    // truncate it.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    auto size = static_cast<long>(fs::file_size(path));
    long at = offset < 0 ? size + offset : offset;
    file.seekg(at);
    char byte = 0;
    file.read(&byte, 1);
    byte = static_cast<char>(~byte);
    // The read moved the position on by one, so it has to go back before the write.
    file.seekp(at);
    file.write(&byte, 1);
    // Stream failures are sticky, so this one test covers the open, the seeks, the read and the
    // write. An offset past the end fails at the read and nothing is written.
    if (!file)
        throw std::runtime_error("cannot change " + path.string());
}

ToolResult runTool(const std::vector<std::string>& argv, const fs::path& outputFile) {
    std::vector<char*> args;
    // The pointers borrow from argv's strings, which outlive the spawn call.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Order matters: descriptor 1 is opened first and then duplicated onto 2. Both share one file
    // offset, so the streams append to each other instead of overwriting.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ToolResult result;
    // posix_spawn returns its error number directly. The default result, status -1 with no output,
    // then reports that nothing ran.
    if (rc != 0)
        return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = readText(outputFile);
    return result;
}

fs::path makeApp(const fs::path& dir, const std::string& name) {
    fs::path app = dir / name;
    fs::create_directories(app / "Contents/MacOS");
    fs::create_directories(app / "Contents/Resources");
    fs::create_directories(app / "Contents/Frameworks/Kit.framework/Resources");
    writeText(app / "Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>com.example.sample</string>"
              "<key>CFBundleExecutable</key><string>Sample</string>"
              "</dict></plist>\n");
    fs::copy_file("/bin/true", app / "Contents/MacOS/Sample");
    writeText(app / "Contents/Resources/greeting.txt", "hello from the sample\n");
    writeText(app / "Contents/Resources/other.txt", "another resource\n");
    // The target is relative, so the link still resolves inside the bundle if the bundle moves.
    fs::create_symlink("greeting.txt", app / "Contents/Resources/current");
    writeText(app / "Contents/Frameworks/Kit.framework/Resources/kit.txt", "kit data\n");
    // Fixed modes, whatever the umask: seals cover them.
    fs::permissions(app, fs::perms(0755));
    // The iterator does not visit the top directory, hence the separate call above. Links are
    // skipped because setting permissions would follow them to their targets.
    for (const auto& entry : fs::recursive_directory_iterator(app)) {
        if (!entry.is_symlink())
            fs::permissions(entry.path(), fs::perms(entry.is_directory() ? 0755 : 0644));
    }
    // Must come after the loop, which has just set this file to 0644.
    fs::permissions(app / "Contents/MacOS/Sample", fs::perms(0755));
    return app;
}

} // namespace CodeTrustTests
