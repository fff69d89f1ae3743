/*
 * Builds a frame's packets and gets the finished picture onto the screen. Game_Display draws the
 * camera's unit, the units seen through its portals and the effects into an ordering table, with
 * packets taken from the current primitive pool, then hands the table to the GPU. The draw-done
 * callback passes the finished buffer's display environment through the atomics of GameHandOff to
 * the vertical-blank callback, which shows it. On request the scene is captured instead as a chain
 * of packets that later frames redraw beneath their own while the frozen-frame flag is set.
 */
#include "game/main/game_display.h"
#include "engine/core/engine_log.h"

#include "game/main/debug.h"
#include "engine/core/font.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/level/portal_visibility.h"
#include "engine/level/realm_shift.h"
#include "engine/level/warp_gates.h"
#include "engine/level/stream_units.h"
#include "characters/player/glyph.h"
#include "extras/qol.h"
#include "platform/api/console_arithmetic.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "platform/api/gte.h"
#include "common/settings_record.h"
#include "platform/console_ptr.h"
#include "render/effects.h"
#include "render/fog.h"
#include "render/scene.h"
#include "render/terrain.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/camera.h"
#include "world/collision.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The tables are cleared in reverse, so a chain starts at the last entry and ends at entry 0: what
// is linked here is drawn first, behind the rest, and what is linked at entry 0 comes last, in
// front.
constexpr int32_t LAST_ENTRY = ORDERING_TABLE_ENTRIES - 1;
// The camera's clip is measured over a width of 320 while the buffers are GAME_SCREEN_WIDTH
// across, so portal rectangles are rescaled before they become a clip.
constexpr int32_t CLIP_W = 320;
constexpr int32_t BAR_H = 30;
// The two buffers lie one above the other in video memory, at y 0 and y 256. The two Y_BIT masks
// below are this same 256 as a texture page word and a drawing area word hold it.
constexpr int32_t BUFFER_Y = 256;
constexpr int32_t MAX_CHAIN = 200000; // a table that links in a loop ends here
constexpr int32_t FOG_EASE_STEP = 500;
constexpr int32_t FOG_SNAP = 5;
constexpr uint32_t LEVEL_FLAG_PHASE_FOG = 0x2;
constexpr uint16_t TREE_FLAG_HIDDEN = 0x1;
constexpr uint16_t TREE_FLAG_NO_PHYSICS = 0x40;
constexpr int16_t VRAM_RIGHT_HALF_X = 512; // x 512-1023, beside both buffers
constexpr uint32_t CODE_FILL = 0x02;
constexpr uint32_t CODE_FLAT_QUAD = 0x28;
constexpr uint32_t CODE_SEMI_FLAT_QUAD = 0x2A;
constexpr uint32_t CODE_DRAW_MODE = 0xE1;
constexpr uint32_t DRAW_MODE_SUBTRACT = 2 << 5;
constexpr uint16_t TPAGE_Y_BIT = 0x10;
constexpr uint16_t TPAGE_KEEP = 0x8000;
constexpr uint32_t DRAW_AREA_Y_BIT = 0x40000;

// State kept between frames. The arrays of two are indexed by buffer, except the pools, which are
// swapped independently and are not owned here.
struct Display {
    std::array<PrimPool*, 2> pools;
    std::array<DrawEnv, 2> drawEnvs;
    std::array<DisplayEnv, 2> displayEnvs;
    // Word 0 is the packet tag with a length of 3, then come the fill code with its colour, the
    // top-left corner and the size.
    std::array<std::array<uint32_t, 4>, 2> fillPackets;
    int32_t captureRequest;
    uint8_t* frameStart; // where the last frame's packets began in its pool
    GameDrawFog fog;
    int32_t drawingUnitId;
    bool letterbox;
};

Display s_display;

uint32_t LinkOf(const void* packet)
{
    return ConsoleAddressOf(packet) & PACKET_END_LINK;
}

uint8_t* PoolData(PrimPool* pool)
{
    return reinterpret_cast<uint8_t*>(pool) + sizeof(PrimPool);
}

void ClearTable(uint32_t* table)
{
    Gpu_ClearOrderingTableReverse(table, ORDERING_TABLE_ENTRIES);
}

// Polls once per vertical blank until the vertical-blank side has cleared the word. Only the
// engine's own handler clears it: while that is not installed (before start-up, after a fatal
// error, in tests) nothing would, so the main thread does the handler's work itself instead.
template <typename T>
void WaitCleared(const std::atomic<T>& word, DisplayHandler (*installed)(), DisplayHandler handler, void (*instead)())
{
    // The handler is looked up again on each pass, so one that is removed during the wait cannot
    // leave the loop spinning.
    while (word.load()) {
        if (installed() != handler) {
            instead();
            return;
        }
        Cradle_VSync(0);
    }
}

void PutPendingDisplayEnv(GameHandOff* handOff)
{
    // The exchange takes the pointer and empties the slot in one step, so the vertical-blank side
    // cannot put the same environment a second time.
    if (DisplayEnv* pending = handOff->pendingDisplayEnv.exchange(nullptr)) {
        Gpu_PutDisplayEnv(pending);
        handOff->vblanksSinceSwitch = 0;
    }
}

// The fill packet drawn at once, outside the ordering tables.
void DrawFillPacket(int32_t buffer)
{
    Display_DrawPrimitive(s_display.fillPackets[buffer].data());
}

