// The wall-crawling monster bound under the key "wallcr": it sticks to any terrain surface with
// its own surface solver, crawls over walls and ceilings toward its goal, leaps from the floor
// onto a wall where its path asks for it and drops off the wall onto the player from ambush.
// Off the wall it is a generic ground monster. Its entry points are WallCrawler_* of the overlay
// table (engine/level/overlay_modules.h). Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "engine/core/memory_pool.h"

#include <cstdint>

struct Instance;

constexpr uint32_t WALLCR_TUNING_BYTES = 4; // s32 ambush rarity
constexpr int32_t WALLCR_KIND_SLOTS = 12;
constexpr int32_t WALLCR_POSE_LIFT = 436;
constexpr int32_t WALLCR_SURFACE_GAP = 150; // the body's distance off the surface
constexpr uint16_t WALLCR_STICKY_FACE = 0x800;

// The module's bits of MonsterData flags2.
constexpr uint32_t WALLCR_AIRBORNE = 0x1;
constexpr uint32_t WALLCR_LEAPING_ONTO_WALL = 0x2;
constexpr uint32_t WALLCR_ON_WALL = 0x4;
constexpr uint32_t WALLCR_CRAWLING = 0x8;
constexpr uint32_t WALLCR_JUMP_MADE = 0x10;
constexpr uint32_t WALLCR_AMBUSH = 0x20;

// The private record (kindData). Rates are per 30 Hz tick.
struct WallcrState {
    int16_t headingRate;
    int16_t pitchRate;
    int16_t crawlRate;
    int16_t crawlHeading;
    int32_t rollRate;
    uint32_t leapStart;
    int16_t tickRemainder; // 0..4095
};

// The chance out of 32768 that a tick tries the ambush at rarity r.
int32_t MonKind_WallcrAmbushChance(int32_t rarity);
// The surface's normal of two faces met at the given distances: the weighted mean normalised to
// 4096, the heavier face's when the weights cancel; tilt gets the angle from the heavier face.
MathVector MonKind_WallcrBlendNormals(const MathVector& n0, int32_t d0, const MathVector& n1, int32_t d1,
                                      int32_t* tilt);
// The weight of a face at that distance from the body.
int32_t MonKind_WallcrFaceWeight(int32_t distance);
// The surface solver: 1 when the monster now clings to the surface it found.
int32_t MonKind_WallcrStick(Instance* instance);
// The leap from the floor onto the wall at the point with that normal (refused with a line when
// the point is not above the monster).
void MonKind_WallcrLeapOntoWall(Instance* instance, const MathVector* wall, const MathVector* normal);
