/*
 * Reads the host's JSON through one lookup, BLValueIn, and a few conversion rules that turn
 * missing or mistyped values into fallbacks. The keyed readers pass the found pointer, null when
 * absent, to a rule, and the layout, theme and tooltip reads build on them. Accepting a document
 * checks nesting on the raw text, parses it, requires an object, and may then write the pending
 * provider choice into the result. That choice belongs to the caller and is the only argument
 * changed here.
 */
#include "BLStateDocument.h"

#include <cmath>
#include <limits>

#include "BLStateDocumentDiagnostics.h"
#include "platform/BLPlatformAccess.h"

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// Plain comparisons do not depend on the locale and accept negative char values, which
// std::isspace must not be given.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Index of the first character after leading white space and an optional sign; negative tells
// whether a minus sign was seen.
std::size_t skipSpaceAndSign(std::string_view text, bool& negative) {
    // "  -12" gives index 3 with negative set. Only one sign is taken, so "--5" stops at the
    // second minus and reads as 0.
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

std::int64_t integerFromText(std::string_view text) {
    bool negative = false;
    std::size_t i = skipSpaceAndSign(text, negative);
    // Accumulate toward the sign's side so that INT64_MIN itself is representable.
    std::int64_t value = 0;
    // Stops at the first character that is not a digit: "12.9" gives 12 and "1e3" gives 1.
    for (; i < text.size() && isDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        if (negative) {
            // Tested before multiplying, because signed overflow is undefined. Division truncates
            // toward zero, which makes the bound exact: after -922337203685477580 a digit 8 still
            // fits and gives INT64_MIN, while a 9 saturates.
            if (value < (kInt64Min + digit) / 10)
                return kInt64Min;
            value = value * 10 - digit;
        } else {
            if (value > (kInt64Max - digit) / 10)
                return kInt64Max;
            value = value * 10 + digit;
        }
    }
    return value;
}

std::int64_t integerFromDouble(double number) {
    // 2^63 is exactly representable; anything at or beyond it saturates instead of overflowing.
    constexpr double kLimit = 9223372036854775808.0;
    // Both bounds are tested before the cast, since converting a double outside the integer's
    // range is undefined.
    if (number >= kLimit)
        return kInt64Max;
    if (number <= -kLimit)
        return kInt64Min;
    return static_cast<std::int64_t>(std::trunc(number));
}

bool flagFromText(std::string_view text) {
    bool negative = false;
    std::size_t i = skipSpaceAndSign(text, negative);
    // "007" is decided by its 7 and "000" runs out and is false. "0.5" stops at the point and is
    // false too, in line with the truncation of numbers.
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool pendingSelectionIsListed(const BLDocument& document, const std::string& pending) {
    // The empty choice needs no entry in providerFilters.
    if (pending.empty())
        return true;
    for (const BLDocument& element : BLArrayIn(document, "providerFilters")) {
        // An element that is not an object gives null here and is passed over, as is an id that is
        // not a string.
        const BLDocument* id = BLValueIn(element, "id");
        if (id != nullptr && id->is_string() && id->get_ref<const std::string&>() == pending)
            return true;
    }
    return false;
}

// Deeper than any state document goes (five levels) by far, and shallow enough that the
// recursive copies and comparisons of a parsed document cannot exhaust the stack.
constexpr int kMaxNesting = 256;

// Whether brackets outside strings nest deeper than kMaxNesting. A text that is not JSON at all
// is left to the parser to reject.
bool nestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string. After a final
            // backslash the index passes the end and the loop stops.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Depth 256 passes; the 257th open bracket ends the scan.
            if (++depth > kMaxNesting)
                return true;
        } else if (c == ']' || c == '}') {
            // A stray closing bracket can take the count below zero, but the parser rejects such a
            // text at that bracket.
            --depth;
        }
    }
    return false;
}

// darkTheme when it has a flag reading (a number, boolean or string); null otherwise.
const BLDocument* darkThemeFlag(const BLDocument& document) {
    // An explicit null, array or object counts as no flag, so the theme follows the system;
    // BLFlagValue alone would read it as false.
    const BLDocument* value = BLValueIn(document, "darkTheme");
    if (value == nullptr || !(value->is_number() || value->is_boolean() || value->is_string()))
        return nullptr;
    return value;
}

} // namespace

const BLDocument& BLEmptyDocument() {
    // Built on first use and kept until the program ends, so references to it do not dangle.
    static const BLDocument empty = BLDocument::object();
    return empty;
}

const BLDocument& BLEmptyArray() {
    static const BLDocument empty = BLDocument::array();
    return empty;
}

// The result points into dict, so it must not outlive dict or the entry.
const BLDocument* BLValueIn(const BLDocument& dict, std::string_view key) {
    if (!dict.is_object())
        return nullptr;
    const auto found = dict.find(key);
    return found == dict.end() ? nullptr : &*found;
}

std::string BLStringIn(const BLDocument& dict, std::string_view key, std::string_view fallback) {
    const BLDocument* value = BLValueIn(dict, key);
    if (value == nullptr || !value->is_string())
        return std::string(fallback);
    return value->get_ref<const std::string&>();
}

