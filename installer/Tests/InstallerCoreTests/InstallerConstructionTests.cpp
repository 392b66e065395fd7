#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Installer.h"
#include "TestSupport.h"

using namespace InstallerCore;
using namespace InstallerTesting;

TEST(InstallerConstruction, ExitTimeoutOutsideItsRangeStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto build = [](double exitTimeout) {
        Installer installer(
            {.trust = std::make_shared<RecordingTrust>(),
             .processIdentity = [](std::int32_t) { return std::optional<ProcessIdentity>(); },
             .exitTimeout = exitTimeout});
        return installer.exitTimeout();
    };
    EXPECT_EQ(build(120), 120);
    EXPECT_EQ(build(0.001), 0.001);
    for (double bad : {0.0, -1.0, 120.001, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_DEATH(build(bad), "exitTimeout");
    }
}

TEST(InstallerConstruction, AMissingServiceStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto trust = std::make_shared<RecordingTrust>();
    EXPECT_EQ(Installer({.trust = trust, .tools = {}}).exitTimeout(), kHostExitTimeout);
    std::vector<std::pair<const char*, InstallerServices>> cases = {
        {"trust", {.trust = nullptr, .tools = {}}},
        {"runner", {.trust = trust, .tools = {}, .runTool = nullptr}},
        {"identity", {.trust = trust, .tools = {}, .processIdentity = nullptr}},
        {"observer", {.trust = trust, .tools = {}, .observe = nullptr}},
    };
    for (auto& [name, services] : cases) {
        SCOPED_TRACE(name);
        EXPECT_DEATH(Installer{std::move(services)}, "every dependency be set");
    }
}
