// Entry points of the monster family that the later work on senses, damage, animation,
// the generic states and the built-in kinds builds: each stands now, saying once that it is not
// built yet, with the result its callers may rely on until then (0, null, nothing).
#pragma once

#include "characters/monsters/monster_combat.h"
#include "characters/monsters/monster_movement.h"
#include "characters/monsters/monster_paths.h"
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
void MonKind_DefaultCleanup(Instance* instance);

// The built-in kinds' own functions.
void MonKind_Key4Init(Instance* instance);
void MonKind_Key802Init(Instance* instance);
void MonKind_FlyerInit(Instance* instance);
void MonKind_Key2008Init(Instance* instance);
void MonKind_VlgrInit(Instance* instance);
void MonKind_Key802Effect(Instance* instance, const void* record);
uint32_t MonKind_Key802Query(Instance* instance, uint32_t code);

// Senses: obstacle objects in the octant ring.
void Sense_MarkObstacles(Instance* instance);

// Carried and thrown objects.
Instance* Monster_CarryObject(Instance* monster, int32_t registryRow, int32_t segment);
void Monster_WaitObjectProcess(Instance* monster, GameTracker* tracker);
Instance* Monster_LaunchObject(Instance* monster, const MonsterMissile* row, Instance* target, int32_t mode);
Instance* Monster_LaunchAtTarget(Instance* monster, const MonsterMissile* row, Instance* target);
void Missile_Process(Instance* projectile, GameTracker* tracker);
void Missile_Collide(Instance* projectile, GameTracker* tracker);
void Monster_SpawnLinked(Instance* monster, int32_t keep);
void Monster_ReleaseChildren(Instance* monster);

// Path following and movement (the rest is built: monster_paths.h, monster_movement.h).
void Monster_MoveOntoIntro(Instance* instance);

// More of animation and effects.
void Monster_PlayFromList(Instance* instance, const int8_t* list, int32_t position, int32_t mode);
void Monster_PlayFromListIfNew(Instance* instance, const int8_t* list, int32_t position, int32_t mode);
void Monster_PlaySlotIfNew(Instance* instance, int32_t slot, int32_t mode);
void Monster_PlayStand(Instance* instance, int32_t mode);
void Monster_PlayIdle(Instance* instance, int32_t mode);
int32_t Monster_SlotIsCurrent(Instance* instance, int32_t slot);
int32_t Monster_ListEntryIsCurrent(Instance* instance, const int8_t* list, int32_t position);
MonsterAnimEntry* Monster_EntryOfList(Instance* instance, const int8_t* list, int32_t position);
int32_t Monster_RootMoves(Instance* instance);
void Monster_LookToward(Instance* instance, const MathVector* point);
void Monster_StartFade(Instance* instance, int32_t target, int32_t steps);
void Monster_AttackSphereAt(Instance* instance, int32_t segment);
void Monster_FirstAttackSphereOn(Instance* instance);
void Monster_AllSpheresOff(Instance* instance);
void Monster_KnockBack(Instance* instance, const void* impact);

// The generic states' helpers.
void Monster_SwitchByBehaviour(Instance* instance, int32_t type);
void Monster_Throw(Instance* instance, int32_t heading, int32_t speed, int32_t upward);
void Monster_DropFromHolder(Instance* instance);
const HitPrim* Monster_GrabPrimitive(Instance* instance);
Intro* Monster_ImpalingPoint(Instance* instance, Level* level);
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