// The buffer's fill packet copied into the pool as the first packet of the last entry.
void LinkFillPacket(uint32_t* table, int32_t buffer)
{
    uint32_t* packet = Game_AllocPrims(1);
    if (!packet)
        return;
    // Linking writes into the packet's tag, so a copy goes into the table and the kept packet
    // stays usable for DrawFillPacket. With the pool full, the frame simply gets no fill.
    std::memcpy(packet, s_display.fillPackets[buffer].data(), sizeof(s_display.fillPackets[buffer]));
    Gpu_AddPrimitive(&table[LAST_ENTRY], packet);
}

void SetFillColour(uint32_t colour)
{
    for (auto& fill : s_display.fillPackets)
        fill[1] = (CODE_FILL << 24) | (colour & 0xFFFFFF);
}

// A flat quad over x 0-512 and y top..bottom at the front of the table; blended by subtraction
// when it is a fade.
void DrawQuad(uint32_t* table, int32_t top, int32_t bottom, uint32_t colour, bool subtract)
{
    uint32_t* packet = Game_AllocPrims(1);
    if (!packet)
        return;
    int32_t word = 1;
    // An untextured quad takes its blend mode from the current draw mode, so the mode word has to
    // come before the quad in the same packet.
    if (subtract)
        packet[word++] = (CODE_DRAW_MODE << 24) | DRAW_MODE_SUBTRACT;
    packet[word++] = ((subtract ? CODE_SEMI_FLAT_QUAD : CODE_FLAT_QUAD) << 24) | (colour & 0xFFFFFF);
    // A vertex word holds y in its upper half and x in its lower half, so y0 alone is the left
    // corner and y0 with the width is the right one.
    const uint32_t y0 = static_cast<uint32_t>(top) << 16, y1 = static_cast<uint32_t>(bottom) << 16;
    packet[word++] = y0;
    packet[word++] = y0 | GAME_SCREEN_WIDTH;
    packet[word++] = y1;
    packet[word++] = y1 | GAME_SCREEN_WIDTH;
    // The tag counts the words after itself: 5 for a plain quad, 6 with the draw mode word.
    packet[0] = static_cast<uint32_t>(word - 1) << 24;
    Gpu_AddPrimitive(&table[0], packet);
}

uint32_t Grey(int32_t level)
{
    const auto c = static_cast<uint32_t>(level & 0xFF);
    return c | c << 8 | c << 16;
}

void DrawBars(uint32_t* table, uint32_t colour, bool subtract)
{
    DrawQuad(table, 0, BAR_H, colour, subtract);
    DrawQuad(table, GAME_SCREEN_HEIGHT - BAR_H, GAME_SCREEN_HEIGHT, colour, subtract);
}

int32_t Channel(uint32_t colour, int32_t shift)
{
    return static_cast<int32_t>(colour >> shift & 0xFF);
}

bool NearlyBlack(uint32_t colour)
{
    return Channel(colour, 0) < FOG_SNAP && Channel(colour, 8) < FOG_SNAP && Channel(colour, 16) < FOG_SNAP;
}

// The row's fog colour eased toward the target: 1/8 of the way a frame, exactly there once close.
// A rising channel rounds up: rounded down it would stop 5 to 7 short and never snap.
uint32_t EaseColour(uint32_t current, uint32_t target)
{
    // The colour snaps to the target only when all three channels are within 4 of it; one distant
    // channel keeps the others easing too.
    bool close = true;
    uint32_t eased = 0;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t c = Channel(current, shift), t = Channel(target, shift);
        close = close && std::abs(c - t) < FOG_SNAP;
        // With c 193 and t 200 the sum is 794112, which shifts down to 193 and would stay there;
        // with 4095 added it gives 194. A falling channel needs no such help, since rounding down
        // already moves it on.
        const int32_t round = t > c ? 4095 : 0;
        eased |= static_cast<uint32_t>((t * 512 + c * 3584 + round) >> 12) << shift;
    }
    return close ? target & 0xFFFFFF : eased;
}

void SetDrawFog(Level* level, uint32_t colour)
{
    s_display.fog.colour = colour;
    s_display.fog.nearZ = level->fogNear;
    s_display.fog.farZ = level->fogFar;
    // A fog with all channels below 5 gets the start 0xFFFF in place of the unit's near distance.
    // The fill colour follows the fog, so parts of the screen nothing covers match it.
    s_display.fog.start = NearlyBlack(colour) ? 0xFFFF : level->fogNear;
    SetFillColour(colour);
}

} // namespace

// Changes the colour and start alone: the near and far distances and the background fill keep what
// the last drawn unit set.
void Game_SetDrawFogColour(uint32_t colour, int32_t start)
{
    s_display.fog.colour = colour;
    s_display.fog.start = start;
}

