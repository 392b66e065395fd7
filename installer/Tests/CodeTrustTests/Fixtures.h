// Shared pieces of the code trust tests: the test PKI, bundles to sign and a tool runner.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Pki.h"
#include "SigningIdentity.h"
#include "TemporaryDirectory.h"

namespace CodeTrustTests {

namespace fs = std::filesystem;

inline constexpr const char* kTeam = "TEAMAAAAAA";
inline constexpr const char* kOtherTeam = "TEAMBBBBBB";

// A fresh directory, removed with everything in it; this suite speaks in filesystem paths.
struct TempDir : TestSupport::TemporaryDirectory {
    TempDir() : TestSupport::TemporaryDirectory("codetrust") {}
    fs::path path() const { return TestSupport::TemporaryDirectory::path(); }
    fs::path operator/(const std::string& name) const { return path() / name; }
};

// The tests' PKI, generated once per run: a trusted root with a Developer ID intermediate and
// leaves of every kind the checks tell apart, plus a second root nobody trusts.
struct TestPki {
    CodeSigning::Pki::Issued root;
    CodeSigning::Pki::Issued intermediate;
    CodeSigning::Pki::Issued teamLeaf;
    CodeSigning::Pki::Issued otherTeamLeaf;
    CodeSigning::Pki::Issued developmentLeaf;   // no Developer ID Application marker
    CodeSigning::Pki::Issued plainIntermediate; // no Developer ID CA marker
    CodeSigning::Pki::Issued leafUnderPlainIntermediate;
    CodeSigning::Pki::Issued foreignRoot;
    CodeSigning::Pki::Issued foreignIntermediate;
    CodeSigning::Pki::Issued foreignLeaf; // right team and markers, untrusted root

    static const TestPki& shared();

    // Writes the anchor store (the trusted root only) into `dir`; returns its path.
    std::string writeAnchors(const fs::path& dir) const;
    std::string anchorsPem() const { return root.certificatePem(); }
};

CodeSigning::SigningIdentity identityOf(const CodeSigning::Pki::Issued& leaf,
                                        const CodeSigning::Pki::Issued& intermediate);
// The team leaf under the Developer ID intermediate.
CodeSigning::SigningIdentity teamIdentity();

void writeText(const fs::path& path, const std::string& text);
std::string readText(const fs::path& path);
// Flips every bit of the byte at `offset` (negative: from the end).
void flipByte(const fs::path& path, long offset);

struct ToolResult {
    int status = -1;    // the exit status; -1 when it did not start or did not exit
    std::string output; // standard output and standard error together
};

// Runs argv[0] (an absolute path) as a child process with both output streams in `outputFile`.
ToolResult runTool(const std::vector<std::string>& argv, const fs::path& outputFile);

// A small application bundle: Info.plist, a main executable (a copy of a real ELF program),
// a resource, a symbolic link to it, and a nested framework with a resource of its own.
fs::path makeApp(const fs::path& dir, const std::string& name = "Sample.app");

} // namespace CodeTrustTests
