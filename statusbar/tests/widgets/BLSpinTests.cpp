#include "model/BLSpin.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "views/BLRefreshGlyph.h"

namespace {

TEST(BLSpin, PhaseTimeToUprightAndSettleAtTheBoundaries) {
    struct Case {
        double start;
        double stop;
        double phase;
        double toUpright;
        double settle;
    };
    const Case cases[] = {
        {10, 9, 0, 0.45, 0},         // a stop before the start counts as no progress
        {0, 0, 0, 0.45, 0},          // exactly upright: snaps, nothing to turn
        {0, 2.0, 0.2, 0.25, 0.5},    // into the third revolution
        {0, 0.44, 0.44, 0.01, 0.02}, // just before upright: a short settle forward
        {0, 0.46, 0.46, 0.44, 0},    // just past upright: snaps back
        {0, 0.026, 0.026, 0.424, 0}, // past upright by less than 0.027 s
        {0, 0.028, 0.028, 0.422, 0.844},
        {5, 5.9, 0, 0.45, 0}, // a whole revolution
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.stop);
        EXPECT_NEAR(BLSpinPhase(c.start, c.stop), std::fmod(c.phase, 0.9), 1e-9);
        EXPECT_NEAR(BLSpinTimeToUpright(c.start, c.stop), c.toUpright, 1e-9);
        EXPECT_NEAR(BLSpinSettleDuration(c.start, c.stop), c.settle, 1e-9);
    }
}

// Points of a path, flattened: every move, line and curve end.
std::vector<tk::Point> endPoints(const tk::Path& path) {
    std::vector<tk::Point> points;
    for (const tk::Path::Element& e : path.elements()) {
        if (e.kind == tk::Path::Kind::Move || e.kind == tk::Path::Kind::Line)
            points.push_back(e.points[0]);
        if (e.kind == tk::Path::Kind::Cubic)
            points.push_back(e.points[2]);
    }
    return points;
}

TEST(BLSpin, ClockwiseArcCentresAndDirection) {
    struct Case {
        tk::Point from;
        tk::Point to;
        double radius;
        tk::Point centre;
    };
    const Case cases[] = {
        {{3, 12}, {12, 3}, 9, {12, 12}},
        {{12, 3}, {18.74, 5.74}, 9.75, {11.963, 12.75}},
        {{21, 12}, {12, 21}, 9, {12, 12}},
        {{12, 21}, {5.26, 18.26}, 9.75, {12.037, 11.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y);
        tk::Path path;
        path.moveTo(c.from);
        BLAddClockwiseArc(path, {}, c.from, c.to, c.radius);
        const std::vector<tk::Point> points = endPoints(path);
        ASSERT_GE(points.size(), 2u);
        EXPECT_NEAR(points.back().x, c.to.x, 1e-9);
        EXPECT_NEAR(points.back().y, c.to.y, 1e-9);
        // Every point on the way lies on the circle about the expected centre ...
        for (const tk::Point& p : points)
            EXPECT_NEAR(std::hypot(p.x - c.centre.x, p.y - c.centre.y), c.radius, 2e-3);
        // ... and the arc is the short one, turning toward increasing angles.
        const double a0 = std::atan2(c.from.y - c.centre.y, c.from.x - c.centre.x);
        const auto next = std::find_if(points.begin(), points.end(), [&](tk::Point p) {
            return std::hypot(p.x - c.from.x, p.y - c.from.y) > 1e-6;
        });
        ASSERT_NE(next, points.end());
        const double a1 = std::atan2(next->y - c.centre.y, next->x - c.centre.x);
        EXPECT_GT(std::remainder(a1 - a0, 2 * M_PI), 0);
    }
}

TEST(BLSpin, GlyphPathMapsTheDesignBoxForEitherGeometry) {
    const std::vector<tk::Point> flipped = endPoints(BLCreateRefreshGlyphPath(true, 12));
    const std::vector<tk::Point> upright = endPoints(BLCreateRefreshGlyphPath(false, 12));
    ASSERT_EQ(flipped.size(), upright.size());
    // Design (3, 12) at half scale, then the arrow heads' corners.
    EXPECT_NEAR(flipped.front().x, 1.5, 1e-9);
    EXPECT_NEAR(flipped.front().y, 6, 1e-9);
    for (std::size_t i = 0; i < flipped.size(); ++i) {
        EXPECT_NEAR(upright[i].x, flipped[i].x, 1e-9);
        EXPECT_NEAR(upright[i].y, 12 - flipped[i].y, 1e-9);
    }
    // Four subpaths; the lower arrow is the upper one turned by a half turn about the centre.
    int moves = 0;
    const tk::Path designPath = BLCreateRefreshGlyphPath(true, 24);
    for (const tk::Path::Element& e : designPath.elements())
        moves += e.kind == tk::Path::Kind::Move;
    EXPECT_EQ(moves, 4);
    // The glyph is symmetric under a half turn about the centre: every point has its image.
    const std::vector<tk::Point> design = endPoints(BLCreateRefreshGlyphPath(true, 24));
    for (const tk::Point& p : design) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        const bool hasImage = std::any_of(design.begin(), design.end(), [&](tk::Point q) {
            return std::hypot(q.x - (24 - p.x), q.y - (24 - p.y)) < 1e-9;
        });
        EXPECT_TRUE(hasImage);
    }
    const tk::Rect box = BLCreateRefreshGlyphPath(true, 24).controlBounds();
    EXPECT_GE(box.minX(), 2.5);
    EXPECT_LE(box.maxX(), 21.5);
}

} // namespace
