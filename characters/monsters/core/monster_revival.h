// The revival list: killed monsters that come back from their intros after a delay. It lives in
// the saved global record (its flag word's bit 0 suspends it, the count beside the entries), so
// a save keeps it. Each entry is compared with the clock its due time was stamped in, found from
// its intro's object as Monster_Clock finds it. Main thread only.
#pragma once

#include <cstdint>

struct Instance;

struct RevivalEntry {
    uint32_t due; // ms of the monster's clock
    int16_t id;
    int16_t birthUnit;
};
static_assert(sizeof(RevivalEntry) == 8);

// Appends the monster with its due time; nothing when the list is full or its delay is not
// positive.
void Monster_RevivalAdd(Instance* instance);
// Removes the first entry with the instance's id.
void Monster_RevivalDrop(Instance* instance);
void Monster_RevivalProcess();
// The entries in use (0..9) and their first.
int32_t Monster_RevivalCount();
const RevivalEntry* Monster_RevivalEntries();
