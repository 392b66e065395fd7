// The disk-image stand-in. Images are squashfs files.
//   hdiutil attach -readonly -nobrowse -noautoopen -mountpoint M IMAGE
//   hdiutil detach M
// attach mounts the image read-only at the empty directory M with squashfuse. Where FUSE cannot
// be used it extracts the image into M with unsquashfs instead and takes away every write bit,
// leaving a marker file beside M so that detach knows the tree is its own to remove. Exit
// status: 0 done, 1 failure, 2 usage.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FileIo.h"
#include "UniqueFd.h"

extern char** environ;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kSquashfuse = "/usr/bin/squashfuse";
constexpr const char* kMountOptions =
    "ro,kernel_cache,entry_timeout=86400,attr_timeout=86400,negative_timeout=86400";
constexpr const char* kUnsquashfs = "/usr/bin/unsquashfs";
constexpr const char* kFusermounts[] = {"/usr/bin/fusermount3", "/usr/bin/fusermount"};

int usage() {
    std::fputs("Usage: hdiutil attach -readonly -nobrowse -noautoopen -mountpoint M IMAGE\n"
               "       hdiutil detach M\n",
               stderr);
    return kUsage;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "hdiutil: %s\n", message.c_str());
    return kFailed;
}

std::string errorText(const std::string& what, int error = errno) {
    return what + ": " + std::strerror(error);
}

// Runs a program by absolute path with our standard streams and waits for it; its exit status,
// or -1 when it could not be started or was ended by a signal.
int runTool(const char* program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (Support::retryInterrupted([&] { return ::waitpid(pid, &status, 0); }) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The marker an extraction leaves beside its mount point.
std::string extractionMarker(const std::string& mountPoint) {
    return parentOf(mountPoint) + "/." + nameOf(mountPoint) + ".hdiutil-extracted";
}

// True when something is mounted at `path`: its device differs from its parent's, or a FUSE
// daemon that went away leaves the mount unreachable.
bool isMountPoint(const std::string& path) {
    struct stat self {};
    struct stat parent {};
    if (::lstat(path.c_str(), &self) != 0)
        return errno == ENOTCONN;
    if (::lstat(parentOf(path).c_str(), &parent) != 0)
        return false;
    return self.st_dev != parent.st_dev;
}

bool isEmptyDirectory(const std::string& path) {
    Support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto names = fd ? Support::entryNames(fd.get()) : std::nullopt;
    return names && names->empty();
}

// Walks the tree below the directory `fd` without following symbolic links, calling `visit`
// with each entry's parent descriptor and name, directories after their contents. False when a
// directory cannot be opened or read.
template <typename Visit>
bool walkTree(int fd, Visit&& visit) {
    auto names = Support::entryNames(fd);
    if (!names)
        return false;
    bool ok = true;
    for (const std::string& name : *names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            // A directory made read-only must become searchable and writable again first.
            if (!visit(fd, name, st, true))
                return false;
            Support::UniqueFd child(
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child || !walkTree(child.get(), visit))
                return false;
        }
        ok = visit(fd, name, st, false) && ok;
    }
    return ok;
}

// Takes away every write bit below `root` (symbolic links have no mode of their own).
bool makeReadOnly(const std::string& root) {
    Support::UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return false;
    bool ok = walkTree(fd.get(), [](int parent, const std::string& name, const struct stat& st,
                                    bool beforeContents) {
        if (beforeContents || S_ISLNK(st.st_mode))
            return true;
        return ::fchmodat(parent, name.c_str(), st.st_mode & 07555, 0) == 0;
    });
    return ok && ::chmod(root.c_str(), 0555) == 0;
}

// Removes everything below `root`, giving directories back their write bit first.
bool removeContents(const std::string& root) {
    if (::chmod(root.c_str(), 0700) != 0)
        return false;
    Support::UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return false;
    return walkTree(fd.get(), [](int parent, const std::string& name, const struct stat& st,
                                 bool beforeContents) {
        if (beforeContents)
            return ::fchmodat(parent, name.c_str(), 0700, 0) == 0;
        return ::unlinkat(parent, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0;
    });
}

bool extract(const std::string& image, const std::string& mountPoint) {
    std::string marker = extractionMarker(mountPoint);
    Support::UniqueFd markerFd(
        ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!markerFd)
        return false;
    if (runTool(kUnsquashfs, {"-no-progress", "-quiet", "-force", "-dest", mountPoint, image}) !=
            0 ||
        !makeReadOnly(mountPoint)) {
        (void)removeContents(mountPoint);
        (void)::unlink(marker.c_str());
        return false;
    }
    return true;
}

int attach(const std::string& image, const std::string& mountPoint) {
    struct stat st {};
    if (::lstat(mountPoint.c_str(), &st) != 0)
        return failure(errorText(mountPoint));
    if (!S_ISDIR(st.st_mode) || !isEmptyDirectory(mountPoint) || isMountPoint(mountPoint))
        return failure(mountPoint + ": mount point must be an empty directory");
    if (::stat(image.c_str(), &st) != 0)
        return failure(errorText(image));
    if (!S_ISREG(st.st_mode))
        return failure(image + ": not a disk image file");

    // A mounted image never changes, so the kernel may keep its names, attributes and pages for
    // as long as it is attached: prepare reads every file three times (its own seal check, the
    // assessment and the copy), and without this each pass asks the daemon again for each file.
    if (runTool(kSquashfuse, {"-o", kMountOptions, image, mountPoint}) == 0 &&
        isMountPoint(mountPoint))
        return 0;
    // FUSE is unusable here (no device, no permission) or the image is damaged: extracting
    // tells the two apart, since a damaged image does not extract either.
    if (!extract(image, mountPoint))
        return failure(image + ": cannot attach image");
    return 0;
}

int detach(const std::string& mountPoint) {
    if (isMountPoint(mountPoint)) {
        for (const char* fusermount : kFusermounts) {
            if (::access(fusermount, X_OK) == 0 && runTool(fusermount, {"-u", mountPoint}) == 0)
                return 0;
        }
        if (::umount2(mountPoint.c_str(), 0) == 0)
            return 0;
        return failure(errorText(mountPoint + ": cannot unmount"));
    }
    std::string marker = extractionMarker(mountPoint);
    struct stat st {};
    if (::lstat(marker.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return failure(mountPoint + ": no image attached");
    if (!removeContents(mountPoint))
        return failure(errorText(mountPoint + ": cannot remove extracted image"));
    if (::unlink(marker.c_str()) != 0)
        return failure(errorText(marker));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "detach")
        return detach(args[1]);
    if (args.empty() || args[0] != "attach")
        return usage();

    std::string mountPoint;
    std::string image;
    bool readonly = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-readonly")
            readonly = true;
        else if (args[i] == "-nobrowse" || args[i] == "-noautoopen")
            continue; // nothing here browses or opens images on its own
        else if (args[i] == "-mountpoint" && i + 1 < args.size())
            mountPoint = args[++i];
        else if (args[i].starts_with("-") || !image.empty())
            return usage();
        else
            image = args[i];
    }
    // Images attach read-only or not at all: a squashfs image cannot be written anyway.
    if (!readonly || mountPoint.empty() || image.empty())
        return usage();
    return attach(image, mountPoint);
}
