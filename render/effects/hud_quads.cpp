/*
 * Builds GPU packets by hand for the head-up display and links them into the current ordering
 * table. The textured pieces look up a texture record in an object, form four corner colours and
 * pass both through Quad to Fx_DrawTexturedScreenQuad, while the tint and the model drawer write
 * their own packets. They share the tracker's primitive pool: a packet is checked for room,
 * claimed by advancing the pool's next pointer, filled, then linked. Objects whose textures are
 * drawn as quads are flagged as in use.
 */
#include "render/effects/hud_quads.h"

#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/objects.h"
#include "platform/api/gpu.h"
#include "platform/api/gte.h"
#include "render/effects/fx_tracker.h"
#include "render/instance_effects.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t GPU_CODE_GOURAUD_TEXTURED_QUAD = 0x3C;
constexpr uint32_t GPU_SEMI_TRANSPARENT = 0x02000000;
constexpr uint32_t HUD_TINT_MODE = 0xE1000600;
constexpr uint32_t HUD_DIM = 0x202020;
constexpr int32_t HUD_INDEX = 3;
constexpr uint32_t MODEL_COLOUR_TRANSLUCENT = 0x36909090;
constexpr uint32_t MODEL_COLOUR_OPAQUE = 0x34808080;
constexpr uint32_t GTE_RTPT = 0x280030;
constexpr uint32_t GTE_NCLIP = 0x1400006;
constexpr uint32_t ICON_COLOUR_TABLE = 28; // byte offset of the icon colour table's pointer in the object data

// Offset from the frame's top left corner, size, and one colour for all four corners. The 0x02 in
// the top byte of the colours below is the semi-transparency bit of the quad's command.
struct CounterPiece {
    int32_t dx, dy, w, h;
    uint32_t colour;
};
constexpr CounterPiece COUNTER_PIECES[] = {
    {33, -1, 14, 12, 0x024B3232}, {3, 5, 14, 12, 0x02704B4B},   {13, 4, 19, 16, 0x02966464},
    {3, 16, 19, 16, 0x024B3232},  {32, 13, 19, 16, 0x02966464},
};

// Packs y above x as the GPU expects. The mask keeps a negative x out of y's half: (-1, 2) gives
// 0x0002FFFF.
uint32_t ScreenXY(int32_t x, int32_t y)
{
    return uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF);
}

// The bounded compare also matches a name that fills its field without a terminator. The first
// matching row wins.
Object* FindNamed(const char* key)
{
    for (const NamedObject& row : Object_NamedRows())
        if (std::strncmp(row.name, key, OBJECT_NAME_SIZE) == 0)
            return row.object;
    return nullptr;
}

// Texture record n of the object's first model, or null when the model has no such record.
const uint32_t* TextureRecord(Object* object, int32_t n)
{
    return reinterpret_cast<const uint32_t*>(Fx_ObjectTexture(object, 0, n));
}

// Colours run top left, top right, bottom left, bottom right. The returned packet is dropped, so a
// full pool just loses the quad.
void Quad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t index, const uint32_t* texture,
          const uint32_t (&colours)[4])
{
    Fx_DrawTexturedScreenQuad(x0, y0, x1, y1, index, texture, colours[0], colours[1], colours[2], colours[3]);
}

} // namespace

void Fx_DrawScreenTint(int32_t mode, uint32_t colour, int32_t index)
{
    GameTracker* tracker = Game_GetTracker();
    PrimPool* pool = tracker->primPool;
    // The packet is 28 bytes, a tag and six words. An index outside the table drops the tint,
    // whereas Fx_DrawTexturedScreenQuad clamps it.
    if (index < 0 || index >= ORDERING_TABLE_ENTRIES || pool->next.address + 28 >= pool->end.address)
        return;
    auto* packet = reinterpret_cast<uint32_t*>(pool->next.get());
    pool->next = pool->next.get() + 28;
    packet[0] = 6u << 24;
    // The blend mode sits in bits 5 and 6, so mode 2 gives 0xE1000640. This word must come before
    // the quad, because an untextured quad has no texture page of its own to select the blending.
    packet[1] = HUD_TINT_MODE | uint32_t(mode) << 5;
    // Masking the colour keeps its top byte from altering the 0x2A command, a flat
    // semi-transparent quad.
    packet[2] = (colour & 0xFFFFFF) | 0x2Au << 24;
    packet[3] = ScreenXY(0, 0);
    packet[4] = ScreenXY(512, 0);
    packet[5] = ScreenXY(0, 240);
    packet[6] = ScreenXY(512, 240);
    Gpu_AddPrimitive(&tracker->orderingTable[index], packet);
}

