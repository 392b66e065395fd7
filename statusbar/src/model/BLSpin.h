// Timing of the refresh glyph's spin. A spin's start and stop live in a session kept per refresh
// key across panel rebuilds, so that every rebuilt button resumes the rotation at the phase the
// old one had and a finished refresh decelerates to the nearest upright orientation.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

struct BLSpinSession {
    double startedAt = 0; // media-clock seconds; kept for the whole life of the session
    double stoppedAt = 0; // when the refresh was seen to end; 0 while spinning
};

using BLSpinSessionMap = std::unordered_map<std::string, std::shared_ptr<BLSpinSession>>;

inline constexpr const char* BLHeaderRefreshKey = "header";
inline constexpr const char* BLSpinAnimationKey = "blSpin";

// How far into its current revolution a spin started at start is at t; in [0, 0.9).
double BLSpinPhase(double start, double t);
// Time until the glyph is next upright (it is symmetric under a half turn); in (0, 0.45].
double BLSpinTimeToUpright(double start, double stop);
// Twice the time to upright, or 0 when the glyph passed upright so recently that it snaps back.
double BLSpinSettleDuration(double start, double stop);
