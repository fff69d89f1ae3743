/*
 * Runs the warp gate: a single state machine that fades the gate out, swaps the unit attached to
 * its portal for the selected room's, waits for the load and fades back in.
 * Warp_DrawUnitThroughPortal advances it on each call and draws the destination once it is loaded.
 * The loop sound flag doubles as the switch: while it is set the gate opens and stays active, and
 * once it is cleared the gate returns to the current area and goes idle. The selection and the
 * room table belong to the stream units and are shared with the terrain signals, which read the
 * destination from them.
 */
#include "engine/level/warp_gates.h"

#include "engine/core/font.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/level/render_calls.h"
#include "engine/level/objects.h"
#include "engine/level/portal_visibility.h"
#include "engine/sound/sound.h"
#include "engine/level/stream_units.h"
#include "platform/api/console_arithmetic.h"
#include "platform/api/gte.h"
#include "engine/level/world_calls.h"

#include <cstring>
#include <strings.h>

namespace {

// Bytes that must be free in the primitive pool before a destination is drawn. The private
// ordering table is taken from them, and the rest is for what is drawn into it.
constexpr uint32_t WARP_TABLE_ROOM = 0x3000;
constexpr int32_t WARP_ENTRY_DRAW_AREA = ORDERING_TABLE_ENTRIES - 2;
constexpr int16_t WARP_TURN = 8192;
constexpr uint16_t TREE_FRAME_BITS = 0x3;

// One state for all gates. The elapsed time counts up from 0 while fading out and down from the
// duration while fading in; the gate pointer is null until a fade-out finds the instance.
WarpGate s_warp;

// Two translucent greys (modes 1 and 2) over the rectangle of a gate that is not active.
void DrawFadeQuads(const PortalRect* rect, PacketTag* table)
{
    const int32_t x0 = rect->x, y0 = rect->y, x1 = rect->x + rect->width, y1 = rect->y + rect->height;
    PrimPool* pool = Game_GetTracker()->primPool;
    // The corners go row by row, top pair then bottom pair, not around the edge.
    for (int32_t mode : {1, 2})
        Draw_FadeQuad(x0, y0, x1, y0, x0, y1, x1, y1, 50, 50, 50, mode, pool, &table[WARP_ENTRY_DRAW_AREA]);
}

int32_t& Selected()
{
    return Stream_SelectedWarpRoom();
}

WarpRoom& Room(int32_t index)
{
    return Stream_WarpRooms()[index];
}

bool IsCurrentArea(int32_t room)
{
    return strcasecmp(Room(room).name, Game_GetTracker()->areaName) == 0;
}

BspTree* TreeOfKind(StreamUnit* row, int16_t kind)
{
    // A null row, a row without a level and a level without terrain all end in null, so callers
    // can pass a row that is still loading.
    Terrain* terrain = row && row->level ? row->level->terrain.get() : nullptr;
    for (int32_t b = 0; terrain && b < terrain->bspCount; ++b)
        if (terrain->bsps.get()[b].kind == kind)
            return &terrain->bsps.get()[b];
    return nullptr;
}

void ClearFrameBits(StreamUnit* row)
{
    if (BspTree* frame = TreeOfKind(row, WARP_TREE_FRAME))
        frame->drawFlags &= ~TREE_FRAME_BITS;
}

Object* GateObject()
{
    // The gate's object is known by its name prefix alone, and the first match is taken. Null
    // while no such object is held.
    for (const NamedObject& row : Object_NamedRows())
        if (std::strncmp(row.name, "wrpface_", 8) == 0)
            return row.object;
    return nullptr;
}

void SetGateFade(int16_t fade)
{
    if (s_warp.gate)
        s_warp.gate->fade = fade;
}

// Moves the selection one room on (or back), skipping the current area.
void Step(int32_t direction)
{
    int32_t room = Selected();
    // The room count is added before the remainder so that stepping back from 0 gives 13 and not
    // -1. With 12 selected and 13 the current area, a step forward lands on 0.
    room = (room + direction + WARP_ROOM_COUNT) % WARP_ROOM_COUNT;
    if (IsCurrentArea(room))
        room = (room + direction + WARP_ROOM_COUNT) % WARP_ROOM_COUNT;
    Selected() = room;
}

int32_t Select(int32_t direction)
{
    // Outside the active state the request is swallowed, so the selection cannot move during a
    // fade or a load.
    if (s_warp.state != WARP_ACTIVE)
        return 1;
    Sound_Play(WARP_SOUND_SELECT, 127, 64, 0);
    s_warp.state = WARP_FADING_OUT;
    s_warp.elapsed = 0;
    // The fade must be given while the gate is still held; with the pointer cleared SetGateFade
    // does nothing. The next draw finds the instance again.
    SetGateFade(4096);
    s_warp.gate = nullptr;
    // Cleared before the step, while the index still names the old room. From here until the new
    // unit is loaded, a warp signal finds no usable destination.
    Room(Selected()).unit = nullptr;
    Step(direction);
    s_warp.turn = static_cast<int16_t>(direction > 0 ? -WARP_TURN : WARP_TURN);
    return 1;
}

void TakeGateInstance(const StreamUnit* current)
{
    // Flags every gate instance first and then clears the flag of the one in the current unit, so
    // gates in other units keep it.
    Warp_FlagGateInstances();
    const Object* object = GateObject();
    InstanceList* list = Game_GetTracker()->instanceList;
    for (Instance* instance = list ? list->first.get() : nullptr; object && instance; instance = instance->next)
        if (instance->object.get() == object && instance->currentUnit == current->unitId) {
            instance->flags &= ~WARP_GATE_INSTANCE_FLAG;
            s_warp.gate = instance;
            break;
        }
    // Set even when no instance was found. The search then repeats on the next draw without
    // restarting the fade, because Warp_StepFade derives it from the elapsed time.
    s_warp.fade = 4096;
}

void LinkDrawArea(PrimPool* pool, PacketTag* table, int32_t entry, const GpuRect& area)
{
    // The ends are compared first because the subtraction is unsigned and would wrap to a huge
    // size. With fewer than 12 bytes left, a tag and two words, the packet is left out.
    if (pool->end.address < pool->next.address || pool->end.address - pool->next.address < 12)
        return;
    uint32_t* packet = reinterpret_cast<uint32_t*>(pool->next.get());
    pool->next.address += 12;
    packet[0] = 0;
    Gpu_SetDrawAreaPacket(packet, &area);
    Gpu_AddPrimitive(&table[entry], packet);
}

} // namespace

