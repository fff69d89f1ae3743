/*
 * Turns shapes into GPU packets: a builder tests the pool's room, takes words with TakePacket,
 * fills them and hands them to Gpu_AddPrimitive for one ordering table entry. Points that need a
 * transform go through the GTE first, so the order of register writes, commands and reads matters,
 * and Draw_ShadowFan relies on the transform its caller left loaded. The state kept between calls
 * is the shadow ring, which Draw_BuildShadowRing fills and Draw_ShadowFan reads. Pictures take
 * another path: Draw_LoadTimImage uploads one and fills a record, and Draw_SpriteFromImage draws
 * from that record until Draw_FreeImage gives the block up.
 */
#include "render/effects/primitives.h"
#include "engine/core/engine_log.h"

#include "engine/core/random.h"
#include "common/byte_order.h"
#include "platform/api/gte.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_matrix.h"
#include "render/effects/particles.h"
#include "render/vram.h"
#include "render/vram_log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace {

// The largest packet here is a tag and nine words, 40 bytes, so one test against this margin
// covers a whole packet.
constexpr uint32_t POOL_ROOM = 48; // builders never write within this of the pool's end mark
// The blend mode sits in bits 5 and 6: 0x20 adds, 0x40 subtracts. The fade word leaves them clear
// so that Draw_FadeQuad can put its own mode there.
constexpr uint32_t DRAW_MODE_ADDITIVE = 0xE1000620;
constexpr uint32_t DRAW_MODE_SUBTRACTIVE = 0xE1000640;
constexpr uint32_t DRAW_MODE_FADE = 0xE1000208;
constexpr uint32_t GPU_CODE_FLAT_QUAD = 0x28;
constexpr uint32_t GPU_CODE_FLAT_QUAD_TRANSLUCENT = 0x2A;
constexpr uint32_t GPU_CODE_RAW_TEXTURED_QUAD = 0x2D;
constexpr uint32_t GPU_CODE_GOURAUD_TRIANGLE_TRANSLUCENT = 0x32;
constexpr uint32_t GPU_CODE_GOURAUD_QUAD_TRANSLUCENT = 0x3A;
constexpr uint32_t GPU_CODE_LINE = 0x40;
constexpr uint32_t SHADOW_GREY = 0x606060;
constexpr int32_t SHADOW_FIRST_ENTRY = 64;
constexpr uint32_t PLANE_CUT_MAX_DEPTH = 12288;

// The console coprocessor's command words.
constexpr uint32_t GTE_RTPS = 0x180001;
constexpr uint32_t GTE_RTPT = 0x280030;
constexpr uint32_t GTE_NCLIP = 0x1400006;
constexpr uint32_t GTE_AVSZ3 = 0x158002D;
constexpr uint32_t GTE_DPCS = 0x780010;
constexpr uint32_t GTE_GPF = 0x198003D;

struct PrimitivesState {
    // Four half-words a point. Until Draw_BuildShadowRing has run the points are all zero, so each
    // slice has no area and Draw_ShadowFan draws nothing.
    std::array<int16_t, SHADOW_RING_POINTS * 4> shadowRing;
};
PrimitivesState s_primitives;

uint32_t ScreenXY(int32_t x, int32_t y)
{
    // Without the mask the sign bits of a negative x would overwrite y: x = -1, y = 2 must give
    // 0x0002FFFF.
    return uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF);
}

uint32_t WithCode(uint32_t colour, uint32_t code)
{
    return (colour & 0xFFFFFF) | code << 24;
}

// The next n words of the pool as a packet (its tag the first), and the pool moved past them.
uint32_t* TakePacket(PrimPool* pool, uint32_t words)
{
    // Does not test the room, so the caller must have done so. The word count leaves out the tag:
    // 9 words move the pool by 40 bytes, and the tag starts as 0x09000000 with its link bits
    // clear.
    auto* packet = reinterpret_cast<uint32_t*>(pool->next.get());
    pool->next = pool->next.get() + (words + 1) * 4;
    packet[0] = words << 24;
    return packet;
}

