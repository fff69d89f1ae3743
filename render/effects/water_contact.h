// Where an instance meets water: the water face its last terrain probe crossed becomes the cut
// plane its model is drawn through, and a ripple (and, when it moved fast enough, droplets)
// marks the spot. The callers are the characters' terrain steps. Main thread only.
#pragma once

struct Instance;

// After a terrain probe: with a recorded water crossing the cut plane becomes that face's plane
// (unless the plane is kept) and the splash runs; without one the cut plane stops being valid.
// Either way the crossing is cleared.
void Fx_WaterContact(Instance* instance);
// A shrinking ripple of the "waterfx_" object where segment 1 meets the water, and eight
// droplets when segment 1 moved more than 20 in z since the previous frame (the player is told).
// Nothing in the spectral realm, during a realm shift or without both matrix sets.
void Fx_PlaneSplash(Instance* instance);