uint32_t* Fx_DrawTexturedScreenQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t index,
                                    const uint32_t* texture, uint32_t colour0, uint32_t colour1, uint32_t colour2,
                                    uint32_t colour3)
{
    GameTracker* tracker = Game_GetTracker();
    PrimPool* pool = tracker->primPool;
    if (pool->next.address + 52 >= pool->end.address)
        return nullptr;
    index = index <= 0 ? 1 : std::min(index, ORDERING_TABLE_ENTRIES - 1);
    auto* packet = reinterpret_cast<uint32_t*>(pool->next.get());
    pool->next = pool->next.get() + 52;
    // The low halves hold texture coordinates; the high half of word 0 is the palette and that of
    // word 1 the texture page. Word 2 is the top left corner, word 1 the top right and word 0 the
    // bottom left. The fourth corner is derived: u from word 1 and v from word 0, so (31, 0) and
    // (0, 31) give (31, 31).
    const uint32_t uv0 = texture[0];
    const uint32_t uv1 = texture[1];
    const uint32_t uv2 = texture[2];
    packet[0] = 12u << 24;
    // Only this colour word carries a command byte. A colour0 with 0x02000000 turns 0x3C into
    // 0x3E, the semi-transparent form.
    packet[1] = colour0 | GPU_CODE_GOURAUD_TEXTURED_QUAD << 24;
    packet[2] = ScreenXY(x0, y0);
    packet[3] = (uv2 & 0xFFFF) | (uv0 & 0xFFFF0000);
    packet[4] = colour1;
    packet[5] = ScreenXY(x1, y0);
    packet[6] = uv1;
    packet[7] = colour2;
    packet[8] = ScreenXY(x0, y1);
    packet[9] = uv0 & 0xFFFF;
    packet[10] = colour3;
    packet[11] = ScreenXY(x1, y1);
    packet[12] = (uv1 & 0xFF) | (uv0 & 0xFF00);
    Gpu_AddPrimitive(&tracker->orderingTable[index], packet);
    return packet;
}

void Fx_DrawIconQuad(const MathVector* centre, Object* object, int32_t halfSize, int32_t icon, int32_t bright)
{
    if (!object)
        return;
    Object* owner = object;
    const uint32_t* texture = nullptr;
    if (icon == HUD_ICON_EIGHTH) {
        texture = TextureRecord(object, 8);
    } else if (icon == HUD_ICON_BLANK) {
        // The blank icon's texture belongs to another object, so that one becomes the owner to be
        // flagged. It is drawn at half size: 16 becomes 8.
        owner = FindNamed("particle");
        texture = TextureRecord(owner, 1);
        halfSize /= 2;
    } else {
        texture = TextureRecord(object, icon + 1);
    }
    if (!texture)
        return;
    owner->flags |= OBJECT_TEXTURES_IN_USE;
    uint32_t colours[4] = {HUD_DIM, HUD_DIM, HUD_DIM, HUD_DIM};
    if (bright && icon == HUD_ICON_EIGHTH) {
        const uint32_t eighth[4] = {0x2D852F, 0x2D852F, 0x3FE917, 0x3FE917};
        std::copy_n(eighth, 4, colours);
    } else if (bright) {
        // Word 7 of the object's data points to the colour table, with four words per icon: icon 2
        // uses words 8 to 11. Pointer and row are checked against the object before they are read,
        // and a failed check leaves the icon undrawn. A bright blank icon also takes its row from
        // this object, not from the particle object.
        const uint32_t* data = object->data;
        const uint32_t* table = Object_Contains(object, data, ICON_COLOUR_TABLE + 4)
                                    ? HostPointerOf<uint32_t>(data[ICON_COLOUR_TABLE / 4])
                                    : nullptr;
        if (icon < 0 || !table || !Object_Contains(object, table + icon * 4, 16))
            return;
        std::copy_n(table + icon * 4, 4, colours);
    }
    // Carries the low two command bits of the record's colour word, semi-transparency among them,
    // into the quad's command.
    colours[0] |= texture[3] & (3u << 24);
    // Widens x for the 512-unit screen: a half size of 20 gives a half width of 32.
    const int32_t w = halfSize * 512 / 320;
    // The extra 1 makes up for the right and bottom edges, which the GPU leaves out. A half size
    // of 20 goes to entry 2 and 24 to entry 1; larger ones are clamped to 1.
    Quad(centre->x - w, centre->y - halfSize, centre->x + w + 1, centre->y + halfSize + 1, (24 - halfSize) / 4 + 1,
         texture, colours);
}

void Fx_DrawCounterFrame(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (Object* ring = FindNamed("glphicon")) {
        if (const uint32_t* texture = TextureRecord(ring, 8)) {
            // The frame is drawn with rate 1 whatever its texture page says.
            const uint32_t record[3] = {texture[0], texture[1] | 0x20u << 16, texture[2]};
            const uint32_t colours[4] = {0x02962828, 0x02962828, 0x02962828, 0x02962828};
            Quad(x, y, x + w, y + h, HUD_INDEX, record, colours);
        }
        ring->flags |= OBJECT_TEXTURES_IN_USE;
    }
    Object* particle = FindNamed("particle");
    if (!particle)
        return;
    if (const uint32_t* texture = TextureRecord(particle, 3))
        for (const CounterPiece& piece : COUNTER_PIECES) {
            const uint32_t colours[4] = {piece.colour, piece.colour, piece.colour, piece.colour};
            Quad(x + piece.dx, y + piece.dy, x + piece.dx + piece.w, y + piece.dy + piece.h, HUD_INDEX, texture,
                 colours);
        }
    particle->flags |= OBJECT_TEXTURES_IN_USE;
}

