// Entry points of the monster family that the later work on senses, damage, animation, paths,
// the generic states and the built-in kinds builds: each stands now, saying once that it is not
// built yet, with the result its callers may rely on until then (0, null, nothing).
#pragma once

#include "engine/core/fixed_math.h"

#include <cstdint>

struct Instance;
struct MonsterData;

// Animation, head tracking, hit spheres and effects.
void Monster_SetupAnimation(Instance* instance);
void Monster_PlayEntry(Instance* instance, int32_t entry, int32_t mode);
void Monster_PlaySlot(Instance* instance, int32_t slot, int32_t mode);
void Monster_HeadUpdate(Instance* instance);
void Monster_HeadTrackOn(Instance* instance);
void Monster_HeadTrackOff(Instance* instance);
void Monster_SetHeadAngles(Instance* instance, int32_t pitch, int32_t yaw);
void Monster_FadeUpdate(Instance* instance);
void Monster_BodySpheresOn(Instance* instance);
void Monster_BodySpheresOff(Instance* instance);
void Monster_AttackSpheresOn(Instance* instance);
void Monster_AttackSpheresOff(Instance* instance);
void MonKind_DefaultEffect(Instance* instance, const void* record);
// The hit colours fade back toward the amount (0-256) of health lost; 0 frees the colours.
void Monster_ColourFadeBack(Instance* instance, int32_t vertex, int32_t amount);
// The glyph's colour over the body, with its three times (30 Hz frames, -1 keeps).
void Monster_GlyphColourEffect(Instance* instance, uint32_t colour, int32_t a, int32_t b, int32_t c);
// Launched along the heading at the speed and upward speed; the thrown state follows.
void Monster_Throw(Instance* instance, int32_t heading, int32_t speed, int32_t upward);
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
void MonState_SpecialAttackEntry(Instance* instance); // its process is the attack's
