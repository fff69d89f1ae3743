// What several boss modules share: the dead state pair, the refused states that go back to where
// the boss was, and the query that answers 0 for code 0. Main thread only.
#pragma once

#include <cstdint>

struct Instance;

// The generic dead entry with no soul to leave.
void Boss_Entry23Common(Instance* instance);
// With death mode 1 the vertex colour buffer once; the glow's end clears the killed flag and ends
// the colour cycles; every queued message is dropped.
void Boss_Process23Common(Instance* instance);
// At once back to the state the last switch left.
void Boss_EntryReturnToPrevious(Instance* instance);
uint32_t Boss_QueryNonzero(Instance* instance, uint32_t code);
