// The installed build: the helper as installed carries a Developer ID signature of the demo
// team that the production trust (build-time anchor store, installed spctl) accepts.
#include <fstream>

#include <gtest/gtest.h>

#include "BundleSeal.h"
#include "DeveloperIDTrust.h"
#include "Fixtures.h"
#include "InstallerFailure.h"
#include "SigningIdentity.h"

using namespace CodeTrustTests;
using InstallerCore::DeveloperIDTrust;
using InstallerCore::InstallerFailure;

namespace {

// Turns a check into comparable text, with "" meaning it passed. Other exception types are not
// caught, so they fail the test instead of passing for a verdict.
std::string failureOf(const std::function<void()>& check) {
    try {
        check();
        return "";
    } catch (const InstallerFailure& failure) {
        return failure.description();
    }
}

} // namespace

TEST(InstalledOutput, ProductionTrustAcceptsTheInstalledHelper) {
    DeveloperIDTrust trust;
    EXPECT_EQ(failureOf([&] { trust.validate(INSTALLED_HELPER, DEMO_TEAM); }), "");
    // Same intact file, different team: the signature holds and the publisher requirement alone
    // fails.
    EXPECT_EQ(failureOf([&] { trust.validate(INSTALLED_HELPER, "OTHERTEAM1"); }),
              "Invalid Developer ID signature or publisher: code does not satisfy the requirement");

    TempDir dir;
    fs::path copy = dir / "swivane-helper";
    // The damage goes to a copy so that the installed helper stays usable.
    fs::copy_file(INSTALLED_HELPER, copy);
    flipByte(copy, static_cast<long>(fs::file_size(copy) / 3));
    EXPECT_EQ(failureOf([&] { trust.validate(copy.string(), DEMO_TEAM); }),
              "Invalid Developer ID signature or publisher: content changed");
}

TEST(InstalledOutput, InstalledSpctlAssessesADemoSignedApplication) {
    TempDir dir;
    fs::path app = makeApp(dir.path());
    // The generated test PKI cannot serve here: its root is new in each run, so an anchor store
    // fixed at build time cannot contain it.
    CodeSigning::sealBundle(app.string(), CodeSigning::SigningIdentity::load(DEMO_KEY, DEMO_CHAIN));
    DeveloperIDTrust trust;
    EXPECT_EQ(failureOf([&] { trust.validate(app.string(), DEMO_TEAM); }), "");
    EXPECT_EQ(failureOf([&] { trust.assess(app.string()); }), "");

    // Both checks passed just before, so the rejection below comes from this edit. The link named
    // current also leads here, but its own target text is unchanged and the file is what gets
    // reported.
    writeText(app / "Contents/Resources/greeting.txt", "tampered\n");
    EXPECT_EQ(failureOf([&] { trust.assess(app.string()); }),
              InstallerCore::SystemTools::production().spctl + " failed with status 3: " +
                  app.string() + ": rejected (changed: Contents/Resources/greeting.txt)");
}
