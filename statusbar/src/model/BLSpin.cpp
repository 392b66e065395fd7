#include "BLSpin.h"

#include <algorithm>
#include <cmath>

#include "BLPalette.h"

namespace {
constexpr double kHalfTurnSeconds = BLMotionSpinner / 2;
// Below this time to upright the glyph settles forward; above it, it passed upright less than
// 0.027 s ago and would otherwise turn almost half a revolution more.
constexpr double kSnapThreshold = 0.423;
} // namespace

double BLSpinPhase(double start, double t) {
    return std::fmod(std::max(t - start, 0.0), BLMotionSpinner);
}

double BLSpinTimeToUpright(double start, double stop) {
    return kHalfTurnSeconds - std::fmod(BLSpinPhase(start, stop), kHalfTurnSeconds);
}

double BLSpinSettleDuration(double start, double stop) {
    const double u = BLSpinTimeToUpright(start, stop);
    return u < kSnapThreshold ? 2 * u : 0;
}
