/*
 * Keeps a fixed table of level units that stream in and out around the player. Stream_LoadArea
 * takes a free row and queues the read; the read's callback checks the level, and
 * Stream_AreaLoaded finishes it and marks the row loaded. Stream_AttachNeighbours links the
 * portals of loaded units and shifts a unit to meet the current one, Stream_EnterUnit recentres
 * the world on a unit, and Stream_UnloadUnitRow stores a unit's state before freeing it. Rows,
 * tracker, portals and instances hold pointers into this shared state, so freeing or moving a
 * level must update them. Stream_ClearUnits sets up the table and the move hooks and has to run
 * first.
 */
#include "engine/level/stream_units.h"
#include "engine/core/engine_log.h"
#include "engine/core/held_pointers.h"

#include "engine/level/character_calls.h"
#include "engine/files/archive.h"
#include "common/archive_format.h"
#include "engine/level/event_calls.h"
#include "engine/level/game_sound.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/lists.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/realm_shift.h"
#include "engine/level/save_data.h"
#include "engine/core/game_requests.h"
#include "engine/sound/seq_engine.h"
#include "engine/level/terrain_signals.h"
#include "engine/level/warp_gates.h"
#include "engine/level/render_calls.h"
#include "engine/level/model.h"
#include "engine/level/world_calls.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>
#include <strings.h>

namespace {

// Each buffer given to Stream_AreaFileNames must hold this many bytes: snprintf is bounded by this
// constant there, not by the caller's array.
constexpr int32_t AREA_PATH_SIZE = 64;
// The least distance Stream_SetNeighbourFog keeps between a neighbour's near and far fog values.
constexpr int32_t NEIGHBOUR_NEAR_GAP = 2000;
constexpr uint32_t LINKED_RECORD_LISTED = 0x10; // byte 11: linked into a global list

// Rows stay at fixed addresses, so portals, warp rooms and queued reads point straight at them. A
// freed row can be reused for another unit, so such pointers must be cleared when the row goes.
std::array<StreamUnit, STREAM_UNIT_COUNT> s_units;
std::array<WarpRoom, WARP_ROOM_COUNT> s_warpRooms;
int32_t s_selectedWarpRoom;
int32_t s_rememberedUnit = -1;

// Why the unit last refused was refused, kept for the one who asked for it to say.
struct UnitRefusal {
    char name[sizeof(StreamUnit::name)];
    const char* why; // null: none refused since its load began
};
// One slot, filled by AcceptLevel and emptied when a new load of the same name begins; a later
// refusal of another unit replaces it.
UnitRefusal s_refusal;

// The order gives each name its index in s_warpRooms.
constexpr std::array<const char*, WARP_ROOM_COUNT> WARP_ROOM_NAMES = {
    "under3",  "clfpil3", "huba8",   "out10", "city6", "cathy58", "cathy62",
    "stone15", "add6",    "aluka43", "fill3", "hubb4", "oracle1", "chrono17",
};

// Compares the first 8 characters, so a far-side text such as "warpgate,2" matches too. Unlike the
// unit name lookups, this one heeds case.
bool IsWarpGateName(const char* name)
{
    return std::strncmp(name, "warpgate", 8) == 0;
}

// The sums are made in 32 bits and cut back to 16, so a coordinate past the range wraps: 32000 +
// 1000 becomes -32536.
void Add(MathVector& point, const MathVector* offset)
{
    point.x = static_cast<int16_t>(point.x + offset->x);
    point.y = static_cast<int16_t>(point.y + offset->y);
    point.z = static_cast<int16_t>(point.z + offset->z);
}

// For packed records that are reached by byte offsets; the caller must keep base + offset inside
// the record.
MathVector* VectorAt(uint8_t* base, uint32_t offset)
{
    return reinterpret_cast<MathVector*>(base + offset);
}

PortalList* PortalsOf(const Level* level)
{
    if (!level || !level->terrain)
        return nullptr;
    return level->terrain->portals.get();
}

int32_t PortalCount(const Level* level)
{
    const PortalList* list = PortalsOf(level);
    return list ? list->count : 0;
}

// The portal list is dereferenced untested, so index must come from a loop bounded by PortalCount,
// which gives 0 when the level, its terrain or the list is null.
Portal* PortalAt(const Level* level, int32_t index)
{
    return &PortalsOf(level)->portals[index];
}

// The portal number after the first ',' of the far-side text, -1 without one.
int32_t FarPortalNumber(const Portal* portal)
{
    const void* comma = std::memchr(portal->farSide, ',', sizeof(portal->farSide));
    if (!comma)
        return -1;
    int32_t number = 0;
    // Bounded by the field's size as well as by the digits, since the text may fill the field
    // without a terminator. "city6,12" gives 12, and a comma with no digit behind it gives 0.
    for (const char* c = static_cast<const char*>(comma) + 1;
         c < portal->farSide + sizeof(portal->farSide) && std::isdigit(static_cast<unsigned char>(*c)); ++c)
        number = number * 10 + (*c - '0');
    return number;
}

// The far side's unit name, cut at the first ','.
void FarUnitName(const Portal* portal, char (&name)[16])
{
    std::memcpy(name, portal->farSide, sizeof(name));
    // Ends the copy even when the text fills all 16 bytes, so that strchr below stays inside name.
    name[15] = 0;
    if (char* comma = std::strchr(name, ','))
        *comma = 0;
}

// Looks for the portal's own number, not its index in the list; the first match wins. A null
// result makes Align do nothing.
Portal* PortalNumbered(const Level* level, int32_t number)
{
    for (int32_t i = 0; i < PortalCount(level); ++i)
        if (PortalAt(level, i)->number == number)
            return PortalAt(level, i);
    return nullptr;
}

// Null as long as no loaded row has the tracker's unit id, as during a level start, when
// Stream_LoadArea has set that id to -1.
StreamUnit* CurrentRow()
{
    return Stream_FindUnitRow(Game_GetTracker()->currentUnitId);
}

// A row still loading is not current, even when the tracker already names its unit.
// Stream_AreaLoaded depends on this: it attaches the neighbours before it marks the row loaded.
bool IsCurrent(const StreamUnit* row)
{
    return row->state == STREAM_LOADED && row->unitId == Game_GetTracker()->currentUnitId;
}

// Shifts the row's level so that its portal (own) meets the current unit's portal (far).
void Align(StreamUnit* row, const Portal* own, const Portal* far)
{
    if (!own || !far)
        return;
    // The current unit's portal stays where it is and the other unit moves to it: with far at x
    // 5000 and own at x 1200, the row's level shifts by 3800.
    const MathVector offset{static_cast<int16_t>(far->anchor.x - own->anchor.x),
                            static_cast<int16_t>(far->anchor.y - own->anchor.y),
                            static_cast<int16_t>(far->anchor.z - own->anchor.z)};
    Stream_ShiftUnitGeometry(row->level, &offset);
}

void FogPairOfPlane(const Level* level, int16_t* nearValue, int16_t* farValue)
{
    const bool spectral = Game_GetTracker()->plane == 1;
    *farValue = spectral ? level->spectralFogFar : level->materialFogFar;
    *nearValue = spectral ? level->spectralFogNear : level->materialFogNear;
}

// Needs a row whose level has arrived, as the fog values are read from it.
void MakeCurrent(StreamUnit* row)
{
    GameTracker* tracker = Game_GetTracker();
    std::snprintf(tracker->areaName, sizeof(tracker->areaName), "%s", row->name);
    Stream_SetUnitFog(row);
    tracker->currentUnitId = row->unitId;
    tracker->currentLevel = row->level;
}

// Clears the row alone. The level block must have been freed before, since the row's pointer to it
// is lost here.
void FreeRow(StreamUnit* row)
{
    *row = {};
}

bool RelocateInstanceField(uint32_t& address, uint32_t oldAddress, uint32_t size, int32_t distance)
{
    // Tested in this order because the unsigned difference would wrap for an address below the
    // block; a null address is left alone by the same test. The end itself counts as inside: for a
    // block at 0x1000 of size 0x200, 0x1200 moves and 0x1204 stays.
    if (address < oldAddress || address - oldAddress > size)
        return false;
    // A block that moves down has a negative distance; as an unsigned value it wraps round to the
    // right address.
    address += static_cast<uint32_t>(distance);
    return true;
}

void MoveLevelBlock(MemBlockHeader* newHeader, int32_t, uint32_t oldPayload)
{
    const uint32_t newPayload = ConsoleAddressOf(newHeader + 1);
    // The size in the header counts the header as well, so it is taken off to leave the length of
    // the payload. The level is read at its new address from here on.
    Stream_RelocateLevels(oldPayload, newPayload, newHeader->size - MEM_HEADER_SIZE);
}

// The linked records are list nodes inside the level block. Left in their lists, they would have
// neighbours pointing at the old address after the move.
void UnlinkBeforeMove(void* payload)
{
    Stream_UnlinkUnitLists(static_cast<Level*>(payload));
}

// Runs the level's load signal list once for the player.
void RunLoadSignals(Level* level)
{
    if (uint8_t* list = level->loadSignals)
        Stream_RunListOnce(list, Game_GetTracker()->player);
}

// Works out the unit's water height from its water faces, unless the level already has a value
// other than 0.
void WaterScan(Level* level)
{
    if (level->waterLevel != 0)
        return;
    if (level->flags & LEVEL_FLAG_UNDER_WATER) {
        level->waterLevel = WATER_ALL;
        return;
    }
    const Terrain* terrain = level->terrain;
    bool found = false;
    int32_t height = 0;
    for (int32_t f = 0; terrain && f < terrain->faceCount; ++f) {
        const TerrainFace& face = terrain->faces.get()[f];
        if (!(face.flags & FACE_FLAG_WATER))
            continue;
        const TerrainVertex* v = terrain->vertices.get();
        const int16_t z = v[face.vertices[0]].position.z;
        // A face counts only when its three vertices share one z, so sloping water faces give no
        // height.
        if (v[face.vertices[1]].position.z != z || v[face.vertices[2]].position.z != z)
            continue;
        // A face at a second height ends the search and the first height stands: faces at 100, 100
        // and 340 give 100.
        if (found && z != height)
            break;
        found = true;
        height = z;
    }
    if (!found)
        level->waterLevel = WATER_NONE;
    else
        level->waterLevel = height + (terrain->bspCount > 0 ? terrain->bsps.get()[0].offset.z : 0);
}

// Gives 0 for an instance without an object, a model table or a valid model index, which makes
// Instance_MoveBy leave its matrices untouched.
int32_t SegmentCount(const Instance* instance)
{
    const Object* object = instance->object;
    if (!object || instance->modelIndex < 0 || instance->modelIndex >= object->modelCount || !object->models)
        return 0;
    const Model* model = object->models.get()[instance->modelIndex];
    return model ? model->segmentCount : 0;
}

} // namespace

