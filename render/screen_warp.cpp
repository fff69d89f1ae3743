/*
 * Carries the player into another area behind a picture of the last frame that turns and grows
 * while the files load. ScreenWarp_Run copies the shown frame to the other display page, sets up
 * the grid and calls ScreenWarp_LoadUnder1, which pumps the loader, moves the player, enters the
 * unit and darkens the screen. The drawing functions share s_warp, so ScreenWarp_StartGrid must
 * come before any grid draw. ScreenWarp_Run owns the grid's memory and clears the pointer once it
 * is freed.
 */
#include "render/screen_warp.h"
#include "engine/core/engine_log.h"

#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/message_ids.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "render/effects/fx_packets.h"
#include "engine/core/translated/hasm_frame.h"

#include <strings.h>

namespace {

constexpr int32_t HANDOFF_WAIT_VBLANKS = 120; // the vblank thread takes the hand-off words within this
constexpr int32_t DARKEN_FRAMES = 30;
constexpr uint32_t GRID_COLOUR = 0x101010;
constexpr uint32_t GPU_CODE_GOURAUD_TEXTURED_TRIANGLE_SEMI = 0x36;
constexpr int32_t CENTRE_X = 256, CENTRE_Y = 120;
constexpr int32_t GRID_TRIANGLES[WARP_TRIANGLES][3] = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4},
                                                       {3, 4, 7}, {3, 7, 6}, {4, 5, 8}, {4, 8, 7}};

// The grid pointer is borrowed from ScreenWarp_Run. A null grid or a scale of 0 makes
// ScreenWarp_DrawGrid do nothing.
struct WarpState {
    WarpGridPoint* grid;
    int32_t angle;
    int32_t angleStep;
    int32_t scale; // 4.12
    int32_t scaleStep;
    // The packets drawn at once (mask, darkening): a console word must reach them, so they live
    // here rather than on the stack.
    uint32_t packet[8];
};
WarpState s_warp;

uint32_t VBlankCount()
{
    return uint32_t(Display_WaitVBlank(-1));
}

int32_t DisplayIndex()
{
    return Game_GetTracker()->displayBuffer & 1;
}

void DrawWhileLoading()
{
    // No real count is expected to equal this start value, so the first pass draws at once; after
    // that the grid moves at most once a vblank, however often the loader is pumped.
    uint32_t last = ~0u;
    while (Load_Pump() > 0)
        last = ScreenWarp_DrawGrid(last);
}

void DrawPacket(std::initializer_list<uint32_t> words)
{
    // Takes at most seven words, since the buffer holds eight and the first is the tag. The mask
    // packets use the same buffer, so each call overwrites the packet before it.
    uint32_t* packet = s_warp.packet;
    uint32_t n = 0;
    for (uint32_t w : words)
        packet[1 + n++] = w;
    packet[0] = n << 24 | PACKET_END_LINK;
    Display_DrawPrimitive(packet);
}

// The first intro named "talvor", or null when the level has none.
Intro* PlayerIntro(Level* level)
{
    Intro* intros = level->intros;
    for (int32_t i = 0; intros && i < level->introCount; ++i)
        if (strncasecmp(intros[i].name, "talvor", sizeof(intros[i].name)) == 0)
            return &intros[i];
    return nullptr;
}

} // namespace

void ScreenWarp_StartGrid(WarpGridPoint* grid)
{
    // The points lie at x 1, 255 and 509 and at y 1, 120 and 239, just inside the 512 by 240
    // picture.
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            grid[i * 3 + j] = {int16_t(j * 254 + 1), int16_t(i * 119 + 1), 0, 0};
    // Starts unturned at full size. Each draw adds 8 to the angle and 32 to the scale, so the
    // picture reaches double size after 128 draws and a full turn after 512.
    s_warp = {grid, 0, 8, 4096, 32, {}};
}

void ScreenWarp_SetMaskPrim(uint32_t* packet, int32_t flag)
{
    packet[0] = 2u << 24 | PACKET_END_LINK;
    packet[1] = 0xE6000000 | (flag != 0 ? 1u : 0u);
    packet[2] = 0;
}

