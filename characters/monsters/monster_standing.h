// Entry points of the monster family that the later work on senses, damage, animation, paths,
// the generic states and the built-in kinds builds: each stands now, saying once that it is not
// built yet, with the result its callers may rely on until then (0, null, nothing).
#pragma once

#include "engine/core/fixed_math.h"

#include <cstdint>

struct Instance;
struct MonsterData;
struct MonsterMissile;
struct SenseRecord;

// Senses: the one sense list, the sight pass and the per-frame choice.
void Sense_Add(Instance* instance);
void Sense_Remove(Instance* instance);
void Sense_Update(Instance* instance);
void Sense_BeginPass(Instance* instance);
void Sense_Report(Instance* instance, uint32_t report);

// Alarm: a monster whose target was the player died.
void Alarm_OnKill(Instance* instance);

// Messages, damage and contacts.
struct Message;
void Monster_Upkeep(Instance* instance);
void Monster_DrainQueue(Instance* instance);
void Monster_AlertDrain(Instance* instance);
// 0x4010080 when that was among the drained messages, else 0.
uint32_t Monster_ScriptedDrain(Instance* instance);
void Monster_LurkDrain(Instance* instance);
uint32_t Monster_DefaultMessage(Instance* instance, Message* message);
// 1 when the health ran out.
int32_t Monster_TakeDamage(Instance* instance, int32_t amount, int32_t kind);
void Monster_Kill(Instance* instance, int32_t state);
// The end of a dead monster.
void Monster_Finish(Instance* instance);
// 1 when the point is acceptable ground (standing: 1).
int32_t Monster_GroundAt(Instance* instance, const MathVector* point);
// Territory (standing: always within it, every unit allowed).
int32_t Monster_InTerritory(Instance* instance);
int32_t Monster_UnitAllowed(Instance* instance, int32_t unit);
void Monster_TerrainStep(Instance* instance);
// The ground check's result bits, 0 when no ground was found (standing: ground found).
int32_t Monster_GroundCheck(Instance* instance);

// Motion and paths.
// The path step's results: 2 failed, 3 no slot or no ground ahead, 4 arrived (standing: 0).
int32_t Monster_StepAlongPath(Instance* instance, int32_t walkSlot, int32_t stopDistance);
void Monster_NewPathSlot(MonsterData* data);
int32_t Monster_PickRandomPoint(Instance* instance, const MathVector* centre, int32_t radius);
// 1 when facing the point exactly.
int32_t Monster_TurnToward(Instance* instance, const MathVector* point, int32_t rate);
void Monster_MoveForward(Instance* instance);
void Monster_Integrate(Instance* instance);
void Monster_MoveOntoIntro(Instance* instance);
struct Intro;
struct Level;
Intro* Monster_NearestSpikeIntro(Level* unit, const MathVector* point);
// The first marker of the level with that id; 1 and its position when found.
int32_t Plan_ExactMarker(Level* level, MathVector* out, int32_t id, int32_t kind);

// Combat choices.
int32_t Monster_KeepDistance(Instance* instance);
// 2 when a missile should fly, else 0.
int32_t Monster_MissileTest(Instance* instance, SenseRecord* target);
struct MonsterAttack;
MonsterAttack* Monster_PickAttack(Instance* instance, SenseRecord* target);
int32_t Monster_MeleeTest(Instance* instance, SenseRecord* target, MonsterAttack* attack);
int32_t Monster_DodgeTest(Instance* instance);
// A move's slot 6-9, or 0.
int32_t Monster_ChooseMove(Instance* instance, int32_t code);
int32_t Monster_SideStep(Instance* instance);
int32_t Monster_InReach(Instance* instance);

// Carried objects and the linked instance.
void Monster_SpawnLinked(Instance* instance, int32_t keep);
void Monster_ReleaseChildren(Instance* instance);
void Monster_LaunchAtTarget(Instance* instance, const MonsterMissile* missile, Instance* target);

// The restored content's possession.
int32_t Uncut_IsPossessed(Instance* instance);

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
