#include "render/translated/hasm_model_packets.h"
#include "render/translated/hasm_models.h"

#include "engine/core/font.h"
#include "engine/core/game_requests.h"
#include "render/models.h"
#include "engine/core/translated/hasm_frame.h"

#include <algorithm>
#include <array>

using namespace hasm_model;

namespace {

constexpr uint32_t SCREEN_FAR_CORNER = 0x00F00200; // x 512, y 240
constexpr uint32_t SIGN_BITS = 0x80008000;
constexpr int32_t SMALL_TRIANGLE = -5; // textured triangles no larger than this are drawn flat
// The most one face writes: a textured triangle and its fog layer, two packets of ten words.
constexpr uint32_t FACE_MAX_BYTES = 80;

struct Pass {
    const Model* model;
    const ScreenVertex* screen;
    const uint32_t* colours;
    PacketWriter out;
    uint32_t fog;
    bool overlay;
    int32_t fade;
};

struct Face {
    const ModelFace* polygon;
    uint32_t index[3];
    uint32_t xy[3];
    int32_t entry;
    uint32_t word2;
};

uint32_t PageWithFade(uint32_t uv, bool cutOut)
{
    uv &= ~PAGE_MODE_BITS;
    return cutOut ? uv : uv | PAGE_ADDITIVE;
}

void LitFlat(uint32_t normal, uint32_t colour)
{
    SetNormal(0, normal);
    Gte_WriteData(colour, GTE_RGBC);
    Gte_Execute(HASM_NCDS);
}

void LitGouraud(const Pass& pass, const Face& face, uint32_t colour)
{
    const ModelVertex* vertices = HostPointerOf<ModelVertex>(pass.model->vertices.address);
    for (int k = 0; k < 3; ++k)
        SetNormal(k, vertices[face.index[k]].normal);
    Gte_WriteData(colour, GTE_RGBC);
    Gte_Execute(GTE_NCDT);
}

void G3FromFifo(Pass& pass, const Face& face)
{
    pass.out.Link(face.entry, {Gte_ReadData(GTE_RGB0), face.xy[0], Gte_ReadData(GTE_RGB1), face.xy[1],
                               Gte_ReadData(GTE_RGB2), face.xy[2]});
}

// Plain untextured gouraud, also for textured polygons whose vertices all carry bit 31.
void PlainGouraud(Pass& pass, const Face& face, uint32_t colour)
{
    const uint32_t* c = pass.colours;
    const uint32_t a = c[face.index[0]] & c[face.index[1]] & c[face.index[2]];
    if (a & 0x01000000) {
        auto unlit = [&](int k) { return (c[face.index[k]] & 0xFFFFFF) | CODE_G3; };
        pass.out.Link(face.entry, {unlit(0), face.xy[0], unlit(1), face.xy[1], unlit(2), face.xy[2]});
        return;
    }
    LitGouraud(pass, face, colour);
    G3FromFifo(pass, face);
}

void OverlayUntextured(Pass& pass, const Face& face, bool gouraud)
{
    const FarColour saved = SaveFarColour();
    SetFarColourFromFog(pass.fog);
    if (gouraud) {
        LitGouraud(pass, face, face.word2);
        G3FromFifo(pass, face);
    } else {
        LitFlat(face.polygon->normal, face.word2);
        pass.out.Link(face.entry, {Gte_ReadData(GTE_RGB2), face.xy[0], face.xy[1], face.xy[2]});
    }
    RestoreFarColour(saved);
}

void OverlayTextured(Pass& pass, const Face& face, const PolygonTexture& tex, bool gouraud)
{
    const uint32_t* c = pass.colours;
    const uint32_t uv1 = tex.uvPage | PAGE_ADDITIVE;
    if (gouraud) {
        pass.out.Link(face.entry, {(c[face.index[0]] & 0xFFFFFF) | 0x36000000, face.xy[0], tex.uvPalette,
                                   c[face.index[1]] | SEMI_BIT, face.xy[1], uv1, c[face.index[2]] | SEMI_BIT,
                                   face.xy[2], tex.uvBias});
    } else {
        LitFlat(face.polygon->normal, (tex.colour & 0xEFFFFFFF) | SEMI_BIT);
        pass.out.Link(face.entry,
                      {Gte_ReadData(GTE_RGB2), face.xy[0], tex.uvPalette, face.xy[1], uv1, face.xy[2], tex.uvBias});
    }
    // The fog layer, linked after the primary into its entry so that it is drawn first.
    if (!(tex.uvBias & TEXTURE_CUT_OUT)) {
        FogLayer(pass.out, face.entry, face.xy, pass.fog);
        return;
    }
    const uint32_t colour = (pass.fog | CODE_GT3) - DepthCue(pass.fog);
    const uint32_t uv0 = (tex.uvPalette & 0xFFFF) | uint32_t(Font_PaletteId()) << 16;
    pass.out.Link(face.entry,
                  {colour, face.xy[0], uv0, colour, face.xy[1], tex.uvPage, colour, face.xy[2], tex.uvBias});
}

void PlainTextured(Pass& pass, const Face& face, const PolygonTexture& tex, bool gouraud)
{
    const uint32_t* c = pass.colours;
    const bool fading = pass.fade != 0;
    const bool solid = !(tex.colour & TEXTURE_SEMI_TRANSPARENT);
    const bool cutOut = (tex.uvBias & TEXTURE_CUT_OUT) != 0;
    if (gouraud) {
        const uint32_t cA = c[face.index[0]], cB = c[face.index[1]], cC = c[face.index[2]];
        if (cA & cB & cC & 0x80000000) {
            // Word 2 is the texture's address here: the texture's own colour lights it, with the
            // code of an untextured G3 so that the packet is read as the 6 words it has.
            PlainGouraud(pass, face, (tex.colour & 0xFFFFFF) | CODE_G3);
            return;
        }
        const uint32_t code = fading ? (tex.colour & 0xFE000000) | SEMI_BIT : tex.colour & 0xFF000000;
        const uint32_t uv1 = fading && solid ? PageWithFade(tex.uvPage, cutOut) : tex.uvPage;
        pass.out.Link(face.entry, {(cA & 0xFFFFFF) | code, face.xy[0], tex.uvPalette, (cB & 0xFFFFFF) | code,
                                   face.xy[1], uv1, (cC & 0xFFFFFF) | code, face.xy[2], tex.uvBias});
    } else {
        LitFlat(face.polygon->normal, fading ? (tex.colour & 0xFEFFFFFF) | SEMI_BIT : tex.colour);
        const uint32_t uv1 = fading ? PageWithFade(tex.uvPage, false) : tex.uvPage;
        pass.out.Link(face.entry, {Gte_ReadData(GTE_RGB2) & ~GOURAUD_BIT, face.xy[0], tex.uvPalette, face.xy[1], uv1,
                                   face.xy[2], tex.uvBias});
    }
    if (fading && solid && !cutOut)
        FadeLayer(pass.out, face.entry, face.xy, pass.fade);
}

// NCLIP's MAC0 for the three screen points, worked out here: the winding of a face that a later
// face follows only decides its drawing, as the later face's winding replaces it in the GTE.
int32_t Winding(const uint32_t* xy)
{
    const int64_t x0 = int16_t(xy[0]), y0 = int16_t(xy[0] >> 16);
    const int64_t x1 = int16_t(xy[1]), y1 = int16_t(xy[1] >> 16);
    const int64_t x2 = int16_t(xy[2]), y2 = int16_t(xy[2] >> 16);
    return int32_t(x0 * y1 + x1 * y2 + x2 * y0 - x0 * y2 - x1 * y0 - x2 * y1);
}

// The winding through the GTE, which keeps the points, MAC0 and FLAG as the console leaves them.
int32_t WindingInGte(const uint32_t* xy)
{
    for (int k = 0; k < 3; ++k)
        Gte_WriteData(xy[k], GTE_SXY0 + k);
    Gte_Execute(GTE_NCLIP);
    return int32_t(Gte_ReadData(GTE_MAC0));
}

void MoveDepths(const std::array<uint32_t, 3>& depths)
{
    for (int k = 0; k < 3; ++k)
        Gte_WriteData(depths[k], GTE_SZ1 + k);
}

void DrawFace(Pass& pass, Face& face, int32_t m)
{
    const uint8_t flags = face.polygon->flags;
    if (int32_t(face.word2) > 0) {
        const bool gouraud = (flags & FACE_GOURAUD) != 0;
        if (pass.overlay) {
            OverlayUntextured(pass, face, gouraud);
        } else if (gouraud) {
            PlainGouraud(pass, face, face.word2);
        } else {
            LitFlat(face.polygon->normal, face.word2);
            pass.out.Link(face.entry, {Gte_ReadData(GTE_RGB2), face.xy[0], face.xy[1], face.xy[2]});
        }
        return;
    }
    const auto& tex = *HostPointerOf<PolygonTexture>(face.word2);
    const bool gouraud = (flags & FACE_GOURAUD) && m < SMALL_TRIANGLE;
    if (pass.overlay && !(tex.colour & TEXTURE_SEMI_TRANSPARENT))
        OverlayTextured(pass, face, tex, gouraud);
    else
        PlainTextured(pass, face, tex, gouraud);
}

} // namespace

