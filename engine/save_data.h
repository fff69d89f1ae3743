// Saved data: what births and kills read and record.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/fixed_math.h"

#include <cstddef>
#include <cstdint>

struct Instance;
struct Intro;

// Records of the saved info, as stored (type byte, size in words, then the fields).
constexpr uint8_t SAVE_INSTANCE_STATE = 1;
constexpr uint8_t SAVE_INTRO_INSTANCE = 7;

struct SaveInstanceState {
    uint8_t type; // SAVE_INSTANCE_STATE
    uint8_t size; // words, custom data included
    uint8_t plane;
    uint8_t oldPlane;
    char name[8];
    int16_t id;
    int16_t currentUnit;
    int16_t birthUnit;
    uint16_t link;
    MathVector rotation;
    MathVector position; // relative to the origin of its unit's first terrain section
    uint32_t flags;
    uint32_t flags2;
};
static_assert(sizeof(SaveInstanceState) == 40);
static_assert(offsetof(SaveInstanceState, rotation) == 20 && offsetof(SaveInstanceState, flags) == 32);

struct SaveIntroInstance {
    uint8_t type; // SAVE_INTRO_INSTANCE
    uint8_t size;
    uint16_t link;
    int16_t introIndex; // row of its intro in the level
    int16_t birthUnit;
    int16_t id;
    uint8_t plane;
    uint8_t oldPlane;
    uint32_t flags;
    uint32_t flags2;
    MathVector rotation;
    MathVector position;
};
static_assert(sizeof(SaveIntroInstance) == 32);
static_assert(offsetof(SaveIntroInstance, flags) == 12 && offsetof(SaveIntroInstance, position) == 26);

struct SavePathState {
    uint8_t type;
    uint8_t size;
    int16_t id;
    uint16_t control; // spline control flags, 0x80 backwards, 0x100 playing, 0x10/0x20/0x40 loop modes
    int16_t frame;
    int16_t clipStart;
    int16_t clipEnd;
};
static_assert(sizeof(SavePathState) == 12);

int32_t Save_IsIntroSaved(const Intro* intro);
int32_t Save_IsIntroKilled(const Intro* intro);
void Save_MarkInstanceKilled(Instance* instance);
void Save_SetKilled(Instance* instance);
const uint8_t* Save_FindInstanceState(Instance* instance);
const uint8_t* Save_FindInstanceRecord(Instance* instance);
void Save_DeleteInstance(Instance* instance);
void Save_AddPending(const uint8_t* record);

struct Level;
// The unit's saved instances and moved terrain sections.
void Save_RestoreUnit(Level* level);
void Save_StoreUnitSections(Level* level);
// Stores the instance's state in the saved records of its unit.
void Save_StoreInstance(Instance* instance);

// Stores the whole game's state into the saved info (before a card save, and from the debug menu).
void Save_WriteGlobal();
// Bytes of the saved info still free.
int32_t Save_FreeBytes();
struct GameTracker;
// The saved info's start: the buffer and its header.
void Save_Init(GameTracker* tracker);
