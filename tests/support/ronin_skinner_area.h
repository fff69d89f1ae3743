// The two bosses' objects as the synthetic disc and the monster tests carry them: module objects
// (flag 0x8000000 with a 32-byte head the overlay binds by name, flags 2 0x80000) over the monster
// object of monster_object.h, three segments (segment 2 the circling boss's matrix of query 12,
// the ribbon from 1 to 2), their kind tuning records written at the offsets the bosses read them
// from, their kind slot lists and the planner markers of their units.
//
// Circling boss ("roninbss"): tuning of 44 bytes (the partner's name at 36), kind slots 0-8, the
// type-5 marker of its spectral stand and untyped patrol markers 1..n.
// Plane-walking boss ("skinbos"): tuning of 30 bytes (u8 marker ids at 18-27, s16 at 28), kind
// slots 0-12, the type-5 markers of two gate sets and of the arena.
//
// The bosses' areas of the synthetic disc (GameDiscOptions::roninSkinnerBosses), one fight a unit, each a
// floor of the disc's look with the boss ahead of the player's intro (at the floor's near edge, or
// inside it for the circling boss, whose circle round the player must stay on the floor):
// "ronin1" the circling boss, woken by its event (order 4) after a moment, and taken by the sun
// (order 0) when the player steps over the sunlit threshold across the floor at RONIN_AREA_SUN_Y
// while it is awake, and sent to its partner (order 3) when the player crosses the line on the left;
// "ronin2" the circling boss's spectral arena (below);
// "skinb1" the plane-walking boss in its arena: two gates, each a low wall of phasing faces
// inside its gate set's zone; the arena's gate watch sends a gate test (order 3) every 2.5 s, a
// boss held in a gate (query 30 bit 3) that is not yet its last is let go (order 4) and sent to
// the next gate set (order 2), and one held in its last gate (bits 0 and 3) is shattered (order 0);
// while the player is in another unit the boss is held scripted, standing (instance code 78), and
// it is let go as the player comes into skinb1.
//
// Example:
//   RoninTuningRecord tuning;
//   tuning.circleFrames = 300;
//   ObjectDescription boss = RoninBossObject_Description(tuning);
#pragma once

#include "tests/support/level_writer.h"
#include "tests/support/monster_object.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t BOSS_OBJECT_SEGMENTS = 3;
constexpr uint16_t BOSS_OBJECT_ATTACK_RADIUS = 150;
constexpr uint16_t RONIN_OBJECT_BODY = 150; // the circling boss's body sphere
// The object flag of a monster that lives between the planes (the global clock, a fade by its
// plane weight).
constexpr uint32_t BOSS_OBJECT_BETWEEN_PLANES = 0x80000;

struct RoninTuningRecord {
    int16_t sightDistance = 3000;
    int16_t rangedNear = 1500, rangedFar = 2500;
    int16_t circleFrames = 150;
    int16_t circleTurnRate = 256;
    int16_t drainRange = 600;
    int16_t partnerDistance = 400;
    int16_t rangedStrikeFrame = 2;
    int16_t rangedStun = 30;
    int16_t rangedCooldown = 90;
    int16_t strikeStun = 15;
    int16_t ribbonFirst = 1, ribbonLast = 2;
    int16_t spectralMarker = 40;
    int16_t circleImpact = 16;
    int16_t drainPerFrame = 1;
    int16_t rangedWindUp = 10;
    std::string partner = "";
};
std::vector<uint8_t> RoninTuning_Bytes(const RoninTuningRecord& tuning);

// The plane-walking boss's health (x 256), a boss's share: the blade's blow (0x3000 in the material
// plane, 0x2000 in the spectral one) counts at most once every 6930 ms, so it takes three material
// or four spectral blows to empty it.
constexpr int8_t SKINNER_BOSS_HEALTH = 100;