StreamUnit* Stream_Units()
{
    return s_units.data();
}

WarpRoom* Stream_WarpRooms()
{
    return s_warpRooms.data();
}

int32_t& Stream_SelectedWarpRoom()
{
    return s_selectedWarpRoom;
}

int32_t& Stream_RememberedUnit()
{
    return s_rememberedUnit;
}

// Forgets the rows without freeing their level blocks or cancelling their reads, so neither may
// still be in use when this is called.
void Stream_ClearUnits()
{
    s_units = {};
    s_selectedWarpRoom = 0;
    s_rememberedUnit = -1;
    for (int32_t i = 0; i < WARP_ROOM_COUNT; ++i) {
        s_warpRooms[i] = {};
        std::snprintf(s_warpRooms[i].name, sizeof(s_warpRooms[i].name), "%s", WARP_ROOM_NAMES[i]);
    }
    // Without these hooks a level block moved by the pool would leave old addresses in itself, the
    // rows, the tracker and the instances.
    Mem_SetMoveHooks(MEM_TYPE_LEVEL, {UnlinkBeforeMove, MoveLevelBlock});
}

// The text is static, so the caller may keep it. Null also when another unit has been refused
// since.
const char* Stream_RefusalOf(const char* name)
{
    return s_refusal.why && strcasecmp(s_refusal.name, name) == 0 ? s_refusal.why : nullptr;
}

bool Stream_AreaFileNames(const char* name, char* drm, char* crm, char* snf)
{
    char area[16];
    const size_t length = std::strlen(name);
    if (length >= sizeof(area)) {
        EngineLog_Print(LOG_GENERAL, "unit name too long: %s", name);
        return false;
    }
    std::memcpy(area, name, length + 1);
    for (char* c = area; *c; ++c)
        if (std::isdigit(static_cast<unsigned char>(*c))) {
            *c = 0;
            break;
        }
    const struct {
        char* buffer;
        const char* extension;
    } paths[] = {{drm, "drm"}, {crm, "crm"}, {snf, "snf"}};
    // The longest path takes 12 + 15 + 5 + 15 + 4 = 51 characters and a terminator, which fits in
    // the 64 bytes.
    for (const auto& path : paths)
        if (path.buffer)
            std::snprintf(path.buffer, AREA_PATH_SIZE, "\\vael2\\area\\%s\\bin\\%s.%s", area, name, path.extension);
    return true;
}

