// Generates the build's demo PKI: a root (the anchor store's only certificate), a Developer ID
// intermediate and a Developer ID Application leaf for one team. The CA keys are discarded;
// only the leaf key is written, into the build tree.
//   codesign-demo-pki OUTPUT_DIR TEAM
#include <cstdio>
#include <exception>
#include <string>

#include "Pki.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: codesign-demo-pki OUTPUT_DIR TEAM\n");
        return 2;
    }
    try {
        namespace Pki = CodeSigning::Pki;
        std::string dir = argv[1];
        Pki::Issued root = Pki::makeRoot("Brimlock Demo Root CA");
        Pki::Issued intermediate = Pki::makeDeveloperIdIntermediate(root);
        Pki::Issued leaf = Pki::makeLeaf(intermediate, argv[2]);
        Pki::writeFile(dir + "/developer-id-key.pem", leaf.keyPem(), true);
        Pki::writeFile(dir + "/developer-id-chain.pem",
                       leaf.certificatePem() + intermediate.certificatePem());
        Pki::writeFile(dir + "/anchors.pem", root.certificatePem());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "codesign-demo-pki: %s\n", error.what());
        return 1;
    }
}
