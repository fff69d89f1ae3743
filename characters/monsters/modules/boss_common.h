// What the boss modules share: the dead state's pair, the refused reactions' return, and the
// reads of a kind's tuning record and kind slot list that stay inside the object's block (the
// file gives their offsets, not their sizes). Main thread only.
#pragma once

#include "characters/monsters/monster_data.h"
#include "engine/core/fixed_math.h"

#include <cstdint>

struct Instance;

// 23: the generic dead entry; the process colours a sun death once, ends the colour cycles when
// the glow is over and discards every queued message.
void Boss_Entry23Common(Instance* instance);
void Boss_Process23Common(Instance* instance);
// A refused reaction: back at once to the state the last switch remembered.
void Boss_EntryReturnToPrevious(Instance* instance);

// The kind tuning record when all of its bytes lie inside the object's block, else null.
const uint8_t* Boss_Tuning(const Instance* instance, uint32_t bytes);
// Entry n of the kind slot list, -1 when the list or the entry lies outside the block.
int32_t Boss_KindSlot(const Instance* instance, int32_t n);
// Kind slot n played (once or looping), or tested as the current animation.
void Boss_PlayKindSlot(Instance* instance, int32_t n, int32_t mode);
void Boss_PlayKindSlotIfNew(Instance* instance, int32_t n, int32_t mode);
bool Boss_KindSlotIsCurrent(const Instance* instance, int32_t n);

// A timer stamped in the monster's clock has passed (signed difference).
bool Boss_Passed(const Instance* instance, uint32_t timer);
// Frames of tuning as milliseconds of the monster's clock from now.
uint32_t Boss_AfterFrames(const Instance* instance, int32_t frames);

// What the bosses' states read alike: the player, the target's instance, the behaviour's turn
// rate n and its attack group's range, and approximate distances.
Instance* Boss_Player();
Instance* Boss_TargetOf(const MonsterData& data);
int32_t Boss_TurnRate(const MonsterData& data, int32_t n);
int32_t Boss_AttackRange(const MonsterData& data);
int32_t Boss_Distance2D(const MathVector& a, const MathVector& b);
int32_t Boss_Distance3D(const MathVector& a, const MathVector& b);
