/*
 * Checks that an Installer keeps an exit timeout above 0 and up to 120 as given, and that other
 * values end the process with a message naming exitTimeout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Installer.h"
#include "TestSupport.h"

using namespace InstallerCore;
using namespace InstallerTesting;

TEST(InstallerConstruction, ExitTimeoutOutsideItsRangeStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto build = [](double exitTimeout) {
        Installer installer(
            std::make_shared<RecordingTrust>(), exitTimeout, [](const std::string&) {},
            [](std::int32_t) { return std::optional<ProcessIdentity>(); });
        return installer.exitTimeout();
    };
    EXPECT_EQ(build(120), 120);
    EXPECT_EQ(build(0.001), 0.001);
    // NaN compares false with every bound, so a check that only rejects values below or above the
    // range would let it through.
    for (double bad : {0.0, -1.0, 120.001, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_DEATH(build(bad), "exitTimeout");
    }
}
