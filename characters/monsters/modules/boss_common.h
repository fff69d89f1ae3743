// What several boss modules share: words of their kind tuning read inside the object's block, the
// dead state pair, the refused states that go back to where the boss was, the query that answers
// 0 for code 0, and what their states read alike. Main thread only.
#pragma once

#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/core/monster_data.h"
#include "engine/core/fixed_math.h"

#include <cstdint>

struct Instance;

// The player's status bit that holds the boss music while a boss fights.
constexpr int32_t BOSS_MUSIC_STATUS = 15;
// An impact record's full strength, and the word of a blade finish at full strength.
constexpr int32_t BOSS_IMPACT_FULL = 4096;
// The greying of a hit on a boss: its radius and darkening.
constexpr MonsterColourRecord BOSS_HIT_COLOURS = {300, 2};
// The type word (query 1) of a sunlight source.
constexpr uint32_t BOSS_SUN_SOURCE_TYPE = 32;
// The plan marker type of the markers a boss finds its places by.
constexpr int32_t BOSS_MARKER_TYPE = 5;

// The s16 of the kind tuning record at the byte offset, when it lies inside the object's block.
bool Boss_TuningWord(Instance* instance, uint32_t offset, int32_t* out);
// The same, 0 when it lies outside.
int32_t Boss_Tuning(Instance* instance, uint32_t offset);

// The generic dead entry with no soul to leave.
void Boss_Entry23Common(Instance* instance);
// With death mode 1 the vertex colour buffer once; the glow's end clears the killed flag and ends
// the colour cycles; every queued message is dropped.
void Boss_Process23Common(Instance* instance);
// At once back to the state the last switch left.
void Boss_EntryReturnToPrevious(Instance* instance);
uint32_t Boss_QueryNonzero(Instance* instance, uint32_t code);
// A blow's flinch: the attacker's sense record learns that it hit us and no longer counts it
// feeding; the knock-back slot of the side the blow came from, the boss turned to face one from
// in front. -1 without an attacker to know the side by.
int32_t Boss_FlinchSlot(Instance* instance, MonsterData& data);
// The sound of a blow that lands on the boss.
void Boss_PlayHitSound(Instance* instance);

// Frames of tuning as milliseconds of the monster's clock from now.
uint32_t Boss_AfterFrames(const Instance* instance, int32_t frames);
// The behaviour's attack group's range, and the approximate distance on the ground.
int32_t Boss_AttackRange(const MonsterData& data);
int32_t Boss_Distance2D(const MathVector& a, const MathVector& b);