// Most builders write only while next lies at least 48 bytes before the end mark.
bool PastRoom(const PrimPool* pool)
{
    return pool->next.address > pool->end.address - POOL_ROOM;
}

void WriteVector(int reg, int32_t x, int32_t y, int32_t z)
{
    Gte_WriteData(ScreenXY(x, y), reg);
    Gte_WriteData(uint32_t(z), reg + 1);
}

// The crossing of edge p-q with the plane z = 0.
std::array<int16_t, 3> Crossing(const int16_t* p, const int16_t* q)
{
    // Never zero, as the caller passes only edges whose ends lie on different sides. With p.x = 0,
    // p.z = 100, q.x = 200, q.z = -100 the x is 0 + 200 * 100 / 200 = 100.
    const int32_t dz = p[2] - q[2];
    auto at = [&](int axis) { return int16_t(p[axis] + int16_t((q[axis] - p[axis]) * p[2] / dz)); };
    return {at(0), at(1), 0};
}

// Sparks along the cut: 40 times in 64 a particle at the crossing's world point.
void EmitCutSpark(const std::array<int16_t, 3>& crossing, uint32_t colour)
{
    // Uses the rotation and translation that Draw_ClipTrianglesAtPlane loaded before its face
    // loop; the result is read back from IR1 to IR3.
    WriteVector(GTE_VXY0, crossing[0], crossing[1], crossing[2]);
    Gte_Execute(HASM_MVMVA_RT_V0_TR);
    if ((Random_Next() & 63) < 24)
        return;
    // Gives -1 to 2, so sparks from the same crossing do not all start at one point.
    const auto jitter = [] { return (Random_Next() & 3) - 1; };
    const MathVector position{int16_t(int16_t(Gte_ReadData(GTE_IR1)) + jitter()),
                              int16_t(int16_t(Gte_ReadData(GTE_IR2)) + jitter()),
                              int16_t(int16_t(Gte_ReadData(GTE_IR3)) + jitter())};
    // The z speed starts at 0 to 15 and the acceleration works against it, while x and y spread
    // over -15 to 16.
    const MathVector velocity{int16_t((Random_Next() & 31) - 15), int16_t((Random_Next() & 31) - 15),
                              int16_t(Random_Next() & 15)};
    const MathVector acceleration{0, 0, -1};
    Fx_EmitParticle(&position, &velocity, &acceleration, 0, colour, 10, 7, 1);
}

} // namespace

// Builds two perpendicular axes from the angle, puts rim points at both ends of each and on the
// diagonals between them, and joins these to the centre with four quads. The rim is black and the
// centre has full colour, so the glow runs out towards its edge.
void Draw_GlowHalo(HaloPoint* centre, int32_t depth, PrimPool* pool, PacketTag* table, int32_t index, uint32_t colour,
                   int32_t size1, int32_t size2, int32_t angle)
{
    // Set before the range test, so the caller's point is changed even when nothing is drawn.
    centre->fade = 0;
    if (depth <= 0 || index >= ORDERING_TABLE_ENTRIES || index < 0)
        return;
    // Perspective by hand: a size of 100 at depth 640 gives -50. The sign does not matter, since
    // each axis point is used together with its opposite.
    const int32_t e = size2 * -320 / depth;
    const int32_t d = size1 * -320 / depth;
    const int32_t s = Hasm_Sin(angle);
    const int32_t c = Hasm_Cos(angle);
    // The screen is 512 wide for a 4:3 picture of 320: widen x by 512 / 240 to keep the glow round.
    const int32_t x1 = ((e * s) >> 12) * 512 / 240;
    const int32_t y1 = (e * c) >> 12;
    const int32_t x2 = ((d * c) >> 12) * 512 / 240;
    const int32_t y2 = -(d * s) >> 12;
    // Three quarters of the sum of both axes: with equal axes of 100 the diagonal point lies about
    // 106 from the centre, which rounds the outline.
    const int32_t qx = (x1 + x2) * 3072 >> 12;
    const int32_t qy = (y1 + y2) * 3072 >> 12;
    const int32_t rx = (x1 - x2) * 3072 >> 12;
    const int32_t ry = (y1 - y2) * 3072 >> 12;
    auto rim = [centre](int32_t dx, int32_t dy) { return HaloPoint{centre->x + dx, centre->y + dy, HALO_FADE_BLACK}; };
    const HaloPoint plus1 = rim(x1, y1), minus1 = rim(-x1, -y1);
    const HaloPoint plus2 = rim(x2, y2), minus2 = rim(-x2, -y2);
    const HaloPoint plusQ = rim(qx, qy), minusQ = rim(-qx, -qy);
    const HaloPoint plusR = rim(rx, ry), minusR = rim(-rx, -ry);
    // The GPU splits a quad into corners 0-1-2 and 1-2-3. Centre and diagonal point are therefore
    // passed as the two middle corners, so that the split runs from the centre to the rim.
    Draw_HaloQuad(pool, table, index, colour, &plus2, &plusQ, centre, &plus1);
    Draw_HaloQuad(pool, table, index, colour, &plus2, centre, &minusR, &minus1);
    Draw_HaloQuad(pool, table, index, colour, &plus1, &plusR, centre, &minus2);
    Draw_HaloQuad(pool, table, index, colour, &minus1, centre, &minusQ, &minus2);
}

