#include "BLProviderMarks.h"

#include <array>
#include <string_view>

// Simple geometric marks drawn for this panel. They are written in the compact forms the SVG
// path grammar allows (no separator before a minus sign or a second decimal point, arc flags run
// together) because hand-written and exported path data looks like that; the renderer has to take
// the grammar in full.
const char* const kBLPathCodex = "M12,2L20.66,7V17L12,22 3.34,17V7ZM12 7.5A4.5 4.5 0 1 0 12 16.5 "
                                 "4.5 4.5 0 1 0 12 7.5Z";
const char* const kBLPathClaudeCode =
    "M12 1.5l2.1 6.4 6.4-2.1-4.3 5.2 4.3 5.2-6.4-2.1L12 22.5l-2.1-"
    "6.4-6.4 2.1 4.3-5.2-4.3-5.2 6.4 2.1z";
const char* const kBLPathGrok = "M2 12a10 10 0 0120 0 10 10 0 01-20 0zm2.5 0a7.5 7.5 0 0015 0 7.5 "
                                "7.5 0 00-15 0zM16.6 5.6l1.8 1.8-11 11-1.8-1.8z";
const char* const kBLPathCursor = "M5 2.5V20l4.6-4.4 3 6.4 2.9-1.3-3-6.3H19z";
const char* const kBLPathAntigravity = "M3 20C3 11 7 3 12 3s9 8 9 17h-4c0-6-2.2-12-5-12s-5 6-5 12z";
const char* const kBLPathDevin = "M6 3h12a3 3 0 013 3v12a3 3 0 01-3 3H6a3 3 0 01-3-3V6a3 3 0 013-"
                                 "3zm1.5 7.5a1.5 1.5 0 103 0 1.5 1.5 0 10-3 0zm6 0a1.5 1.5 0 103 0 "
                                 "1.5 1.5 0 10-3 0zM7 15.5h10v2H7z";
const char* const kBLPathDroid = "M40 254A214 214 0 1 1 468 254 214 214 0 1 1 40 254ZM164 "
                                 "204a36 36 0 1 0 72 0 36 36 0 1 0-72 0Zm108 0a36 36 0 1 0 72 0 36 "
                                 "36 0 1 0-72 0ZM154 316C200 360 308 360 354 316L354 356C308 400 "
                                 "200 400 154 356Z";
const char* const kBLPathAmp = "M14 1.5L4.5 13.5H11l-1.5 9L19.5 10.5H13l1-9zm-1.5 11.5.5.5-.5.5-"
                               ".5-.5z";

namespace {

struct ProviderMark {
    std::string_view key;
    const char* const* pathData;
    double viewBox;
    double iconScale;
};

// The first row is the default for every key that is not listed.
const std::array<ProviderMark, 8> kMarks = {{
    {"CODEX", &kBLPathCodex, 24, 0.70},
    {"CLAUDE_CODE", &kBLPathClaudeCode, 24, 0.76},
    {"GROK", &kBLPathGrok, 24, 0.76},
    {"CURSOR", &kBLPathCursor, 24, 0.72},
    {"ANTIGRAVITY", &kBLPathAntigravity, 24, 0.74},
    {"DEVIN", &kBLPathDevin, 24, 0.74},
    {"DROID", &kBLPathDroid, 508, 0.78},
    {"AMP", &kBLPathAmp, 24, 0.84},
}};

const ProviderMark& markFor(std::string_view provider) {
    for (const ProviderMark& mark : kMarks) {
        if (mark.key == provider)
            return mark;
    }
    return kMarks.front();
}

} // namespace

std::string_view BLProviderMarkKey(std::string_view provider) {
    return markFor(provider).key;
}

const char* BLProviderPathData(std::string_view provider) {
    return *markFor(provider).pathData;
}

double BLProviderViewBox(std::string_view provider) {
    return markFor(provider).viewBox;
}

double BLProviderIconScale(std::string_view provider) {
    return markFor(provider).iconScale;
}