// Finds the unit's row or starts its load. With a portal the unit is wanted as a neighbour; with
// null it becomes the current one. Null comes back when the name is too long or no row is free;
// otherwise the row returned may still be loading, so its level must not be used before its state
// is STREAM_LOADED.
StreamUnit* Stream_LoadArea(const char* name, Portal* portal, int32_t)
{
    GameTracker* tracker = Game_GetTracker();
    for (StreamUnit& row : s_units) {
        if (row.state == STREAM_FREE || strcasecmp(row.name, name) != 0)
            continue;
        // The unit is wanted again before its read has ended: back in the loading state, its level
        // is accepted by the callback instead of freed.
        if (row.state == STREAM_UNLOAD_PENDING)
            row.state = STREAM_LOADING;
        else if (row.state == STREAM_LOADED) {
            row.stamp = 0;
            if (portal) {
                // The current unit may have changed or been shifted since this one loaded, so its
                // portals are attached and aligned anew and its fog is limited again.
                Stream_AttachNeighbours(&row);
                int16_t nearValue, farValue;
                FogPairOfPlane(row.level, &nearValue, &farValue);
                Stream_SetNeighbourFog(&row, nearValue, farValue);
            } else {
                MakeCurrent(&row);
            }
        }
        return &row;
    }
    char drm[AREA_PATH_SIZE];
    if (!Stream_AreaFileNames(name, drm, nullptr, nullptr))
        return nullptr;
    StreamUnit* row = nullptr;
    for (StreamUnit& candidate : s_units)
        if (candidate.state == STREAM_FREE) {
            row = &candidate;
            break;
        }
    if (!row) {
        EngineLog_Print(LOG_GENERAL, "all %d stream units are in use: %s not loaded", STREAM_UNIT_COUNT, name);
        return nullptr;
    }
    *row = {};
    row->state = STREAM_LOADING;
    std::snprintf(row->name, sizeof(row->name), "%s", name);
    // A new attempt must not be answered with the reason of the last one.
    if (strcasecmp(s_refusal.name, name) == 0)
        s_refusal = {};
    // While loading, the row carries the id the portal promises, so that Stream_EnterUnit can
    // stamp it and keep it. AcceptLevel then takes the id from the level itself. Without a portal
    // the id is unknown and stays -1 until then.
    row->unitId = portal ? portal->farUnitId : -1;
    LoadDoneCallback callback = Stream_CurrentAreaCallback;
    if (portal) {
        // The portal leads nowhere until Stream_AttachNeighbours links it once the unit has
        // arrived.
        portal->attached = nullptr;
        callback = Stream_NeighbourAreaCallback;
    } else {
        // The level start passes the tracker's own name, which must not be copied onto itself.
        if (name != tracker->areaName)
            std::snprintf(tracker->areaName, sizeof(tracker->areaName), "%s", name);
        tracker->currentUnitId = -1;
    }
    Load_QueueReadTyped(drm, callback, nullptr, row, &row->level.address, MEM_TYPE_LEVEL);
    return row;
}

// True when the level has terrain faces and none of them has a texture: the terrain drawer skips
// such faces, so nothing of the unit's terrain would show.
static bool NoFaceTextured(const Level* level)
{
    const Terrain* terrain = level->terrain.get();
    if (!terrain || terrain->faceCount <= 0)
        return false;
    if (!terrain->attributes)
        return true;
    const std::span<const TerrainFace> faces(terrain->faces.get(), size_t(terrain->faceCount));
    return std::none_of(faces.begin(), faces.end(),
                        [](const TerrainFace& face) { return face.attribute != FACE_NO_ATTRIBUTE; });
}

// A tree whose leaf run is empty (its two leaf pointers equal, or both null) holds nothing to
// collide with, and every probe through it passes without a word: said at the unit's load.
static void ReportLeaflessTrees(const char* unit, const Level* level)
{
    const Terrain* terrain = level->terrain.get();
    for (int32_t b = 0; terrain && b < terrain->bspCount; ++b) {
        const BspTree& tree = terrain->bsps.get()[b];
        if (tree.leaves.address == tree.leavesEnd.address)
            EngineLog_Print(LOG_COLLISION, "unit %s: tree %d has no leaf: nothing collides with it", unit, b);
    }
}

// Takes the arrived level for the row: a row whose unit was dropped meanwhile, or a level that
// does not fit its block, frees the level and the row (the latter with a line). True when the
// level may be used.
static bool AcceptLevel(StreamUnit* row, Level* level)
{
    // Tested before the null level, so a dropped unit whose read also failed is let go without
    // recording a refusal.
    if (row->state == STREAM_UNLOAD_PENDING) {
        if (level)
            Mem_Free(level);
        FreeRow(row);
        return false;
    }
    // Said by the one who asked for the unit (Game_AreaNotLoaded), once, with the reason.
    if (!level) {
        std::snprintf(s_refusal.name, sizeof(s_refusal.name), "%s", row->name);
        s_refusal.why = "its unit file could not be read";
        FreeRow(row);
        return false;
    }
    // The order counts: Event_LoadList runs only on a level that Stream_CheckLevel has held
    // against the size of its block.
    if (!Stream_CheckLevel(level, Mem_BlockSize(level)) || !Event_LoadList(level, Mem_BlockSize(level))) {
        std::snprintf(s_refusal.name, sizeof(s_refusal.name), "%s", row->name);
        s_refusal.why = "its unit file is malformed";
        Mem_Free(level);
        FreeRow(row);
        return false;
    }
    ReportLeaflessTrees(row->name, level);
    if (NoFaceTextured(level))
        EngineLog_Print(LOG_TERRAIN_DRAWING, "unit %s has no textured face: its terrain is not drawn", row->name);
    row->level = level;
    row->unitId = level->unitId;
    return true;
}

// Ends the read of a unit asked for without a portal. The tracker is set before Stream_AreaLoaded,
// which runs the load signals and restores the saved state. A refused level leaves the tracker's
// unit and level as they were.
void Stream_CurrentAreaCallback(void* block, void*, void* argument)
{
    StreamUnit* row = static_cast<StreamUnit*>(argument);
    Level* level = static_cast<Level*>(block);
    if (!AcceptLevel(row, level))
        return;
    GameTracker* tracker = Game_GetTracker();
    tracker->currentUnitId = level->unitId;
    tracker->currentLevel = level;
    Stream_SetUnitFog(row);
    Stream_AreaLoaded(row);
}

void Stream_NeighbourAreaCallback(void* block, void*, void* argument)
{
    StreamUnit* row = static_cast<StreamUnit*>(argument);
    Level* level = static_cast<Level*>(block);
    // State and name are copied now because AcceptLevel clears the row when it refuses the level,
    // and the name is still needed for the report.
    const bool dropped = row->state == STREAM_UNLOAD_PENDING;
    char name[sizeof(row->name)];
    std::memcpy(name, row->name, sizeof(name));
    if (!AcceptLevel(row, level)) {
        // The portal would lead nowhere: the game goes back to the title, saying which unit.
        if (!dropped)
            Game_AreaNotLoaded(name);
        return;
    }
    int16_t nearValue, farValue;
    FogPairOfPlane(level, &nearValue, &farValue);
    // Has to come before Stream_AreaLoaded, which copies the row's fog values into the level.
    Stream_SetNeighbourFog(row, nearValue, farValue);
    Stream_AreaLoaded(row);
    const Instance* player = Game_GetTracker()->player;
    // The player may already be in this unit when its read ends, and then it takes over as the
    // current unit at once.
    if (player && player->currentUnit == level->unitId) {
        std::snprintf(row->name, sizeof(row->name), "%s", level->name ? level->name.get() : row->name);
        MakeCurrent(row);
    }
}