uint8_t* Hasm_DrawModelPolygons(const Model* model, const ScreenVertex* screenVertices, PrimPool* pool,
                                uint32_t* orderingTable, const uint32_t* colourBuffer)
{
    if (!Model_IsDrawable(model) || model->faceCount <= 0)
        return pool->next;
    const GameTracker* tracker = Game_GetTracker();
    const GameDrawFog* fog = Game_DrawFog();
    const int32_t d0 = int32_t(Gte_ReadData(GTE_IR0));
    Pass pass{model,       screenVertices, colourBuffer,           {pool, orderingTable, pool->next},
              fog->colour, false,          g_HasmModel.currentFade};
    if (pass.fade)
        Gte_WriteData(uint32_t(pass.fade), GTE_IR0);
    pass.overlay = pass.fade == 0 && fog->farZ >= fog->start && d0 != 0;
    const bool reversed = tracker->levelStartWord0 != 0;

    // The GTE keeps only what the pass's last face left in its screen points, MAC0 and depths. So
    // only a face that can be the last (the last shown, or one the pool may fill at) moves its
    // points and winding through the GTE; the others' are worked out here, and the depths of the
    // last face that reached the depth test are moved once at the end.
    const ModelFace* polygons = model->faces;
    int32_t lastShown = model->faceCount - 1;
    while (lastShown >= 0 && (polygons[lastShown].flags & FACE_HIDDEN))
        --lastShown;
    std::array<uint32_t, 3> depths{};
    bool depthsKept = false;
    for (int32_t p = 0; p < model->faceCount && !pass.out.full; ++p) {
        Face face{&polygons[p], {}, {}, 0, polygons[p].texture.address};
        if (face.polygon->flags & FACE_HIDDEN)
            continue;
        for (int k = 0; k < 3; ++k) {
            face.index[k] = face.polygon->vertex[k];
            face.xy[k] = screenVertices[face.index[k]].xy;
        }
        const bool mayBeLast = p == lastShown || !pass.out.HasRoom(FACE_MAX_BYTES);
        int32_t m = mayBeLast ? WindingInGte(face.xy) : Winding(face.xy);
        if (reversed)
            m = -m;
        if (m >= -1)
            continue;
        if ((face.xy[0] & face.xy[1] & face.xy[2] & SIGN_BITS) ||
            ((SCREEN_FAR_CORNER - face.xy[0]) & (SCREEN_FAR_CORNER - face.xy[1]) & (SCREEN_FAR_CORNER - face.xy[2]) &
             SIGN_BITS))
            continue;
        int32_t z;
        for (int k = 0; k < 3; ++k)
            depths[k] = screenVertices[face.index[k]].z;
        depthsKept = true;
        if (face.polygon->flags & FACE_DEPTH_AVERAGE) {
            MoveDepths(depths);
            Gte_Execute(GTE_AVSZ3);
            z = int32_t(Gte_ReadData(GTE_OTZ)) * 4;
        } else {
            z = int32_t(std::max({depths[0], depths[1], depths[2]}) & 0xFFFC);
        }
        if (int32_t(face.word2) <= 0)
            z += 8 * int8_t(HostPointerOf<PolygonTexture>(face.word2)->uvBias >> 24);
        if (z <= 0 || z >= DEPTH_LIMIT)
            continue;
        face.entry = z / 4;
        DrawFace(pass, face, m);
    }
    if (depthsKept)
        MoveDepths(depths);
    return pass.out.next;
}
