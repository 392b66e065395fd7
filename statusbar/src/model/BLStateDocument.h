// Typed reads of the panel's state document. The host sends whatever JSON it likes; every read
// names a fallback and a value of the wrong JSON type counts as missing, so nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

using BLDocument = nlohmann::json;

// An empty object and an empty array that reads can hand out by reference.
const BLDocument& BLEmptyDocument();
const BLDocument& BLEmptyArray();

// The value under key when dict is an object holding it, else null.
const BLDocument* BLValueIn(const BLDocument& dict, std::string_view key);

// The string rule: a JSON string as is; anything else gives the fallback.
std::string BLStringIn(const BLDocument& dict, std::string_view key, std::string_view fallback);

// The integer rule: numbers truncate toward zero, booleans give 1 and 0, strings give their
// leading decimal digits (after white space and a sign; 0 when there are none); null, arrays and
// objects give the fallback. Values beyond the signed 64-bit range saturate.
std::int64_t BLIntegerValue(const BLDocument* value, std::int64_t fallback);
std::int64_t BLIntegerIn(const BLDocument& dict, std::string_view key, std::int64_t fallback);

// The flag rule: non-zero numbers (fractions truncate first), true, and strings whose first
// character after white space, a sign and leading zeros is Y, y, T, t or 1..9.
bool BLFlagValue(const BLDocument* value);
bool BLBoolIn(const BLDocument& dict, std::string_view key);

// The array rule: the value when it is an array, else an empty array.
const BLDocument& BLArrayIn(const BLDocument& dict, std::string_view key);

// An element of an array of objects: a non-object reads as an empty object.
const BLDocument& BLObjectElement(const BLDocument& element);

std::string BLLayoutName(const BLDocument& document);
bool BLIsDenseLayout(const BLDocument& document);
bool BLIsRemainingDisplayMode(const BLDocument& document);

// The document's darkTheme flag when it is a number, boolean or string, else systemDark.
bool BLResolveDarkTheme(const BLDocument& document, bool systemDark);
// The same with the system appearance asked at the moment of the call.
bool BLResolveDarkTheme(const BLDocument& document);

// Parses a state document: only a JSON object is accepted; anything else (a parse error, an
// array, a bare value, an empty text, bytes that are not UTF-8, or arrays and objects nested
// more than 256 deep, which no state document needs and which would exhaust the stack when
// a parsed document is copied) yields nothing.
std::optional<BLDocument> BLParseStateDocument(std::string_view text);

// Accepts a document text against the panel's pending provider choice and returns the document
// to store. While the host still reports another selection and the chosen filter is still listed
// (or the choice is the empty "All" chip), the stored copy carries the pending choice; once the
// host confirms it, or drops the filter, the pending choice is cleared. A text that is not a
// document stores an empty one and leaves the pending choice alone.
BLDocument BLAcceptStateDocument(std::string_view text,
                                 std::optional<std::string>& pendingProviderSelection);

// The status item's tooltip for a stored document.
std::string BLStatusItemTooltip(const BLDocument& document);