// Receives the block of a cancelled read. A block that had already arrived is freed here, since no
// row will own it.
void Stream_CancelCallback(void* block, void*, void* argument)
{
    if (block)
        Mem_Free(block);
    StreamUnit* row = static_cast<StreamUnit*>(argument);
    row->level = nullptr;
    FreeRow(row);
}

// Sets or clears the missing flag on each intro by looking for a tracked object of its name, over
// at most 16 characters and without regard to case. It must run after the unit's own object names
// went to Tracker_AddObject, or those objects would count as missing.
void Stream_FlagIntrosOfUntrackedObjects(Level* level)
{
    const Intro* first = nullptr;
    int32_t missing = 0;
    for (int32_t i = 0; i < level->introCount; ++i) {
        Intro& intro = level->intros.get()[i];
        bool tracked = false;
        for (int32_t t = 0; t < MAX_OBJECTS && !tracked; ++t) {
            const TrackedObject* object = Tracker_Row(t);
            tracked = object && object->state != TRACKED_FREE && strncasecmp(object->name, intro.name, 16) == 0;
        }
        if (tracked) {
            intro.flags &= ~INTRO_OBJECT_MISSING;
        } else {
            intro.flags |= INTRO_OBJECT_MISSING;
            first = first ? first : &intro;
            ++missing;
        }
    }
    // Never born: one line for the unit says which (an unterminated name is cut at its 16 bytes).
    if (missing)
        EngineLog_Print(LOG_OBJECTS,
                        "unit %d: %d intro%s no object the unit loads (the first: intro %d, '%.16s'): "
                        "not born",
                        level->unitId, missing, missing == 1 ? " names" : "s name", first->id, first->name);
}

// Finishes a unit whose level was accepted, for the current unit and for neighbours alike. The
// order matters: objects are tracked before intros are checked, neighbours are attached before the
// row counts as loaded, and saved variables and instances go back after that.
void Stream_AreaLoaded(StreamUnit* row)
{
    GameTracker* tracker = Game_GetTracker();
    Level* level = row->level;
    level->loadMarker = -1;
    row->bankId = 0;
    char snf[AREA_PATH_SIZE];
    // A unit without a sound file keeps bank 0, which Stream_UnloadUnitRow takes as nothing to
    // unload.
    if (Stream_AreaFileNames(row->name, nullptr, nullptr, snf) && Bigfile_Exists(snf))
        row->bankId = static_cast<int16_t>(Seq_QueueBank(row->name, row->unitId, 1));
    Load_ClearFrontFlag();
    // The names stand 16 bytes apart, and a byte of 0xFF in place of a first character ends them.
    if (level->objectNames)
        for (const char* name = level->objectNames; static_cast<uint8_t>(*name) != 0xFF; name += 16)
            Tracker_AddObject(name, tracker);
    Stream_FlagIntrosOfUntrackedObjects(level);
    row->fogColour = level->fogColour;
    // The callback has already chosen the row's fog, limited to the current unit's for a
    // neighbour; the level takes it over before its far plane is set.
    level->fogFar = row->fogFar;
    level->fogNear = row->fogNear;
    Fog_SetFarPlane(level);
    WaterScan(level);
    if (tracker->plane == 1)
        Morph_SetUnitSpectral(level);
    // The row is still in its loading state here. Were it marked loaded first, the current unit
    // would leave Stream_AttachNeighbours early and its portals would stay unattached.
    Stream_AttachNeighbours(row);
    // From here on lookups by unit id, such as Stream_UnitOrigin and Stream_GetLevelOfUnit, find
    // the unit.
    row->state = STREAM_LOADED;
    Tracker_FreeUnused();
    Event_RestoreUnitVariables(row->unitId, level);
    Plan_SnapMarkers(level);
    RunLoadSignals(level);
    Save_RestoreUnit(level);
    Event_RelocateReferences(row);
    if (Warp_UnitHasGate(row))
        Warp_CheckUnit(row);
}

// Queues the read of the unit's texture file, with a work buffer that tells the upload where the
// image goes. Does nothing when the unit has no level or texture width, or when the buffer cannot
// be allocated.
void Stream_LoadAreaTextures(GameTracker*, const char* name, StreamUnit* row)
{
    char crm[AREA_PATH_SIZE];
    const Level* level = row->level;
    if (!level || level->textureWidth <= 0 || !Stream_AreaFileNames(name, nullptr, crm, nullptr))
        return;
    // 20 header bytes and two bytes for each step of the width: a width of 256 takes 532 bytes.
    const uint32_t size = uint32_t(level->textureWidth) * 2 + 20;
    uint8_t* record = static_cast<uint8_t*>(Mem_Alloc(size, MEM_TYPE_WORK_BUFFER));
    if (!record)
        return;
    std::memset(record, 0, size);
    const int16_t fields[] = {static_cast<int16_t>(level->textureX + 512), level->textureY, level->textureWidth,
                              level->textureHeight};
    std::memcpy(record + 4, fields, sizeof(fields));
    // The word at 16 holds the console address of the space right behind the header, which has
    // room for one line of the texture.
    const uint32_t stripe = ConsoleAddressOf(record + 20);
    std::memcpy(record + 16, &stripe, 4);
    // The buffer goes along with the queued read and must not be freed here.
    Load_QueueReadCallback(crm, Vram_UploadLoadedImage, record, nullptr);
}

// Links portals in both directions: the row's to the loaded units they lead to, then the other
// units' to the row. If the current unit is on the other side of a portal, the row's whole level
// is shifted until the two portals meet.
void Stream_AttachNeighbours(StreamUnit* row)
{
    for (WarpRoom& room : s_warpRooms)
        if (strcasecmp(room.name, row->name) == 0)
            room.unit = row;
    // The current unit is the fixed point the others are aligned to, so it must not be moved
    // itself.
    if (IsCurrent(row))
        return;
    Level* level = row->level;
    StreamUnit* current = CurrentRow();
    const bool rowHasGate = Warp_UnitHasGate(row);
    for (int32_t i = 0; i < PortalCount(level); ++i) {
        Portal* portal = PortalAt(level, i);
        StreamUnit* far = nullptr;
        // A warp-gate portal names no particular unit: it leads to the current unit if that one
        // has a gate, and otherwise to none. Gates are attached but not aligned.
        if (IsWarpGateName(portal->farSide)) {
            if (current && Warp_UnitHasGate(current))
                far = current;
        } else {
            far = Stream_FindUnitRow(portal->farUnitId);
        }
        portal->attached = far;
        if (far && far == current && !IsWarpGateName(portal->farSide))
            Align(row, portal, PortalNumbered(current->level, FarPortalNumber(portal)));
    }
    // The units already loaded may have portals that waited for this one.
    for (StreamUnit& other : s_units) {
        if (&other == row || other.state != STREAM_LOADED || !other.level)
            continue;
        for (int32_t i = 0; i < PortalCount(other.level); ++i) {
            Portal* portal = PortalAt(other.level, i);
            const bool gate = IsWarpGateName(portal->farSide);
            if (!(gate ? rowHasGate : portal->farUnitId == row->unitId))
                continue;
            portal->attached = row;
            // Here the current unit's portal names the number of the row's portal. If the first
            // loop has already aligned the same pair, the anchors coincide and this shift is zero.
            if (&other == current && !gate)
                Align(row, PortalNumbered(level, FarPortalNumber(portal)), portal);
        }
    }
    for (int32_t i = 0; i < level->introCount; ++i) {
        Intro& intro = level->intros.get()[i];
        if (strncasecmp(intro.name, "talvor", sizeof(intro.name)) == 0)
            intro.flags |= INTRO_BORN;
    }
}

