/*
 * Pins down how the panel reads a state document whose values may be missing or of the wrong type.
 * BLParseStateDocument accepts only a JSON object, and BLAcceptStateDocument turns anything else
 * into an empty one. The typed reads then work on the result and give a fallback or a converted
 * value instead of failing. BLAcceptStateDocument also merges in a selection that the host has not
 * confirmed yet, and clears it through its second argument once it is confirmed or its filter is
 * gone.
 */
#include "model/BLStateDocument.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// A text that does not parse is reported as a failure, but the caller still gets an empty object,
// so the test can go on without touching an empty optional.
BLDocument parse(const char* text) {
    std::optional<BLDocument> document = BLParseStateDocument(text);
    EXPECT_TRUE(document.has_value()) << text;
    return document ? *document : BLDocument::object();
}

TEST(BLStateDocument, StringReadsTakeOnlyJSONStrings) {
    const BLDocument window = parse(R"({"label": "5h", "number": 5, "none": null, "list": ["a"],
                                        "empty": ""})");
    struct Case {
        const char* key;
        const char* expected;
    };
    // An empty string is a value like any other and is returned as it is; a number is not turned
    // into text.
    const Case cases[] = {
        {"label", "5h"}, {"number", "Usage"},  {"none", "Usage"},  {"list", "Usage"},
        {"empty", ""},   {"missing", "Usage"}, {"LABEL", "Usage"}, // keys match case-sensitively
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(BLStringIn(window, c.key, "Usage"), c.expected);
    }
    // A container that is not an object gives the fallback as well.
    EXPECT_EQ(BLStringIn(BLDocument::array(), "label", "Usage"), "Usage");
}