const WarpGate& Warp_State()
{
    return s_warp;
}

void Warp_Reset()
{
    s_warp = {};
    s_warp.fade = 4096;
    // This is the divisor in Warp_StepFade, so it must be set before any fade is stepped.
    s_warp.duration = WARP_FADE_DURATION;
    Selected() = 0;
    for (int32_t i = 0; i < WARP_ROOM_COUNT; ++i)
        Room(i).unit = nullptr;
}

void Warp_CheckUnit(StreamUnit* row)
{
    // The gate flag is set before the event table is looked at, so a unit without events counts as
    // a gate that is not active.
    row->flags |= STREAM_FLAG_WARP_GATE;
    const Level* level = row->level;
    if (!level || !level->eventTable)
        return;
    // The table is a count followed by record addresses. The first record of type 1 decides and
    // ends the search: its halfword at offset 6 must be 1 for the gate to be active.
    for (int32_t e = 0; e < level->eventTable.get()[0]; ++e) {
        uint8_t* record = HostPointerOf<uint8_t>(uint32_t(level->eventTable.get()[1 + e]));
        int16_t type;
        std::memcpy(&type, record, 2);
        if (type != 1)
            continue;
        int16_t value;
        if (Game_GetTracker()->flags4 & FLAGS4_ALL_WARP_GATES) {
            value = 1;
            // Written into the level's own record, so whatever reads it later sees the gate as
            // active too.
            std::memcpy(record + 6, &value, 2);
        }
        std::memcpy(&value, record + 6, 2);
        if (value == 1)
            row->flags |= STREAM_FLAG_WARP_ACTIVE;
        return;
    }
}