// Moves the section positions, their point lists and the portals. The vertices stay as stored, and
// the tree offsets are left to Stream_ShiftUnitGeometry, so calling this alone moves a terrain
// only in part.
void Stream_ShiftTerrain(Terrain* terrain, const MathVector* offset)
{
    if (!terrain)
        return;
    for (int32_t s = 0; s < terrain->sectionCount; ++s) {
        TerrainSection& section = terrain->sections.get()[s];
        Add(section.position, offset);
        // The list is reached through two pointers, and either may be null.
        if (section.pointList && *section.pointList.get()) {
            TerrainPoints* points = *section.pointList.get();
            // Each point takes 32 bytes, with its position at byte 2.
            for (int32_t p = 0; p < points->count; ++p)
                Add(*VectorAt(points->points.get() + p * 32, 2), offset);
        }
    }
    if (PortalList* portals = terrain->portals)
        for (int32_t i = 0; i < portals->count; ++i) {
            Portal& portal = portals->portals[i];
            Add(portal.anchor, offset);
            Add(portal.second, offset);
            for (auto& triangle : portal.triangles)
                for (LevelPoint& point : triangle) {
                    point.x = static_cast<int16_t>(point.x + offset->x);
                    point.y = static_cast<int16_t>(point.y + offset->y);
                    point.z = static_cast<int16_t>(point.z + offset->z);
                }
        }
}

// Moves one section and the collision tree of the same index, so that what is seen and what is hit
// stay together. A section outside this terrain's array moves alone.
void Stream_MoveSection(Terrain* terrain, TerrainSection* section, const MathVector& move)
{
    if (!section)
        return;
    Add(section->position, &move);
    if (!terrain || !terrain->sections)
        return;
    const TerrainSection* first = terrain->sections.get();
    if (section < first || section >= first + terrain->sectionCount)
        return;
    const int32_t index = int32_t(section - first);
    // There may be fewer trees than sections: with 5 sections and 3 trees, moving section 4
    // changes no tree.
    if (index < terrain->bspCount)
        Add(terrain->bsps.get()[index].offset, &move);
}

namespace {

constexpr uint32_t PATH_KEY_SIZE = 32; // a position key: frames, then the point at +2

// The intros and their paths go with their unit, so that an instance born in a neighbour, or
// riding its intro's path there, stands where the unit's terrain does. An intro's multi-spline
// starts with its position spline {keys, count}; a path that several intros share moves once,
// and one that leaves the level's block is not followed.
void ShiftIntros(Level* level, const MathVector* offset)
{
    // For an invalid block the span is empty, inBlock refuses each address, and the intro
    // positions are the only thing that moves.
    const std::span<const uint8_t> block = Mem_IsValidBlock(level) ? Mem_BlockBytes(level) : std::span<const uint8_t>{};
    const auto inBlock = [&](uint32_t address, uint64_t bytes) {
        const uint32_t start = ConsoleAddressOf(block.data());
        // Written with differences because address + bytes could wrap. In a block of 1000 bytes,
        // 100 bytes at offset 900 pass and 101 do not.
        return !block.empty() && address >= start && address - start <= block.size() &&
               bytes <= block.size() - (address - start);
    };
    for (int32_t i = 0; i < level->introCount; ++i) {
        Intro& intro = level->intros.get()[i];
        Add(intro.position, offset);
        const uint32_t multi = intro.multiSpline.address;
        bool shared = false;
        // Looks through the earlier intros: if intros 0 and 3 hold the same path, it moves at 0
        // and is skipped at 3. Moving it twice would put it one offset too far.
        for (int32_t j = 0; j < i && !shared; ++j)
            shared = level->intros.get()[j].multiSpline.address == multi;
        if (!multi || shared || !inBlock(multi, 4))
            continue;
        const uint32_t spline = *HostPointerOf<uint32_t>(multi);
        if (!spline || !inBlock(spline, sizeof(TerrainPoints)))
            continue;
        TerrainPoints* keys = HostPointerOf<TerrainPoints>(spline);
        // The count comes from the level's data, so the product is made in 64 bits, where it
        // cannot wrap to a small size.
        if (keys->count <= 0 || !inBlock(keys->points.address, uint64_t(keys->count) * PATH_KEY_SIZE))
            continue;
        for (int32_t k = 0; k < keys->count; ++k)
            Add(*VectorAt(keys->points.get() + k * PATH_KEY_SIZE, 2), offset);
    }
}

} // namespace

// Moves the level's stored positions by one offset. A table left out would stay behind whenever
// the unit is aligned to another, so a new kind of position in a level needs its own step here.
void Stream_ShiftUnitGeometry(Level* level, const MathVector* offset)
{
    if (!level)
        return;
    Stream_ShiftTerrain(level->terrain, offset);
    ShiftIntros(level, offset);
    // 60-byte records with their position at byte 16.
    for (int32_t i = 0; i < level->positionedCount; ++i)
        Add(*VectorAt(level->positioned.get() + i * 60, 16), offset);
    for (int32_t i = 0; i < level->pointListCount; ++i) {
        LevelPointList& list = level->pointLists.get()[i];
        for (int32_t p = 0; p < list.count; ++p) {
            LevelPoint& point = list.points.get()[p];
            point.x = static_cast<int16_t>(point.x + offset->x);
            point.y = static_cast<int16_t>(point.y + offset->y);
            point.z = static_cast<int16_t>(point.z + offset->z);
        }
    }
    // 24-byte records holding two positions, at bytes 0 and 12.
    for (int32_t i = 0; i < level->twoPointCount; ++i) {
        Add(*VectorAt(level->twoPoints.get() + i * 24, 0), offset);
        Add(*VectorAt(level->twoPoints.get() + i * 24, 12), offset);
    }
    level->movingHeight += offset->z;
    for (int32_t i = 0; i < level->markerCount; ++i) {
        PlanMarker& marker = level->markers.get()[i];
        marker.x = static_cast<int16_t>(marker.x + offset->x);
        marker.y = static_cast<int16_t>(marker.y + offset->y);
        marker.z = static_cast<int16_t>(marker.z + offset->z);
    }
    for (int32_t i = 0; i < level->soundSourceCount; ++i)
        Add(*VectorAt(level->soundSources.get() + i * 36, 20), offset);
    // These two values are marks, not heights, and adding an offset would turn them into a height.
    if (level->waterLevel != WATER_ALL && level->waterLevel != WATER_NONE)
        level->waterLevel += offset->z;
    // This is how the shift reaches the terrain's vertices, which keep their stored values.
    if (Terrain* terrain = level->terrain)
        for (int32_t b = 0; b < terrain->bspCount; ++b)
            Add(terrain->bsps.get()[b].offset, offset);
}

