// The monster senses: the one sense list that rations the costly sense work to one monster a
// frame, the five sense records each monster keeps of what it saw, heard or came close to, the
// per-frame choice of target, leader and the one to flee from, the ring of eight free distances
// around the monster, territories, and the alarm counter that turns a group of kinds hostile.
// Main thread only.
#pragma once

#include "characters/monsters/core/monster_data.h"

#include <cstdint>

struct Instance;

// SenseRecord flags.
constexpr uint16_t SENSE_ENEMY = 0x1;
constexpr uint16_t SENSE_ALLY = 0x2;
constexpr uint16_t SENSE_FOURTH = 0x4;
constexpr uint16_t SENSE_PREY = 0x8;
constexpr uint16_t SENSE_FLEE = 0x10;
constexpr uint16_t SENSE_SEEN = 0x20;
constexpr uint16_t SENSE_HEARD = 0x40;
constexpr uint16_t SENSE_CLOSE = 0x80;
constexpr uint16_t SENSE_NEW = 0x100;
constexpr uint16_t SENSE_NEAR_LEADER = 0x200;
constexpr uint16_t SENSE_ATTACKING = 0x400;
constexpr uint16_t SENSE_IDLE = 0x800;
constexpr uint16_t SENSE_STRUCK_FEEDING = 0x1000;
// SenseRecord other-state flags.
constexpr uint16_t OTHER_WALKS = 0x1;
constexpr uint16_t OTHER_FACES_AWAY = 0x2;
constexpr uint16_t OTHER_ATTACK_ENDED = 0x4;
constexpr uint16_t OTHER_IN_RANGE = 0x8;
constexpr uint16_t OTHER_IDLE_LONG = 0x10;
constexpr uint16_t OTHER_ATTACKER_WALKS = 0x20;
constexpr uint16_t OTHER_GRAB_MISSED = 0x40;
constexpr uint16_t OTHER_FINISH_MISSED = 0x80;
constexpr uint16_t OTHER_HIT_BY_US = 0x100;
constexpr uint16_t OTHER_OUR_ATTACK_ENDED = 0x200;
constexpr uint16_t OTHER_HIT_US = 0x400;
constexpr uint16_t OTHER_THREATENS = 0x800;

// The list has room for this many monsters; one more is refused its sense turns.
constexpr int32_t SENSE_LIST_CAPACITY = 40;
constexpr uint8_t SENSE_NOT_LISTED = 0xFF; // listIndex of a refused monster
constexpr uint32_t SENSE_RANGE = 12000;

// The list empty, the round and the class counters anew (level start).
void Sense_ResetList();
int32_t Sense_ListCount();

void Sense_Add(Instance* instance);
void Sense_Remove(Instance* instance);
void Sense_Update(Instance* instance);
void Sense_BeginPass(Instance* instance);
// report: the console address of the sight pass's ProximityRecord.
void Sense_Report(Instance* instance, uint32_t report);
void Sense_ChooseTargets(Instance* instance);
SenseRecord* Sense_Force(Instance* instance, Instance* other);
// The range within which a position notice makes the noticed one a target; 0 without tuning.
int32_t Sense_NoticeRange(const MonsterData* data);
SenseRecord* Sense_FindRecord(MonsterData* data, const Instance* other);
SenseRecord* Sense_NewRecord(Instance* instance, Instance* other);
// The record of the reported instance kept or made with the flags (report: its console address).
void Sense_UpdateRecord(Instance* instance, uint32_t report, uint32_t flags);
void Sense_ProbeOctant(Instance* instance);
int32_t Sense_FreeDirection(Instance* instance, int32_t heading, int32_t needed);
int16_t Sense_FreeDistance(Instance* instance, int32_t heading);
// The octants that a nearby obstacle object covers lose their free distance.
void Sense_MarkObstacles(Instance* instance);

int32_t Monster_InTerritory(Instance* instance);
int32_t Monster_UnitAllowed(Instance* instance, int32_t unit);

void Alarm_OnKill(Instance* instance);
// Every monster of the alarm kinds turned against the player; how many.
int32_t Alarm_AllHostile();
// The default cleanup's count of a gone monster: the counter rises by one when the monster is of
// the alarm kinds (saturates).
void Alarm_Raise(Instance* instance);
