// Overlay binding: object files that carried machine code on the console (the monster and boss
// modules, the movie player, the memory-card menus) get their module head overwritten with the
// words of our own functions for that module, so that the engine calls them through the head
// as it did on the console. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t OVERLAY_NAME_SIZE = 32; // 31 characters and the terminator

constexpr int32_t OVERLAY_ROW_COUNT = 12;

struct OverlayBinding {
    const char* name;
    const void* table; // the head's words, in the order the engine reads them (MonsterKindTable for a monster)
    uint32_t byteCount;
};
// The engine's build-date text that every module head points at: the monster kinds accept a head
// only when its version word is this text's address.
const char* Overlay_VersionText();

// The 12 rows and the empty row that ends them.
const OverlayBinding* Overlay_Rows();

// Records the name of the module about to load (at most 31 characters).
void Overlay_SetName(const char* name);
const char* Overlay_RecordedName();

// Records the path's file name without folder and extension, then reads the file synchronously
// into the request's buffer.
void Overlay_LoadNamed(const char* path, void* buffer, int32_t relocate);

// The load callback of object files: the block, the tracker row (whose first field is the
// object's name) and the request's second argument. Runs Tracker_LoadedCallback.
void Overlay_ObjectLoaded(void* object, void* row, void* unused);

// Copies the recorded module's words over the head when a row has that name (whole name,
// letters compared ignoring case) and the head has room for them (roomBytes); else reports the
// module as not available and leaves the head as loaded. The recorded name is cleared. Returns
// the bytes copied.
int32_t Overlay_Bind(uint32_t* head, uint32_t roomBytes);
