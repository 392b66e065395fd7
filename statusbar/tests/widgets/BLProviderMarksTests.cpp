/*
 * Checks the provider marks from path text to finished image. analyse() tokenises each path and
 * rewrites it in plain form, and the grammar test renders both forms and compares them pixel by
 * pixel. The remaining tests cover the lookup table, the logo's pixel size and cache, its solid
 * colour, empty results for bad input, and the menu bar moon. The logo tests run on the fixture's
 * platform because the screen scale decides how many pixels a logo gets.
 */
#include "model/BLProviderMarks.h"

#include <cctype>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "model/BLPalette.h"
#include "views/BLProviderLogo.h"

namespace {

using widgets_test::colorNear;

const char* const kProviders[] = {"CODEX",       "CLAUDE_CODE", "GROK",  "CURSOR",
                                  "ANTIGRAVITY", "DEVIN",       "DROID", "AMP"};

// What a path string uses of the SVG path grammar, and the same path rewritten in the plainest
// form (every command letter repeated, every number and flag separated by a space). A renderer
// that took the compact forms wrongly would draw the two differently.
struct PathGrammar {
    std::set<char> commands;
    bool minusAsSeparator = false;   // "6.4-2.1"
    bool secondDecimalPoint = false; // ".5.5"
    bool packedArcFlags = false;     // "0 0120 0"
    bool commas = false;
    std::string expanded;
};

// Numbers per argument group of an SVG path command. Z and unknown letters give 0, and as the
// result is a divisor in analyse, a number there must belong to a command with arguments.
int argumentCount(char command) {
    switch (std::tolower(command)) {
    case 'm':
    case 'l':
    case 't':
        return 2;
    case 'h':
    case 'v':
        return 1;
    case 'c':
        return 6;
    case 's':
    case 'q':
        return 4;
    case 'a':
        return 7;
    default:
        return 0;
    }
}

// Reads the path once, left to right, keeping the current command and the index within its
// argument group. For example "m1 2 3-4" becomes "m 1 2 l 3 -4 " and sets minusAsSeparator: the
// second pair restarts the group, and the 3 is ended by a minus with no space.
PathGrammar analyse(const std::string& d) {
    PathGrammar g;
    std::ostringstream out;
    std::size_t i = 0;
    char command = 0;
    int argument = 0;
    bool previousWasNumber = false;
    // Tells whether anything stood between two tokens, which is what separates an ordinary minus
    // or decimal point from a compact form.
    auto skipSeparators = [&] {
        bool separated = false;
        while (i < d.size() && (d[i] == ' ' || d[i] == ',' || d[i] == '\n')) {
            g.commas |= d[i] == ',';
            separated = true;
            ++i;
        }
        return separated;
    };
    while (true) {
        const bool separated = skipSeparators();
        if (i >= d.size())
            break;
        // An e is left out of the command letters, and the number scan below doesn't take
        // exponents either, so a coordinate such as 1e5 ends in the failed expectation instead of
        // being misread.
        if (std::isalpha(static_cast<unsigned char>(d[i])) && d[i] != 'e') {
            command = d[i++];
            g.commands.insert(command);
            argument = 0;
            previousWasNumber = false;
            // Commands with arguments are written later, with the first number of each group, so
            // that repeated groups get their own letter.
            if (argumentCount(command) == 0)
                out << command << ' ';
            continue;
        }
        const int count = argumentCount(command);
        if (argument == 0) // a repeated group repeats its command (m becomes l)
            out << (previousWasNumber && std::tolower(command) == 'm' ? (command == 'm' ? 'l' : 'L')
                                                                      : command)
                << ' ';
        // Arc arguments 3 and 4, counted from 0, are flags of one character each. In "0 0120 0"
        // the rotation is 0, the flags are 0 and 1, and the end point is 20, 0; reading 0120 as
        // one number would shift the rest.
        const bool isFlag = std::tolower(command) == 'a' && (argument == 3 || argument == 4);
        std::size_t start = i;
        if (isFlag) {
            if (previousWasNumber && !separated)
                g.packedArcFlags = true;
            ++i;
        } else {
            if (d[i] == '-' && previousWasNumber && !separated)
                g.minusAsSeparator = true;
            if (d[i] == '.' && previousWasNumber && !separated)
                g.secondDecimalPoint = true;
            if (d[i] == '+' || d[i] == '-')
                ++i;
            // A second decimal point ends the number, so ".5.5" yields 0.5 twice.
            bool point = false;
            while (i < d.size() &&
                   (std::isdigit(static_cast<unsigned char>(d[i])) || (d[i] == '.' && !point))) {
                point |= d[i] == '.';
                ++i;
            }
        }
        // A character that no rule accepts would leave i unchanged and loop forever, hence the
        // break after the failed check.
        EXPECT_GT(i, start) << "stuck at " << d.substr(start);
        if (i == start)
            break;
        out << std::stod(d.substr(start, i - start)) << ' ';
        previousWasNumber = true;
        argument = (argument + 1) % count;
    }
    g.expanded = out.str();
    return g;
}

TEST(BLProviderMarks, PathsUseTheWholeGrammarAndRenderAsTheirPlainForm) {
    tk::testing::TestPlatform platform; // bitmaps come from the platform
    std::set<char> commands;
    bool minus = false, decimal = false, flags = false, commas = false;
    for (const char* provider : kProviders) {
        SCOPED_TRACE(provider);
        const std::string d = BLProviderPathData(provider);
        const PathGrammar g = analyse(d);
        commands.insert(g.commands.begin(), g.commands.end());
        minus |= g.minusAsSeparator;
        decimal |= g.secondDecimalPoint;
        flags |= g.packedArcFlags;
        commas |= g.commas;

        const double box = BLProviderViewBox(provider);
        const tk::Image compact = BLRenderMarkImage(d, box, std::nullopt, 48, 48);
        const tk::Image plain = BLRenderMarkImage(g.expanded, box, std::nullopt, 48, 48);
        ASSERT_TRUE(compact);
        ASSERT_TRUE(plain);
        int covered = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                const double a = compact.pixel(x, y).alpha;
                covered += a > 0.5;
                ASSERT_NEAR(a, plain.pixel(x, y).alpha, 0.02) << x << "," << y;
            }
        }
        // Two blank images would agree perfectly, so more than 288 of the 2304 pixels must be
        // covered.
        EXPECT_GT(covered, 48 * 48 / 8); // a real mark, not a speck
    }
    // An exact set, not a minimum: a changed mark that brings in another command, or drops the
    // last use of one, fails here.
    EXPECT_EQ(commands, (std::set<char>{'M', 'L', 'H', 'V', 'C', 'A', 'Z', 'm', 'l', 'h', 'v', 'c',
                                        's', 'a', 'z'}));
    EXPECT_TRUE(minus);
    EXPECT_TRUE(decimal);
    EXPECT_TRUE(flags);
    EXPECT_TRUE(commas);
}