// Makes the row the centre of the streamed world: stamps it and the units its portals lead to,
// unloads the others, shifts the world by offset and asks for the neighbours. The alignment of the
// neighbours relies on the tracker already naming this unit as the current one.
void Stream_EnterUnit(StreamUnit* row, MathVector offset)
{
    GameTracker* tracker = Game_GetTracker();
    // Raising the stamp makes the earlier ones stale: at stamp 8, a row still at 7 is dropped
    // unless it is stamped below.
    const int32_t stamp = ++tracker->streamStamp;
    Level* level = row->level;
    for (int32_t i = 0; i < PortalCount(level); ++i) {
        const Portal* portal = PortalAt(level, i);
        if (IsWarpGateName(portal->farSide)) {
            // A gate has no fixed far unit, so each unit flagged as a warp gate is kept.
            for (StreamUnit& other : s_units)
                if (other.state != STREAM_FREE && (other.flags & STREAM_FLAG_WARP_GATE))
                    other.stamp = stamp;
        } else {
            for (StreamUnit& other : s_units)
                if (other.state != STREAM_FREE && other.unitId == portal->farUnitId)
                    other.stamp = stamp;
        }
    }
    row->stamp = stamp;
    // Must come before the shift. Instances are stored relative to their unit's origin, and below
    // the instances move while this row's level is the only one that does, so a dropped unit's
    // instances would be stored off by offset.
    Stream_UnloadOthers();

    Stream_ShiftUnitGeometry(row->level, &offset);
    if (InstanceList* list = tracker->instanceList)
        for (Instance* instance = list->first; instance; instance = instance->next)
            Instance_ShiftBy(instance, &offset);
    Fx_ShiftPositions(&offset);
    Plan_ShiftNodes(&offset);
    Mem_Compact();

    // Mem_Compact may have moved the level block. The row's pointer was corrected by the move
    // hook, but the local one was not, so it is read again.
    level = row->level;
    for (int32_t i = 0; i < PortalCount(level); ++i) {
        Portal* portal = PortalAt(level, i);
        // Without a comma the text names no far portal, and no unit is loaded for it.
        if (!std::memchr(portal->farSide, ',', sizeof(portal->farSide)))
            continue;
        if (IsWarpGateName(portal->farSide)) {
            portal->flags |= PORTAL_FLAG_WARP_GATE;
            portal->attached = nullptr;
            for (StreamUnit& other : s_units)
                if (&other != row && other.state == STREAM_LOADED && (other.flags & STREAM_FLAG_WARP_GATE))
                    Stream_LoadArea(other.name, portal, 0);
        } else {
            char name[16];
            FarUnitName(portal, name);
            // For a unit that was kept, this is the step that aligns it with the shifted row.
            Stream_LoadArea(name, portal, 0);
        }
    }
    Port_WaitLoading();
}

// Gives up a row in whatever state it is. A loading unit has its read cancelled; a loaded one is
// taken out of sound, events and plan, stored and freed. With save at 0 the event variables and
// moved sections are not stored, but the instances still are.
void Stream_UnloadUnitRow(StreamUnit* row, int32_t save)
{
    if (row->state == STREAM_FREE)
        return;
    // A portal left attached would point at a free row, and later at whichever unit reuses it.
    for (StreamUnit& other : s_units)
        if (other.state == STREAM_LOADED && other.level)
            for (int32_t i = 0; i < PortalCount(other.level); ++i)
                if (PortalAt(other.level, i)->attached.get() == row)
                    PortalAt(other.level, i)->attached = nullptr;
    if (row->state == STREAM_LOADING || row->state == STREAM_UNLOAD_PENDING) {
        char drm[AREA_PATH_SIZE];
        if (Stream_AreaFileNames(row->name, drm, nullptr, nullptr))
            Load_CancelFile(drm, Stream_CancelCallback);
    } else if (row->state == STREAM_LOADED) {
        Level* level = row->level;
        bool warpRoom = false;
        for (const WarpRoom& room : s_warpRooms)
            warpRoom = warpRoom || strcasecmp(room.name, row->name) == 0;
        // The selection is dropped when a gate unit goes that is not itself one of the warp rooms.
        if ((row->flags & STREAM_FLAG_WARP_GATE) && !warpRoom)
            s_selectedWarpRoom = 0;
        for (WarpRoom& room : s_warpRooms)
            if (room.unit.get() == row)
                room.unit = nullptr;
        Event_UnlinkUnit(row);
        Sound_StopUnitSources(level);
        if (row->bankId)
            Seq_UnloadBank(row->bankId);
        Plan_RemoveUnitNodes(row->unitId);
        if (InstanceList* list = Game_GetTracker()->instanceList)
            for (Instance* instance = list->first; instance;) {
                // Read first, because the instance may be gone after Instance_Remove.
                Instance* next = instance->next;
                if (instance->currentUnit == row->unitId) {
                    Save_StoreInstance(instance);
                    Instance_Remove(list, instance, 0);
                } else if (instance->intro && Stream_FindRowOfAddress(instance->intro.address) == row) {
                    // This instance stays in another unit, but its intro lies in the level being
                    // freed. It is stored while the intro can still be read, and then the pointer
                    // is cleared.
                    Save_StoreInstance(instance);
                    instance->intro = nullptr;
                }
                instance = next;
            }
        if (save) {
            // Both read the level, so they must come before Mem_Free.
            Event_SaveUnitVariables(row->unitId, level);
            Save_StoreMovedSections(row->unitId, level);
        }
        // The level's end drops the current unit too; until the next one loads (the loading
        // screen draws meanwhile) the tracker must not name the freed block.
        if (Game_GetTracker()->currentLevel == level)
            Game_GetTracker()->currentLevel = nullptr;
        Mem_Free(level);
    }
    FreeRow(row);
}

// A row still loading is judged by the id its portal promised. One that was started without a
// portal has -1 and is unloaded too, unless unitId is -1.
void Stream_UnloadAllBut(int32_t unitId, int32_t save)
{
    for (StreamUnit& row : s_units)
        if (row.state != STREAM_FREE && row.unitId != unitId)
            Stream_UnloadUnitRow(&row, save);
}

// Drops the rows that do not carry the tracker's latest stamp, saving each. Stream_EnterUnit must
// have stamped the units to keep, or they would go as well.
void Stream_UnloadOthers()
{
    const int32_t stamp = Game_GetTracker()->streamStamp;
    for (StreamUnit& row : s_units)
        if (row.state != STREAM_FREE && row.stamp != stamp)
            Stream_UnloadUnitRow(&row, 1);
}