// Writes one triangle behind the given packet and links it back to that packet, then returns it so
// the next call can build on it. The finished chain therefore runs from the last triangle to the
// first.
uint32_t* ScreenWarp_GridPolygon(uint32_t* packet, const WarpGridPoint* a, const WarpGridPoint* b,
                                 const WarpGridPoint* c, int32_t pageY)
{
    uint32_t* p = packet + WARP_TRIANGLE_BYTES / 4;
    int32_t m = a->sourceX;
    if (b->sourceX < m)
        m = b->sourceX;
    if (c->sourceX < m)
        m = c->sourceX;
    // A texture page starts on a multiple of 64, and u counts from there. For points at 255 and
    // 509 the page starts at 192, giving u = 63 and 317, the latter held to 255 because u has only
    // 8 bits.
    m &= ~63;
    // 15-bit direct colour, additive semi-transparency, the page of the smallest source x.
    const uint32_t tpage = 0x100 | 0x20 | uint32_t(m / 64) | (pageY >= 256 ? 0x10u : 0u);
    auto uv = [m](const WarpGridPoint* q) {
        const uint32_t u = uint32_t(q->sourceX - m > 255 ? 255 : q->sourceX - m);
        const uint32_t v = uint32_t(q->sourceY > 255 ? 255 : q->sourceY);
        return v << 8 | u;
    };
    p[0] = 9u << 24 | (ConsoleAddressOf(packet) & 0xFFFFFF);
    p[1] = Fx_WithCode(GRID_COLOUR, GPU_CODE_GOURAUD_TEXTURED_TRIANGLE_SEMI);
    p[2] = Fx_XY(a->screenX, a->screenY);
    p[3] = uv(a);
    p[4] = GRID_COLOUR;
    p[5] = Fx_XY(b->screenX, b->screenY);
    p[6] = uv(b) | tpage << 16;
    // The texture page travels in the upper half of the second vertex's texture word. The same
    // half of the first one is left 0, as direct colour needs no palette.
    p[7] = GRID_COLOUR;
    p[8] = Fx_XY(c->screenX, c->screenY);
    p[9] = uv(c);
    return p;
}

uint32_t ScreenWarp_DrawGrid(uint32_t lastCount)
{
    const uint32_t count = VBlankCount();
    WarpGridPoint* grid = s_warp.grid;
    // Returning the old count unchanged tells the caller's loop that nothing was drawn. Passing
    // ~0u asks for a draw regardless of the vblank.
    if (count == lastCount || s_warp.scale == 0 || !grid)
        return lastCount;
    const int32_t s = Hasm_Sin(s_warp.angle), k = Hasm_Cos(s_warp.angle);
    for (int32_t i = 0; i < WARP_GRID_POINTS; ++i) {
        const int32_t dx = grid[i].sourceX - CENTRE_X, dy = grid[i].sourceY - CENTRE_Y;
        // Turns the point about the centre (256, 120) and then scales it. At angle 0 and scale
        // 8192, x 509 gives 253 * 2 + 256 = 762. The source position is kept, so rounding does not
        // build up from draw to draw.
        grid[i].screenX = int16_t((s_warp.scale * ((k * dx - s * dy) >> 12) >> 12) + CENTRE_X);
        grid[i].screenY = int16_t((s_warp.scale * ((s * dx + k * dy) >> 12) >> 12) + CENTRE_Y);
    }
    s_warp.scale += s_warp.scaleStep;
    if (s_warp.scale < 0)
        s_warp.scale = 0;
    s_warp.angle = (s_warp.angle + s_warp.angleStep) & 0xFFF;
    PrimPool* pool = Game_GetTracker()->primPool;
    // The pool's next pointer is not advanced, so each draw builds its packets over those of the
    // previous one.
    auto* packet = reinterpret_cast<uint32_t*>(pool->next.get());
    packet[0] = PACKET_END_LINK;
    // The texture comes from the page that is not on display, where ScreenWarp_Run put its copy of
    // the frame.
    const int32_t pageY = 256 * (DisplayIndex() ^ 1);
    uint32_t* first = nullptr;
    for (const auto& t : GRID_TRIANGLES) {
        packet = ScreenWarp_GridPolygon(packet, &grid[t[0]], &grid[t[1]], &grid[t[2]], pageY);
        if (!first)
            first = packet;
    }
    // Ends the chain at the first triangle while keeping its length in the top byte. Drawing then
    // starts from the last packet.
    first[0] = (first[0] & 0xFF000000) | PACKET_END_LINK;
    Display_DrawOrderingTable(ConsoleAddressOf(packet));
    return count;
}

