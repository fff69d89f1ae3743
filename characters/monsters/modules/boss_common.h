// State rows and answers that several boss modules share. Main thread only.
#pragma once

#include <cstdint>

struct Instance;

// Back at once to the state the last switch remembered: the reaction is refused.
void Boss_EntryReturnToPrevious(Instance* instance);
// The generic death entry with the value query 25 answers cleared first.
void Boss_Entry23Common(Instance* instance);
// No class bits for the senses of others (code 0); every other code as any monster.
uint32_t Boss_QueryNonzero(Instance* instance, uint32_t code);