struct SkinnerGateSet {
    uint8_t a = 0, c = 0, d = 0, b = 0;
};
struct SkinnerTuningRecord {
    int16_t halfDepth = 100;
    int16_t beforeDepth = 300, afterDepth = 300;
    int16_t gatesNeeded = 2;
    int16_t amplitude = 4096;
    int16_t spectralFrames = 30;
    std::array<int16_t, 3> noise = {3, 3, 3};
    std::array<SkinnerGateSet, 2> gates = {SkinnerGateSet{1, 2, 3, 4}, SkinnerGateSet{5, 6, 7, 8}};
    uint8_t arenaCentre = 9, arenaInner = 10;
    int16_t arenaOuter = 11;
};
std::vector<uint8_t> SkinnerTuning_Bytes(const SkinnerTuningRecord& tuning);

// Kind slot lists: every slot a default entry (MONSTER_ENTRY_*); slots whose ends the bosses wait
// for play the short reaction, and the pairs a boss tells apart name different entries.
std::vector<int8_t> RoninBoss_KindSlots();
std::vector<int8_t> SkinnerBoss_KindSlots();

ObjectDescription RoninBossObject_Description(const RoninTuningRecord& tuning = {});
ObjectDescription SkinnerBossObject_Description(const SkinnerTuningRecord& tuning = {});

// A planner marker of the bosses' own lookups: type 5 (flag 0x1000) with the id, or untyped.
LevelPlannerMarker BossMarker(int32_t id, int16_t x, int16_t y, int16_t z = 0);
LevelPlannerMarker PatrolMarker(int32_t id, int16_t x, int16_t y, int16_t z = 0);

// The plane-walking boss's markers: gate set 0 across x = gateX (its plane's normal +x, the gate
// from y = -width to +width), gate set 1 the same at -gateX, the arena centre at the origin with
// the inner and outer radius markers on +y.
std::vector<LevelPlannerMarker> SkinnerBoss_Markers(const SkinnerTuningRecord& tuning, int16_t gateX, int16_t width,
                                                    int16_t inner, int16_t outer);

constexpr const char* RONIN_AREA_UNIT = "ronin1";
constexpr const char* SKINNER_AREA_UNIT = "skinb1";
constexpr int32_t RONIN_AREA_UNIT_ID = 60, SKINNER_AREA_UNIT_ID = 61;
constexpr int32_t RONIN_AREA_BOSS_INTRO = 601, SKINNER_AREA_BOSS_INTRO = 611;
// 800 ahead of the player and to its side, clear of its body in the camera's view.
constexpr std::array<int16_t, 3> BOSS_AREA_BOSS_AT = {700, -700, 0};
// The circling boss's fight starts the player well inside the floor, so that a circle round the
// player stays on it; the boss stands as far ahead and to the side as the other's.
constexpr std::array<int16_t, 3> RONIN_AREA_START = {0, -300, 0};
constexpr std::array<int16_t, 3> RONIN_AREA_BOSS_AT = {700, 500, 0};
// The sunlit threshold: a signal face across the floor, its list's id.
constexpr int16_t RONIN_AREA_SUN_Y = 1300;
constexpr int16_t RONIN_AREA_SUN_LIST = 7;
// Its drain reaches the player from where its circle round them ends (about the strike's reach
// from the centre, the player knocked back from it by the circle's blow).
constexpr int16_t RONIN_AREA_DRAIN_RANGE = 1200;
// Its ranged attack reaches a player a few steps back from their start (1063 from the boss), who
// still sees it there; one who stays at the start is closed in on.
constexpr int16_t RONIN_AREA_RANGED_NEAR = 1200;
// A drain of 100 times the material body's slow drain (the player's drain takes whole 4096ths).
constexpr int16_t RONIN_AREA_DRAIN_PER_FRAME = 1600;
RoninTuningRecord RoninArena_Tuning();
// The circling boss's event wakes it after this wait (30 Hz frames).
constexpr int32_t BOSS_AREA_FIRST_WAIT = 40;
// Its partner ("torch", the tuning's partner name) on the floor's far left, and the line across
// the floor at x = RONIN_AREA_CALL_X whose crossing has the arena's event send the boss to it.
constexpr int32_t RONIN_AREA_PARTNER_INTRO = 602;
constexpr std::array<int16_t, 3> RONIN_AREA_PARTNER_AT = {-1300, 900, 0};
constexpr int16_t RONIN_AREA_CALL_X = -500;
constexpr int16_t RONIN_AREA_CALL_LIST = 8;

