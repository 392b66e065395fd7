// The real helper with its production trust: a malformed team identifier stops every command
// with the publisher message before any other field of the request is looked at.
#include <gtest/gtest.h>

#include "Fixtures.h"

using namespace CodeTrustTests;

namespace {

// Every other field is wrong too, each in a way some later check would report.
std::string requestJson(const std::string& team) {
    return R"({"transactionId":"not-a-uuid","target":"/nonexistent/Target.app/",)"
           R"("archive":"/nonexistent/update.dmg","size":0,"sha256":"",)"
           R"("appId":"-bad","teamId":")" +
           team + R"(","installedSequence":5,"releaseSequence":1,"hostPid":1})";
}

} // namespace

TEST(CommandScope, MalformedTeamFailsEveryCommandFirst) {
    const char* teams[] = {"TEAMAAAAA", "TEAMAAAAAAA", "TEAMaAAAAA"};
    for (const char* team : teams) {
        TempDir dir;
        fs::path request = dir / "request.json";
        writeText(request, requestJson(team));
        // A transaction directory at no expected place, holding a record of the same request.
        fs::path transaction = dir / "transaction";
        fs::create_directory(transaction);
        writeText(transaction / "record.json",
                  R"({"request":)" + requestJson(team) +
                      R"(,"transactionId":"x","hostStartSeconds":0,"hostStartMicroseconds":0})");

        const std::pair<const char*, fs::path> commands[] = {{"prepare", request},
                                                             {"install", transaction},
                                                             {"status", transaction},
                                                             {"discard", transaction},
                                                             {"confirm", transaction}};
        for (const auto& [command, path] : commands) {
            SCOPED_TRACE(std::string(team) + " " + command);
            ToolResult result = runTool({SWIVANE_HELPER, command, path.string()}, dir / "out");
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.output, "Invalid Developer ID publisher\n");
        }
        EXPECT_TRUE(fs::exists(transaction / "record.json"));
    }
}