void Draw_HaloQuad(PrimPool* pool, PacketTag* table, int32_t index, uint32_t colour, const HaloPoint* p0,
                   const HaloPoint* p1, const HaloPoint* p2, const HaloPoint* p3)
{
    if (PastRoom(pool))
        return;
    pool->count++;
    uint32_t* packet = TakePacket(pool, 9);
    packet[1] = (colour & HALO_SUBTRACTIVE) ? DRAW_MODE_SUBTRACTIVE : DRAW_MODE_ADDITIVE;
    const HaloPoint* corners[4] = {p0, p1, p2, p3};
    for (int k = 0; k < 4; ++k) {
        // The fade turned into a weight. A channel of 128 goes in as 2048; with a fade of 2048 the
        // product is 1024, and the push makes it 64.
        Gte_WriteData(uint32_t(HALO_FADE_BLACK - corners[k]->fade), GTE_IR0);
        // Channels go in as 8.4, so that the colour push (MAC / 16) gives channel x IR0 / 4096.
        Gte_WriteData((colour & 0xFF) << 4, GTE_IR1);
        Gte_WriteData(((colour >> 8) & 0xFF) << 4, GTE_IR2);
        Gte_WriteData(((colour >> 16) & 0xFF) << 4, GTE_IR3);
        Gte_Execute(GTE_GPF);
        packet[2 + k * 2] = Gte_ReadData(GTE_RGB2) & 0xFFFFFF;
        packet[3 + k * 2] = ScreenXY(int16_t(corners[k]->x), int16_t(corners[k]->y));
    }
    // The GPU takes the command from the first colour word only, so the code is added after the
    // loop has written plain colours.
    packet[2] |= GPU_CODE_GOURAUD_QUAD_TRANSLUCENT << 24;
    Gpu_AddPrimitive(&table[index], packet);
}

