// The panel's colours: one record of 24 opaque sRGB colours in a dark and a light variant, chosen
// per rebuild from the state document and handed by value to every view builder.
#pragma once

#include <cstdint>
#include <string_view>

#include "Animation.h"
#include "Color.h"

struct BLPalette {
    tk::Color background;
    tk::Color surface;
    tk::Color track;
    tk::Color surfaceStrong;
    tk::Color border;
    tk::Color textPrimary;
    tk::Color textSecondary;
    tk::Color textTertiary;
    tk::Color accent;
    tk::Color accentHover;
    tk::Color accentPressed;
    tk::Color onAccent;
    tk::Color resetReady;
    tk::Color warning;
    tk::Color critical;
    tk::Color usageNormal;
    tk::Color providerDefault;
    tk::Color providerClaudeCode;
    tk::Color providerGrok;
    tk::Color providerCursor;
    tk::Color providerAntigravity;
    tk::Color providerDevin;
    tk::Color providerDroid;
    tk::Color providerAmp;
};

inline constexpr double BLMotionFast = 0.1;
inline constexpr double BLMotionNormal = 0.18;
inline constexpr double BLMotionSpinner = 0.9;
inline constexpr double BLRadiusXs = 4;

// Colour transitions and the provider indicator's slide.
inline tk::TimingFunction BLStandardEasing() {
    return {0.4f, 0.0f, 0.2f, 1.0f};
}
// The refresh glyph's settle: it starts with slope exactly 2 and eases to a stop.
inline tk::TimingFunction BLDecelerateEasing() {
    return {1.0f / 3, 2.0f / 3, 2.0f / 3, 1.0f};
}

// The opaque sRGB colour of 0xRRGGBB.
tk::Color BLHex(std::uint32_t rgb);

BLPalette BLDarkPalette();
BLPalette BLLightPalette();
BLPalette BLPaletteForDark(bool dark);
// The variants for a desktop that asks for higher contrast: the same hues, darker or lighter so
// that every text is at least 4.5:1 against what it is drawn on, and every bar, track and focus
// ring at least 3:1.
BLPalette BLHighContrastPalette(bool dark);
// The palette of a rebuild: the high-contrast variant where the desktop asks for it.
BLPalette BLPaletteFor(bool dark, bool highContrast);

// The ring around the control that has the keyboard focus.
tk::Color BLFocusRingColor(const BLPalette& palette);

// The usage bar's colour for a used percentage (also in "Remaining" display mode).
tk::Color BLUsageFill(std::int64_t usedPct, const BLPalette& palette);

// The accent of a provider key, matched exactly; every other key gets providerDefault.
tk::Color BLProviderAccent(std::string_view provider, const BLPalette& palette);

// The colour with its alpha multiplied by factor; a missing colour stays missing.
tk::OptionalColor BLFaded(const tk::OptionalColor& color, double factor);