namespace {

// A row counts as dealt with while its stamp equals the tracker's. Game_Display raises the
// tracker's stamp once per scene, which makes the old stamps stale without touching the rows.
void Stamp(StreamUnit* row)
{
    row->stamp = Game_GetTracker()->streamStamp;
}

bool Drawn(const StreamUnit* row)
{
    return row->stamp == Game_GetTracker()->streamStamp;
}

bool IsLoaded(const StreamUnit* row)
{
    return row && row->state == STREAM_LOADED && row->level;
}

void Introduce(StreamUnit* row)
{
    Level* level = row->level;
    Object_IntroduceUnit(level->intros.get(), level->introCount, row->unitId);
}

// The unit the camera is in: a cinematic camera's own, else its focus's (the warp's destination
// while the player's warp finishes), as the terrain under the camera may correct it.
StreamUnit* CameraRow(GameTracker* tracker)
{
    if (Camera_GetMode() == CAMERA_MODE_CINEMATIC)
        return Stream_FindRowOfAddress(Camera_UnitAddress());
    const Instance* focus = Camera_Focus();
    StreamUnit* row = Stream_FindUnitRow(focus ? focus->currentUnit : tracker->currentUnitId);
    if (focus && focus == tracker->player && tracker->warpPending) {
        StreamUnit* warp = Stream_FindUnitRow(tracker->warpUnit);
        // Until the destination is loaded the focus's own row is returned at once, without the
        // terrain correction below.
        if (!IsLoaded(warp))
            return row;
        row = warp;
    }
    if (!row)
        return nullptr;
    StreamUnit* better = Collide_FindCameraUnit(Camera_GetState());
    return better ? better : row;
}

void FullScreenClip()
{
    Camera_SetScreenClip(0, 0, CLIP_W, GAME_SCREEN_HEIGHT);
}

void DrawTrees(Level* level, uint32_t* table, bool physicsAside)
{
    Terrain* terrain = level->terrain;
    if (!terrain || !terrain->bsps)
        return;
    GameTracker* tracker = Game_GetTracker();
    for (int32_t i = 0; i < terrain->bspCount; ++i) {
        BspTree* tree = &terrain->bsps.get()[i];
        if (tree->kind < 0 || (tree->drawFlags & TREE_FLAG_HIDDEN))
            continue;
        Instance* physics = tracker->physicsInstance;
        // The physics instance is hidden from this one tree and put back straight after, so the
        // next tree and the code after the loop see it again.
        if (physicsAside && (tree->drawFlags & TREE_FLAG_NO_PHYSICS))
            tracker->physicsInstance = nullptr;
        Draw_TerrainTree(terrain, tree, table);
        tracker->physicsInstance = physics;
    }
}

void AnimateTextures(Level* level, uint32_t* table)
{
    PrimPool* pool = Game_GetTracker()->primPool;
    if (level->terrain)
        Draw_AnimateUnitTextures(level->terrain->textureAnims, Pace_FrameCount(), pool, table);
    Draw_AnimateUnitTextures(level->textureAnims, Pace_FrameCount(), pool, table);
}

PortalRect UnionOf(const PortalRect& a, const PortalRect& b)
{
    // The result is the bounding box, gap included: x 10 width 20 with x 50 width 10 gives x 10
    // width 50.
    const int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int32_t right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {int16_t(left), int16_t(top), int16_t(right - left), int16_t(bottom - top)};
}

// Portals of the camera unit: each far side drawn once through the union of its portals'
// rectangles, or only stamped and introduced when none shows.
void DrawPortals(StreamUnit* cameraRow, uint32_t* table)
{
    Terrain* terrain = cameraRow->level->terrain;
    if (!terrain || !terrain->portals)
        return;
    PortalList* list = terrain->portals;
    for (int32_t p = 0; p < list->count; ++p) {
        Portal* portal = &list->portals[p];
        StreamUnit* destination = portal->attached;
        // An earlier portal to the same unit has already dealt with all portals leading there, so
        // drawing it again would double its packets.
        if (destination && Drawn(destination))
            continue;
        PortalRect rect = {0, 0, 0, 0};
        bool visible = false;
        for (int32_t q = 0; q < list->count; ++q) {
            Portal* other = &list->portals[q];
            // Portals are matched by the far unit's number, and the inner loop starts from the
            // first entry, so the current portal takes part in its own union.
            if (other->farUnitId != portal->farUnitId)
                continue;
            PortalRect seen = {0, 0, 0, 0};
            if (Portal_ClipRect(other, &seen)) {
                rect = visible ? UnionOf(rect, seen) : seen;
                visible = true;
            } else if (Camera_PortalOverride(other)) {
                rect = {0, 0, GAME_SCREEN_WIDTH, GAME_SCREEN_HEIGHT};
                visible = true;
            }
        }
        const bool drawable = IsLoaded(destination) && !Drawn(destination);
        if (!visible) {
            // An unseen unit still has its objects introduced. The stamp keeps the sweep in
            // Game_Display from introducing them again.
            if (drawable) {
                Stamp(destination);
                Introduce(destination);
            }
            continue;
        }
        // Only x is rescaled: an x of 256 becomes 160, while y is already in the clip's units. The
        // narrowed clip stays in force until Game_Display widens it again.
        Camera_SetScreenClip(rect.x * CLIP_W / GAME_SCREEN_WIDTH, rect.y,
                             (rect.x + rect.width) * CLIP_W / GAME_SCREEN_WIDTH, rect.y + rect.height);
        Camera_LoadMatrix();
        // A warp gate shows its far side only while the camera's row is flagged as active;
        // otherwise the row is checked instead, even if the destination is not loaded.
        if (portal->flags & PORTAL_FLAG_WARP_GATE) {
            if (cameraRow->flags & STREAM_FLAG_WARP_ACTIVE) {
                if (drawable) {
                    Stamp(destination);
                    Warp_DrawUnitThroughPortal(table, portal, cameraRow, &rect);
                }
            } else {
                Warp_CheckUnit(cameraRow);
            }
        } else if (drawable) {
            Stamp(destination);
            Warp_DrawGateUnit(table, portal, destination, cameraRow, &rect);
        }
    }
}

// A textured triangle's page word, or null for other packets.
uint16_t* TrianglePage(uint32_t* packet)
{
    // The codes are the GPU's flat and shaded textured triangles. The page is the upper half of
    // the second vertex's texture word: word 5 when flat, word 6 when shaded, because a second
    // colour comes in between.
    const uint32_t code = packet[1] >> 24;
    auto* words = reinterpret_cast<uint16_t*>(packet);
    if (code >= 0x24 && code <= 0x27)
        return &words[5 * 2 + 1];
    if (code >= 0x34 && code <= 0x37)
        return &words[6 * 2 + 1];
    return nullptr;
}

} // namespace