void Fx_DrawGreyQuad(int32_t x, int32_t y, int32_t w, int32_t h, int32_t level)
{
    Object* particle = FindNamed("particle");
    const uint32_t* texture = TextureRecord(particle, 10);
    if (!texture)
        return;
    particle->flags |= OBJECT_TEXTURES_IN_USE;
    // Level 4096 gives 128, hence 0x808080, and a negative level counts as 0. The level must stay
    // below 8192 for g to fit its byte.
    const uint32_t g = uint32_t(std::max(level, 0) / 32);
    const uint32_t grey = g | g << 8 | g << 16;
    const uint32_t colours[4] = {grey | GPU_SEMI_TRANSPARENT, grey, grey, grey};
    Quad(x, y, x + w, y + h, HUD_INDEX, texture, colours);
}

void Fx_DrawModelAt(const Object* object, int32_t modelIndex, const MathVector* rotation, const MathVector* position,
                    const MathVector* offset, int32_t translucent)
{
    if (!object || !object->models || modelIndex < 0 || modelIndex >= object->modelCount ||
        !Object_Contains(object, object->models, uint64_t(object->modelCount) * 4))
        return;
    // The order of these tests matters: the model must lie inside the object before its counts are
    // read, and negative counts must be rejected before they are widened to unsigned sizes.
    const Model* model = object->models[modelIndex];
    if (!Object_Contains(object, model, sizeof(Model)) || model->faceCount < 0 || model->vertexCount < 0 ||
        !Object_Contains(object, model->faces, uint64_t(model->faceCount) * sizeof(ModelFace)) ||
        !Object_Contains(object, model->vertices, uint64_t(model->vertexCount) * 8))
        return;
    GameTracker* tracker = Game_GetTracker();
    PrimPool* pool = tracker->primPool;
    // Paired with the pop at the end, so the face loop leaves by break or continue and not by
    // return.
    Gte_PushMatrix();
    MathMatrix m{};
    Math_SetIdentity(&m);
    Hasm_RotateMatrixX(rotation->x, &m);
    Hasm_RotateMatrixY(rotation->y, &m);
    Hasm_RotateMatrixZ(rotation->z, &m);
    // Only x is widened: the screen is 512 units across a 4:3 picture of 320.
    MathVector row{m.m[0][0], m.m[0][1], m.m[0][2]};
    Draw_ScaleVectorWide(&row);
    m.m[0] = {row.x, row.y, row.z};
    // The offset goes through the widened matrix, so its x is stretched like the vertices, while
    // position is added as given.
    MathVector turned{};
    Hasm_MatrixApplyShort(&m, offset, &turned);
    m.t = {turned.x + position->x, turned.y + position->y, turned.z + position->z};
    Hasm_SetRotationMatrix(&m);
    Hasm_SetTranslation(&m);
    const uint32_t colour = translucent ? MODEL_COLOUR_TRANSLUCENT : MODEL_COLOUR_OPAQUE;
    const auto* vertices = static_cast<const int16_t*>(model->vertices.get());
    const ModelFace* faces = model->faces;
    for (int32_t f = 0; f < model->faceCount; ++f) {
        if (pool->next.address + 40 >= pool->end.address)
            break;
        const ModelFace& face = faces[f];
        const auto* texture = static_cast<const uint32_t*>(face.texture.get());
        if (!Object_Contains(object, texture, sizeof(FxTexture)) || face.vertex[0] >= model->vertexCount ||
            face.vertex[1] >= model->vertexCount || face.vertex[2] >= model->vertexCount)
            continue;
        for (int k = 0; k < 3; ++k) {
            const int16_t* v = vertices + face.vertex[k] * 4;
            // A vertex is four shorts. The casts keep a negative x from spilling its sign bits
            // into y.
            Gte_WriteData(uint32_t(uint16_t(v[1])) << 16 | uint16_t(v[0]), GTE_VXY0 + k * 2);
            Gte_WriteData(uint32_t(v[2]), GTE_VZ0 + k * 2);
        }
        Gte_Execute(GTE_RTPT);
        Gte_Execute(GTE_NCLIP);
        // NCLIP leaves the signed area of the projected triangle in MAC0. Zero, an edge-on face,
        // is skipped too. Testing before the packet is claimed means a culled face uses no pool
        // space.
        if (int32_t(Gte_ReadData(GTE_MAC0)) >= 0)
            continue;
        auto* packet = reinterpret_cast<uint32_t*>(pool->next.get());
        pool->next = pool->next.get() + 40;
        packet[0] = 9u << 24;
        for (int k = 0; k < 3; ++k) {
            // The command byte belongs in the first colour word only.
            packet[1 + k * 3] = k == 0 ? colour : colour & 0xFFFFFF;
            packet[2 + k * 3] = Gte_ReadData(GTE_SXY0 + k);
            packet[3 + k * 3] = texture[k];
        }
        Gpu_AddPrimitive(&tracker->orderingTable[1], packet);
    }
    Gte_PopMatrix();
}
