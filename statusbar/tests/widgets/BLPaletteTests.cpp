/*
 * Checks the panel's colour tables and the functions that pick or derive colours from them. The
 * first tests fix exact colours, usage thresholds, provider lookups, alpha fading and easing
 * curves. The last builds the high-contrast palettes, flattens the translucent layers with over(),
 * measures the resulting pairs with contrast(), and uses hue() to compare tinted colours with
 * their standard counterparts. Two tests view BLPalette as an array of 24 tk::Color, so a field
 * added to the record means changing that count in both loops and in the size assertion.
 */
#include "model/BLPalette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace {

TEST(BLPalette, VariantsHoldTheirColoursInOrder) {
    const BLPalette dark = BLPaletteForDark(true);
    const BLPalette light = BLPaletteForDark(false);
    EXPECT_EQ(dark.background.toRGBA8(), 0x171B19FFu);
    EXPECT_EQ(dark.providerAmp.toRGBA8(), 0xE58278FFu);
    EXPECT_EQ(light.background.toRGBA8(), 0xFBFBFBFFu);
    EXPECT_EQ(light.onAccent.toRGBA8(), 0xF7FAF8FFu);
    EXPECT_EQ(light.providerAmp.toRGBA8(), 0xB83D32FFu);
    EXPECT_EQ(dark.resetReady, dark.accent);
    EXPECT_EQ(light.resetReady, light.accent);

    // The record is 24 colours in a fixed order; walking it as such finds them all opaque.
    static_assert(sizeof(BLPalette) == 24 * sizeof(tk::Color));
    for (const BLPalette& palette : {dark, light}) {
        const auto* colors = reinterpret_cast<const tk::Color*>(&palette);
        for (int i = 0; i < 24; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(colors[i].alpha, 1.0);
        }
    }
    // BLHex scales each byte by 255, so 0x8F, which is 143, becomes about 0.561. The expected
    // value repeats the same division, which lets the comparison be exact.
    EXPECT_EQ(BLHex(0x8FB5A1), (tk::Color{0x8F / 255.0, 0xB5 / 255.0, 0xA1 / 255.0, 1}));
}

TEST(BLPalette, UsageFillThresholds) {
    const BLPalette p = BLDarkPalette();
    struct Case {
        std::int64_t usedPct;
        tk::Color expected;
    };
    // Both thresholds belong to the higher band: 69 is normal while 70 warns, and 89 warns while
    // 90 is critical. Values outside 0 to 100 are accepted and fall into the nearest band, -5 as
    // normal and 250 as critical.
    const Case cases[] = {{-5, p.usageNormal}, {0, p.usageNormal}, {69, p.usageNormal},
                          {70, p.warning},     {89, p.warning},    {90, p.critical},
                          {100, p.critical},   {250, p.critical}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usedPct);
        EXPECT_EQ(BLUsageFill(c.usedPct, p), c.expected);
    }
}

TEST(BLPalette, ProviderAccentMatchesExactly) {
    const BLPalette p = BLLightPalette();
    struct Case {
        const char* provider;
        tk::Color expected;
    };
    // The lookup is case-sensitive and has no failure result: a wrong case, an empty string or an
    // unknown name yields the default accent, which is also the CODEX colour.
    const Case cases[] = {
        {"CODEX", p.providerDefault},
        {"CLAUDE_CODE", p.providerClaudeCode},
        {"GROK", p.providerGrok},
        {"CURSOR", p.providerCursor},
        {"ANTIGRAVITY", p.providerAntigravity},
        {"DEVIN", p.providerDevin},
        {"DROID", p.providerDroid},
        {"AMP", p.providerAmp},
        {"claude_code", p.providerDefault},
        {"Amp", p.providerDefault},
        {"", p.providerDefault},
        {"OTHER", p.providerDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        EXPECT_EQ(BLProviderAccent(c.provider, p), c.expected);
    }
}

TEST(BLPalette, FadedMultipliesAlpha) {
    // An already translucent colour shows that the factor multiplies the alpha instead of
    // replacing it: 0.06 times 0.5 is 0.03.
    const tk::Color overlay = BLDarkPalette().textPrimary.withAlpha(0.06);
    EXPECT_DOUBLE_EQ(BLFaded(overlay, 0.5)->alpha, 0.03);
    EXPECT_EQ(BLFaded(overlay, 0.5)->red, overlay.red);
    EXPECT_EQ(BLFaded(tk::Color::clear(), 0.5), tk::Color::clear());
    EXPECT_EQ(BLFaded(overlay, 1), overlay);
    EXPECT_FALSE(BLFaded(std::nullopt, 0.5).has_value());
}

TEST(BLPalette, EasingCurves) {
    // With control points at one third and two thirds, the starting slope is y1 / x1 = 0.6667 /
    // 0.3333 = 2, which the near-zero sample below measures.
    const tk::TimingFunction decelerate = BLDecelerateEasing();
    EXPECT_EQ(decelerate.x1, 0.33333334f);
    EXPECT_EQ(decelerate.y1, 0.6666667f);
    EXPECT_EQ(decelerate.x2, 0.6666667f);
    // The settle leaves the spin at spin speed: the curve starts with slope 2.
    EXPECT_NEAR(decelerate.evaluate(1e-4) / 1e-4, 2.0, 1e-3);
    EXPECT_NEAR(decelerate.evaluate(1), 1.0, 1e-9);
    EXPECT_EQ(BLStandardEasing(), (tk::TimingFunction{0.4f, 0, 0.2f, 1}));
}

} // namespace

