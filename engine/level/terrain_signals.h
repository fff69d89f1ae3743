// Terrain signals: the lists of small commands a level stores (camera, fog, fades, moves to
// other units), the table of their 27 kinds with handlers and argument counts, the runner,
// and the fix-ups of their pointer arguments when the level moves. The stored form alone
// (finding, stepping, marking fired, fix-ups) lives in signal_lists.cpp, the check in
// level_check.cpp: neither touches the machine's state.
//
// A list is {s32 entry count, s16 id, s16 flags, entries..., end entry}; an entry is a code word
// (kind in bits 0-30, bit 31 optional) and the kind's argument words. Main thread only.
#pragma once

#include <array>
#include <cstdint>

struct Instance;
struct Level;

constexpr uint32_t SIGNAL_KIND_COUNT = 27;
constexpr uint32_t SIGNAL_KIND_END = 15;
constexpr uint32_t SIGNAL_KIND_STREAM = 18;
constexpr uint32_t SIGNAL_OPTIONAL = 0x80000000;
constexpr uint32_t SIGNAL_LIST_HEADER = 8; // entry count, list id, flags
constexpr uint16_t SIGNAL_LIST_FIRED = 0x1;
constexpr uint32_t SIGNAL_WARP_REPEAT_MS = 100;  // warp requests this close together are one
constexpr uint32_t SIGNAL_LINK_RECORD_SIZE = 60; // kind 19's record; the camera takes the word at +56

// The argument words that follow each kind's code.
constexpr std::array<uint16_t, SIGNAL_KIND_COUNT> SIGNAL_ARGUMENTS = {
    1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1, 0, 0, 0, 6, 2, 1, 1, 1, 1, 0, 1, 1,
};

constexpr uint32_t Signal_KindOf(uint32_t code)
{
    return code & ~SIGNAL_OPTIONAL;
}

// Runs the entries from entry on for the instance until one ends the list. An entry is skipped
// when its kind is for the player only and the instance is another, or when it is optional and
// the game flags skip optional signals.
void Signal_RunList(Instance* instance, const uint8_t* entry);
// 0 when flag is 0, else runs as Signal_RunList and returns 1.
int32_t Signal_RunListIf(Instance* instance, const uint8_t* entry, int32_t flag);
// The header of the level's list with that id, null when none.
uint8_t* Signal_FindList(const Level* level, int32_t id);
// The water-entry / water-exit list of the level of the instance's unit, when there is one.
void Signal_RunUnitEnter(Instance* instance);
void Signal_RunUnitExit(Instance* instance);
// 1 when a stream entry comes before the end entry; isWarpGate = 1 when it leads to "warpgate".
int32_t Signal_FindStreamTarget(const uint8_t* entry, int32_t* isWarpGate);
// Sets the fired flag in the list's header.
void Signal_MarkFired(uint8_t* list);

// The bytes of the list at list (header, entries and end entry) when it fits in size bytes and
// holds only known kinds; 0 otherwise.
uint32_t Signal_CheckList(const uint8_t* list, uint32_t size);
// 1 when the pointer arguments of a checked list lead where they may: camera keys and link
// records into the block, called lists to the start of one of the level's lists.
int32_t Signal_CheckPointers(const uint8_t* list, uint32_t firstList, uint32_t listEnd, uint32_t blockStart,
                             uint32_t blockEnd);
// Gives the difference to every pointer argument of the list; returns the address after its end entry.
uint32_t Signal_RelocateList(uint8_t* list, int32_t difference);
void Signal_RelocateCameraKey(uint8_t* entry, int32_t difference);
void Signal_RelocateRecordArg(uint8_t* entry, int32_t difference);
void Signal_RelocateCallList(uint8_t* entry, int32_t difference);

// The camera tilt of a signal's degrees: (-degrees) mod 360 as a 12-bit angle, truncated.
int32_t Signal_TiltAngle(int32_t degrees);
