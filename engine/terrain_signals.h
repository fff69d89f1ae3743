// Terrain signals: the lists of small commands a level stores, their argument counts and the
// fix-ups of their pointer arguments when the level moves. The runner is not built yet: it says
// so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;

constexpr uint32_t SIGNAL_KIND_COUNT = 27;
constexpr uint32_t SIGNAL_KIND_END = 15;
constexpr uint32_t SIGNAL_OPTIONAL = 0x80000000;
constexpr uint32_t SIGNAL_LIST_HEADER = 8; // entry count, list id, flags

void Signal_RunList(Instance* instance, const uint8_t* list, int32_t flag);
// The bytes of the list at list (header, entries and end entry) when it fits in size bytes and
// holds only known kinds; 0 otherwise.
uint32_t Signal_CheckList(const uint8_t* list, uint32_t size);
// Gives the difference to every pointer argument of the list; returns the address after its end entry.
uint32_t Signal_RelocateList(uint8_t* list, int32_t difference);
void Signal_RelocateCameraKey(uint8_t* entry, int32_t difference);
void Signal_RelocateRecordArg(uint8_t* entry, int32_t difference);
void Signal_RelocateCallList(uint8_t* entry, int32_t difference);
