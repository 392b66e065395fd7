// installer_verify_archive_bench ARCHIVE SIZE DIGEST: one verifyArchive run, exit 0 when the
// archive matches. Timing and memory are measured from outside by bench/installer/run.

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "Installer.h"

using namespace InstallerCore;

namespace {

// verifyArchive consults no code trust; anything else would be a mistake in this driver.
class NoTrust final : public CodeTrust {
public:
    void validateScope(const InstallRequest&) const override { refuse(); }
    void validate(const std::string&, const std::string&) const override { refuse(); }
    void assess(const std::string&) const override { refuse(); }

private:
    [[noreturn]] static void refuse() { throw InstallerFailure("no code trust in this benchmark"); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: installer_verify_archive_bench ARCHIVE SIZE DIGEST\n", stderr);
        return 2;
    }
    try {
        Installer installer({.trust = std::make_shared<NoTrust>(), .exitTimeout = 1.0});
        installer.verifyArchive(argv[1], std::stoll(argv[2]), argv[3]);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