// Sorts out the faces that span the plane, finds the two points where the outline of each crosses
// it, and makes either a spark or a line from them. The rotation and translation are loaded once
// and must stay in the GTE for the whole loop.
uint8_t* Draw_ClipTrianglesAtPlane(const Model* model, const int16_t* vertices, const MathMatrix* matrix,
                                   PrimPool* pool, PacketTag* table, uint32_t colour, int32_t kind)
{
    Hasm_SetRotationMatrix(matrix);
    Hasm_SetTranslation(matrix);
    const ModelFace* faces = model->faces;
    for (int32_t f = 0; faces && f < model->faceCount; ++f) {
        const ModelFace& face = faces[f];
        // The plane-space buffer holds the model's vertices, no more.
        if ((face.flags & FACE_HIDDEN) || face.vertex[0] >= model->vertexCount ||
            face.vertex[1] >= model->vertexCount || face.vertex[2] >= model->vertexCount)
            continue;
        const int16_t* corner[3] = {vertices + face.vertex[0] * 4, vertices + face.vertex[1] * 4,
                                    vertices + face.vertex[2] * 4};
        // One bit a corner, set on the side z >= 0; 0 and 7 mean that the face does not cross.
        // With z of 5, -3, -2 the value is 1: edge 0-1 leaves, edge 2-0 returns. Any mixed case
        // has exactly one edge of each sort, so both points below get filled.
        const int cases = (corner[0][2] >= 0) | (corner[1][2] >= 0) << 1 | (corner[2][2] >= 0) << 2;
        if (cases == 0 || cases == 7)
            continue;
        std::array<int16_t, 3> leaving{}, returning{};
        for (int k = 0; k < 3; ++k) {
            const int16_t* p = corner[k];
            const int16_t* q = corner[(k + 1) % 3];
            if ((p[2] >= 0) && q[2] < 0)
                leaving = Crossing(p, q);
            else if (p[2] < 0 && q[2] >= 0)
                returning = Crossing(p, q);
        }
        if (kind == PLANE_CUT_SPARKS) {
            EmitCutSpark(leaving, colour);
            continue;
        }
        WriteVector(GTE_VXY0, leaving[0], leaving[1], leaving[2]);
        WriteVector(GTE_VXY1, returning[0], returning[1], returning[2]);
        // RTPT transforms three points but a line has two, so the first goes in again to keep
        // stale data out of the depths and flags.
        WriteVector(GTE_VXY2, leaving[0], leaving[1], leaving[2]);
        Gte_Execute(GTE_RTPT);
        if (PastRoom(pool))
            continue;
        // An overflowed divide or a clamped depth makes the screen points useless, so the line is
        // dropped.
        if (Gte_ReadControl(GTE_FLAG) & (GTE_FLAG_DIVIDE | GTE_FLAG_SZ))
            continue;
        const uint32_t depth = std::min({Gte_ReadData(GTE_SZ1), Gte_ReadData(GTE_SZ2), Gte_ReadData(GTE_SZ3)});
        if (depth >= PLANE_CUT_MAX_DEPTH)
            continue;
        uint32_t* packet = TakePacket(pool, 3);
        // The colour is not masked here: its top byte must be zero or it would change the command.
        packet[1] = colour | GPU_CODE_LINE << 24;
        packet[2] = Gte_ReadData(GTE_SXY0);
        packet[3] = Gte_ReadData(GTE_SXY1);
        // Puts the line two entries nearer than its depth: 400 gives 98 instead of 100. Small
        // depths skip the shift, because the unsigned subtraction would wrap, as at depth 4.
        const uint32_t entry = depth < 12 ? depth / 4 : depth / 4 - 2;
        Gpu_AddPrimitive(&table[entry], packet);
    }
    return pool->next;
}

