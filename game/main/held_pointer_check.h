// A debug check of the pointers the engine's records hold into the memory pool: after each change
// of the player's unit (a crossing: a unit dropped, the pool compacted), no stream row, instance,
// camera record, event reference or tracked object may hold an address in a freed block, or in a
// block of another kind than the one it points into (a freed place that a later load took).
#pragma once

#include <cstdint>

// Checks when the current unit differs from the one of the last call, and then logs "held
// pointers: frame F unit U: N held, B bad" and, for each bad one, an error line "held pointers:
// frame F: <holder> <index> holds 0x<address> in a freed block" (or "in a block of type T, not
// E"). Gives the bad count.
int32_t HeldPointers_CheckOnUnitChange(int32_t frame);
// The check itself, at once.
int32_t HeldPointers_Check(int32_t frame);
