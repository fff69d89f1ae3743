// Loaded object files and their families: the family table that gives an object's instances
// their hooks, the generic hooks of objects without a family, the named-object registry, the
// dependency markers that borrow another object's animations, and the fix-ups after the
// memory pool moved an object's block. Main thread only.
#pragma once

#include "engine/core/memory_pool.h"
#include "platform/console_ptr.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct GameTracker;
struct Instance;
struct Intro;
struct Model;
struct TrackedObject;

// Object flags (first word).
constexpr uint32_t OBJECT_COLLIDES = 0x1; // its instances' category keeps its terrain bits and gains 8
constexpr uint32_t OBJECT_SPECTRAL = 0x8;
constexpr uint32_t OBJECT_MEETS_PLAYER = 0x10; // its instances' category lists are paired with the player
constexpr uint32_t OBJECT_MEETS_BLADE = 0x40;  // with 0x1: the category set that the blade's list meets
constexpr uint32_t OBJECT_TERRAIN_SPHERES = 0x80; // its instances' spheres meet terrain (with 0x1, or as the player)
constexpr uint32_t OBJECT_SHATTER_KIND1 = 0x8000;
constexpr uint32_t OBJECT_ALWAYS_AWAKE = 0x10000;
constexpr uint32_t OBJECT_RUN_PAUSED = 0x20000;
constexpr uint32_t OBJECT_RUN_FROZEN = 0x40000;
constexpr uint32_t OBJECT_NOT_SAVED = 0x100000; // its instances keep no saved records
constexpr uint32_t OBJECT_RESIDENT = 0x2000000;
constexpr uint32_t OBJECT_HAS_MODULE = 0x8000000;
constexpr uint32_t OBJECT_TEXTURES_IN_USE = 0x20000000;
constexpr uint32_t OBJECT_DEATH_SIGNAL = 0x40000000;
// Object flags 2.
constexpr uint32_t OBJECT2_SOUND_BLOCK = 0x4;
constexpr uint32_t OBJECT2_NO_EFFECTS = 0x100;
constexpr uint32_t OBJECT2_PHYSICAL = 0x40000;
constexpr uint32_t OBJECT2_MONSTER = 0x80000;
constexpr uint32_t OBJECT2_OWN_BANK = 0x800000;
constexpr uint32_t OBJECT2_PLANE_BOUND = 0x2000000;
constexpr uint32_t OBJECT2_UNRESOLVED = 0x10000000;
constexpr uint32_t OBJECT2_HAS_EFFECTS = 0x20000000;
constexpr uint32_t OBJECT2_NO_SELF_ANIMATION = 0x40000000;

constexpr int16_t OBJECT_NO_TEXTURE_AREA = -1;
constexpr uint32_t OBJECT_NAME_SIZE = 8;

// The loaded and relocated object file, as stored.
struct Object {
    uint32_t flags;
    int16_t family; // row of the family table, -1 for none
    int16_t modelCount;
    int16_t animationCount;
    int16_t unused10;
    ConsolePtr<ConsolePtr<Model>> models;
    ConsolePtr<ConsolePtr<uint8_t>> animations; // keylists, or dependency markers
    int16_t activationRadius[2];                // first and second
    ConsolePtr<uint32_t> data;
    ConsolePtr<char> familyKey;
    ConsolePtr<char> name; // 8 characters, not terminated
    ConsolePtr<void> soundBlock;
    uint32_t flags2;
    int16_t effectCount;
    int16_t unused46;
    ConsolePtr<uint8_t> effects; // 4-byte commands
    uint32_t other[4];           // read by drawing
    int16_t textureWidth;        // 16-bit pixels; OBJECT_NO_TEXTURE_AREA without a texture area
    int16_t textureHeight;
    // With OBJECT_HAS_MODULE: the module's head (its first byte) and the module's size in bytes.
    ConsolePtr<uint32_t> moduleHead;
    uint32_t moduleSize;
};
static_assert(sizeof(Object) == 80);
static_assert(offsetof(Object, models) == 12 && offsetof(Object, animations) == 16);
static_assert(offsetof(Object, data) == 24 && offsetof(Object, name) == 32);
static_assert(offsetof(Object, flags2) == 40 && offsetof(Object, effects) == 48);
static_assert(offsetof(Object, textureWidth) == 68 && offsetof(Object, moduleHead) == 72);

// An animation-list entry that points here borrows animation `index` of the named object.
constexpr uint32_t DEPENDENCY_MARKER = 0x0FACE0FF;
constexpr uint32_t DEPENDENCY_NAME_OFFSET = 6;
constexpr uint32_t DEPENDENCY_NAME_SIZE = 16; // the name's room, terminator included

