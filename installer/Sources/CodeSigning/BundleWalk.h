// Walks a bundle's entries without following its links, for sealing and verifying alike.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "UniqueFd.h"
#include "Verdict.h"

namespace CodeSigning {

// Name of the seal file inside the seal directory.
inline constexpr const char* sealFileName = "CodeSignature";

// The seal directory relative to a bundle root: "Contents/_CodeSignature" when the bundle has a
// real "Contents" directory, else "_CodeSignature" (a shallow bundle).
std::string sealDirectory(int bundleFd);

// The target of the symbolic link `name` in the open directory `dirFd`; nullopt when it cannot
// be read.
std::optional<std::string> readLinkAt(int dirFd, const char* name);

// Whether a directory name marks a nested bundle, which carries its own seal.
bool isNestedBundleName(std::string_view name);

// A directory of the walk, held open for as long as anything still opens entries in it.
using OpenDirectory = std::shared_ptr<const Support::UniqueFd>;

// A regular file the walk found, not opened yet, so that a visitor reading files on other
// threads opens them there too.
struct FileEntry {
    OpenDirectory directory;
    std::string name;
};

// Opens `file` for reading without following a link and reads its status into `st`. Refuses
// with "cannot open <path>", or "unsupported entry <path>" when it is no longer a regular file.
Verdict<Support::UniqueFd> openFile(const FileEntry& file, const std::string& path,
                                    struct stat& st);

// Receives every entry of a bundle except its root and its seal directory. Paths are relative
// to the root. A refusal stops the walk and becomes its verdict.
class BundleVisitor {
public:
    virtual ~BundleVisitor() = default;
    // `st` is the directory's status.
    virtual Verdict<> directory(const std::string& path, const struct stat& st) = 0;
    // A regular file when listed; openFile() opens it.
    virtual Verdict<> file(const std::string& path, FileEntry file) = 0;
    virtual Verdict<> symlink(const std::string& path, const std::string& target) = 0;
    // A nested bundle, opened as `fd`; the walk does not enter it.
    virtual Verdict<> nested(const std::string& path, int fd) = 0;
};

// Walks the bundle open as `bundleFd` without following any symbolic link inside it. Refuses
// when an entry cannot be read, is of another kind (a device, a socket, a pipe), the tree is
// too deep, or a visitor refused.
Verdict<> walkBundle(int bundleFd, BundleVisitor& visitor);

} // namespace CodeSigning