// Returned by reference so that the code that owns the pools can store them here.
std::array<PrimPool*, 2>& Game_PrimPools()
{
    return s_display.pools;
}

void Game_InitDisplayBuffers()
{
    for (int32_t buffer = 0; buffer < 2; ++buffer) {
        Gpu_SetDefaultDrawEnv(&s_display.drawEnvs[buffer], 0, buffer * BUFFER_Y, GAME_SCREEN_WIDTH, GAME_SCREEN_HEIGHT);
        Gpu_SetDefaultDisplayEnv(&s_display.displayEnvs[buffer], 0, buffer * BUFFER_Y, GAME_SCREEN_WIDTH,
                                 GAME_SCREEN_HEIGHT);
        s_display.fillPackets[buffer] = {3u << 24, CODE_FILL << 24, static_cast<uint32_t>(buffer * BUFFER_Y) << 16,
                                         static_cast<uint32_t>(GAME_SCREEN_HEIGHT) << 16 | GAME_SCREEN_WIDTH};
    }
    // The tracker keeps a pointer into s_display. Game_ResetDisplay zeroes the environments behind
    // it, so this function has to run again after a reset before a frame is shown.
    Game_GetTracker()->displayEnvs = s_display.displayEnvs.data();
}

DrawEnv* Game_DrawEnv(int32_t buffer)
{
    return &s_display.drawEnvs[buffer & 1];
}

uint32_t* Game_FillPacket(int32_t buffer)
{
    return s_display.fillPackets[buffer & 1].data();
}

const GameDrawFog* Game_DrawFog()
{
    return &s_display.fog;
}

int32_t Game_DrawingUnitId()
{
    return s_display.drawingUnitId;
}

int32_t Game_IsLetterboxOn()
{
    return s_display.letterbox;
}

void Game_SetLetterbox(int32_t on)
{
    s_display.letterbox = on != 0;
}

// Zeroes the display state and the hand-off to the callbacks but carries the two pool pointers
// over, since nothing here could find them again.
void Game_ResetDisplay()
{
    const std::array<PrimPool*, 2> pools = s_display.pools;
    s_display = {};
    s_display.pools = pools;
    GameHandOff* handOff = Game_GetHandOff();
    handOff->vblankCounter = 0;
    handOff->vblanksSinceSwitch = 0;
    handOff->pendingDisplayEnv = nullptr;
    handOff->drawTimeTarget = nullptr;
    handOff->drawTime = 0;
    handOff->drawStamp = 0;
    handOff->drawnDisplayEnv = nullptr;
    handOff->frameLock = 0;
}

uint32_t* Game_AllocPrims(int32_t count)
{
    PrimPool* pool = Game_GetTracker()->primPool;
    if (!pool || count < 0)
        return nullptr;
    const uint32_t next = pool->next.address;
    // The sum is taken in 64 bits so that a large count cannot wrap past the check. A block ending
    // exactly at the pool's end is refused as well, and a refused request leaves the pool
    // unchanged, so callers must handle null.
    const uint64_t end = uint64_t{next} + uint64_t(count) * PRIM_UNIT_BYTES;
    if (end >= pool->end.address)
        return nullptr;
    pool->next.address = static_cast<uint32_t>(end);
    return HostPointerOf<uint32_t>(next);
}

// Rewinds the other pool, giving up what it held. The GPU must have finished with those packets,
// which is why Game_Flip waits for drawing first.
void Game_UseOtherPool(GameTracker* tracker)
{
    PrimPool* other = tracker->primPool == s_display.pools[0] ? s_display.pools[1] : s_display.pools[0];
    tracker->primPool = other;
    other->count = 0;
    other->next = PoolData(other);
}

// Moves to the other table and buffer and empties that table, leaving the pool alone;
// Game_SwapOrderingTables does the reverse, changing the pool but clearing nothing.
void Game_FlipOrderingTables(GameTracker* tracker)
{
    std::swap(tracker->orderingTable, tracker->otherOrderingTable);
    tracker->drawBuffer ^= 1;
    ClearTable(tracker->orderingTable);
}

void Game_SwapPrimBuffers(GameTracker* tracker)
{
    Game_FlipOrderingTables(tracker);
    if (tracker->gameFlags & GAME_FLAG_FROZEN_FRAME) {
        // The frozen packets at the pool's start stay; the paused frames build after them.
        PrimPool* pool = tracker->primPool;
        // Both buffers now build in the same pool, so each has its own offset; with a shared one,
        // a new frame would overwrite the packets of the frame before it.
        pool->next = PoolData(pool) + (tracker->drawBuffer == 0 ? FROZEN_ROOM_BUFFER0 : FROZEN_ROOM_BUFFER1);
        return;
    }
    Game_UseOtherPool(tracker);
}