std::int64_t BLIntegerValue(const BLDocument* value, std::int64_t fallback) {
    if (value == nullptr)
        return fallback;
    switch (value->type()) {
    case BLDocument::value_t::number_integer:
        return value->get<std::int64_t>();
    case BLDocument::value_t::number_unsigned: {
        // The parser stores integers without a minus sign as unsigned, so a plain 5 arrives here.
        // Values above INT64_MAX are capped before the cast, which would otherwise turn them
        // negative.
        const auto number = value->get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(kInt64Max) ? kInt64Max
                                                              : static_cast<std::int64_t>(number);
    }
    case BLDocument::value_t::number_float:
        return integerFromDouble(value->get<double>());
    case BLDocument::value_t::boolean:
        return value->get<bool>() ? 1 : 0;
    case BLDocument::value_t::string:
        return integerFromText(value->get_ref<const std::string&>());
    default:
        return fallback;
    }
}

std::int64_t BLIntegerIn(const BLDocument& dict, std::string_view key, std::int64_t fallback) {
    return BLIntegerValue(BLValueIn(dict, key), fallback);
}

bool BLFlagValue(const BLDocument* value) {
    if (value == nullptr)
        return false;
    switch (value->type()) {
    case BLDocument::value_t::number_integer:
    case BLDocument::value_t::number_unsigned:
    case BLDocument::value_t::number_float:
        // Goes through the integer rule: 0.9 becomes 0 and is false, -1.5 becomes -1 and is true.
        return BLIntegerValue(value, 0) != 0;
    case BLDocument::value_t::boolean:
        return value->get<bool>();
    case BLDocument::value_t::string:
        return flagFromText(value->get_ref<const std::string&>());
    default:
        return false;
    }
}

bool BLBoolIn(const BLDocument& dict, std::string_view key) {
    return BLFlagValue(BLValueIn(dict, key));
}

// Returns a reference into dict or to the shared empty array, so dict must stay alive while a
// caller loops over it.
const BLDocument& BLArrayIn(const BLDocument& dict, std::string_view key) {
    const BLDocument* value = BLValueIn(dict, key);
    return value != nullptr && value->is_array() ? *value : BLEmptyArray();
}

const BLDocument& BLObjectElement(const BLDocument& element) {
    return element.is_object() ? element : BLEmptyDocument();
}

std::string BLLayoutName(const BLDocument& document) {
    return BLStringIn(document, "layout", "Cards");
}

// Every string other than exactly "Cards" is dense, even "cards"; a missing or mistyped layout is
// not.
bool BLIsDenseLayout(const BLDocument& document) {
    return BLLayoutName(document) != "Cards";
}

bool BLIsRemainingDisplayMode(const BLDocument& document) {
    return BLStringIn(document, "usageDisplayMode", "") == "Remaining";
}

bool BLResolveDarkTheme(const BLDocument& document, bool systemDark) {
    const BLDocument* value = darkThemeFlag(document);
    return value == nullptr ? systemDark : BLFlagValue(value);
}

bool BLResolveDarkTheme(const BLDocument& document) {
    const BLDocument* value = darkThemeFlag(document);
    // The platform is asked only when the document has no usable flag.
    return value == nullptr ? BLIsDarkAppearance() : BLFlagValue(value);
}

std::optional<BLDocument> BLParseStateDocument(std::string_view text) {
    // Comes before the parser, so a document that is too deep is never built.
    if (nestsTooDeep(text))
        return std::nullopt;
    // No exceptions: a bad text is an ordinary input here, and the parser validates UTF-8.
    BLDocument parsed = BLDocument::parse(text, nullptr, /*allow_exceptions=*/false);
    // On a syntax error the parser returns a discarded value, which is not an object, so this one
    // test covers errors and wrong roots.
    if (!parsed.is_object())
        return std::nullopt;
    return parsed;
}

BLDocument BLAcceptStateDocument(std::string_view text,
                                 std::optional<std::string>& pendingProviderSelection) {
    // Gets the raw text before parsing, so rejected texts are passed on too.
    BLReportStateDocumentIfAsked(text);
    std::optional<BLDocument> accepted = BLParseStateDocument(text);
    if (!accepted)
        return BLDocument::object();
    if (!pendingProviderSelection)
        return std::move(*accepted);

    // Refers into the optional, so it must not be used after the reset below.
    const std::string& pending = *pendingProviderSelection;
    const std::string incoming = BLStringIn(*accepted, "selectedProvider", "");
    // With "b" pending and listed, a host that reports "a" gets "b" stored and the choice stays
    // pending. When a later document reports "b", the test fails and the choice is cleared. A
    // missing selectedProvider reads as empty and so confirms an empty choice.
    if (pendingSelectionIsListed(*accepted, pending) && pending != incoming) {
        // The parsed document is ours alone, so the pending choice is written into it directly.
        (*accepted)["selectedProvider"] = pending;
        return std::move(*accepted);
    }
    // Reached when the host agrees or no longer lists the choice; the document keeps the host's
    // own selection.
    pendingProviderSelection.reset();
    return std::move(*accepted);
}

std::string BLStatusItemTooltip(const BLDocument& document) {
    // An empty tooltip string is kept; the fallback is for a missing or mistyped one.
    return BLStringIn(document, "tooltip", "Brimlock");
}
