/*
 * Supplies the panel's colours and the rules that pick among them. A rebuild's two flags select a
 * base table and, for high contrast, a copy of it with some entries replaced. The helpers for
 * usage, provider and focus colours read whichever palette they are handed, so they follow that
 * choice without knowing the mode.
 */
#include "BLPalette.h"

// C++ requires these designated initializers to keep the field order of BLPalette, so a new colour
// goes at the same position in the struct and in both tables.
BLPalette BLDarkPalette() {
    return {
        .background = BLHex(0x171B19),
        .surface = BLHex(0x1C211E),
        .track = BLHex(0x252A27),
        .surfaceStrong = BLHex(0x2E3430),
        .border = BLHex(0x313833),
        .textPrimary = BLHex(0xE6EAE7),
        .textSecondary = BLHex(0xA8B0AB),
        .textTertiary = BLHex(0x7A837E),
        .accent = BLHex(0x8FB5A1),
        .accentHover = BLHex(0x9FC0AE),
        .accentPressed = BLHex(0x7AA38E),
        .onAccent = BLHex(0x121614),
        .resetReady = BLHex(0x8FB5A1),
        .warning = BLHex(0xC9A06A),
        .critical = BLHex(0xD08888),
        .usageNormal = BLHex(0x6B7F72),
        .providerDefault = BLHex(0xD2D7D4),
        .providerClaudeCode = BLHex(0xE0936C),
        .providerGrok = BLHex(0xE6E6E6),
        .providerCursor = BLHex(0x6BB8AE),
        .providerAntigravity = BLHex(0x8AB0D8),
        .providerDevin = BLHex(0xB0AFD6),
        .providerDroid = BLHex(0xE29A6B),
        .providerAmp = BLHex(0xE58278),
    };
}

BLPalette BLLightPalette() {
    return {
        .background = BLHex(0xFBFBFB),
        .surface = BLHex(0xFFFFFF),
        .track = BLHex(0xF1F2F1),
        .surfaceStrong = BLHex(0xEAEBEA),
        .border = BLHex(0xE4E6E4),
        .textPrimary = BLHex(0x1A1F1C),
        .textSecondary = BLHex(0x5C635E),
        .textTertiary = BLHex(0x8B918C),
        .accent = BLHex(0x5A7D6C),
        .accentHover = BLHex(0x4E6F60),
        .accentPressed = BLHex(0x425E51),
        .onAccent = BLHex(0xF7FAF8),
        .resetReady = BLHex(0x5A7D6C),
        .warning = BLHex(0xB07A2E),
        .critical = BLHex(0xB04A4A),
        .usageNormal = BLHex(0x8FA094),
        .providerDefault = BLHex(0x2A322E),
        .providerClaudeCode = BLHex(0xB75C2C),
        .providerGrok = BLHex(0x111111),
        .providerCursor = BLHex(0x3D7A72),
        .providerAntigravity = BLHex(0x3B6FA8),
        .providerDevin = BLHex(0x4C4A6E),
        .providerDroid = BLHex(0xC76B2D),
        .providerAmp = BLHex(0xB83D32),
    };
}

tk::Color BLHex(std::uint32_t rgb) {
    return tk::Color::fromHex(rgb);
}

BLPalette BLPaletteForDark(bool dark) {
    return dark ? BLDarkPalette() : BLLightPalette();
}

// Overrides a copy of the ordinary palette, so an entry not assigned here, such as background or a
// provider accent, keeps its ordinary value. The dark branch returns early because the light
// values below would otherwise overwrite it.
BLPalette BLHighContrastPalette(bool dark) {
    BLPalette p = BLPaletteForDark(dark);
    if (dark) {
        p.track = BLHex(0x676B69);
        p.textSecondary = BLHex(0xECEEED);
        p.textTertiary = BLHex(0x8C938F);
        p.warning = BLHex(0xDCC19E);
        p.critical = BLHex(0xE4BBBB);
        p.usageNormal = BLHex(0xBEC7C1);
        return p;
    }
    p.track = BLHex(0x8E908E);
    p.textSecondary = BLHex(0x242725);
    p.textTertiary = BLHex(0x676B67);
    p.accent = BLHex(0x4B685A);
    // Copied after accent is replaced, so both stay equal as in the ordinary tables; placed
    // earlier, it would pick up 0x5A7D6C instead of 0x4B685A.
    p.resetReady = p.accent;
    p.warning = BLHex(0x573C17);
    p.critical = BLHex(0x6C2E2E);
    p.usageNormal = BLHex(0x3C433E);
    return p;
}

BLPalette BLPaletteFor(bool dark, bool highContrast) {
    return highContrast ? BLHighContrastPalette(dark) : BLPaletteForDark(dark);
}

// Taking the accent from the palette passed in gives the ring the darker accent in the light
// high-contrast variant.
tk::Color BLFocusRingColor(const BLPalette& palette) {
    return palette.accent;
}

// The higher threshold is tested first, since 90 also passes the test for 70. So 69 is normal, 70
// and 89 are warning, and 90 or anything above, even past 100, is critical.
tk::Color BLUsageFill(std::int64_t usedPct, const BLPalette& palette) {
    if (usedPct >= 90)
        return palette.critical;
    if (usedPct >= 70)
        return palette.warning;
    return palette.usageNormal;
}

// The comparison is case-sensitive, so "grok" or an empty key falls through to the default.
tk::Color BLProviderAccent(std::string_view provider, const BLPalette& palette) {
    if (provider == "CLAUDE_CODE")
        return palette.providerClaudeCode;
    if (provider == "GROK")
        return palette.providerGrok;
    if (provider == "CURSOR")
        return palette.providerCursor;
    if (provider == "ANTIGRAVITY")
        return palette.providerAntigravity;
    if (provider == "DEVIN")
        return palette.providerDevin;
    if (provider == "DROID")
        return palette.providerDroid;
    if (provider == "AMP")
        return palette.providerAmp;
    return palette.providerDefault;
}

// Scales the existing alpha rather than replacing it, so a translucent colour keeps its
// proportion: alpha 0.5 with factor 0.5 gives 0.25. The empty check must come before the
// dereference.
tk::OptionalColor BLFaded(const tk::OptionalColor& color, double factor) {
    if (!color)
        return std::nullopt;
    return color->withAlpha(color->alpha * factor);
}