bool Warp_UnitHasGate(const StreamUnit* row)
{
    const Level* level = row ? row->level.get() : nullptr;
    const PortalList* portals = level && level->terrain ? level->terrain->portals.get() : nullptr;
    for (int32_t i = 0; portals && i < portals->count; ++i)
        if (portals->portals[i].flags & PORTAL_FLAG_WARP_GATE)
            return true;
    return false;
}

BspTree* Warp_SetGateOpen(StreamUnit* row, int32_t open)
{
    BspTree* surface = TreeOfKind(row, WARP_TREE_SURFACE);
    if (!surface)
        return nullptr;
    if (open)
        surface->drawFlags |= WARP_SURFACE_OPEN;
    else
        surface->drawFlags &= ~WARP_SURFACE_OPEN;
    // Follows the surface tree: a unit without one returns above and leaves the lock as it was.
    // Warp_IsReady reports a gate only while the lock is 0.
    s_warp.locked = open ? 0 : 1;
    return surface;
}

void Warp_StepFade(int32_t delta)
{
    // The gate gets the value of the previous step, so it trails the stored fade by one call.
    SetGateFade(s_warp.fade);
    s_warp.elapsed += delta;
    const int32_t f = Div_Signed(Console_Wrap32(int64_t(s_warp.elapsed) * 4096), s_warp.duration);
    // The fade falls from 4096 to 0 as the elapsed time grows: a quarter of the duration gives
    // 3072, half gives 2048. Past the duration it stays 0, and below zero, where a fade-in ends,
    // it is held at 4096.
    s_warp.fade = static_cast<int16_t>(f > 4096 ? 0 : std::min(4096 - f, 4096));
}

int32_t Warp_SelectNext()
{
    return Select(1);
}

int32_t Warp_SelectPrevious()
{
    return Select(-1);
}

void Warp_StartLoopSound()
{
    // Repeated calls do not restart the sound.
    if (!s_warp.loopSound)
        Sound_Play(WARP_SOUND_LOOP_START, 127, 64, 0);
    s_warp.loopSound = 1;
}

void Warp_StopLoopSound()
{
    if (s_warp.loopSound)
        Sound_Play(WARP_SOUND_LOOP_STOP, 127, 64, 0);
    // Clearing the flag is also what closes the gate: a change under way finishes first, then the
    // active state sees the flag and heads for the current area.
    s_warp.loopSound = 0;
}

int32_t Warp_FindRoom(const char* name)
{
    for (int32_t i = 0; i < WARP_ROOM_COUNT; ++i)
        if (strcasecmp(Room(i).name, name) == 0)
            return i;
    return -1;
}

void Warp_FlagGateInstances()
{
    const Object* object = GateObject();
    InstanceList* list = Game_GetTracker()->instanceList;
    for (Instance* instance = list ? list->first.get() : nullptr; object && instance; instance = instance->next)
        if (instance->object.get() == object)
            instance->flags |= WARP_GATE_INSTANCE_FLAG;
}

int32_t Warp_ViewSideTest(const Instance* instance)
{
    if (!s_warp.gate)
        return 0;
    const int32_t gateY = s_warp.gate->position.y;
    const int32_t cameraY = Camera_GetView()->position.y;
    // Tells whether camera and instance are on opposite sides of the gate along y, with the gate's
    // own y counted to the lower side. For a gate at 100, an instance at 100 and a camera at 101
    // give 1, as do 150 and 100.
    return gateY >= instance->position.y ? cameraY > gateY : cameraY <= gateY;
}

int32_t Warp_IsGateBusy()
{
    return s_warp.state != WARP_IDLE;
}

int32_t Warp_IsActive()
{
    return s_warp.state == WARP_ACTIVE;
}

int32_t Warp_IsReady()
{
    return s_warp.state == WARP_ACTIVE && !s_warp.locked;
}

int32_t Warp_IsLoopSoundOn()
{
    return s_warp.loopSound;
}

int32_t Warp_IsDestinationHub()
{
    // Room 0 is also the selection after a reset and when the gate goes idle, so the answer means
    // a destination only while the gate is in use.
    return Selected() == 0;
}