TEST(BLProviderMarks, TableRowsAndTheDefault) {
    struct Case {
        const char* provider;
        const char* path;
        double viewBox;
        double scale;
    };
    // DROID is drawn in a 508-unit box, the others in 24. Unknown and differently cased names take
    // the whole CODEX row, so path, box and scale stay consistent.
    const Case cases[] = {
        {"CODEX", kBLPathCodex, 24, 0.70},
        {"CLAUDE_CODE", kBLPathClaudeCode, 24, 0.76},
        {"GROK", kBLPathGrok, 24, 0.76},
        {"CURSOR", kBLPathCursor, 24, 0.72},
        {"ANTIGRAVITY", kBLPathAntigravity, 24, 0.74},
        {"DEVIN", kBLPathDevin, 24, 0.74},
        {"DROID", kBLPathDroid, 508, 0.78},
        {"AMP", kBLPathAmp, 24, 0.84},
        {"claude_code", kBLPathCodex, 24, 0.70},
        {"", kBLPathCodex, 24, 0.70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        EXPECT_EQ(BLProviderPathData(c.provider), c.path);
        EXPECT_EQ(BLProviderViewBox(c.provider), c.viewBox);
        EXPECT_EQ(BLProviderIconScale(c.provider), c.scale);
    }
}

class BLProviderLogo : public widgets_test::PlatformTest {
protected:
    void setScreenScale(double scale) {
        tk::Screen screen = platform.screens().front();
        screen.backingScaleFactor = scale;
        platform.setScreens({screen});
    }
};

TEST_F(BLProviderLogo, PixelSizeFollowsTheScreenScale) {
    const tk::Color accent = BLDarkPalette().providerClaudeCode;
    struct Case {
        double screenScale;
        int px;
    };
    // Avatar 16 at mark scale 0.76: 12.16 points.
    const Case cases[] = {{2, 25}, {1, 13}, {0, 25}, {3, 37}};
    // Pixels are rounded up: 12.16 x 2 = 24.32 gives 25, x 1 gives 13, x 3 = 36.48 gives 37. A
    // scale of 0 is treated as 2. The size in points stays 12.16 throughout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenScale);
        setScreenScale(c.screenScale);
        const tk::Image logo = BLProviderLogoImage("CLAUDE_CODE", accent, 16 * 0.76);
        ASSERT_TRUE(logo);
        EXPECT_EQ(logo.pixelWidth(), c.px);
        EXPECT_EQ(logo.pixelHeight(), c.px);
        EXPECT_DOUBLE_EQ(logo.size().width, 12.16);
        EXPECT_DOUBLE_EQ(logo.size().height, 12.16);
    }
}