namespace {

// WCAG 2.1's relative luminance and contrast ratio of opaque sRGB colours.
double luminance(const tk::Color& c) {
    // Undoes the sRGB transfer curve per channel before weighting, since luminance adds up in
    // linear light. Alpha is ignored, so a translucent colour has to go through over() first.
    auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

// Sorting the two luminances makes the argument order irrelevant and keeps the ratio at 1 or
// above. White on black gives (1 + 0.05) / (0 + 0.05) = 21.
double contrast(const tk::Color& a, const tk::Color& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Takes bottom as opaque and returns an opaque colour, so results can be stacked: a channel of 1
// at alpha 0.07 over 0 gives 0.07.
tk::Color over(const tk::Color& top, const tk::Color& bottom) {
    const double a = top.alpha;
    return {top.red * a + bottom.red * (1 - a), top.green * a + bottom.green * (1 - a),
            top.blue * a + bottom.blue * (1 - a), 1};
}

// Hue in degrees from 0 up to 360. A grey has no hue and would divide by zero, so it returns 0.
double hue(const tk::Color& c) {
    const double mx = std::max({c.red, c.green, c.blue});
    const double mn = std::min({c.red, c.green, c.blue});
    if (mx - mn < 1e-9)
        return 0;
    // When red leads and blue exceeds green the first branch is negative, which the final + 360
    // folds back: red 1, green 0, blue 0.5 gives -0.5, then -30, then 330.
    double h = mx == c.red     ? std::fmod((c.green - c.blue) / (mx - mn), 6.0)
               : mx == c.green ? (c.blue - c.red) / (mx - mn) + 2
                               : (c.red - c.green) / (mx - mn) + 4;
    return std::fmod(h * 60 + 360, 360);
}

} // namespace

// Every pair the panel draws, on what it is drawn on (bands and the switcher strip are
// translucent over the background): text at 4.5:1, bars, tracks and the focus ring at 3:1.
TEST(BLPalette, HighContrastPairsMeetTheirRatiosInBothThemes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const BLPalette p = BLHighContrastPalette(dark);
        const tk::Color band = over(p.textPrimary.withAlpha(dark ? 0.07 : 0.05), p.background);
        // Built on the flattened band, so the order of these two lines matters: over() needs an
        // opaque colour underneath.
        const tk::Color strip = over(p.track.withAlpha(0.55), band);
        const tk::Color badge = over(p.accent.withAlpha(0.16), p.background);
        struct Pair {
            const char* what;
            tk::Color foreground, background;
            double needed;
        };
        const Pair pairs[] = {
            {"account name", p.textPrimary, p.background, 4.5},
            {"window label", p.textSecondary, p.background, 4.5},
            {"reset time", p.textTertiary, p.background, 4.5},
            {"selected chip", p.textPrimary, p.surface, 4.5},
            {"chip", p.textSecondary, strip, 4.5},
            {"empty box text", p.textSecondary, p.track, 4.5},
            {"Open app", p.accent, band, 4.5},
            {"Quit", p.textTertiary, band, 4.5},
            {"refresh glyph", p.textSecondary, band, 4.5},
            {"plan badge", p.accent, badge, 4.5},
            {"usage text below 70", p.usageNormal, p.background, 4.5},
            {"usage text 70 to 89, alert", p.warning, p.background, 4.5},
            {"usage text 90 and above", p.critical, p.background, 4.5},
            {"reset summary", p.resetReady, p.background, 4.5},
            {"bar track", p.track, p.background, 3},
            {"bar fill below 70", p.usageNormal, p.track, 3},
            {"bar fill 70 to 89", p.warning, p.track, 3},
            {"bar fill 90 and above", p.critical, p.track, 3},
            {"focus ring on the accounts", BLFocusRingColor(p), p.background, 3},
            {"focus ring in the header and footer", BLFocusRingColor(p), band, 3},
            {"focus ring on the strip", BLFocusRingColor(p), strip, 3},
        };
        for (const Pair& pair : pairs) {
            SCOPED_TRACE(pair.what);
            EXPECT_GE(contrast(pair.foreground, pair.background), pair.needed);
        }

        // Only lightness moves: every tinted colour keeps its hue within a few degrees.
        const BLPalette standard = BLPaletteForDark(dark);
        const auto* from = reinterpret_cast<const tk::Color*>(&standard);
        const auto* to = reinterpret_cast<const tk::Color*>(&p);
        for (int i = 0; i < 24; ++i) {
            SCOPED_TRACE(i);
            const double spread = std::max({from[i].red, from[i].green, from[i].blue}) -
                                  std::min({from[i].red, from[i].green, from[i].blue});
            // Near-greys are skipped because a tiny channel change swings their hue widely; a
            // spread of 0.1 is about 25 steps of 255.
            if (spread > 0.1) {
                EXPECT_NEAR(hue(to[i]), hue(from[i]), 6);
            }
        }
    }
    EXPECT_EQ(BLHighContrastPalette(false).resetReady, BLHighContrastPalette(false).accent);
}