void Warp_FinishPending()
{
    GameTracker* tracker = Game_GetTracker();
    if (Instance* player = tracker->player) {
        player->cachedFloorFace = -1;
        player->cachedFloorTree = 0;
        player->currentUnit = tracker->warpUnit;
        Instance_UpdateChildren(player);
    }
    Game_LoadAreaSync(tracker->warpAreaName, tracker);
    tracker->warpPending = 0;
    // Only a move through a gate stores a room here. Selecting it makes the gate on the arrival
    // side lead back to where the player came from.
    if (tracker->warpRoom != -1) {
        Sound_Play(WARP_SOUND_ARRIVE, 127, 64, 0);
        Selected() = tracker->warpRoom;
    }
}

void Warp_DrawUnitThroughPortal(PacketTag* table, Portal* portal, StreamUnit* current, const PortalRect* rect)
{
    const int32_t step = Game_GetTracker()->frameTimeMultiplier;
    ClearFrameBits(current);
    // Cases that break go on to the drawing and closing steps below the switch; those that return
    // skip both for this call.
    switch (s_warp.state) {
    case WARP_FADING_OUT:
        if (s_warp.elapsed <= s_warp.duration) {
            if (!s_warp.gate)
                TakeGateInstance(current);
            Warp_StepFade(step);
            break;
        }
        // The current room may show itself once the selection has come back to it.
        if (StreamUnit* old = portal->attached; old && old != current)
            Stream_UnloadUnitRow(old, 1);
        portal->attached = nullptr;
        s_warp.state = WARP_LOADING;
        // Coming back to the current area needs no wait, since its unit is already held, so the
        // loading state is skipped.
        if (IsCurrentArea(Selected())) {
            s_warp.state = WARP_FADING_IN;
            s_warp.elapsed = s_warp.duration;
        }
        if (StreamUnit* row = Stream_LoadArea(Room(Selected()).name, portal, 0)) {
            Room(Selected()).unit = row;
            portal->attached = row;
            row->flags |= STREAM_FLAG_WARP_GATE;
        }
        SetGateFade(0);
        return;
    case WARP_LOADING: {
        s_warp.fade = 0;
        StreamUnit* row = portal->attached;
        // A room whose unit was refused (or had no row) would keep the gate loading for ever.
        if (!row || row->state == STREAM_FREE) {
            Game_AreaNotLoaded(Room(Selected()).name);
            return;
        }
        if (row->state != STREAM_LOADED)
            return;
        s_warp.state = WARP_FADING_IN;
        s_warp.elapsed = s_warp.duration;
        // Drawn in the same call, so the portal is not left empty for a frame when the load ends.
        Warp_DrawDestination(table, portal, current, rect);
        return;
    }
    case WARP_FADING_IN:
        if (s_warp.elapsed < 0) {
            // Puts the flag back on the gate instance that the fade-out had cleared it for.
            Warp_FlagGateInstances();
            // Idle is reached only here, with the loop sound off and the current area selected.
            // With another room selected the gate turns active first, and the last step of this
            // function closes it from there.
            if (!s_warp.loopSound && IsCurrentArea(Selected())) {
                s_warp.state = WARP_IDLE;
                Selected() = 0;
                Warp_SetGateOpen(current, 1);
            } else {
                s_warp.state = WARP_ACTIVE;
            }
        } else {
            Warp_StepFade(-step);
        }
        break;
    case WARP_IDLE:
        if (!s_warp.loopSound) {
            Warp_SetGateOpen(current, 1);
            return;
        }
        // A gate must not open onto its own area, so the selection moves one room on.
        if (IsCurrentArea(Selected()))
            Selected() = (Selected() + 1) % WARP_ROOM_COUNT;
        s_warp.state = WARP_FADING_OUT;
        s_warp.gate = nullptr;
        s_warp.elapsed = 0;
        break;
    default:
        break;
    }
    const StreamUnit* destination = portal->attached;
    if (destination && destination->state == STREAM_LOADED)
        Warp_DrawDestination(table, portal, current, rect);
    if (s_warp.state == WARP_ACTIVE && !s_warp.loopSound) {
        s_warp.state = WARP_FADING_OUT;
        s_warp.elapsed = 0;
        s_warp.gate = nullptr;
        // Released before the walk changes the index, as in Select, so that the room just left
        // cannot be warped to.
        Room(Selected()).unit = nullptr;
        // The gate exists only in warp rooms, so the walk ends at the current area.
        for (int32_t i = 0; i < WARP_ROOM_COUNT && !IsCurrentArea(Selected()); ++i)
            Selected() = (Selected() + 1) % WARP_ROOM_COUNT;
    }
}

