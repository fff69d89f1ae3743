// Entry points of the monster family that the later work on senses, damage, animation, paths,
// the generic states and the built-in kinds builds: each stands now, saying once that it is not
// built yet, with the result its callers may rely on until then (0, null, nothing).
#pragma once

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

// Senses: the one sense list, the sight pass and the per-frame choice.
void Sense_Add(Instance* instance);
void Sense_Remove(Instance* instance);
void Sense_Update(Instance* instance);
void Sense_BeginPass(Instance* instance);
void Sense_Report(Instance* instance, uint32_t report);

// Messages, damage and contacts.
void Monster_Upkeep(Instance* instance);
void Monster_TerrainStep(Instance* instance);
// The ground check's result bits, 0 when no ground was found (standing: ground found).
int32_t Monster_GroundCheck(Instance* instance);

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

// Messages, damage and death (the drains take every queued message in order).
uint32_t Monster_DefaultMessage(Instance* instance, const Message* message);
void Monster_DrainQueue(Instance* instance);
void Monster_AlertDrain(Instance* instance);
uint32_t Monster_ScriptedDrain(Instance* instance);
void Monster_LurkDrain(Instance* instance);
int32_t Monster_TakeDamage(Instance* instance, int32_t amount, int32_t kind);
void Monster_Kill(Instance* instance, int32_t state);
void Monster_Finish(Instance* instance);
void Monster_QueueContact(Instance* instance, Instance* other, int32_t kind);
int32_t Monster_GroundAt(Instance* instance, const MathVector* point);

// Senses.
void Sense_ChooseTargets(Instance* instance);
SenseRecord* Sense_Force(Instance* instance, Instance* other);
SenseRecord* Sense_FindRecord(MonsterData* data, const Instance* other);
SenseRecord* Sense_NewRecord(Instance* instance, Instance* other);
void Sense_UpdateRecord(Instance* instance, uint32_t report, uint32_t flags);
void Sense_ProbeOctant(Instance* instance);
int32_t Sense_FreeDirection(Instance* instance, int32_t heading, int32_t needed);
int16_t Sense_FreeDistance(Instance* instance, int32_t heading);
void Sense_MarkObstacles(Instance* instance);
int32_t Monster_InTerritory(Instance* instance);
int32_t Monster_UnitAllowed(Instance* instance, int32_t unitId);
void Alarm_OnKill(Instance* instance);
int32_t Alarm_AllHostile();

// Carried and thrown objects.
Instance* Monster_CarryObject(Instance* monster, int32_t registryRow, int32_t segment);
void Monster_WaitObjectProcess(Instance* monster, GameTracker* tracker);
Instance* Monster_LaunchObject(Instance* monster, const MonsterMissile* row, Instance* target, int32_t mode);
Instance* Monster_LaunchAtTarget(Instance* monster, const MonsterMissile* row, Instance* target);
void Missile_Process(Instance* projectile, GameTracker* tracker);
void Missile_Collide(Instance* projectile, GameTracker* tracker);
void Monster_SpawnLinked(Instance* monster, int32_t keep);
void Monster_ReleaseChildren(Instance* monster);

// Path following and movement.
int32_t Path_TakeSlot();
int32_t Path_Step(Instance* instance, MathVector* out, int32_t slot, const MathVector* goal, int32_t filter);
int32_t Path_LineClear(const MathVector* a, const MathVector* b);
int32_t Path_Waypoint(int32_t slot, MathVector* out);
int32_t Path_WaypointFlag(int32_t slot);
void Monster_NewPathSlot(MonsterData* data);
int32_t Monster_StepAlongPath(Instance* instance, int32_t walkSlot, int32_t stopDistance);
int32_t Monster_PickRandomPoint(Instance* instance, const MathVector* centre, int32_t radius);
int32_t Monster_TurnToward(Instance* instance, const MathVector* point, int32_t rate);
void Monster_MoveForward(Instance* instance);
void Monster_TurnAndMove(Instance* instance, const MathVector* point, int32_t rate);
void Monster_MoveOntoIntro(Instance* instance);
void Monster_Integrate(Instance* instance);
Intro* Monster_NearestSpikeIntro(int32_t unitId, const MathVector* point);

// Combat decisions.
MonsterAttack* Monster_PickAttack(Instance* instance, SenseRecord* target);
int32_t Monster_ChanceTest(Instance* instance, const SenseRecord* target, const int8_t* table);
int32_t Monster_MeleeTest(Instance* instance, SenseRecord* target, const MonsterAttack* attack);
int32_t Monster_CanAttack(Instance* monster, Instance* other);
int32_t Monster_DodgeTest(Instance* instance);
int32_t Monster_MissileTest(Instance* instance, SenseRecord* target);
int32_t Monster_KeepDistance(Instance* instance);
int32_t Monster_InReach(Instance* instance);
int32_t Monster_ChooseMove(Instance* instance, int32_t code);
int32_t Monster_SideStep(Instance* instance);
int32_t Monster_SideChoice(Instance* instance, const SenseRecord* target);
int32_t Monster_JumpTest(Instance* instance, const MathVector* from, const MathVector* to, const MathVector* spike,
                         int32_t facing);

// A marker of the level by id (the planner's exact lookup).
int32_t Plan_ExactMarker(Level* level, MathVector* out, int32_t id, int32_t kind);

// The restored content's possession of a monster.
int32_t Uncut_IsPossessed(Instance* instance);