// Projects the centre once for its depth cue and colour, then projects each slice with the centre
// still in V0 and two neighbouring ring points in V1 and V2. The caller's depth cue registers and
// far colour take part as well as its matrix.
uint8_t* Draw_ShadowFan(PrimPool* pool, int32_t, PacketTag* table, int32_t darknessFloor)
{
    WriteVector(GTE_VXY0, 0, 0, 0);
    Gte_Execute(GTE_RTPS);
    int32_t ir0 = int32_t(Gte_ReadData(GTE_IR0));
    // Raises the factor to the floor: 500 with a floor of 1000 becomes 1000. A floor above 4096 is
    // ignored.
    if (ir0 < darknessFloor && darknessFloor <= HALO_FADE_BLACK)
        ir0 = darknessFloor;
    Gte_WriteData(SHADOW_GREY, GTE_RGBC);
    Gte_WriteData(uint32_t(ir0), GTE_IR0);
    Gte_Execute(GTE_DPCS);
    const uint32_t centreColour = WithCode(Gte_ReadData(GTE_RGB2), GPU_CODE_GOURAUD_TRIANGLE_TRANSLUCENT);
    const int16_t* ring = s_primitives.shadowRing.data();
    for (int32_t k = 0; k + 1 < SHADOW_RING_POINTS; ++k) {
        WriteVector(GTE_VXY1, ring[k * 4], ring[k * 4 + 1], ring[k * 4 + 2]);
        WriteVector(GTE_VXY2, ring[k * 4 + 4], ring[k * 4 + 5], ring[k * 4 + 6]);
        Gte_Execute(GTE_RTPT);
        if (PastRoom(pool))
            break;
        Gte_Execute(GTE_NCLIP);
        // Keeps one winding only; slices turned away or without area are skipped. NCLIP needs the
        // screen points of the RTPT just done.
        if (int32_t(Gte_ReadData(GTE_MAC0)) >= 0)
            continue;
        Gte_Execute(GTE_AVSZ3);
        int32_t otz = int32_t(Gte_ReadData(GTE_OTZ));
        const int32_t sz1 = int32_t(Gte_ReadData(GTE_SZ1));
        const int32_t sum = sz1 + int32_t(Gte_ReadData(GTE_SZ2)) + int32_t(Gte_ReadData(GTE_SZ3));
        // The centre's depth pulls the slice forward, so the shadow lies under what stands on it.
        if (sum > 0)
            otz = std::min(otz, 3 * otz * sz1 / sum);
        if (otz < SHADOW_FIRST_ENTRY || otz >= ORDERING_TABLE_ENTRIES)
            continue;
        pool->count++;
        uint32_t* packet = TakePacket(pool, 7);
        packet[1] = DRAW_MODE_SUBTRACTIVE;
        packet[2] = centreColour;
        packet[3] = Gte_ReadData(GTE_SXY0);
        // Black at the two ring points subtracts nothing, so the shadow's edge is soft.
        packet[4] = 0;
        packet[5] = Gte_ReadData(GTE_SXY1);
        packet[6] = 0;
        packet[7] = Gte_ReadData(GTE_SXY2);
        Gpu_AddPrimitive(&table[otz], packet);
    }
    return pool->next;
}

void Draw_BuildShadowRing()
{
    for (int32_t k = 0; k < SHADOW_RING_POINTS - 1; ++k) {
        // A tenth of the 4096-step circle, held with 12 more bits so that rounding does not add
        // up: k = 1 gives 409, k = 9 gives 3686.
        const int32_t angle = k * 0x199999 / 4096;
        s_primitives.shadowRing[size_t(k * 4)] = int16_t(Hasm_Cos(angle) / 32);
        s_primitives.shadowRing[size_t(k * 4 + 1)] = int16_t(Hasm_Sin(angle) / 32);
        s_primitives.shadowRing[size_t(k * 4 + 2)] = 0;
        s_primitives.shadowRing[size_t(k * 4 + 3)] = 0;
    }
    // The last point is copied, not computed, so the ring closes exactly.
    std::copy_n(s_primitives.shadowRing.begin(), 4, s_primitives.shadowRing.end() - 4);
}

const int16_t* Draw_ShadowRing()
{
    return s_primitives.shadowRing.data();
}

uint32_t* Draw_FlatQuad(const uint32_t* colourWord, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, int32_t x3, int32_t y3, PrimPool* pool, PacketTag* entry)
{
    // On a full pool the result is an address inside the margin, not null, and nothing is linked
    // there. An exact fit counts as full here, unlike in PastRoom.
    if (pool->next.address >= pool->end.address - POOL_ROOM)
        return reinterpret_cast<uint32_t*>(pool->end.get() - POOL_ROOM);
    pool->count++;
    uint32_t* packet = TakePacket(pool, 5);
    packet[1] = WithCode(*colourWord, GPU_CODE_FLAT_QUAD);
    packet[2] = ScreenXY(x0, y0);
    packet[3] = ScreenXY(x1, y1);
    packet[4] = ScreenXY(x2, y2);
    packet[5] = ScreenXY(x3, y3);
    Gpu_AddPrimitive(entry, packet);
    return packet;
}