void Warp_DrawDestination(PacketTag* table, Portal* portal, StreamUnit* current, const PortalRect* rect)
{
    GameTracker* tracker = Game_GetTracker();
    StreamUnit* destination = portal->attached;
    if (!destination)
        return;
    if (tracker->debugFlags2 & DEBUG2_WARP_GATE_INFO)
        Font_Print("Looking at warp unit =%s\n", destination->name);
    const bool active = destination->flags & STREAM_FLAG_WARP_ACTIVE;
    // The surface and the lock of the current unit follow the destination's flag, so a gate to an
    // inactive room shows its view but is not ready.
    Warp_SetGateOpen(current, active ? 1 : 0);
    ClearFrameBits(destination);
    PrimPool* pool = tracker->primPool;
    Level* level = destination->level;
    // The pool's end is tested against the needed room first, because subtracting it from a
    // smaller address would wrap and let the second test pass.
    if (!level || !Mem_IsValidBlock(level) || !pool || !pool->next || pool->end.address < WARP_TABLE_ROOM ||
        pool->next.address >= pool->end.address - WARP_TABLE_ROOM)
        return;
    // The destination gets its own ordering table, so its primitives sort among themselves and
    // enter the frame as one block at a single depth.
    PacketTag* own = reinterpret_cast<PacketTag*>(pool->next.get());
    pool->next.address += ORDERING_TABLE_ENTRIES * sizeof(PacketTag);
    Gpu_ClearOrderingTableReverse(own, ORDERING_TABLE_ENTRIES);
    int32_t index = 0;
    const uint32_t colour = Stream_NeighbourFogColour(portal, current, level, &index);
    Portal_DrawRect(rect, pool, PORTAL_ORDERING_TABLE_LAST, own, colour);
    Gte_PushMatrix();
    Game_DrawNeighbourUnit(destination, level, own, colour);
    Gte_PopMatrix();
    // The frame display keeps the draw environments; the clip is taken in screen space here.
    LinkDrawArea(pool, own, WARP_ENTRY_DRAW_AREA, {rect->x, rect->y, rect->width, rect->height});
    if (!active)
        DrawFadeQuads(rect, own);
    LinkDrawArea(pool, own, 0, {0, 0, GAME_SCREEN_WIDTH, GAME_SCREEN_HEIGHT});
    // The private chain runs from its last entry down to entry 0, which now leads on to what
    // the frame's entry led to.
    own[0] = (own[0] & 0xFF000000) | PacketTag_Link(table[index]);
    // The old link of this entry must already be in own[0]; in the reverse order the private table
    // would link back to its own start and the chain would never end.
    table[index] = (table[index] & 0xFF000000) | (ConsoleAddressOf(&own[ORDERING_TABLE_ENTRIES - 1]) & 0xFFFFFF);
}

void Warp_DrawGateUnit(PacketTag* table, Portal* portal, StreamUnit* far, StreamUnit* current, const PortalRect* rect)
{
    if (!far || !far->level)
        return;
    const uint32_t colour = Stream_NeighbourFogColour(portal, current, far->level);
    // Draws straight into the caller's table, without a private one. With no pool the coloured
    // rectangle is left out but the unit is still drawn.
    if (PrimPool* pool = Game_GetTracker()->primPool)
        Portal_DrawRect(rect, pool, PORTAL_ORDERING_TABLE_LAST, table, colour);
    Gte_PushMatrix();
    Game_DrawNeighbourUnit(far, far->level, table, colour);
    Gte_PopMatrix();
}
