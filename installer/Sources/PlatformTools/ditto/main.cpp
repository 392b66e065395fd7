// The bundle copier stand-in:
//   ditto SRC DST
// Copies the tree at SRC to DST (created when missing, merged into when it is a directory),
// keeping modes, symbolic links as links, access and modification times and extended
// attributes; ownership too when run as root. Nothing is followed through a symbolic link.
// The copy never carries a set-user-id or set-group-id bit, nor write access for the group or
// others: what it stages is about to become an installed application.
// Exit status: 0 done, 1 failure, 2 usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileIo.h"
#include "UniqueFd.h"
#include "WorkerPool.h"

namespace {

// One failure, reported once by main.
struct CopyFailure {
    std::string message;
};

[[noreturn]] void fail(const std::string& what, int error = errno) {
    throw CopyFailure{what + ": " + std::strerror(error)};
}

std::vector<std::string> splitNames(const std::vector<char>& list) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = start;
        while (end < list.size() && list[end] != '\0')
            ++end;
        if (end > start)
            names.emplace_back(list.data() + start, end - start);
        start = end + 1;
    }
    return names;
}

// Attributes of namespaces other than "user." may be refused to an unprivileged copier or by
// the destination file system; those are left behind. Losing a user attribute is a failure.
bool mayDrop(const std::string& name, int error) {
    return !name.starts_with("user.") && (error == EPERM || error == ENOTSUP || error == EACCES);
}

// Copies the extended attributes of `source` to `destination`, neither followed if a link.
void copyAttributes(const std::string& source, const std::string& destination) {
    ssize_t size = ::llistxattr(source.c_str(), nullptr, 0);
    if (size < 0) {
        if (errno == ENOTSUP)
            return;
        fail("cannot list attributes of " + source);
    }
    std::vector<char> list(static_cast<std::size_t>(size));
    size = ::llistxattr(source.c_str(), list.data(), list.size());
    if (size < 0)
        fail("cannot list attributes of " + source);
    list.resize(static_cast<std::size_t>(size));
    for (const std::string& name : splitNames(list)) {
        ssize_t length = ::lgetxattr(source.c_str(), name.c_str(), nullptr, 0);
        if (length < 0) {
            if (mayDrop(name, errno))
                continue;
            fail("cannot read attribute " + name + " of " + source);
        }
        std::vector<char> value(static_cast<std::size_t>(length));
        length = ::lgetxattr(source.c_str(), name.c_str(), value.data(), value.size());
        if (length < 0)
            fail("cannot read attribute " + name + " of " + source);
        if (::lsetxattr(destination.c_str(), name.c_str(), value.data(),
                        static_cast<std::size_t>(length), 0) != 0 &&
            !mayDrop(name, errno))
            fail("cannot set attribute " + name + " on " + destination);
    }
}

// Bits a staged copy never gets, whatever the source holds.
constexpr mode_t withheldModeBits = S_ISUID | S_ISGID | S_IWGRP | S_IWOTH;

// Ownership, mode and times, in that order: chown clears set-id bits, and a directory's times
// change while entries are added to it.
void copyMetadata(const std::string& destination, const struct stat& st) {
    if (::geteuid() == 0 && ::lchown(destination.c_str(), st.st_uid, st.st_gid) != 0)
        fail("cannot set owner of " + destination);
    if (!S_ISLNK(st.st_mode) &&
        ::chmod(destination.c_str(), st.st_mode & 07777 & ~withheldModeBits) != 0)
        fail("cannot set mode of " + destination);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        fail("cannot set times of " + destination);
}

void copyFileContent(const std::string& source, const std::string& destination) {
    Support::UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in)
        fail("cannot open " + source);
    Support::UniqueFd out(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out)
        fail("cannot create " + destination);
    // In-kernel copy first; a file system that cannot do it gets a plain read and write loop.
    for (;;) {
        ssize_t copied = Support::retryInterrupted(
            [&] { return ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0); });
        if (copied == 0)
            return;
        if (copied > 0)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            fail("cannot copy " + source);
        break;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t count = Support::retryInterrupted(
            [&] { return ::read(in.get(), buffer.data(), buffer.size()); });
        if (count == 0)
            return;
        if (count < 0)
            fail("cannot read " + source);
        if (!Support::writeAll(out.get(), buffer.data(), static_cast<std::size_t>(count)))
            fail("cannot write " + destination);
    }
}

