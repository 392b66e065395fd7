// Paths: arcs become quarter-turn cubic segments in the chosen direction.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Path.h"

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<tk::Point> segmentEnds(const tk::Path& p) {
    std::vector<tk::Point> ends;
    for (const auto& e : p.elements())
        if (e.kind == tk::Path::Kind::Cubic)
            ends.push_back(e.points[2]);
    return ends;
}

void expectNear(tk::Point a, tk::Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

// The point of a cubic element at parameter 0.5, from the segment's start.
tk::Point midpoint(tk::Point p0, const tk::Path::Element& e) {
    const tk::Point* c = e.points;
    return {(p0.x + 3 * c[0].x + 3 * c[1].x + c[2].x) / 8,
            (p0.y + 3 * c[0].y + 3 * c[1].y + c[2].y) / 8};
}

} // namespace

TEST(Path, ArcsSweepInTheirDirectionInQuarterTurns) {
    struct Case {
        double start, end;
        bool clockwise;
        std::vector<tk::Point> ends;
    };
    const tk::Point c{10, 10};
    const Case cases[] = {
        // Increasing angles, a quarter turn: one segment ending at +y.
        {0, kPi / 2, false, {{10, 15}}},
        // From 270° to 90° increasing passes through 0° (two quarter turns).
        {3 * kPi / 2, kPi / 2, false, {{15, 10}, {10, 15}}},
        // Decreasing from 0° to 90° goes the long way round: three quarter turns.
        {0, kPi / 2, true, {{10, 5}, {5, 10}, {10, 15}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.start << " to " << k.end << " cw " << k.clockwise);
        tk::Path p;
        p.addArc(c, 5, k.start, k.end, k.clockwise);
        ASSERT_EQ(p.elements().front().kind, tk::Path::Kind::Move);
        auto ends = segmentEnds(p);
        ASSERT_EQ(ends.size(), k.ends.size());
        for (std::size_t i = 0; i < ends.size(); ++i)
            expectNear(ends[i], k.ends[i]);
    }
}

TEST(Path, CubicArcSegmentsStayOnTheCircle) {
    tk::Path p;
    p.addArc({0, 0}, 9, 0.3, 2.0, false);
    tk::Point start = p.elements()[0].points[0];
    const auto& seg = p.elements()[1];
    tk::Point mid = midpoint(start, seg);
    EXPECT_NEAR(std::hypot(mid.x, mid.y), 9, 9 * 3e-4);
}

TEST(Path, ArcAfterACurrentPointJoinsWithALineAndTransformsApply) {
    tk::Path p;
    p.moveTo({0, 0});
    // Scale by 2 about the origin: the arc of radius 1 about (3, 0) lands at radius 2 about (6, 0).
    p.addArc({3, 0}, 1, kPi, 0, true, tk::AffineTransform::scaling(2, 2));
    ASSERT_GE(p.elements().size(), 3u);
    EXPECT_EQ(p.elements()[1].kind, tk::Path::Kind::Line);
    expectNear(p.elements()[1].points[0], {4, 0});
    expectNear(*p.currentPoint(), {8, 0});
}

TEST(Path, RoundedRectClampsItsRadiusAndCloses) {
    tk::Path p;
    p.addRoundedRect({0, 0, 20, 8}, 100);
    auto expectBounds = [](const tk::Rect& got, const tk::Rect& want) {
        EXPECT_NEAR(got.minX(), want.minX(), 1e-9);
        EXPECT_NEAR(got.minY(), want.minY(), 1e-9);
        EXPECT_NEAR(got.width(), want.width(), 1e-9);
        EXPECT_NEAR(got.height(), want.height(), 1e-9);
    };
    expectBounds(p.controlBounds(), {0, 0, 20, 8});
    EXPECT_EQ(p.elements().back().kind, tk::Path::Kind::Close);
    expectBounds(p.transformed(tk::AffineTransform::translation(5, 5)).controlBounds(),
                 {5, 5, 20, 8});
}