TEST(BLStateDocument, IntegerReadsFollowTheIntegerRule) {
    struct Case {
        const char* json;
        std::int64_t expected;
    };
    // Numbers are cut toward zero: -85.9 gives -85, not -86. A string is read past leading white
    // space and one sign up to the first non-digit, so "  +85%" gives 85, while "- 5" has no digit
    // right after its sign and gives 0. Null, arrays and objects give the fallback.
    const Case cases[] = {
        {"85", 85},
        {"85.9", 85},
        {"-85.9", -85},
        {"\"85\"", 85},
        {"\"  +85%\"", 85},
        {"\"\\t-12abc\"", -12},
        {"\"abc\"", 0},
        {"\"\"", 0},
        {"\"- 5\"", 0},
        {"true", 1},
        {"false", 0},
        {"null", -1},
        {"[5]", -1},
        {"{\"v\": 5}", -1},
        {"18446744073709551615", INT64_MAX},
        {"1e300", INT64_MAX},
        {"-1e300", INT64_MIN},
        {"\"99999999999999999999\"", INT64_MAX},
        {"\"-9223372036854775808\"", INT64_MIN},
        {"\"-99999999999999999999\"", INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const BLDocument window = parse((std::string(R"({"usedPct": )") + c.json + "}").c_str());
        // The fallback is -1 so that it can be told from the 0 of a string without digits.
        // Out-of-range values stop at the nearest limit; 18446744073709551615 wrapped into 64 bits
        // would be -1 and look like the fallback.
        EXPECT_EQ(BLIntegerIn(window, "usedPct", -1), c.expected);
    }
    EXPECT_EQ(BLIntegerIn(parse("{}"), "usedPct", -1), -1);
}

TEST(BLStateDocument, FlagReadsFollowTheFlagRule) {
    struct Case {
        const char* json;
        bool expected;
    };
    // Numbers count by their whole part, so 0.5 is false and 2.5 is true. In strings the cases
    // accept a leading y or t in either case, or a number other than zero: " -0007" is true and
    // "000" is false. "on" is not among the accepted words.
    const Case cases[] = {
        {"1", true},          {"-3", true},       {"0", false},         {"2.5", true},
        {"0.5", false},       {"true", true},     {"false", false},     {"\"yes\"", true},
        {"\"Yes\"", true},    {"\"true\"", true}, {"\"T\"", true},      {"\"1\"", true},
        {"\" -0007\"", true}, {"\"no\"", false},  {"\"false\"", false}, {"\"0\"", false},
        {"\"000\"", false},   {"\"\"", false},    {"\"on\"", false},    {"null", false},
        {"[]", false},        {"{}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const BLDocument account = parse((std::string(R"({"busy": )") + c.json + "}").c_str());
        EXPECT_EQ(BLBoolIn(account, "busy"), c.expected);
    }
    // This read takes no fallback: a missing key is false.
    EXPECT_FALSE(BLBoolIn(parse("{}"), "busy"));
}

TEST(BLStateDocument, ArrayReadsAndNonObjectElements) {
    const BLDocument document =
        parse(R"({"accounts": ["just text", {"title": "Work"}], "windows": {"a": 1}})");
    const BLDocument& accounts = BLArrayIn(document, "accounts");
    // The bare string keeps its place in the list; elements that are not objects are not dropped
    // here.
    ASSERT_EQ(accounts.size(), 2u);
    // An object is not taken for a list, even when it has members.
    EXPECT_TRUE(BLArrayIn(document, "windows").empty());
    EXPECT_TRUE(BLArrayIn(document, "missing").empty());

    // An account given as a string reads with every fallback.
    const BLDocument& textAccount = BLObjectElement(accounts[0]);
    EXPECT_EQ(BLStringIn(textAccount, "title", "Account"), "Account");
    EXPECT_EQ(BLStringIn(textAccount, "provider", "CODEX"), "CODEX");
    EXPECT_TRUE(BLArrayIn(textAccount, "windows").empty());
    EXPECT_EQ(BLIntegerIn(textAccount, "resetAvailable", 0), 0);
    EXPECT_EQ(BLStringIn(BLObjectElement(accounts[1]), "title", "Account"), "Work");
}

TEST(BLStateDocument, LayoutDisplayModeAndTheme) {
    struct LayoutCase {
        const char* json;
        const char* name;
        bool dense;
    };
    // A missing or non-string layout reads as "Cards". Any other string is kept as sent, and only
    // the exact name "Cards" is not dense, so "cards" and the empty string both give the dense
    // layout.
    const LayoutCase layouts[] = {
        {"{}", "Cards", false},
        {R"({"layout": 3})", "Cards", false},
        {R"({"layout": "Cards"})", "Cards", false},
        {R"({"layout": "cards"})", "cards", true},
        {R"({"layout": "OneLine"})", "OneLine", true},
        {R"({"layout": ""})", "", true},
    };
    for (const LayoutCase& c : layouts) {
        SCOPED_TRACE(c.json);
        const BLDocument document = parse(c.json);
        EXPECT_EQ(BLLayoutName(document), c.name);
        EXPECT_EQ(BLIsDenseLayout(document), c.dense);
    }

    EXPECT_TRUE(BLIsRemainingDisplayMode(parse(R"({"usageDisplayMode": "Remaining"})")));
    EXPECT_FALSE(BLIsRemainingDisplayMode(parse(R"({"usageDisplayMode": "remaining"})")));
    EXPECT_FALSE(BLIsRemainingDisplayMode(parse(R"({"usageDisplayMode": 1})")));

    struct ThemeCase {
        const char* json;
        bool inDarkSystem;
        bool inLightSystem;
    };
    // Without a usable value the theme follows the system: that holds for a missing key, null,
    // arrays and objects. Other values go by the flag rule and override the system, so "off" is
    // light even on a dark one.
    const ThemeCase themes[] = {
        {"{}", true, false},
        {R"({"darkTheme": null})", true, false},
        {R"({"darkTheme": []})", true, false},
        {R"({"darkTheme": {}})", true, false},
        {R"({"darkTheme": false})", false, false},
        {R"({"darkTheme": true})", true, true},
        {R"({"darkTheme": 0})", false, false},
        {R"({"darkTheme": "yes"})", true, true},
        {R"({"darkTheme": "off"})", false, false},
    };
    for (const ThemeCase& c : themes) {
        SCOPED_TRACE(c.json);
        const BLDocument document = parse(c.json);
        EXPECT_EQ(BLResolveDarkTheme(document, true), c.inDarkSystem);
        EXPECT_EQ(BLResolveDarkTheme(document, false), c.inLightSystem);
    }
}

TEST(BLStateDocument, OnlyObjectsAreAccepted) {
    // Besides broken JSON and values that are not objects, the list has bytes that are not valid
    // UTF-8, which are refused even inside a string.
    const char* rejected[] = {
        "",
        "[]",
        "42",
        "\"text\"",
        "null",
        "{",
        "{\"a\": 1} trailing",
        "{\"a\": \"\xff\xfe\"}",
        "{\"a\": \"\xc3\"}", // a cut-off two-byte sequence
        "\xef\xbb\xbf[]",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(BLParseStateDocument(text).has_value());
        std::optional<std::string> pending;
        // With no pending choice nothing is merged in, so a rejected text leaves an object without
        // any key, and the tooltip falls back to its default.
        const BLDocument stored = BLAcceptStateDocument(text, pending);
        EXPECT_TRUE(stored.is_object());
        EXPECT_TRUE(stored.empty());
        EXPECT_EQ(BLStatusItemTooltip(stored), "Brimlock");
    }
    // Nesting: deep enough for any document, refused where copies of it would run out of stack.
    auto nested = [](int depth, const char* inside) {
        // The outer object counts as one level, so depth - 1 arrays go inside it.
        return "{\"a\": " + std::string(depth - 1, '[') + inside + std::string(depth - 1, ']') +
               "}";
    };
    // 256 levels are the most that is accepted. The innermost string holds brackets and an escaped
    // quote: counting those brackets, or ending the string at that quote, would push the depth
    // over the limit.
    EXPECT_TRUE(BLParseStateDocument(nested(256, "\"[[[[\\\"{{\"")).has_value());
    EXPECT_FALSE(BLParseStateDocument(nested(257, "1")).has_value());
    // At this depth the call must return an empty object rather than run out of stack.
    const BLDocument deepRejected = [&] {
        std::optional<std::string> pending;
        return BLAcceptStateDocument(nested(100000, ""), pending);
    }();
    EXPECT_TRUE(deepRejected.empty());

    // The three bytes are one dash in UTF-8. The space after them also ends the last hex escape,
    // which would otherwise take in the digit 2.
    const BLDocument accepted = parse("{\"tooltip\": \"Brimlock \xe2\x80\x94 2 accounts\"}");
    EXPECT_EQ(BLStatusItemTooltip(accepted), "Brimlock \xe2\x80\x94 2 accounts");
}

TEST(BLStateDocument, PendingSelectionMerge) {
    // The template is used as a printf format, so it may hold no percent sign other than the %s.
    // The string and the entry without an id are there for the filter search to step over.
    const char* listsAandB = R"({"selectedProvider": "%s",
        "providerFilters": [{"id": "A"}, "junk", {"id": "B"}, {"label": "All"}]})";
    auto documentSaying = [&](const char* selected) {
        // Leaves ample room for the template and a short id; snprintf would cut a longer text,
        // which would then no longer parse.
        char text[256];
        std::snprintf(text, sizeof text, listsAandB, selected);
        return std::string(text);
    };

    // A pending choice of "" differs from std::nullopt: the first is a choice still waiting for
    // the host, the second means there is none.
    struct Case {
        const char* name;
        std::optional<std::string> pendingBefore;
        std::string text;
        std::string storedSelection;
        std::optional<std::string> pendingAfter;
    };
    // With "A" pending and the host sending "B", "A" is stored and stays pending as long as a
    // filter has that id. Once the host sends "A", or no filter has the id, the host's value is
    // stored and the pending choice clears. The number 7 is not the id "7", so that choice counts
    // as gone.
    const Case cases[] = {
        {"host not caught up: the pending choice is shown and kept", "A", documentSaying("B"), "A",
         "A"},
        {"host confirmed: the pending choice clears", "A", documentSaying("A"), "A", std::nullopt},
        {"the filter disappeared: the host's choice is shown", "A",
         R"({"selectedProvider": "B", "providerFilters": [{"id": "B"}]})", "B", std::nullopt},
        {"an empty choice is always known", "", documentSaying("B"), "", ""},
        {"an empty choice clears once the host sends empty too", "", documentSaying(""), "",
         std::nullopt},
        {"an empty choice is matched by a missing selection", "", R"({"providerFilters": []})", "",
         std::nullopt},
        {"a non-string id never matches", "7",
         R"({"selectedProvider": "B", "providerFilters": [{"id": 7}]})", "B", std::nullopt},
        {"no pending choice: stored as received", std::nullopt, documentSaying("B"), "B",
         std::nullopt},
        {"a text that does not parse keeps the pending choice", "A", "not json", "", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the call may clear it and the table is const.
        std::optional<std::string> pending = c.pendingBefore;
        const BLDocument stored = BLAcceptStateDocument(c.text, pending);
        EXPECT_EQ(BLStringIn(stored, "selectedProvider", ""), c.storedSelection);
        EXPECT_EQ(pending, c.pendingAfter);
    }

    // The merged copy keeps everything else of the document.
    std::optional<std::string> pending = "A";
    const BLDocument merged = BLAcceptStateDocument(documentSaying("B"), pending);
    // All four entries survive, including the string and the one without an id.
    EXPECT_EQ(BLArrayIn(merged, "providerFilters").size(), 4u);
}

} // namespace