using ObjectInitHook = void(Instance* instance, GameTracker* tracker);
using ObjectProcessHook = void(Instance* instance, GameTracker* tracker);
using ObjectCollideHook = void(Instance* instance, GameTracker* tracker);
using ObjectQueryHook = uint32_t(Instance* instance, uint32_t code);
using ObjectMessageHook = uint32_t(Instance* instance, uint32_t id, uint32_t data);
using ObjectRelocateHook = void(Object* object, int32_t distance);
using InstanceRelocateHook = void(Instance* instance, int32_t distance);

// A row of the family table; an empty slot installs no hook.
struct ObjectFamily {
    const char* name; // 8 characters
    ObjectInitHook* init;
    ObjectProcessHook* process;
    ObjectCollideHook* collide;
    ObjectQueryHook* query;
    ObjectMessageHook* message;
    ObjectCollideHook* additionalCollide;
    ObjectRelocateHook* relocateObject;
    InstanceRelocateHook* relocateInstance;
};

constexpr int32_t OBJECT_FAMILY_COUNT = 7;
constexpr int32_t OBJECT_FAMILY_PHYSICAL = 3; // the row of objects flagged physical
constexpr int32_t OBJECT_FAMILY_MONSTER = 4;  // the row of objects flagged monster
// The table's rows point at the families' own hooks in the layers above, so the game layer
// holds it (game/main/family_table.cpp). Null outside the table.
const ObjectFamily* Object_GetFamily(int32_t row);

// Registry of the objects that engine parts read by name.
constexpr int32_t OBJECT_NAMED_COUNT = 27;
struct NamedObject {
    const char* name; // 8 characters
    Object* object;
};
// The registry's rows; the object of a row is null until an object of that name loads.
const std::array<NamedObject, OBJECT_NAMED_COUNT>& Object_NamedRows();
// The object of the registry's row of that name (null when the row holds none).
Object* Object_FindNamed(const char* name);

void Object_BindFamily(Object* object);

void Object_InstallCollideHook(Instance* instance);
void Object_InstallProcessHook(Instance* instance);
void Object_InstallQueryHook(Instance* instance);
void Object_InstallMessageHook(Instance* instance);
void Object_InstallPostCollide(Instance* instance);
// All five.
void Object_InstallHooks(Instance* instance);
void Object_CallInit(Instance* instance);

// The marker an animation entry points at, or null when it is an animation. The entry must lie
// in the object's block, whose end bounds the marker.
const uint8_t* Object_DependencyMarker(const Object* object, const uint8_t* entry);
void Object_ResolveDependencies(TrackedObject* row);

void Object_RelocateModule(Object* object, int32_t distance);
void Object_RelocateTables(Instance* instance, int32_t distance);
// The memory pool's move hook for objects.
void Object_RelocateAfterMove(MemBlockHeader* newHeader, int32_t distance, uint32_t oldPayload);

void Object_RegisterNamed(Object* oldObject, Object* newObject);
void Object_UnregisterNamed(Object* object);
void Object_ClearNamed();

void Object_IntroduceUnit(Intro* intros, int32_t count, int32_t unitId);
void Object_IntroduceUnitFiltered(Intro* intros, int32_t count, const void* camera, int32_t filter, int32_t unitId);

// Generic hooks of objects without a family.
void Object_GenericInit(Instance* instance, GameTracker* tracker);
void Object_GenericProcess(Instance* instance, GameTracker* tracker);
uint32_t Object_GenericQuery(Instance* instance, uint32_t code);
uint32_t Object_GenericMessage(Instance* instance, uint32_t id, uint32_t data);
void Object_GenericRelocate(Object* object, int32_t distance);
uint32_t Object_GenericDeath(Instance* instance, int32_t kind);
void Object_FadeOutProcess(Instance* instance, GameTracker* tracker);

// Whether byteCount bytes at pointer lie inside the object's pool block: everything an object
// file points at is checked so before it is read (inline: queries ask it at every answer).
inline bool Object_Contains(const Object* object, const void* pointer, uint64_t byteCount)
{
    if (!object || !pointer || !Mem_IsValidBlock(object))
        return false;
    const uint64_t start = ConsoleAddressOf(object);
    const uint64_t address = reinterpret_cast<uintptr_t>(pointer);
    return address >= start && address + byteCount <= start + Mem_BlockSize(object);
}

// Whether the model's byteCount bytes at pointer lie in its object's block, or in the placed file
// of a Dreamcast replacement model (which lies outside the object).
bool Object_ModelHolds(const Object* object, const Model* model, const void* pointer, uint64_t byteCount);

// The object's name for readers and lines: its 8 characters (not terminated) when they lie in its
// block, else "????????", which names no object.
const char* Object_BoundedName(const Object* object);

// The object's 8-character name equals name's first 8 characters (a shorter name is padded
// with nothing: it must end where the object's does).
bool Object_NameIs(const Object* object, const char* name);
