// Entry points of the monster family that the later work on carried objects, the built-in kinds
// and the restored content builds: each stands now, saying once that it is not built yet, with the
// result its callers may rely on until then (0, null, nothing). The headers of what is built are
// included for the callers that still reach them through here.
#pragma once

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

// The built-in kinds' own functions.
void MonKind_Key4Init(Instance* instance);
void MonKind_Key802Init(Instance* instance);
void MonKind_FlyerInit(Instance* instance);
void MonKind_Key2008Init(Instance* instance);
void MonKind_VlgrInit(Instance* instance);
void MonKind_Key802Effect(Instance* instance, const void* record);
uint32_t MonKind_Key802Query(Instance* instance, uint32_t code);

// Carried and thrown objects.
Instance* Monster_CarryObject(Instance* monster, int32_t registryRow, int32_t segment);
void Monster_WaitObjectProcess(Instance* monster, GameTracker* tracker);
Instance* Monster_LaunchObject(Instance* monster, const MonsterMissile* row, Instance* target, int32_t mode);
Instance* Monster_LaunchAtTarget(Instance* monster, const MonsterMissile* row, Instance* target);
void Missile_Process(Instance* projectile, GameTracker* tracker);
void Missile_Collide(Instance* projectile, GameTracker* tracker);
void Monster_SpawnLinked(Instance* monster, int32_t keep);
void Monster_ReleaseChildren(Instance* monster);

// The restored content's possession of a monster.
int32_t Uncut_IsPossessed(Instance* instance);