// Game_Display calls this in pairs around a capture: the second call brings back the table, the
// draw buffer and the pool of the first, but with the pool rewound, so its position must be
// restored by the caller.
void Game_SwapOrderingTables(GameTracker* tracker)
{
    std::swap(tracker->orderingTable, tracker->otherOrderingTable);
    tracker->displayBuffer = tracker->drawBuffer;
    tracker->drawBuffer ^= 1;
    Game_UseOtherPool(tracker);
}

// Walks the finished chain from its start and relinks the packets that have content directly to
// each other, leaving out the empty table entries. After that the table can be cleared without
// breaking the captured chain. An empty chain leaves both ends null.
void Game_FindLastPrim(GameTracker* tracker)
{
    Gpu_DrawSync(0);
    uint32_t* first = nullptr;
    uint32_t* last = nullptr;
    uint32_t* tag = &tracker->orderingTable[LAST_ENTRY];
    for (int32_t n = 0; n < MAX_CHAIN; ++n) {
        if (PacketTag_Length(*tag) > 0) {
            if (!first)
                first = tag;
            // The upper byte is the packet's length and has to survive; only the link below it is
            // replaced.
            if (last)
                *last = (*last & 0xFF000000) | LinkOf(tag);
            last = tag;
        }
        const uint32_t link = PacketTag_Link(*tag);
        if (link == PACKET_END_LINK)
            break;
        tag = HostPointerOf<uint32_t>(PacketTag_LinkAddress(link));
    }
    if (last)
        *last |= PACKET_END_LINK;
    tracker->frozenFirst = first;
    tracker->frozenLast = last;
}

// Nothing is captured yet: the next Game_Display call sees the request, draws the scene into the
// other buffer's table and clears it.
void Game_RequestBufferSwap()
{
    s_display.captureRequest = 1;
}

int32_t Game_CaptureRequested()
{
    return s_display.captureRequest;
}

// Cancels a pending request and forgets the pool position. The captured chain in the tracker and
// the frozen-frame flag are left as they are.
void Game_ClearFrozenFrame()
{
    s_display.captureRequest = 0;
    s_display.frameStart = nullptr;
}

void Game_SetDrawingUnitId(int32_t unitId)
{
    s_display.drawingUnitId = unitId;
}

void Game_DrawFrozenFrame(uint32_t* table)
{
    GameTracker* tracker = Game_GetTracker();
    if (!tracker->frozenFirst || !tracker->frozenLast)
        return;
    // The captured packets carry the coordinates of one buffer, but the paused frames alternate
    // between both, so buffer-dependent words are rewritten on each draw.
    const bool lower = s_display.drawEnvs[tracker->drawBuffer].clip.y == BUFFER_Y;
    uint32_t* packet = tracker->frozenFirst;
    for (int32_t n = 0; n < MAX_CHAIN; ++n) {
        // A page number below 8 means a page x below 512, the half of video memory that holds the
        // buffers. Pages further right hold no picture of the frame and stay put, as do those with
        // the keep bit.
        if (uint16_t* page = TrianglePage(packet); page && (*page & 0xF) < 8 && !(*page & TPAGE_KEEP)) {
            *page = lower ? (*page | TPAGE_Y_BIT) : (*page & ~TPAGE_Y_BIT);
        } else if (PacketTag_Length(*packet) >= 2 && packet[1] >> 24 == GPU_CODE_DRAW_AREA_TOP_LEFT) {
            // The top-left and bottom-right corners of the drawing area are the packet's two words
            // and have to move together.
            for (int32_t word = 1; word <= 2; ++word)
                packet[word] = lower ? (packet[word] | DRAW_AREA_Y_BIT) : (packet[word] & ~DRAW_AREA_Y_BIT);
        }
        if (packet == tracker->frozenLast)
            break;
        packet = HostPointerOf<uint32_t>(PacketTag_LinkAddress(PacketTag_Link(*packet)));
    }
    *tracker->frozenLast = (*tracker->frozenLast & 0xFF000000) | LinkOf(&table[LAST_ENTRY]);
    // The last frozen packet now links into this frame's table, so one call draws the old picture
    // and then the new packets over it.
    Display_DrawOrderingTable(ConsoleAddressOf(tracker->frozenFirst));
}