void Stream_RunListOnce(uint8_t* list, Instance* instance)
{
    // Marked before it runs, so the mark is already in place while the signals act.
    Signal_MarkFired(list);
    Signal_RunList(instance, list + SIGNAL_LIST_HEADER);
    Event_MarkSignalFired(list);
}

// Cancels the read that Stream_LoadAreaTextures queued for the same .crm file, with
// Vram_FreeLoadBuffer as the cancel callback.
void Stream_FreeAreaBuffer(const char* name)
{
    char crm[AREA_PATH_SIZE];
    if (!Stream_AreaFileNames(name, nullptr, crm, nullptr))
        return;
    Load_CancelDirectory(name);
    Load_CancelFile(crm, Vram_FreeLoadBuffer);
}

// Values and targets are set alike, so the new fog holds at once with no difference left between
// them.
void Stream_SetUnitFog(StreamUnit* row)
{
    FogPairOfPlane(row->level, &row->fogNear, &row->fogFar);
    row->targetFogNear = row->fogNear;
    row->targetFogFar = row->fogFar;
}

// Limits a neighbour's fog to the current unit's far value. With near 8000 and far 12000 beside a
// current far of 9000, far becomes 9000 and near min(8000, 7000) = 7000. Without a current row the
// unit's own far value stands.
void Stream_SetNeighbourFog(StreamUnit* row, int16_t nearValue, int16_t farValue)
{
    int32_t far = farValue;
    if (const StreamUnit* current = CurrentRow())
        far = std::min<int32_t>(far, current->fogFar);
    const int32_t near = std::min<int32_t>(nearValue, far - NEIGHBOUR_NEAR_GAP);
    row->targetFogFar = row->fogFar = static_cast<int16_t>(far);
    row->targetFogNear = row->fogNear = static_cast<int16_t>(near);
}

Level* Stream_GetLevelOfUnit(int32_t unitId)
{
    StreamUnit* row = Stream_FindUnitRow(unitId);
    return row ? row->level.get() : nullptr;
}

// Finds loaded rows only, so callers may use the level of the row they get; a unit still loading
// gives null even though its id may be known.
StreamUnit* Stream_FindUnitRow(int32_t unitId)
{
    for (StreamUnit& row : s_units)
        if (row.state == STREAM_LOADED && row.unitId == unitId)
            return &row;
    return nullptr;
}

StreamUnit* Stream_FindRowOfLevel(const Level* level)
{
    for (StreamUnit& row : s_units)
        if (row.state == STREAM_LOADED && row.level.get() == level)
            return &row;
    return nullptr;
}

// Tells which unit's level block an address lies in, for instance that of an instance's intro. The
// lower bound is tested first because the unsigned difference would wrap; a null address finds no
// row.
StreamUnit* Stream_FindRowOfAddress(uint32_t address)
{
    for (StreamUnit& row : s_units)
        if (row.state == STREAM_LOADED && row.level && address >= row.level.address &&
            address - row.level.address < Mem_BlockSize(row.level))
            return &row;
    return nullptr;
}

// The shift that brings the root of the first tree to the world's origin: a tree offset of 300 and
// a root at 200 give -500 on that axis. A level without trees gives no shift.
MathVector Stream_StartOffset(const Level* level)
{
    const Terrain* terrain = level->terrain;
    if (!terrain || terrain->bspCount <= 0)
        return {0, 0, 0};
    const BspTree& tree = terrain->bsps.get()[0];
    const MathVector root = *tree.root.get();
    return {static_cast<int16_t>(-(tree.offset.x + root.x)), static_cast<int16_t>(-(tree.offset.y + root.y)),
            static_cast<int16_t>(-(tree.offset.z + root.z))};
}

int32_t Stream_GetWaterLevel(const Level* level, const Instance* instance)
{
    const Object* object = instance->object;
    const bool planeBound = object && (object->flags2 & OBJECT2_PLANE_BOUND);
    const bool spectral = instance->flags2 & INSTANCE2_SPECTRAL;
    const bool shifting = Game_GetTracker()->shiftProgress != SHIFT_PROGRESS_IDLE;
    // A material instance meets the water unless a shift is under way and its object is not plane
    // bound. A spectral one meets it only during a shift, and only if it is not plane bound. An
    // instance without an object counts as not plane bound.
    if ((!spectral && (planeBound || !shifting)) || (spectral && !planeBound && shifting))
        return level->waterLevel;
    return WATER_NONE;
}

// Corrects the pointers into a level block that now lies at newAddress: its own, then those of
// rows, tracker, instances, camera and events. Portals point at rows, which do not move, and need
// nothing. Any new holder of a level address must be added here.
void Stream_RelocateLevels(uint32_t oldAddress, uint32_t newAddress, uint32_t size)
{
    const int32_t distance = static_cast<int32_t>(newAddress - oldAddress);
    GameTracker* tracker = Game_GetTracker();
    Level* level = HostPointerOf<Level>(newAddress);
    Stream_RelocateLevelPointers(level, oldAddress, size, distance);
    // The state is not tested, so a row that already has its block but is not yet marked loaded is
    // corrected too.
    for (StreamUnit& row : s_units)
        if (row.level.address == oldAddress)
            row.level.address = newAddress;
    if (ConsoleAddressOf(tracker->currentLevel) == oldAddress)
        tracker->currentLevel = level;
    if (InstanceList* list = tracker->instanceList)
        for (Instance* instance = list->first; instance; instance = instance->next) {
            RelocateInstanceField(instance->intro.address, oldAddress, size, distance);
            RelocateInstanceField(instance->introData.address, oldAddress, size, distance);
        }
    Camera_RelocateLevel(oldAddress, newAddress, size);
    Event_RelocateAfterMove(oldAddress, newAddress, size);
}

