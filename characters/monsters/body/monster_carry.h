// What a monster carries, throws and leaves behind: physical objects of the named-object registry
// held at a segment, missiles launched at a target (a carried object, or a projectile the physical
// objects spawn) with their flight hooks, the linked soul of a dead monster, and letting go of
// every child. Main thread only.
#pragma once

#include <cstdint>

struct GameTracker;
struct Instance;
struct MonsterMissile;

// Rows of the named-object registry a monster makes instances of.
constexpr int32_t REGISTRY_SOUL = 9, REGISTRY_KNIFE = 11, REGISTRY_STICK = 12, REGISTRY_XBOW = 13, REGISTRY_FORCE = 19;
// A missile row's kind byte: the missile is an object the monster carries.
constexpr uint8_t MISSILE_KIND_CARRIED = 3;
// Launch modes: how the launch record's target is read.
constexpr int32_t LAUNCH_AT_INSTANCE = 1, LAUNCH_AT_POINT = 2;
// A launched projectile's life in its clock's milliseconds, unless it meets something first.
constexpr int32_t MISSILE_LIFE_MS = 5000;

// An instance of the registry row's object held by the monster at the segment, or null: then the
// monster hides and waits (Monster_WaitObjectProcess) until its kind init can make it.
Instance* Monster_CarryObject(Instance* monster, int32_t registryRow, int32_t segment);
// The process hook while a carried object could not be made: the kind init again each frame.
void Monster_WaitObjectProcess(Instance* monster, GameTracker* tracker);
// The row's missile sent at the target (an instance for LAUNCH_AT_INSTANCE, a point for
// LAUNCH_AT_POINT): the projectile, or null when none could be made.
Instance* Monster_LaunchObject(Instance* monster, const MonsterMissile* row, const void* target, int32_t mode);
Instance* Monster_LaunchAtTarget(Instance* monster, const MonsterMissile* row, Instance* target);
// A launched projectile's hooks: it ends when its life is over or, once let go, at its first contact.
void Missile_Process(Instance* projectile, GameTracker* tracker);
void Missile_Collide(Instance* projectile, GameTracker* tracker);
// The monster's linked instance: an intro instance linked back to it, or a soul born from it
// (kept as its link when keep is set). Nothing for a spawn value of 0.
void Monster_SpawnLinked(Instance* monster, int32_t keep);
// Every child let go: one at segment 3 stays where it is, the others fall.
void Monster_ReleaseChildren(Instance* monster);