void Game_DrawFade(uint32_t* table)
{
    GameTracker* tracker = Game_GetTracker();
    const bool barsAllowed = !g_PortSettings.disableLetterboxing;
    if (s_display.letterbox && barsAllowed)
        DrawBars(table, tracker->letterboxColour, false);
    const int32_t v = tracker->fadeValue, s = tracker->fadeSpeed;
    const int32_t kind = tracker->fadeKind;
    // The front end takes no frame time: its pages' word steps the fade on every menu frame.
    const bool step = tracker->stepFlag || tracker->frameWord;
    // Positive values count down to 0 and clear the picture, values below -1 count up to -1 and
    // cover it, and -1 holds it covered.
    if (v > 0) {
        // The grey is subtracted, so 255 is black. With a speed of 30, value 30 gives 255, 15
        // gives 127 and 1 gives 8.
        const uint32_t grey = Grey(Div_Signed(v * 255, s));
        if (kind == FADE_KIND_SCREEN)
            DrawQuad(table, 0, GAME_SCREEN_HEIGHT, grey, true);
        else if (kind == FADE_KIND_LETTERBOX) {
            if (barsAllowed)
                DrawBars(table, grey, true);
            s_display.letterbox = false;
        }
        if (step)
            --tracker->fadeValue;
    } else if (v < -1) {
        if (kind == FADE_KIND_SCREEN) {
            // The added 2 makes the last step, at -2, reach the full 255 before -1 takes over with
            // a solid quad. With a speed of 30 the fade is clear at -32.
            DrawQuad(table, 0, GAME_SCREEN_HEIGHT, Grey(Div_Signed((v + 2 + s) * 255, s)), true);
        } else if (kind == FADE_KIND_LETTERBOX) {
            DrawBars(table, Grey(Div_Signed((v + s) * 255, s)), true);
            if (v == -2)
                s_display.letterbox = true;
        }
        if (step)
            ++tracker->fadeValue;
    } else if (v == -1) {
        if (kind == FADE_KIND_LETTERBOX)
            s_display.letterbox = true;
        else
            DrawQuad(table, 0, GAME_SCREEN_HEIGHT, tracker->letterboxColour, false);
    } else {
        // Reached at 0 alone, when no fade is running or held.
        Camera_ResetColourScales();
    }
}

void Game_EaseFog(StreamUnit* row, Level* level)
{
    auto ease = [](int16_t current, int16_t target) {
        // The step is limited to 500 either way: a near distance of 1000 with a target of 2200
        // goes 1500, 2000, 2200.
        const int32_t step = std::clamp(target - current, -FOG_EASE_STEP, FOG_EASE_STEP);
        return static_cast<int16_t>(current + step);
    };
    const int16_t nearZ = ease(level->fogNear, row->targetFogNear);
    const int16_t farZ = ease(level->fogFar, row->targetFogFar);
    // The far plane is recomputed only when a distance moved; a settled unit costs nothing here.
    if (nearZ == level->fogNear && farZ == level->fogFar)
        return;
    level->fogNear = nearZ;
    level->fogFar = farZ;
    Fog_SetFarPlane(level);
}

void Game_DrawUnit(StreamUnit* row, uint32_t* table)
{
    GameTracker* tracker = Game_GetTracker();
    Level* level = row->level;
    Game_EaseFog(row, level);
    Stamp(row);
    Gte_SetFogNearFar(level->fogNear, level->fogFar, CLIP_W);
    // The GTE's far colour is set to black, while the unit's real fog colour travels in
    // s_display.fog.
    Gte_WriteControl(0, GTE_RFC);
    Gte_WriteControl(0, GTE_GFC);
    Gte_WriteControl(0, GTE_BFC);

    const bool shifting = tracker->shiftProgress < SHIFT_PROGRESS_IDLE;
    uint32_t target = tracker->plane == 1 ? level->spectralFogColour : level->fogColour;
    if (shifting) {
        // The progress out of 1000 becomes a weight out of 4096: at 250, the other plane's colour
        // gets 1024 and the current one 3072.
        const int32_t w = tracker->shiftProgress * 4096 / 1000;
        const uint32_t current = target;
        const uint32_t away = tracker->plane == 1 ? level->fogColour : level->spectralFogColour;
        uint8_t c0[4], c1[4], out[4];
        std::memcpy(c0, &current, 4);
        std::memcpy(c1, &away, 4);
        Hasm_BlendColours(c0, c1, 4096 - w, w, out);
        std::memcpy(&target, out, 4);
    }
    // The eased colour is kept in the row and is the next frame's starting point. The phase
    // adjustment below works on a copy, so it does not disturb the easing.
    row->fogColour = EaseColour(row->fogColour, target);

    uint32_t colour = row->fogColour;
    const int32_t index = Game_GetDayPhaseIndex(tracker->timeOfDay);
    // The low three bits of each channel are replaced by 4, so 0x80 and 0x87 both become 0x84. A
    // black fog becomes 4 a channel, which still counts as nearly black.
    if (!shifting && index != 1 && index != 3 && (level->flags & LEVEL_FLAG_PHASE_FOG))
        colour = (colour & 0xF8F8F8) | 0x040404;
    SetDrawFog(level, colour);

    AnimateTextures(level, table);
    Draw_UnitInstances(row, tracker, table, Camera_GetState());
    DrawTrees(level, table, true);
    Object_IntroduceUnitFiltered(level->intros.get(), level->introCount, nullptr, 0, s_display.drawingUnitId);
    if (tracker->player && tracker->player->currentUnit == row->unitId)
        Fx_DrawBladeEffect(table);
}

void Game_DrawNeighbourUnit(StreamUnit* row, Level* level, uint32_t* table, uint32_t colour)
{
    GameTracker* tracker = Game_GetTracker();
    Game_EaseFog(row, level);
    Stamp(row);
    Gte_SetFogNearFar(level->fogNear, level->fogFar, CLIP_W);
    // The caller's colour is taken as it is, without easing, and also replaces the colour the row
    // would ease from if the camera entered it.
    row->fogColour = colour & 0xFFFFFF;
    SetDrawFog(level, row->fogColour);
    // The far plane belongs to the shared camera, so the former one is kept and put back once this
    // unit is drawn.
    const int32_t farPlane = Camera_SetFarPlane(level->fogFar);
    AnimateTextures(level, table);
    Draw_UnitInstances(row, tracker, table, Camera_GetState());
    DrawTrees(level, table, false);
    Object_IntroduceUnitFiltered(level->intros.get(), level->introCount, nullptr, 1, row->unitId);
    Camera_SetFarPlane(farPlane);
}

