// Entry points of the monster family that the later work on senses, damage, animation, paths,
// the generic states and the built-in kinds builds: each stands now, saying once that it is not
// built yet, with the result its callers may rely on until then (0, null, nothing).
#pragma once

#include "engine/core/fixed_math.h"

#include <cstdint>

struct Instance;
struct MonsterData;

// Senses: the one sense list, the sight pass and the per-frame choice.
void Sense_Add(Instance* instance);
void Sense_Remove(Instance* instance);
void Sense_Update(Instance* instance);
void Sense_BeginPass(Instance* instance);
void Sense_Report(Instance* instance, uint32_t report);

// Messages, damage and contacts.
void Monster_Upkeep(Instance* instance);
void Monster_TerrainStep(Instance* instance);
// The ground check's result bits, 0 when no ground was found.
int32_t Monster_GroundCheck(Instance* instance);

// Body effects.
void MonKind_DefaultEffect(Instance* instance, const void* record);
void MonKind_DefaultCleanup(Instance* instance);

// Path following: the slot freed, its offset in the path block; -1 when none was held.
int32_t Path_FreeSlot(int32_t slot);
// The slot's path moved with the world.
void Path_ShiftSlot(int32_t slot, const MathVector* by);

// The built-in kinds' own functions.
void MonKind_Key4Init(Instance* instance);
void MonKind_Key802Init(Instance* instance);
void MonKind_FlyerInit(Instance* instance);
void MonKind_Key2008Init(Instance* instance);
void MonKind_VlgrInit(Instance* instance);
void MonKind_Key802Effect(Instance* instance, const void* record);
uint32_t MonKind_Key802Query(Instance* instance, uint32_t code);

// The generic states' pairs that are not built yet (the state table names them).
#define MONSTER_STANDING_STATE(Role)                                                                                   \
    void MonState_##Role##Entry(Instance* instance);                                                                   \
    void MonState_##Role##Process(Instance* instance);
#define MONSTER_STANDING_STATES(X)                                                                                     \
    X(Pursue)                                                                                                          \
    X(Watch)                                                                                                           \
    X(Lifted)                                                                                                          \
    X(Fall)                                                                                                            \
    X(Wander)                                                                                                          \
    X(Attack)                                                                                                          \
    X(Drained)                                                                                                         \
    X(Hit)                                                                                                             \
    X(Stunned)                                                                                                         \
    X(Grabbed)                                                                                                         \
    X(Thrown)                                                                                                          \
    X(Slammed)                                                                                                         \
    X(ChooseAttack)                                                                                                    \
    X(Held)                                                                                                            \
    X(Land)                                                                                                            \
    X(FatalHit)                                                                                                        \
    X(KeepAway)                                                                                                        \
    X(Wait)                                                                                                            \
    X(SpecialAttack)                                                                                                   \
    X(Startled)                                                                                                        \
    X(Dead)                                                                                                            \
    X(NoticeClose)                                                                                                     \
    X(Call)                                                                                                            \
    X(Lurk)                                                                                                            \
    X(Feed)                                                                                                            \
    X(Missile)                                                                                                         \
    X(Impaled)                                                                                                         \
    X(Frozen)
MONSTER_STANDING_STATES(MONSTER_STANDING_STATE)
void MonState_SplashEntry(Instance* instance);
