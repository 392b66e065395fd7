/*
 * Traverses a bundle depth first, in name order, and hands each entry to a visitor by its path
 * relative to the root. Every entry is reached through the open descriptor of its parent directory
 * and classified without following links. A nested bundle goes to the visitor unopened by the walk
 * itself, and the bundle's own seal directory is skipped. The first refusal, from the walk or the
 * visitor, travels back up the recursion as the result.
 */
#include "BundleWalk.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

#include "FileIo.h"
#include "UniqueFd.h"

namespace CodeSigning {

// Each level holds one open directory; real bundles are a few levels deep.
static constexpr int maxDepth = 64;

std::string sealDirectory(int bundleFd) {
    struct stat st {};
    // A "Contents" that is a link or a plain file does not count, so such a bundle is treated as
    // shallow.
    if (::fstatat(bundleFd, "Contents", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return "Contents/_CodeSignature";
    return "_CodeSignature";
}

bool isNestedBundleName(std::string_view name) {
    // The length checks demand at least one character before the suffix: "A.app" is a nested
    // bundle, a directory called just ".app" is not.
    return (name.size() > 4 && name.ends_with(".app")) ||
           (name.size() > 10 && name.ends_with(".framework"));
}

std::optional<std::string> readLinkAt(int dirFd, const char* name) {
    // Link targets are short; grow the buffer until the whole target fits.
    std::string target(256, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(dirFd, name, target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        // readlinkat() cuts a long target silently, so a completely filled buffer may hold only
        // part of it. A 256-byte target is therefore read again with 512 bytes. The last size
        // tried is 131072.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        if (target.size() > 65536)
            return std::nullopt;
        target.resize(target.size() * 2);
    }
}

// The entry names of a directory, sorted, "." and ".." left out; none on a read error.
static std::optional<std::vector<std::string>> sortedEntryNames(int dirFd) {
    auto names = Support::entryNames(dirFd);
    if (names)
        std::sort(names->begin(), names->end());
    return names;
}

Verdict<Support::UniqueFd> openFile(const FileEntry& file, const std::string& path,
                                    struct stat& st) {
    // O_NONBLOCK keeps a pipe swapped in after the listing from blocking the open.
    Support::UniqueFd fd(::openat(file.directory->get(), file.name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0)
        return refuse("cannot open " + path);
    // The type is taken from the opened descriptor, since the name may have been replaced since it
    // was listed.
    if (!S_ISREG(st.st_mode))
        return refuse("unsupported entry " + path);
    return fd;
}

namespace {
struct Walk {
    BundleVisitor& visitor;
    std::string sealPath;

    Verdict<> visitDirectory(const OpenDirectory& directory, const std::string& prefix, int depth) {
        // The root is depth 0 and "Contents/MacOS" is 2; depth 64 is still listed and 65 is
        // refused.
        if (depth > maxDepth)
            return refuse("bundle is nested too deeply");
        auto names = sortedEntryNames(directory->get());
        if (!names)
            return refuse("cannot list " + (prefix.empty() ? std::string(".") : prefix));
        for (std::string& name : *names) {
            // The path must be built before `name` is moved into visitEntry(). Entries of the root
            // get no leading slash, which also lets them compare equal to sealPath.
            std::string path = prefix.empty() ? name : prefix + "/" + name;
            if (Verdict<> entry = visitEntry(directory, std::move(name), path, depth); !entry)
                return entry;
        }
        return accepted;
    }

    Verdict<> visitEntry(const OpenDirectory& directory, std::string name, const std::string& path,
                         int depth) {
        int dirFd = directory->get();
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return refuse("cannot read " + path);
        if (S_ISLNK(st.st_mode))
            return visitSymlink(dirFd, name, path);
        if (S_ISREG(st.st_mode))
            return visitor.file(path, FileEntry{directory, std::move(name)});
        if (!S_ISDIR(st.st_mode))
            return refuse("unsupported entry " + path);
        // A seal cannot contain its own digest, so its directory is left out. Only this exact path
        // is skipped: a "_CodeSignature" directory elsewhere is walked like any other.
        if (path == sealPath)
            return accepted;
        // Shared ownership lets a FileEntry keep this directory open after the recursion returns.
        // The raw descriptor passed to nested() has no such share and is good only during that
        // call.
        auto child = std::make_shared<Support::UniqueFd>(
            ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!*child)
            return refuse("cannot open " + path);
        if (isNestedBundleName(name))
            return visitor.nested(path, child->get());
        // The status of what was opened, not of what the name held a moment before.
        if (::fstat(child->get(), &st) != 0)
            return refuse("cannot read " + path);
        // A directory is reported before its contents, and a refusal keeps the walk out of it.
        if (Verdict<> listed = visitor.directory(path, st); !listed)
            return listed;
        return visitDirectory(child, path, depth + 1);
    }

    Verdict<> visitSymlink(int dirFd, const std::string& name, const std::string& path) {
        std::optional<std::string> target = readLinkAt(dirFd, name.c_str());
        if (!target)
            return refuse("cannot read link " + path);
        return visitor.symlink(path, *target);
    }
};
} // namespace

Verdict<> walkBundle(int bundleFd, BundleVisitor& visitor) {
    // A descriptor of the walk's own, shared with the files it hands out.
    auto root = std::make_shared<Support::UniqueFd>(
        ::openat(bundleFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!*root)
        return refuse("cannot list .");
    Walk walk{visitor, sealDirectory(bundleFd)};
    return walk.visitDirectory(root, "", 0);
}

} // namespace CodeSigning