StreamUnit* ScreenWarp_LoadUnder1(const char* areaName, GameTracker* tracker)
{
    // Finishes the loads already queued before the new area is asked for.
    DrawWhileLoading();
    Load_QueueDirectory(areaName);
    StreamUnit* row = Stream_LoadArea(areaName, nullptr, 0);
    uint32_t last = ~0u;
    // Goes on drawing after the loader is done for as long as the display reports a recent frame
    // copy.
    while (Load_Pump() > 0 || Display_FrameCopyRecent())
        last = ScreenWarp_DrawGrid(last);
    Instance* player = tracker->player;
    Level* level = row && row->state == STREAM_LOADED ? row->level.get() : nullptr;
    // If the area did not load, the function returns before the player, the fade or the current
    // unit is touched.
    if (!level) {
        Game_AreaNotLoaded(areaName);
        return row;
    }
    if (player && level->firstSignalList)
        Signal_RunList(player, level->firstSignalList);
    Stream_LoadAreaTextures(tracker, areaName, row);
    if (player)
        Instance_Post(player, MSG_UNIT_CHANGE, uint32_t(level->unitId));
    MathVector offset{};
    if (level->terrain && level->terrain->sectionCount > 0) {
        // The offset is minus the first terrain section's position, so a section at (100, 0, 50)
        // gives (-100, 0, -50). Without terrain it stays zero.
        const MathVector origin = level->terrain->sections.get()[0].position;
        offset = {int16_t(-origin.x), int16_t(-origin.y), int16_t(-origin.z)};
    }
    // Without a player intro the player stays where it is rather than at a position past the list.
    Intro* intro = PlayerIntro(level);
    if (intro)
        intro->flags |= INTRO_BORN;
    if (player) {
        player->currentUnit = tracker->currentUnitId;
        if (intro) {
            // The move is a difference: with the intro at x 100 and the player at 350 it is -250,
            // which puts the player on the intro. It is done before Stream_EnterUnit receives the
            // offset.
            const MathVector move = {int16_t(intro->position.x - player->position.x),
                                     int16_t(intro->position.y - player->position.y),
                                     int16_t(intro->position.z - player->position.z)};
            Instance_ShiftBy(player, &move);
        }
    }
    ScreenWarp_DrawGrid(~0u);
    Stream_EnterUnit(row, offset);
    Stream_RememberedUnit() = tracker->currentUnitId;
    tracker->fadeValue = 30;
    tracker->fadeSpeed = 30;
    tracker->fadeKind = 10;
    DrawWhileLoading();
    // One step a vblank, each working on the picture the last one left. The mode packet goes first
    // because the quad blends by the mode in force when it is drawn.
    for (int32_t i = 0; i < DARKEN_FRAMES; ++i) {
        Display_WaitVBlank(0);
        DrawPacket({0xE1000740});
        DrawPacket({0x2A080808, Fx_XY(0, 0), Fx_XY(512, 0), Fx_XY(0, 240), Fx_XY(512, 240)});
    }
    Gpu_DrawSync(0);
    return row;
}

void ScreenWarp_Run()
{
    GameTracker* tracker = Game_GetTracker();
    if (tracker->player) {
        Instance_Post(tracker->player, MSG_UNIT_CHANGE, 0);
        Stream_UnloadAllBut(tracker->player->currentUnit, 1);
    }
    GameHandOff* handOff = Game_GetHandOff();
    // Waits until both hand-off words are empty, but for 120 vblanks at most, so a word that is
    // never taken cannot hang the warp.
    for (int32_t i = 0; i < HANDOFF_WAIT_VBLANKS; ++i) {
        if (!handOff->drawTimeTarget.load() && !handOff->pendingDisplayEnv.load())
            break;
        Cradle_VSync(0);
    }
    auto* grid = static_cast<WarpGridPoint*>(Mem_Alloc(sizeof(WarpGridPoint) * WARP_GRID_POINTS, MEM_TYPE_WARP_GRID));
    ScreenWarp_StartGrid(grid);
    const int32_t index = DisplayIndex();
    uint32_t* mask = s_warp.packet;
    // While this setting is on, written pixels get their top bit set. The GPU blends a textured
    // triangle only where that bit is set, so it must be on before the frame is copied and is
    // turned off again afterwards.
    ScreenWarp_SetMaskPrim(mask, 1);
    Display_DrawPrimitive(mask);
    const GpuRect shown = {0, int16_t(256 * index), 512, 240};
    Display_CopyFrameToVram(&shown);
    Display_SetFrameCopy(1);
    // The shown page is copied to the other one, from y 0 to 256 or the reverse, which is where
    // ScreenWarp_DrawGrid takes its texture.
    Display_CopyVramRect(&shown, 0, 256 * (index ^ 1));
    ScreenWarp_SetMaskPrim(mask, 0);
    Display_DrawPrimitive(mask);
    Gpu_DrawSync(0);
    Display_ApplyDrawEnvironment(Game_DrawEnv(index));
    ScreenWarp_LoadUnder1("under1", tracker);
    Display_SetFrameCopy(0);
    Mem_Free(grid);
    // Cleared after the free so that a later ScreenWarp_DrawGrid returns early instead of using
    // released memory.
    s_warp.grid = nullptr;
}