void Game_Display(GameTracker* tracker)
{
    GameHandOff* handOff = Game_GetHandOff();
    const bool frozen = (tracker->gameFlags & GAME_FLAG_FROZEN_FRAME) != 0;
    const bool capture = s_display.captureRequest != 0;
    uint8_t* resumeNext = nullptr;
    // The capture builds the scene in the other table and pool, leaving the packets already linked
    // for this frame alone. The pool position is saved because swapping there and back rewinds it.
    if (capture) {
        resumeNext = tracker->primPool->next;
        Gpu_DrawSync(0);
        Game_SwapOrderingTables(tracker);
        ClearTable(tracker->orderingTable);
        PrimPool* pool = tracker->primPool;
        // The scene is rebuilt over the last one's packets when they began in this pool; with no
        // start recorded, or one in the other pool, it begins at the pool's start.
        const bool inPool = s_display.frameStart >= PoolData(pool) &&
                            s_display.frameStart < reinterpret_cast<uint8_t*>(pool->end.get());
        pool->next = inPool ? s_display.frameStart : PoolData(pool);
    } else if (!frozen) {
        s_display.frameStart = tracker->primPool->next;
    }

    if (!frozen || capture) {
        // The stream units' stamp doubles as the display frame's: a row drawn this frame keeps it.
        ++tracker->displayFrameCounter;
        ++tracker->streamStamp;
        tracker->displayWord = 0;
        Draw_SetPolygonHooks();
        if (!s_display.letterbox && !(tracker->fadeKind == FADE_KIND_LETTERBOX && tracker->fadeValue != 0)) {
            // The player's health: every frame of play, but never over the cutscene bars.
            Fx_DrawShiftRing();
            // Left out of a capture because the HUD is drawn afresh over the held picture;
            // captured too, it would appear twice.
            if (!capture)
                Glyph_DrawHud();
        }
        StreamUnit* cameraRow = CameraRow(tracker);
        if (cameraRow) {
            if (tracker->debugFlags & DEBUG_PRINT_CAMERA_UNIT)
                EngineLog_Trace("Cameraunit: %s\n", cameraRow->name);
            // Set before drawing because Game_DrawUnit passes this number on when it introduces
            // the unit's objects. With no camera row the previous number stays.
            s_display.drawingUnitId = cameraRow->unitId;
        }
        FullScreenClip();
        uint32_t* table = tracker->orderingTable;
        const bool cameraUnitDrawn = IsLoaded(cameraRow) && Mem_IsValidBlock(cameraRow->level.get());
        if (cameraUnitDrawn) {
            Camera_SetFarPlane(cameraRow->level->fogFar);
            if (!(tracker->debugFlags & DEBUG_NO_CAMERA_UNIT_DRAW))
                Game_DrawUnit(cameraRow, table);
            DrawPortals(cameraRow, table);
        }
        StreamUnit* rows = Stream_Units();
        // Loaded units that neither the camera nor a portal reached still get their objects
        // introduced, once per scene thanks to the stamp.
        for (int32_t i = 0; i < STREAM_UNIT_COUNT; ++i) {
            if (IsLoaded(&rows[i]) && !Drawn(&rows[i])) {
                Stamp(&rows[i]);
                Introduce(&rows[i]);
            }
        }
        FullScreenClip();
        // The effects live in world space, not in a unit: drawn once after every unit, so that
        // additive glows add once and drawing-time fades and time-outs step once a frame.
        if (cameraUnitDrawn)
            Fx_DrawPrims(tracker, table);
        if (capture) {
            // The order matters: the fill must be in the chain before it is gathered, and the
            // chain must be gathered before the table is cleared and the buffers are swapped back.
            LinkFillPacket(table, tracker->drawBuffer);
            Game_FindLastPrim(tracker);
            ClearTable(table);
            Game_SwapOrderingTables(tracker);
            s_display.captureRequest = 0;
            tracker->primPool->next = resumeNext;
        }
    }

    uint32_t* table = tracker->orderingTable;
    const bool holding = (tracker->gameFlags & GAME_FLAG_FROZEN_FRAME) != 0;
    if (holding)
        Glyph_DrawHud();
    Qol_UpdateChargers();
    Debug_DrawStatsIfShown(tracker);
    Font_Flush();
    // The chain begins with its fill packet, whose corner word is pointed at the buffer now being
    // drawn. No second fill is linked while holding, since this table is drawn after the frozen
    // chain and a fill would wipe it out.
    if (holding && tracker->frozenFirst)
        tracker->frozenFirst[2] = s_display.fillPackets[tracker->drawBuffer][2];
    else if (!holding)
        LinkFillPacket(table, tracker->drawBuffer);

    Gpu_DrawSync(0);
    // If the target is still set after the sync, the draw-done callback has not taken it, so its
    // work of queuing the picture for display is done here.
    if (handOff->drawTimeTarget.exchange(nullptr) && tracker->displayEnvs)
        handOff->pendingDisplayEnv = &tracker->displayEnvs[tracker->displayBuffer];
    Display_ApplyDrawEnvironment(&s_display.drawEnvs[tracker->drawBuffer]);
    const uint32_t displayStamp = Game_GetStamp();
    Pace_Frame();
    // When too few vertical blanks have passed at half rate, the main thread waits for the
    // vertical-blank side to switch the picture; otherwise it switches at once.
    if (Pace_IsHalfRate() && !Pace_IsVSyncPaced() &&
        handOff->vblanksSinceSwitch <= static_cast<uint32_t>(tracker->frameLock))
        Game_WaitDisplayPut();
    else
        PutPendingDisplayEnv(handOff);
    tracker->displayTicks = Game_ElapsedTicks(displayStamp);
    Game_DrawFade(table);
    // The hand-off comes before the draw call, so that the draw-done callback finds the new target
    // and environment even if drawing ends immediately.
    Game_HandOffToDisplay(tracker);
    if (holding && tracker->frozenFirst)
        Game_DrawFrozenFrame(table);
    else
        Display_DrawOrderingTable(ConsoleAddressOf(&table[LAST_ENTRY]));
}

