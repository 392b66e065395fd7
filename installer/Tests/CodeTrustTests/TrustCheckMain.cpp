// codetrust-check: runs one check of the production code trust (build-time anchor store and
// spctl path) and prints "accepted" or the installer's failure message. Used by the demo.
//   codetrust-check validate PATH TEAM
//   codetrust-check assess APP
#include <cstdio>
#include <cstring>
#include <exception>

#include "DeveloperIDTrust.h"

int main(int argc, char** argv) {
    bool validate = argc == 4 && std::strcmp(argv[1], "validate") == 0;
    bool assess = argc == 3 && std::strcmp(argv[1], "assess") == 0;
    if (!validate && !assess) {
        std::fprintf(stderr, "Usage: codetrust-check validate PATH TEAM | assess APP\n");
        return 2;
    }
    try {
        InstallerCore::DeveloperIDTrust trust;
        if (validate)
            trust.validate(argv[2], argv[3]);
        else
            trust.assess(argv[2]);
        std::printf("accepted\n");
        return 0;
    } catch (const std::exception& failure) {
        std::printf("%s\n", failure.what());
        return 1;
    }
}
