// The stand-in for the system execution assessment:
//   spctl --assess --type execute [--anchors STORE.pem] APP
// Exit 0 when the bundle's seal verifies to the anchor store and its CFBundleExecutable in
// Contents/MacOS is a regular executable ELF file for this machine; 3 otherwise; 2 on usage.
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "AnchorStore.h"
#include "BundleInfo.h"
#include "Requirement.h"
#include "StaticCode.h"
#include "UniqueFd.h"

namespace {

constexpr int exitAccepted = 0;
constexpr int exitUsage = 2;
constexpr int exitRejected = 3;

#if defined(__x86_64__)
constexpr unsigned machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned machine = EM_AARCH64;
#else
#error "spctl knows the ELF machine of x86-64 and AArch64 only"
#endif

// True for an ELF executable or position-independent executable of this machine's
// architecture, class and byte order.
bool isNativeElfExecutable(int fd) {
    Elf64_Ehdr header{};
    // pread leaves the descriptor's position alone, and a file shorter than the 64-byte ELF64
    // header gives a short count and is refused.
    if (::pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
        return false;
    // The order matters: e_ident lies at the same place in every ELF file, while the fields after
    // it can be read through Elf64_Ehdr only once the class and byte order are known to match.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return false;
    // Position-independent executables are linked as ET_DYN, so accepting ET_EXEC alone would
    // refuse them.
    return (header.e_type == ET_EXEC || header.e_type == ET_DYN) && header.e_machine == machine;
}

// Why the bundle's main executable is unfit, or nullopt when it is fit.
std::optional<std::string> checkMainExecutable(int bundleFd) {
    std::optional<std::string> name = CodeSigning::infoPlistString(bundleFd, "CFBundleExecutable");
    // The name must be a single path component, because it is appended to Contents/MacOS. A value
    // such as "../../tool" would otherwise lead out of that directory, and "." or ".." would name
    // a directory.
    if (!name || name->empty() || *name == "." || *name == ".." ||
        name->find('/') != std::string::npos)
        return "no usable CFBundleExecutable";
    std::string relative = "Contents/MacOS/" + *name;
    // O_NOFOLLOW guards only the last component of a path, so Contents, MacOS and the executable
    // are opened one at a time. A symbolic link at any of the three makes its open fail. A failed
    // step passes -1 on to the next, and the test of exe below reports them all with one message.
    Support::UniqueFd contents(
        ::openat(bundleFd, "Contents", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Support::UniqueFd macos(contents ? ::openat(contents.get(), "MacOS",
                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                     : -1);
    // O_NONBLOCK keeps the open from waiting for a writer when the name belongs to a FIFO; the
    // S_ISREG test then refuses it.
    Support::UniqueFd exe(
        macos ? ::openat(macos.get(), name->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
              : -1);
    struct stat st {};
    // fstat looks at the opened file and not at the path again, so type, mode and ELF header all
    // come from the same file.
    if (!exe || ::fstat(exe.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return relative + " is not a regular file";
    // Only the owner's execute bit counts: mode 0744 passes, 0655 does not.
    if (!(st.st_mode & S_IXUSR))
        return relative + " is not executable";
    if (!isNativeElfExecutable(exe.get()))
        return relative + " is not an ELF executable for this machine";
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    std::string anchorPath = CodeSigning::AnchorStore::defaultPath();
    int pathIndex = 4;
    // The argc test comes first, so argv[1] to argv[4] exist before they are compared.
    bool shapeOk = argc >= 5 && std::strcmp(argv[1], "--assess") == 0 &&
                   std::strcmp(argv[2], "--type") == 0 && std::strcmp(argv[3], "execute") == 0;
    if (shapeOk && argc == 7 && std::strcmp(argv[4], "--anchors") == 0) {
        anchorPath = argv[5];
        pathIndex = 6;
    }
    // Without --anchors argc must be 5 and the path is argv[4]; with it argc is 7 and the path is
    // argv[6]. Six arguments leave pathIndex at 4 and end here, as 6 is not 5.
    if (!shapeOk || argc != pathIndex + 1) {
        std::fprintf(stderr, "Usage: spctl --assess --type execute [--anchors STORE.pem] APP\n");
        return exitUsage;
    }
    const char* path = argv[pathIndex];

    std::optional<CodeSigning::StaticCode> code = CodeSigning::StaticCode::createWithPath(path);
    if (!code || code->kind() != CodeSigning::StaticCode::Kind::Bundle) {
        std::fprintf(stderr, "%s: rejected (not an application bundle)\n", path);
        return exitRejected;
    }
    using namespace CodeSigning;
    std::optional<Requirement> trusted = Requirement::compile("anchor trusted");
    Verdict<VerifiedCode> verdict =
        checkValidity(*code, CheckAllArchitectures | CheckNestedCode | StrictValidate, &*trusted,
                      AnchorStore::load(anchorPath));
    if (!verdict) {
        std::fprintf(stderr, "%s: rejected (%s)\n", path, verdict.reason().c_str());
        return exitRejected;
    }
    // Runs after the seal has been accepted, and starts from the descriptor the code object holds,
    // so the bundle path is not resolved a second time.
    if (std::optional<std::string> problem = checkMainExecutable(code->fd())) {
        std::fprintf(stderr, "%s: rejected (%s)\n", path, problem->c_str());
        return exitRejected;
    }
    std::fprintf(stderr, "%s: accepted\n", path);
    return exitAccepted;
}