// Hands each held address to visit, with a name, an index or instance id, and the kind of block it
// should lie in. Null addresses are passed on as they are, so the visitor has to expect 0.
// HELD_ANY_BLOCK is given where no one block type is required.
void Stream_VisitHeldPointers(const HeldPointerVisitor& visit)
{
    for (int32_t r = 0; r < STREAM_UNIT_COUNT; ++r)
        if (s_units[r].state != STREAM_FREE)
            visit("unit row level", r, s_units[r].level.address, MEM_TYPE_LEVEL);
    GameTracker* tracker = Game_GetTracker();
    visit("tracker level", 0, ConsoleAddressOf(tracker->currentLevel), MEM_TYPE_LEVEL);
    visit("tracker player", 0, ConsoleAddressOf(tracker->player), MEM_TYPE_GAME_LOOP);
    InstanceList* list = tracker->instanceList;
    if (!list)
        return;
    for (Instance* instance = list->first; instance; instance = instance->next) {
        const int32_t id = instance->id;
        constexpr int32_t LEVEL = MEM_TYPE_LEVEL, OBJECT = MEM_TYPE_OBJECT, LOOP = MEM_TYPE_GAME_LOOP;
        const struct {
            const char* holder;
            uint32_t address;
            int32_t type;
        } fields[] = {
            {"instance object", instance->object.address, OBJECT},
            {"instance intro", instance->intro.address, LEVEL},
            {"instance object data", instance->objectData.address, OBJECT},
            {"instance intro data", instance->introData.address, LEVEL},
            {"instance creator", instance->creator.address, LOOP},
            {"instance matrices", instance->matrices.address, HELD_ANY_BLOCK},
            {"instance old matrices", instance->oldMatrices.address, HELD_ANY_BLOCK},
            {"instance hit table", instance->hitTable.address, MEM_TYPE_HIT_TABLE},
            {"instance parent", instance->parent.address, LOOP},
            {"instance first child", instance->firstChild.address, LOOP},
            {"instance next sibling", instance->nextSibling.address, LOOP},
            {"instance family record", instance->familyRecord.address, HELD_ANY_BLOCK},
            {"instance collision", instance->collision.address, HELD_ANY_BLOCK},
            {"instance second data", instance->secondData.address, HELD_ANY_BLOCK},
            {"instance standing", instance->standing.address, HELD_ANY_BLOCK},
            {"instance request target", instance->requestTarget.address, LOOP},
            {"instance extra light", instance->extraLight.address, HELD_ANY_BLOCK},
            {"instance probe terrain", instance->probeTerrain.address, LEVEL},
            {"instance vertex colours", instance->vertexColours.address, HELD_ANY_BLOCK},
            {"instance water face", instance->previousWaterHit.address, LEVEL},
            {"instance model", instance->anim.model.address, HELD_ANY_BLOCK},
        };
        for (const auto& field : fields)
            visit(field.holder, id, field.address, field.type);
        for (const AnimSection& section : instance->anim.sections)
            visit("instance keylist", id, section.keylist.address, OBJECT);
    }
}

void Stream_UnlinkUnitLists(Level* level)
{
    const struct {
        uint8_t* rows;
        int32_t count;
        int32_t size;
    } kinds[] = {{level->linkedA, level->linkedACount, 40}, {level->linkedB, level->linkedBCount, 24}};
    for (const auto& kind : kinds)
        for (int32_t i = 0; i < kind.count; ++i) {
            // The list node stands at the start of the record, so the record's address serves as
            // the node's.
            uint8_t* record = kind.rows + i * kind.size;
            if (record[11] & LINKED_RECORD_LISTED)
                List_Remove(reinterpret_cast<ListNode*>(record));
        }
}

// Names are compared over at most 16 characters without regard to case. Units still loading do not
// count, as their names cannot be read yet.
int32_t Stream_IsObjectListed(const char* name)
{
    for (const StreamUnit& row : s_units) {
        if (row.state != STREAM_LOADED || !row.level || !row.level->objectNames)
            continue;
        for (const char* listed = row.level->objectNames; static_cast<uint8_t>(*listed) != 0xFF; listed += 16)
            if (strncasecmp(listed, name, 16) == 0)
                return 1;
    }
    return 0;
}

int32_t Stream_IsUnitLoaded(int32_t unitId)
{
    return Stream_FindUnitRow(unitId) != nullptr;
}

int32_t Stream_AnyUnitLoading()
{
    for (const StreamUnit& row : s_units)
        if (row.state == STREAM_LOADING)
            return 1;
    return 0;
}

// Searches by the intro's id, where Stream_IntroAt takes its index in the level. Both return a
// pointer into the level block, which is good only until that block moves or is freed.
Intro* Stream_FindIntroInUnit(int32_t unitId, int32_t introId)
{
    const Level* level = Stream_GetLevelOfUnit(unitId);
    for (int32_t i = 0; level && i < level->introCount; ++i)
        if (level->intros.get()[i].id == introId)
            return &level->intros.get()[i];
    return nullptr;
}

// The hash of the unit's name, or 0 when the unit is not loaded.
int32_t Stream_UnitDirectoryId(int32_t unitId)
{
    const StreamUnit* row = Stream_FindUnitRow(unitId);
    if (!row)
        return 0;
    return Bigfile_HashName(row->name);
}

// The first section's position, which moves with the unit. A position kept relative to it outlives
// a realignment: an instance at 1500 in a unit at 1000 is 500 away, and is put at 4500 once the
// unit stands at 4000.
MathVector Stream_UnitOrigin(int32_t unitId)
{
    const Level* level = Stream_GetLevelOfUnit(unitId);
    if (!level || !level->terrain || level->terrain->sectionCount <= 0)
        return {0, 0, 0};
    return level->terrain->sections.get()[0].position;
}

Intro* Stream_IntroAt(int32_t unitId, int32_t index)
{
    const Level* level = Stream_GetLevelOfUnit(unitId);
    if (!level || index < 0 || index >= level->introCount)
        return nullptr;
    return &level->intros.get()[index];
}

void Instance_MoveBy(Instance* instance, const MathVector* offset, int32_t force)
{
    Add(instance->position, offset);
    // The old position moves too, so the difference between the two stays the same and the shift
    // does not look like motion.
    Add(instance->oldPosition, offset);
    const int32_t segments = SegmentCount(instance);
    for (ConsolePtr<void> matrices : {instance->matrices, instance->oldMatrices}) {
        if (!matrices)
            continue;
        MathMatrix* matrix = static_cast<MathMatrix*>(matrices.get());
        for (int32_t s = 0; s < segments; ++s) {
            // The translation of each segment's matrix moves along, so the pose fits the new
            // position before it is next computed.
            matrix[s].t[0] += offset->x;
            matrix[s].t[1] += offset->y;
            matrix[s].t[2] += offset->z;
        }
    }
    // The camera goes with the player. The force argument is passed through: 1 from
    // Instance_ShiftBy, 0 from Instance_MoveToPoint.
    if (instance == Game_GetTracker()->player)
        Camera_ShiftWorld(offset, force);
}

void Instance_ShiftBy(Instance* instance, const MathVector* offset)
{
    Instance_MoveBy(instance, offset, 1);
    // The message's data word is an address: the offset lives in static data for the receivers.
    static MathVector message;
    // One copy serves a whole pass of Stream_EnterUnit, as its instances share the same offset.
    // The next shift overwrites it, so a receiver must not keep the address.
    message = *offset;
    Instance_Post(instance, STREAM_SHIFT_MESSAGE, ConsoleAddressOf(&message));
}

// Turns the target into an offset so that the old position, the matrices and, for the player, the
// camera move along. Unlike Instance_ShiftBy it posts no message.
void Instance_MoveToPoint(Instance* instance, const MathVector* point)
{
    const MathVector offset{static_cast<int16_t>(point->x - instance->position.x),
                            static_cast<int16_t>(point->y - instance->position.y),
                            static_cast<int16_t>(point->z - instance->position.z)};
    Instance_MoveBy(instance, &offset, 0);
}
