// Event scripts: the instance links they keep.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;

void Event_LinkInstance(Instance* instance);
void Event_UnlinkInstance(Instance* instance);

struct Level;

// The unit's event variables and event references, kept while the unit is away.
void Event_RestoreUnit(Level* level);
void Event_StoreUnit(Level* level);
void Event_ResolveReferences(Level* level);
void Event_RemoveReferencesTo(Level* level);
void Event_MarkSignalFired(const uint8_t* list);
void Event_RelocateLevel(uint32_t oldAddress, uint32_t newAddress, uint32_t size);
