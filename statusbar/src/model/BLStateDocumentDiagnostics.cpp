/*
 * Checks a state document against tables of the keys the panel reads and collects a line of text
 * for each departure. A table row pairs a key with a rule, and a row for a list points to the
 * table of its elements, so the tables form a tree rooted at kDocument. Findings walks the parsed
 * JSON and that tree together, growing the path as it descends. Text that BLParseStateDocument
 * refuses is never walked and gets a single finding instead. BLReportStateDocumentIfAsked prints
 * the result and parses nothing unless the environment variable asks for it.
 */
#include "BLStateDocumentDiagnostics.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "BLProviderMarks.h"
#include "BLStateDocument.h"

namespace {

// How the panel reads a key: the rules of BLStateDocument.h, and the names some strings select.
enum class Rule { Text, Integer, Flag, Theme, Layout, DisplayMode, Provider, Objects };

struct Shape;

// One row of a table. The walk dereferences elements for Rule::Objects without a check, so such a
// row must name its shape; the other rules never look at it.
struct Key {
    std::string_view name;
    Rule rule;
    const Shape* elements = nullptr; // for Rule::Objects: what each element holds
};

struct Shape {
    std::span<const Key> keys;
};

// Inner tables come first, since later ones take their address. A key the panel starts to read
// needs a row in its table, or it is reported as ignored.
constexpr Key kWindowKeys[] = {
    {"label", Rule::Text},      {"usedPct", Rule::Integer},        {"remainingPct", Rule::Integer},
    {"resetLabel", Rule::Text}, {"compactResetLabel", Rule::Text}, {"resetTooltip", Rule::Text},
    {"quiet", Rule::Flag},
};
constexpr Shape kWindow{kWindowKeys};

constexpr Key kCreditKeys[] = {
    {"title", Rule::Text},
    {"label", Rule::Text},
    {"tooltip", Rule::Text},
    {"urgent", Rule::Flag},
};
constexpr Shape kCredit{kCreditKeys};

constexpr Key kAccountKeys[] = {
    {"id", Rule::Text},
    {"provider", Rule::Provider},
    {"title", Rule::Text},
    {"name", Rule::Text},
    {"planLabel", Rule::Text},
    {"status", Rule::Text},
    {"subtitle", Rule::Text},
    {"alert", Rule::Text},
    {"busy", Rule::Flag},
    {"refreshable", Rule::Flag},
    {"exhausted", Rule::Flag},
    {"windows", Rule::Objects, &kWindow},
    {"resetAvailable", Rule::Integer},
    {"resetUrgent", Rule::Flag},
    {"resetLabel", Rule::Text},
    {"resetTooltip", Rule::Text},
    {"resetCredits", Rule::Objects, &kCredit},
    {"emptyLabel", Rule::Text},
    {"foldedHiddenCount", Rule::Integer},
    {"tightestIndex", Rule::Integer},
    {"foldedLabel", Rule::Text},
};
constexpr Shape kAccount{kAccountKeys};

constexpr Key kFilterKeys[] = {{"id", Rule::Text}, {"label", Rule::Text}};
constexpr Shape kFilter{kFilterKeys};

constexpr Key kDocumentKeys[] = {
    {"accounts", Rule::Objects, &kAccount},
    {"moreAccounts", Rule::Integer},
    {"providerFilters", Rule::Objects, &kFilter},
    {"selectedProvider", Rule::Text},
    {"refreshBusy", Rule::Flag},
    {"refreshEnabled", Rule::Flag},
    {"darkTheme", Rule::Theme},
    {"layout", Rule::Layout},
    {"usageDisplayMode", Rule::DisplayMode},
    {"tooltip", Rule::Text},
};
constexpr Shape kDocument{kDocumentKeys};

std::string kindOf(const BLDocument& value) {
    switch (value.type()) {
    case BLDocument::value_t::null:
        return "null";
    case BLDocument::value_t::object:
        return "an object";
    case BLDocument::value_t::array:
        return "an array";
    case BLDocument::value_t::string:
        return "a string";
    case BLDocument::value_t::boolean:
        return "a boolean";
    default:
        return "a number";
    }
}

// The value as the host wrote it, shortened so one finding stays one readable line.
std::string shown(const BLDocument& value) {
    // The replace handler keeps dump from throwing on invalid UTF-8. Strings come out with their
    // quotes, which count towards the 40 bytes.
    std::string text = value.dump(-1, ' ', false, BLDocument::error_handler_t::replace);
    constexpr std::size_t kMaxShown = 40;
    if (text.size() > kMaxShown)
        text = text.substr(0, kMaxShown) + "...";
    return text;
}

// Levenshtein distance with a single row in place of the full matrix: before pass i, row[j] holds
// the cost of turning the first i - 1 characters of a into the first j of b. Turning "usdpct" into
// "usedpct" takes one insertion and gives 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j - 1, which the write to row[j - 1] has
        // already replaced by the time column j needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The key of the shape a typo most likely meant: the nearest within two edits, case aside.
std::string_view likelyMeant(const Shape& shape, std::string_view name) {
    const std::string lower = lowered(name);
    std::string_view best;
    // Starting at 3 with a strict comparison admits distances 0 to 2, and on a tie the row listed
    // first wins. With no key that close, best stays empty and shape() leaves the hint out.
    std::size_t bestDistance = 3;
    for (const Key& key : shape.keys) {
        const std::size_t distance = editDistance(lower, lowered(key.name));
        if (distance < bestDistance) {
            best = key.name;
            bestDistance = distance;
        }
    }
    return best;
}

class Findings {
public:
    // Matches the keys of one object against the rows of its shape. An unknown key is not
    // descended into, whatever it holds; a known one goes to value(), which comes back here
    // through objects() for nested lists. Absent keys yield no finding.
    void shape(const BLDocument& object, const Shape& shape, const std::string& path) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string at = path.empty() ? it.key() : path + "." + it.key();
            const auto key = std::find_if(shape.keys.begin(), shape.keys.end(),
                                          [&](const Key& k) { return k.name == it.key(); });
            if (key == shape.keys.end()) {
                std::string line = at + ": not a key the panel reads, ignored";
                if (std::string_view meant = likelyMeant(shape, it.key()); !meant.empty())
                    line += " (did you mean \"" + std::string(meant) + "\"?)";
                add(std::move(line));
                continue;
            }
            value(*it, *key, at);
        }
    }

    std::vector<std::string> take() { return std::move(lines_); }

    void add(std::string line) { lines_.push_back(std::move(line)); }