void Game_Flip(GameTracker* tracker, uint32_t* table)
{
    Display_DrawOrderingTable(ConsoleAddressOf(&table[LAST_ENTRY]));
    Game_WaitDrawDone();
    // The swap comes after the wait because it clears a table and rewinds a pool that the GPU
    // could otherwise still be reading.
    Game_SwapPrimBuffers(tracker);
    Display_ApplyDrawEnvironment(&s_display.drawEnvs[tracker->drawBuffer]);
    Game_WaitDisplayPut();
    Game_HandOffToDisplay(tracker);
}

void Game_WaitDrawDone()
{
    WaitCleared(Game_GetHandOff()->drawTimeTarget, Display_GetDrawDoneHandler, Game_DrawSyncCallback,
                Game_DrawSyncCallback);
}

void Game_WaitDisplayPut()
{
    WaitCleared(Game_GetHandOff()->pendingDisplayEnv, Display_GetVBlankHandler, Game_VsyncCallback,
                [] { PutPendingDisplayEnv(Game_GetHandOff()); });
}

void Game_HandOffToDisplay(GameTracker* tracker)
{
    GameHandOff* handOff = Game_GetHandOff();
    tracker->displayBuffer ^= 1;
    tracker->drawStamp = Game_GetStamp();
    handOff->drawStamp = tracker->drawStamp;
    handOff->drawnDisplayEnv = tracker->displayEnvs ? &tracker->displayEnvs[tracker->displayBuffer] : nullptr;
    handOff->frameLock = tracker->frameLock;
    // Stored last: a set target is what makes the draw-done callback read the stamp and
    // environment, so both must already be in place.
    handOff->drawTimeTarget = &handOff->drawTime;
}

// Once the handlers are removed, the two wait functions notice it and do the callbacks' work on
// the main thread.
void Game_SetDisplayCallbacks(int32_t on)
{
    Display_SetDrawDoneHandler(on ? Game_DrawSyncCallback : nullptr);
    Display_SetVBlankHandler(on ? Game_VsyncCallback : nullptr);
}

void Game_DrawSyncCallback()
{
    GameHandOff* handOff = Game_GetHandOff();
    // Taking the target empties it, which ends Game_WaitDrawDone and makes a second call for the
    // same frame do nothing.
    std::atomic<uint32_t>* target = handOff->drawTimeTarget.exchange(nullptr);
    if (!target)
        return;
    target->store(Game_ElapsedTicks(handOff->drawStamp.load()));
    handOff->pendingDisplayEnv = handOff->drawnDisplayEnv.load();
}

void Game_VsyncCallback()
{
    GameHandOff* handOff = Game_GetHandOff();
    ++handOff->vblankCounter;
    const uint32_t sinceSwitch = ++handOff->vblanksSinceSwitch;
    DisplayEnv* pending = handOff->pendingDisplayEnv.load();
    // With a frame lock of 1 the first blank after a switch is held back and the second shows the
    // picture; with 0 the first one does.
    if (!pending || sinceSwitch <= static_cast<uint32_t>(handOff->frameLock.load()))
        return;
    // The main thread may put it itself at the same time: only one of the two does.
    if (!handOff->pendingDisplayEnv.compare_exchange_strong(pending, nullptr))
        return;
    Gpu_PutDisplayEnv(pending);
    handOff->vblanksSinceSwitch = 0;
}

void Game_DisplayInit()
{
    GameTracker* tracker = Game_GetTracker();
    Gpu_ResetGraph(3);
    Game_InitDisplayBuffers();
    for (DrawEnv& env : s_display.drawEnvs) {
        env.dither = 1;
        env.drawOnDisplay = 1;
        env.r0 = env.g0 = env.b0 = 0;
    }
    Game_PageFlipReset();
    for (uint32_t* table : {tracker->orderingTable, tracker->otherOrderingTable})
        if (table)
            ClearTable(table);
    const GpuRect rightHalf{VRAM_RIGHT_HALF_X, 0, VRAM_RIGHT_HALF_X, int16_t(VRAM_HEIGHT)};
    Display_ClearVramRect(&rightHalf, 0, 255, 0);
}

void Game_PageFlipReset()
{
    const int32_t buffer = Game_GetTracker()->displayBuffer & 1;
    // The buffer is filled and the drawing finished before it is put on display and the screen is
    // unmasked, so no stale video memory becomes visible.
    Display_ApplyDrawEnvironment(&s_display.drawEnvs[buffer]);
    DrawFillPacket(buffer);
    Gpu_DrawSync(0);
    Gpu_PutDisplayEnv(&s_display.displayEnvs[buffer]);
    Gpu_SetDisplayMask(1);
}
