// Keyed basic animations, evaluated from the media clock. An animation interpolates one
// property (a key path such as "backgroundColor" or "transform.rotation.z") from a value to a
// value over its duration, possibly repeating, with a cubic-Bézier timing curve.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "Color.h"
#include "Geometry.h"

namespace tk {

// A value a layer property can take: numbers, colours, points and rectangles. std::monostate is
// "no value" (a missing colour).
using AnimValue = std::variant<std::monostate, double, Color, Point, Rect>;

// Linear blend of two values of the same kind; mismatched kinds jump to b at t >= 0.5.
AnimValue interpolate(const AnimValue& a, const AnimValue& b, double t);

// A cubic Bézier from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2), held in single
// precision like the platform's timing functions.
struct TimingFunction {
    float x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42f, 0, 0.58f, 1}; }
    static TimingFunction defaultCurve() { return {0.25f, 0.1f, 0.25f, 1}; }
    // The curve's y for a time fraction x in [0, 1].
    double evaluate(double x) const;
    friend bool operator==(const TimingFunction&, const TimingFunction&) = default;
};

struct BasicAnimation {
    std::string keyPath;
    AnimValue from;
    AnimValue to;
    double duration = 0.25;
    // Media time of the start; none means the moment the animation is added. May lie in the
    // past, which starts the animation part-way through.
    std::optional<double> beginTime;
    // Number of cycles; infinity repeats forever.
    double repeatCount = 1;
    // When false the final value is held after the end (until the animation is removed).
    bool removedOnCompletion = true;
    TimingFunction timing = TimingFunction::linear();
    // Called on the main queue once the animation has run its course (finished true) or was
    // removed or replaced before that (finished false).
    std::function<void(bool finished)> completion;

    static constexpr double forever = HUGE_VAL;

    // The end of the active time, for a begin time already resolved.
    double endTime() const { return *beginTime + duration * repeatCount; }
    // The animated value at media time t; none before the start and, when removed on
    // completion, after the end.
    std::optional<AnimValue> valueAt(double t) const;
};

} // namespace tk
