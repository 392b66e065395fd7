/*
 * Checks the messages that tell which parts of a state document are ignored, replaced or
 * converted. BLStateDocumentFindings returns them as a list, empty when the document is read as
 * sent. BLAcceptStateDocument writes them to stderr, but only when an environment variable asks
 * for it, and its result must not depend on that. The messages are compared word for word in the
 * first test, so a change of wording has to be made there too.
 */
#include "model/BLStateDocumentDiagnostics.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/BLStateDocument.h"

namespace {

using Lines = std::vector<std::string>;

TEST(BLStateDocumentDiagnostics, NamesEveryKeyThatIsIgnoredOrDefaulted) {
    struct Case {
        const char* document;
        Lines findings;
    };
    // A finding starts with the path to the value, counting array elements from 0: the second
    // window of the first account is accounts[0].windows[1]. A key that differs only in case is
    // unknown too, but gets a suggestion, while "colour" resembles no known key and gets none.
    const Case cases[] = {
        // Keys of an object come in alphabetical order. Keys the panel does not read, at every
        // level, with the key a typo likely meant.
        {R"({"acounts": []})",
         {R"(acounts: not a key the panel reads, ignored (did you mean "accounts"?))"}},
        {R"({"Layout": "Cards", "colour": 1})",
         {R"(Layout: not a key the panel reads, ignored (did you mean "layout"?))",
          "colour: not a key the panel reads, ignored"}},
        {R"({"accounts": [{"windows": [{"usedPct": 5}, {"usedPcts": 5}]}]})",
         {R"(accounts[0].windows[1].usedPcts: not a key the panel reads, ignored (did you mean "usedPct"?))"}},
        // Values of the wrong type: missing, or read by the lenient rules.
        {R"({"accounts": [{"title": 7, "busy": [true]}], "tooltip": null})",
         {"accounts[0].busy: an array, not a boolean: counts as false",
          "accounts[0].title: a number, not a string: counts as missing",
          "tooltip: null, not a string: counts as missing"}},
        {R"({"accounts": [{"windows": [{"usedPct": "85", "remainingPct": 12.5}]}]})",
         {"accounts[0].windows[0].remainingPct: 12.5 is a number, not a whole number: read as 12",
          R"(accounts[0].windows[0].usedPct: "85" is a string, not a whole number: read as 85)"}},
        {R"({"refreshEnabled": "yes", "darkTheme": {}})",
         {"darkTheme: an object, not a boolean: the system appearance is used",
          R"(refreshEnabled: "yes" is a string, not a boolean: read as true)"}},
        {R"({"accounts": {"id": "a"}, "providerFilters": ["CODEX"]})",
         {"accounts: an object, not an array: counts as empty",
          "providerFilters[0]: a string, not an object: read as {}"}},
        // Strings outside the names the panel knows.
        {R"({"layout": "cards", "usageDisplayMode": "remaining"})",
         {R"(layout: "cards" is not "Cards", "OneLine" or "Compact": the compact layout is used)",
          R"(usageDisplayMode: "remaining" is not "Remaining" or "Used": used percentages are shown)"}},
        {R"({"accounts": [{"provider": "codex"}]})",
         {R"(accounts[0].provider: "codex" is not a provider the panel knows: drawn as CODEX)"}},
        // Texts that are no document at all.
        {"[1, 2]", {"the document is an array, not an object: read as {}"}},
        {R"({"accounts": [)", {"the text is not JSON (or not UTF-8): read as {}"}},
        // What the panel reads as sent.
        {R"({"layout": "OneLine", "darkTheme": null, "moreAccounts": 2.0, "refreshBusy": false})",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // The lists are compared as a whole, so the order of the findings counts as well as their
        // text.
        EXPECT_EQ(BLStateDocumentFindings(c.document), c.findings);
    }
}

TEST(BLStateDocumentDiagnostics, TheSampleDocumentIsReadAsSent) {
    // The sample uses every key the panel reads: the diagnostic knows them all.
    std::ifstream sample(BRIMLOCK_SAMPLE_STATE_DOCUMENT);
    // Without this stop an unreadable file would go on as an empty text and be reported as bad
    // JSON.
    ASSERT_TRUE(sample) << "cannot read the sample state document";
    const std::string text{std::istreambuf_iterator<char>(sample), {}};
    // A key added to the sample must also become known to the diagnostic, or this list is no
    // longer empty.
    EXPECT_EQ(BLStateDocumentFindings(text), Lines{});
}

TEST(BLStateDocumentDiagnostics, ReportsOnlyWhenAskedAndChangesNothing) {
    const char* document = R"({"acounts": []})";
    std::optional<std::string> pending;
    // The result with the variable unset, kept to compare with the one obtained while reporting.
    const BLDocument quiet = [&] {
        unsetenv(BLStateDocumentDiagnosticsVariable);
        // GoogleTest allows one stderr capture at a time, so each capture is ended by
        // GetCapturedStderr before the next begins.
        testing::internal::CaptureStderr();
        BLDocument accepted = BLAcceptStateDocument(document, pending);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        return accepted;
    }();
    // Being set is not enough: an empty value and "0" also mean off.
    for (const char* off : {"", "0"}) {
        setenv(BLStateDocumentDiagnosticsVariable, off, 1);
        testing::internal::CaptureStderr();
        (void)BLAcceptStateDocument(document, pending);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "with the variable set to " << off;
    }

    setenv(BLStateDocumentDiagnosticsVariable, "1", 1);
    testing::internal::CaptureStderr();
    const BLDocument reported = BLAcceptStateDocument(document, pending);
    (void)BLAcceptStateDocument("{}", pending);
    const std::string output = testing::internal::GetCapturedStderr();
    // Unset before the checks, since ASSERT_NE can leave the test early and the variable would
    // then stay on for later tests in the process.
    unsetenv(BLStateDocumentDiagnosticsVariable);
    EXPECT_EQ(reported, quiet);
    // The search starts at the colon after the update number, so the test does not depend on how
    // many updates came before.
    EXPECT_NE(output.find(": acounts: not a key the panel reads, ignored"), std::string::npos)
        << output;
    EXPECT_NE(output.find(": every key read as sent\n"), std::string::npos) << output;
    // One numbered update after the other, each line saying which.
    const std::size_t first = output.find("brimlock-statusbar: update ");
    // Starts one character further on, so as not to find the first line again.
    const std::size_t second = output.find("brimlock-statusbar: update ", first + 1);
    ASSERT_NE(second, std::string::npos) << output;
    // 27 is the length of "brimlock-statusbar: update ". Searching from there skips the colon
    // inside the prefix and finds the one after the number. The two pieces then differ only if the
    // numbers do; which numbers they are is left open.
    EXPECT_NE(output.substr(first, output.find(':', first + 27) - first),
              output.substr(second, output.find(':', second + 27) - second));
}

} // namespace