std::vector<std::string> entriesOf(const std::string& directory) {
    Support::UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto names = fd ? Support::entryNames(fd.get()) : std::nullopt;
    if (!names)
        fail("cannot list " + directory);
    return *names;
}

// Copies a tree. File contents go to a few threads, so that reads from a FUSE mount overlap;
// each directory's own attributes, mode and times are set once everything is copied, so that
// nothing written into it afterwards changes them.
class TreeCopy {
public:
    void run(const std::string& source, const std::string& destination) {
        std::optional<CopyFailure> walked;
        try {
            copyEntry(source, destination);
        } catch (const CopyFailure& failure) {
            walked = failure;
        }
        // A failed file comes before anything the walk met later, as it would have stopped the
        // walk there.
        if (std::optional<CopyFailure> failure = m_files.finish())
            throw *failure;
        if (walked)
            throw *walked;
        for (auto it = m_directories.rbegin(); it != m_directories.rend(); ++it) {
            copyAttributes(it->source, it->destination);
            copyMetadata(it->destination, it->st);
        }
    }

private:
    struct Directory {
        std::string source;
        std::string destination;
        struct stat st;
    };

    // One file's content, attributes and metadata; its failure, if any.
    struct FileCopy {
        std::string source;
        std::string destination;
        struct stat st;

        std::optional<CopyFailure> operator()() noexcept {
            try {
                copyFileContent(source, destination);
                copyAttributes(source, destination);
                copyMetadata(destination, st);
                return std::nullopt;
            } catch (const CopyFailure& failure) {
                return failure;
            } catch (const std::exception& error) {
                return CopyFailure{destination + ": " + error.what()};
            }
        }
    };

    void copyEntry(const std::string& source, const std::string& destination);

    std::vector<Directory> m_directories;  // in the order they were created
    Support::WorkerPool<FileCopy> m_files; // last: its threads stop before what they use goes
};

void TreeCopy::copyEntry(const std::string& source, const std::string& destination) {
    if (m_files.failed())
        return; // the first failure is reported; nothing more is started
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        fail("cannot examine " + source);
    struct stat existing {};
    bool exists = ::lstat(destination.c_str(), &existing) == 0;

    if (S_ISDIR(st.st_mode)) {
        if (exists && !S_ISDIR(existing.st_mode))
            throw CopyFailure{destination + ": exists and is not a directory"};
        // Owner-writable while it fills; its own mode is set once its entries are in.
        if (!exists && ::mkdir(destination.c_str(), 0700) != 0)
            fail("cannot create " + destination);
        if (exists && ::chmod(destination.c_str(), 0700) != 0)
            fail("cannot open up " + destination);
        m_directories.push_back({source, destination, st});
        for (const std::string& name : entriesOf(source))
            copyEntry(source + "/" + name, destination + "/" + name);
        return;
    } else if (S_ISLNK(st.st_mode) || S_ISREG(st.st_mode)) {
        if (exists && S_ISDIR(existing.st_mode))
            throw CopyFailure{destination + ": exists and is a directory"};
        // A link at the destination is replaced, never written through.
        if (exists && (S_ISLNK(existing.st_mode) || S_ISLNK(st.st_mode)) &&
            ::unlink(destination.c_str()) != 0)
            fail("cannot replace " + destination);
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> target(static_cast<std::size_t>(st.st_size) + 1);
            ssize_t length = ::readlink(source.c_str(), target.data(), target.size());
            if (length < 0)
                fail("cannot read link " + source);
            if (static_cast<std::size_t>(length) >= target.size())
                throw CopyFailure{source + ": link changed while copying"};
            if (::symlink(std::string(target.data(), static_cast<std::size_t>(length)).c_str(),
                          destination.c_str()) != 0)
                fail("cannot create link " + destination);
        } else {
            m_files.submit(FileCopy{source, destination, st},
                           static_cast<std::uint64_t>(st.st_size));
            return;
        }
    } else {
        throw CopyFailure{source + ": not a file, directory or symbolic link"};
    }
    copyAttributes(source, destination);
    copyMetadata(destination, st);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || argv[1][0] == '\0' || argv[2][0] == '\0') {
        std::fputs("Usage: ditto SRC DST\n", stderr);
        return 2;
    }
    try {
        TreeCopy().run(argv[1], argv[2]);
        return 0;
    } catch (const CopyFailure& failure) {
        std::fprintf(stderr, "ditto: %s\n", failure.message.c_str());
        return 1;
    }
}