uint32_t* Draw_FadeQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                        int32_t red, int32_t green, int32_t blue, int32_t mode, PrimPool* pool, PacketTag* entry)
{
    if (pool->next.address >= pool->end.address - POOL_ROOM)
        return reinterpret_cast<uint32_t*>(pool->end.get() - POOL_ROOM);
    pool->count++;
    uint32_t* packet = TakePacket(pool, 6);
    // The draw mode travels in the same packet, ahead of its quad. The mode is not masked and must
    // be 0 to 3: mode 1 gives 0xE1000228, while a larger one would spill into other fields.
    packet[1] = DRAW_MODE_FADE | uint32_t(mode) << 5;
    // Channels wrap instead of clamping: 256 becomes 0.
    packet[2] = WithCode(uint32_t(red & 0xFF) | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF) << 16,
                         GPU_CODE_FLAT_QUAD_TRANSLUCENT);
    packet[3] = ScreenXY(x0, y0);
    packet[4] = ScreenXY(x1, y1);
    packet[5] = ScreenXY(x2, y2);
    packet[6] = ScreenXY(x3, y3);
    Gpu_AddPrimitive(entry, packet);
    return packet;
}

// Checks the header, takes a VRAM block, fills the record and uploads the pixels, with the palette
// in an extra row below them. The position stored in the picture is ignored; the allocator chooses
// the place.
int32_t Draw_LoadTimImage(const uint8_t* tim, uint32_t size, ImageRecord* image)
{
    constexpr uint32_t TIM_FLAGS_4BIT_PALETTE = 8;
    constexpr uint32_t TIM_PALETTE_PIXELS = 20;
    // The 8-byte file header, the 12-byte head of the palette block and 32 bytes for 16 colours.
    constexpr uint32_t TIM_IMAGE_AFTER_PALETTE = 52;
    constexpr uint32_t TIM_IMAGE_ALONE = 8;
    constexpr uint32_t TIM_BLOCK_HEAD = 12;
    // Cleared first so that each failing return leaves null. A block the record still holds is
    // forgotten here, so it must go through Draw_FreeImage beforehand.
    image->node = nullptr;
    const std::span<const uint8_t> bytes(tim, tim ? size : 0);
    const auto flags = ByteOrder_ReadLe32(bytes, 4);
    if (!flags) {
        EngineLog_Print(LOG_GENERAL, "Draw_LoadTimImage: a picture of %u bytes has no header", size);
        return 0;
    }
    const bool paletted = *flags == TIM_FLAGS_4BIT_PALETTE;
    const uint32_t block = paletted ? TIM_IMAGE_AFTER_PALETTE : TIM_IMAGE_ALONE;
    const auto x = ByteOrder_ReadLe16(bytes, block + 4);
    const auto y = ByteOrder_ReadLe16(bytes, block + 6);
    const auto w = ByteOrder_ReadLe16(bytes, block + 8);
    const auto h = ByteOrder_ReadLe16(bytes, block + 10);
    // The height is the last field of the block head, so once it has been read the subtraction
    // cannot wrap. The width limit is also the size of the row buffer.
    if (!x || !y || !w || !h || *w == 0 || *h == 0 || *w > 512 || *h > 256 ||
        uint64_t(*w) * *h * 2 > size - (block + TIM_BLOCK_HEAD)) {
        EngineLog_Print(LOG_GENERAL, "Draw_LoadTimImage: the picture's pixels do not fit its %u bytes", size);
        return 0;
    }
    const int32_t shift = paletted ? 2 : 0;
    int32_t vx = 0;
    int32_t vy = 0;
    // A palette needs 16 units of width and a row of its own: a picture of 8 by 32 units takes a
    // block of 16 by 33.
    VramNode* node = paletted ? Vram_Alloc(&vx, &vy, std::max<int32_t>(*w, 16), *h + 1, VRAM_KIND_PICTURE, 0)
                              : Vram_Alloc(&vx, &vy, *w, *h, VRAM_KIND_PICTURE, 0);
    if (!node) {
        EngineLog_Print(LOG_GENERAL, "Draw_LoadTimImage: no VRAM for a %ux%u picture", unsigned(*w), unsigned(*h));
        return 0;
    }
    image->shift = shift;
    image->width = int16_t(*w);
    image->height = int16_t(*h);
    // Page column, page row, colour depth and the high bit of y. At (640, 256) a 4-bit picture
    // gives 0x1A and a direct-colour one 0x11A.
    image->texturePage = uint16_t((vx / 64 & 0xF) | (vy / 256 & 1) << 4 | (2 - shift) << 7 | (vy & 0x200) << 2);
    image->palette = 0;
    image->node = node;
    // The node now holds the record's address, so the record must not move while it has the block.
    node->owner = image;
    // The pixels may lie at any byte of the file: copy them out by rows through a row buffer.
    std::array<uint16_t, 512> row{};
    for (int32_t r = 0; r < *h; ++r) {
        std::memcpy(row.data(), tim + block + TIM_BLOCK_HEAD + size_t(r) * *w * 2, size_t(*w) * 2);
        const GpuRect rect{int16_t(vx), int16_t(vy + r), int16_t(*w), 1};
        Gpu_LoadImage(&rect, row.data());
    }
    if (paletted) {
        std::memcpy(row.data(), tim + TIM_PALETTE_PIXELS, 32);
        const GpuRect rect{int16_t(vx), int16_t(vy + *h), 16, 1};
        Gpu_LoadImage(&rect, row.data());
        // The palette id counts x in steps of 16 and y in rows: x = 640 and row 320 give 40 | 320
        // << 6 = 0x5028.
        image->palette = uint16_t((vx >> 4 & 0x3F) | (vy + *h) << 6);
    }
    Gpu_DrawSync(0);
    return 1;
}

