// Entry points of the monster family that the later work on carried objects, the built-in kinds
// and the restored content builds: each stands now, saying once that it is not built yet, with the
// result its callers may rely on until then (0, null, nothing). The headers of what is built are
// included for the callers that still reach them through here.
#pragma once

#include "characters/monsters/kinds/builtin_kinds.h"
#include "characters/monsters/monster_carry.h"
#include "characters/monsters/monster_combat.h"
#include "characters/monsters/monster_damage.h"
#include "characters/monsters/monster_movement.h"
#include "characters/monsters/monster_paths.h"
#include "characters/monsters/monster_senses.h"
#include "engine/core/fixed_math.h"

#include <cstdint>

struct GameTracker;
struct HitPrim;
struct Instance;
struct Intro;
struct Level;
struct Message;
struct MonsterAnimEntry;
struct MonsterAttack;
struct MonsterData;
struct MonsterMissile;
struct SenseRecord;

// Senses: obstacle objects in the octant ring.
void Sense_MarkObstacles(Instance* instance);

// Path following and movement (the rest is built: monster_paths.h, monster_movement.h).
void Monster_MoveOntoIntro(Instance* instance);

// The restored content's possession of a monster.
int32_t Uncut_IsPossessed(Instance* instance);
