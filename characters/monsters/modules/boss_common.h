// What several boss modules share: the reads of their kind tuning and kind slot list inside the
// object's block, the dead state pair, the refused states that go back to where the boss was, and
// the query that answers 0 for code 0. Main thread only.
#pragma once

#include <cstdint>

struct Instance;

// The generic dead entry with no soul to leave.
// The s16 of the kind tuning record at the byte offset, when it lies inside the object's block.
bool Boss_TuningWord(Instance* instance, uint32_t offset, int32_t* out);
// The same, 0 when it lies outside.
int32_t Boss_Tuning(Instance* instance, uint32_t offset);
// Kind slot n played (Monster_PlayFromList; once new when ifNew), or nothing when the list does
// not reach it.
void Boss_PlayKindSlot(Instance* instance, int32_t slot, int32_t mode, bool ifNew = false);
bool Boss_KindSlotIsCurrent(Instance* instance, int32_t slot);

void Boss_Entry23Common(Instance* instance);
// With death mode 1 the vertex colour buffer once; the glow's end clears the killed flag and ends
// the colour cycles; every queued message is dropped.
void Boss_Process23Common(Instance* instance);
// At once back to the state the last switch left.
void Boss_EntryReturnToPrevious(Instance* instance);
uint32_t Boss_QueryNonzero(Instance* instance, uint32_t code);