// "ronin2", the circling boss's spectral arena: the boss lies dormant where it lies in ronin1,
// nothing wakes it; the rift, a signal face across the floor at RONIN_SPECTRAL_RIFT_Y, shifts the
// player who steps through it into the spectral plane, where the boss stands at its spectral
// stand (the type-5 marker of the tuning's id), and RONIN_SPECTRAL_STAND_WAIT later the arena's
// event lets it act there (order 5).
constexpr const char* RONIN_SPECTRAL_UNIT = "ronin2";
constexpr int32_t RONIN_SPECTRAL_UNIT_ID = 62;
constexpr int32_t RONIN_SPECTRAL_BOSS_INTRO = 621;
constexpr int16_t RONIN_SPECTRAL_RIFT_Y = 100;
constexpr int16_t RONIN_SPECTRAL_RIFT_LIST = 9;
constexpr std::array<int16_t, 2> RONIN_SPECTRAL_STAND = {-400, 100};
constexpr int32_t RONIN_SPECTRAL_STAND_WAIT = 90;

// The plane-walking boss's gates: the wall of phasing faces (from, to; its face to the right of
// from -> to, the way the boss comes through) and the gate's width along its plane.
struct SkinnerArenaGate {
    std::array<int16_t, 2> wallFrom, wallTo, widthFrom, widthTo;
};
// Gate 0 on the boss's way from its intro to the player's start; gate 1 across the floor ahead,
// its wall short of the player's way up the floor's left.
constexpr std::array<SkinnerArenaGate, 2> SKINNER_AREA_GATES = {
    SkinnerArenaGate{{500, -1300}, {500, -800}, {500, -1300}, {500, -800}},
    SkinnerArenaGate{{40, -300}, {1000, -300}, {-700, -300}, {1000, -300}}};
constexpr int16_t SKINNER_AREA_GATE_HEIGHT = 300;
constexpr uint16_t SKINNER_AREA_PHASING = 0x1000; // the attribute flag of a phasing face
// The gate zone reaches from the wall to where the boss stands when it strikes past it, and to
// where it is wholly material again after phasing through the wall (about 260 beyond it).
constexpr int16_t SKINNER_AREA_GATE_HALF_DEPTH = 400;
// The arena's radii hold the whole floor.
constexpr int16_t SKINNER_AREA_INNER = 2500, SKINNER_AREA_OUTER = 3500;
// 30 Hz frames between gate tests. A test that finds the boss before a gate has it wait 1980 ms,
// and no answer of query 30 shows that wait: the watch waits longer, so the boss walks on between
// two tests (asked every second, a boss before a gate stood waiting there for good).
constexpr int32_t SKINNER_AREA_GATE_WATCH = 75;
constexpr int32_t SKINNER_AREA_GATE_HOLD = 90;  // and a gate's hold of the boss
constexpr int32_t SKINNER_AREA_RELEASE_SETTLE = 5; // and the release's wait for the boss to leave its hold
// The arena's event that holds the boss still while the player is in another unit.
constexpr int32_t SKINNER_AREA_PRESENCE_EVENT = 4;
SkinnerTuningRecord SkinnerArena_Tuning();

std::vector<ObjectDescription> RoninSkinnerArea_Objects();
std::vector<LevelDescription> RoninSkinnerArea_Units();
