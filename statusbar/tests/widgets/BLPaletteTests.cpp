#include "BLPalette.h"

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
    EXPECT_EQ(BLHex(0x8FB5A1), (tk::Color{0x8F / 255.0, 0xB5 / 255.0, 0xA1 / 255.0, 1}));
}

TEST(BLPalette, UsageFillThresholds) {
    const BLPalette p = BLDarkPalette();
    struct Case {
        std::int64_t usedPct;
        tk::Color expected;
    };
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
    const tk::Color overlay = BLDarkPalette().textPrimary.withAlpha(0.06);
    EXPECT_DOUBLE_EQ(BLFaded(overlay, 0.5)->alpha, 0.03);
    EXPECT_EQ(BLFaded(overlay, 0.5)->red, overlay.red);
    EXPECT_EQ(BLFaded(tk::Color::clear(), 0.5), tk::Color::clear());
    EXPECT_EQ(BLFaded(overlay, 1), overlay);
    EXPECT_FALSE(BLFaded(std::nullopt, 0.5).has_value());
}

TEST(BLPalette, EasingCurves) {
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