private:
    void wrongType(const BLDocument& value, const std::string& at, const char* wanted,
                   const char* outcome) {
        add(at + ": " + kindOf(value) + ", not " + wanted + ": " + outcome);
    }

    // Applies one rule to one value. The outcome texts restate how the panel's own reads fall
    // back, so the two must change together.
    void value(const BLDocument& value, const Key& key, const std::string& at) {
        switch (key.rule) {
        case Rule::Text:
            if (!value.is_string())
                wrongType(value, at, "a string", "counts as missing");
            return;
        case Rule::Provider:
            if (!value.is_string())
                return wrongType(value, at, "a string", "counts as missing");
            // A provider counts as known when BLProviderMarkKey gives its name back unchanged;
            // otherwise the key it returns is the one reported as drawn.
            if (const std::string& name = value.get_ref<const std::string&>();
                BLProviderMarkKey(name) != name)
                add(at + ": " + shown(value) + " is not a provider the panel knows: drawn as " +
                    std::string(BLProviderMarkKey(name)));
            return;
        case Rule::Integer:
            integer(value, at);
            return;
        case Rule::Flag:
            flag(value, at, "counts as false");
            return;
        case Rule::Theme:
            // Null passes without a finding here, unlike under Rule::Flag, where it is reported as
            // false.
            if (!value.is_null())
                flag(value, at, "the system appearance is used");
            return;
        case Rule::Layout:
            // The two failures differ: a non-string is reported as Cards, an unknown string as
            // compact. The comparison is case-sensitive, so "cards" is unknown too.
            if (!value.is_string())
                return wrongType(value, at, "a string", "the Cards layout is used");
            if (value != "Cards" && value != "OneLine" && value != "Compact")
                add(at + ": " + shown(value) +
                    " is not \"Cards\", \"OneLine\" or \"Compact\": the compact layout is used");
            return;
        case Rule::DisplayMode:
            if (!value.is_string())
                return wrongType(value, at, "a string", "used percentages are shown");
            if (value != "Remaining" && value != "Used")
                add(at + ": " + shown(value) +
                    " is not \"Remaining\" or \"Used\": used percentages are shown");
            return;
        case Rule::Objects:
            objects(value, *key.elements, at);
            return;
        }
    }

    // Stays silent for whole numbers, including a float without a fraction such as 3.0. What is
    // neither that nor missing, such as 3.5, a string or a boolean, goes through BLIntegerValue,
    // so the finding quotes the number that read gives.
    void integer(const BLDocument& value, const std::string& at) {
        if (value.is_number_integer() || value.is_number_unsigned())
            return;
        if (value.is_number_float() && std::trunc(value.get<double>()) == value.get<double>())
            return;
        if (value.is_null() || value.is_array() || value.is_object())
            return wrongType(value, at, "a whole number", "counts as missing");
        add(at + ": " + shown(value) + " is " + kindOf(value) + ", not a whole number: read as " +
            std::to_string(BLIntegerValue(&value, 0)));
    }

    void flag(const BLDocument& value, const std::string& at, const char* missing) {
        if (value.is_boolean())
            return;
        if (value.is_null() || value.is_array() || value.is_object())
            return wrongType(value, at, "a boolean", missing);
        add(at + ": " + shown(value) + " is " + kindOf(value) + ", not a boolean: read as " +
            (BLFlagValue(&value) ? "true" : "false"));
    }

    void objects(const BLDocument& value, const Shape& shape, const std::string& at) {
        if (!value.is_array())
            return wrongType(value, at, "an array", "counts as empty");
        for (std::size_t i = 0; i < value.size(); ++i) {
            const std::string element = at + "[" + std::to_string(i) + "]";
            if (!value[i].is_object()) {
                wrongType(value[i], element, "an object", "read as {}");
                continue;
            }
            // The this-> is required: the parameter shape hides the method of that name.
            this->shape(value[i], shape, element);
        }
    }

    std::vector<std::string> lines_;
};

} // namespace

