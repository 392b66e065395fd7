// An integrator's diagnostic for state documents: what the typed reads ignore or default, one
// finding per key, named by its path ("accounts[0].windows[1].usedPct"). The panel itself never
// reports anything; this only describes, and changes nothing the panel shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The environment variable that turns the report on (any value but empty or "0").
inline constexpr const char* BLStateDocumentDiagnosticsVariable = "BRIMLOCK_STATUSBAR_DIAGNOSTICS";

// What reading the document text ignores or defaults, keys of an object in alphabetical order;
// empty when every key is read as sent.
std::vector<std::string> BLStateDocumentFindings(std::string_view text);

// When the variable is set, writes the findings for one update to standard error, each line
// "brimlock-statusbar: update N: ...", or one line saying that every key was read as sent.
void BLReportStateDocumentIfAsked(std::string_view text);