TEST_F(BLProviderLogo, CacheHitsAndMisses) {
    const BLPalette dark = BLDarkPalette();
    const tk::Image first = BLProviderLogoImage("GROK", dark.providerGrok, 14);
    ASSERT_TRUE(first);
    EXPECT_EQ(BLProviderLogoImage("GROK", dark.providerGrok, 14).identity(), first.identity());
    // Another colour (the light theme), another pixel size, another provider: rendered anew.
    const tk::Image light = BLProviderLogoImage("GROK", BLLightPalette().providerGrok, 14);
    EXPECT_NE(light.identity(), first.identity());
    EXPECT_NE(BLProviderLogoImage("GROK", dark.providerGrok, 15).identity(), first.identity());
    EXPECT_NE(BLProviderLogoImage("AMP", dark.providerGrok, 14).identity(), first.identity());
    // The same 14 points now need 14 pixels instead of 28, so the pixel size must be part of the
    // key.
    setScreenScale(1);
    const tk::Image onePx = BLProviderLogoImage("GROK", dark.providerGrok, 14);
    EXPECT_NE(onePx.identity(), first.identity());
    EXPECT_EQ(onePx.pixelWidth(), 14);
    // A missing provider is the CODEX key.
    const tk::Image codex = BLProviderLogoImage(std::nullopt, dark.providerDefault, 14);
    EXPECT_EQ(BLProviderLogoImage("CODEX", dark.providerDefault, 14).identity(), codex.identity());
}

TEST_F(BLProviderLogo, MarkIsASolidSilhouetteInTheColour) {
    const tk::Color accent = BLLightPalette().providerAmp;
    const tk::Image amp = BLProviderLogoImage("AMP", accent, 24); // 48 px at scale 2
    ASSERT_TRUE(amp);
    // Inside the bolt's lower stroke, and outside it at the top-left corner.
    EXPECT_TRUE(colorNear(amp.pixel(24, 34), accent));
    EXPECT_EQ(amp.pixel(2, 2).alpha, 0);
    // The lower-case key draws the CODEX mark: a ring around a hole in the centre.
    const tk::Image codex = BLProviderLogoImage("codex", accent, 24);
    EXPECT_TRUE(colorNear(codex.pixel(24, 8), accent));
    EXPECT_EQ(codex.pixel(24, 24).alpha, 0);
}

TEST_F(BLProviderLogo, RejectedDocumentGivesNoImage) {
    // Path data that breaks the document around it, and a size of 0, both give an empty image,
    // which callers have to test for.
    EXPECT_FALSE(BLRenderMarkImage("M0 0\"/><broken", 24, BLHex(0x123456), 12, 24));
    EXPECT_FALSE(BLProviderLogoImage("CODEX", BLHex(0x123456), 0));
}

TEST_F(BLProviderLogo, MoonTemplateImage) {
    const tk::Image moon = BLMenuBarMoonImage();
    ASSERT_TRUE(moon);
    EXPECT_TRUE(moon.isTemplate());
    EXPECT_EQ(moon.size(), (tk::Size{16, 16}));

    // At 4 pixels per point: r = 6.6, centre (8, 8), the ellipse's half-width k = 3.96.
    const tk::Image pixels = moon.rasterized(64, 64);
    // Takes points with y up and turns them into pixel rows counted from the top: (5, 8) reads
    // pixel (20, 32).
    auto alphaAt = [&](double x, double yUp) {
        return pixels.pixel(static_cast<int>(x * 4), static_cast<int>((16 - yUp) * 4)).alpha;
    };
    EXPECT_NEAR(alphaAt(5, 8), 1.0, 0.02);     // the body, left half
    EXPECT_NEAR(alphaAt(10, 8), 1.0, 0.02);    // the body, inside the half-ellipse
    // 5.5 right of the centre: past the half-ellipse at 3.96 but within the radius of 6.6.
    EXPECT_NEAR(alphaAt(13.5, 8), 0.38, 0.02); // the crescent: only the faint disc
    EXPECT_NEAR(alphaAt(8, 14), 1.0, 0.05);    // near the top of the disc
    EXPECT_EQ(alphaAt(15.5, 8), 0);            // outside the disc
    EXPECT_EQ(alphaAt(1, 1), 0);
    EXPECT_LT(pixels.pixel(35, 33).red + pixels.pixel(35, 33).green, 0.05); // drawn in black
}

TEST_F(BLProviderLogo, MoonInAWideRectangleKeepsItsRadius) {
    const tk::Image moon = BLMenuBarMoonImage();
    tk::Image wide = tk::Image::bitmap(20, 16);
    wide.paint([&](tk::Canvas& canvas) {
        // The handler's space has y up from the rectangle's bottom-left.
        canvas.translate(0, 16);
        canvas.scale(1, -1);
        (*moon.drawHandler())(canvas, {0, 0, 20, 16});
    });
    // Centre (10, 8), r = 6.6: the disc spans x 3.4 .. 16.6.
    EXPECT_GT(wide.pixel(5, 8).alpha, 0.95);
    EXPECT_EQ(wide.pixel(2, 8).alpha, 0);
    EXPECT_NEAR(wide.pixel(15, 8).alpha, 0.38, 0.03);
    // A disc stretched to the width would reach 10 + 6.6 x 1.25 = 18.25 and cover this pixel.
    EXPECT_EQ(wide.pixel(17, 8).alpha, 0);
}

} // namespace
