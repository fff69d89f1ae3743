// Weather: falling flat particles that drift with the wind and are re-seeded at a random screen
// point when they leave the view, and rain streaks (glowing lines from above the camera down to
// the water height). Only in the material realm; both fade out while a realm shift runs. Their
// strengths are the FX state's weatherRate and weatherAmount. Main thread only.
#pragma once

#include "render/effects/fx_tracker.h"

struct GameTracker;

// A screen point {x, y, depth}.
struct FxScreenDepth {
    int16_t x, y, depth;
};

// The screen point at its depth, into world space through the camera's view-to-world transform.
void Fx_ScreenToWorld(const FxScreenDepth* point, MathVector* out);
void Fx_RandomScreenPoint(FxScreenDepth* out);
void Fx_ProcessWeatherParticle(FxPrim* prim, FxTracker* tracker);
// Once a step while weatherAmount is not 0: up to three new streaks.
void Fx_UpdateWeather(FxTracker* tracker);
void Fx_ProcessDrop(FxPrim* prim, FxTracker* tracker);
// Once a step while weatherRate is not 0: perhaps a new weather particle.
void Fx_BirthWeatherParticle(FxTracker* tracker, const GameTracker* gameTracker);