void Draw_SpriteFromImage(const ImageRecord* image, int32_t x, int32_t y, PacketTag* entry)
{
    PrimPool* pool = Game_GetTracker()->primPool;
    const VramNode* node = image->node;
    if (!node || PastRoom(pool))
        return;
    // Offset inside the 64-unit texture page, in texels: x = 650 with shift 2 gives 10 << 2 = 40.
    const int32_t u0 = (node->x & 63) << image->shift;
    const int32_t v0 = node->y & 0xFF;
    const int32_t w = image->width << image->shift;
    const int32_t h = image->height;
    pool->count++;
    uint32_t* packet = TakePacket(pool, 9);
    // Coordinates are bytes and wrap, so the picture must end within 256 texels of its page's
    // origin both ways.
    auto uv = [](int32_t u, int32_t v) { return uint32_t(v & 0xFF) << 8 | uint32_t(u & 0xFF); };
    packet[1] = GPU_CODE_RAW_TEXTURED_QUAD << 24;
    packet[2] = ScreenXY(x, y);
    packet[3] = uv(u0, v0) | uint32_t(image->palette) << 16;
    // The far corners use w - 1 on screen and in the texture alike, which keeps the scale at 1:1.
    packet[4] = ScreenXY(x + w - 1, y);
    packet[5] = uv(u0 + w - 1, v0) | uint32_t(image->texturePage) << 16;
    packet[6] = ScreenXY(x, y + h - 1);
    packet[7] = uv(u0, v0 + h - 1);
    packet[8] = ScreenXY(x + w - 1, y + h - 1);
    packet[9] = uv(u0 + w - 1, v0 + h - 1);
    Gpu_AddPrimitive(entry, packet);
}

void Draw_FreeImage(ImageRecord* image)
{
    VramLog_Free(image->node);
    // Draw_SpriteFromImage draws nothing for a record without a node.
    image->node = nullptr;
}