std::vector<std::string> BLStateDocumentFindings(std::string_view text) {
    Findings findings;
    std::optional<BLDocument> document = BLParseStateDocument(text);
    if (!document) {
        // Parsed once more, only to say why: the panel shows an empty document.
        const BLDocument parsed = BLDocument::parse(text, nullptr, /*allow_exceptions=*/false);
        // With exceptions off, malformed text comes back as a discarded value instead of a throw.
        // The last branch concludes by elimination, so a further reason for refusal in
        // BLParseStateDocument needs its own branch here.
        if (parsed.is_discarded())
            findings.add("the text is not JSON (or not UTF-8): read as {}");
        else if (!parsed.is_object())
            findings.add("the document is " + kindOf(parsed) + ", not an object: read as {}");
        else
            findings.add("the document nests too deep: read as {}");
        return findings.take();
    }
    findings.shape(*document, kDocument, "");
    return findings.take();
}

void BLReportStateDocumentIfAsked(std::string_view text) {
    const char* asked = std::getenv(BLStateDocumentDiagnosticsVariable);
    // Besides an unset or empty variable, only an exact "0" keeps the report off; "false" turns it
    // on.
    if (asked == nullptr || *asked == '\0' || std::string_view(asked) == "0")
        return;
    // Counts reported updates only, from 1. The result of the increment is kept, so all lines of
    // one report carry the same number even if another thread adds one meanwhile.
    static std::atomic<unsigned long> updates{0};
    const unsigned long update = ++updates;
    std::vector<std::string> findings = BLStateDocumentFindings(text);
    if (findings.empty())
        findings.push_back("every key read as sent");
    for (const std::string& finding : findings)
        std::fprintf(stderr, "brimlock-statusbar: update %lu: %s\n", update, finding.c_str());
}
