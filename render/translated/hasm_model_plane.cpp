/*
 * Draws a model cut by the plane z = 0 of its plane-space vertices. Hasm_DrawModelPolygonsPlane
 * loads the matrix into the GTE, stores a label for each side mask, then turns each face into
 * three corners and a mask of those in front. DrawPieces cuts the face accordingly and passes the
 * triangles to Emit, which projects, culls, lights and links them. Pass carries the face, fog,
 * fade and packet writer between them. The light and colour matrices are not loaded here, so they
 * must already be in the GTE.
 */
#include "render/translated/hasm_model_packets.h"
#include "render/translated/hasm_models.h"

#include "engine/core/game_requests.h"
#include "render/models.h"
#include "engine/core/translated/hasm_frame.h"

#include <algorithm>

using namespace hasm_model;

namespace {

// The code path of each side mask is a label word in the scratchpad, as the routine keeps them.
constexpr uint32_t JUMP_LABELS = 0x1F800000;
enum PlaneLabel : int {
    LABEL_SKIP = 0,
    LABEL_BEHIND = 1,
    LABEL_ONE_FRONT = 2,
    LABEL_TWO_FRONT = 3,
    LABEL_ALL_FRONT = 4,
    // Bounds the value that Hasm_JumpIndex may give back.
    PLANE_LABEL_COUNT = 5,
};
// Indexed by side mask; the label follows from the number of bits set, so mask 5 (A and C in
// front) is LABEL_TWO_FRONT.
constexpr PlaneLabel MASK_LABELS[8] = {LABEL_SKIP,      LABEL_ONE_FRONT, LABEL_ONE_FRONT, LABEL_TWO_FRONT,
                                       LABEL_ONE_FRONT, LABEL_TWO_FRONT, LABEL_TWO_FRONT, LABEL_ALL_FRONT};
// An untextured triangle has no page word to hold its blend mode, so this command goes ahead of it
// in the same packet.
constexpr uint32_t DRAW_MODE_SEMI = 0xE1000268;
// The semi-transparency bit as it stands in the code byte; Emit shifts it up by 24.
constexpr uint32_t BEHIND_BITS = 0x02;

// A triangle corner: its plane-space position, its uv bytes and what lights it (a normal's
// entry or a colour word).
struct Corner {
    int16_t x, y, z;
    uint8_t u, v;
    uint32_t input;
};

// polygon and tex change with each face, while the rest lasts for the whole model; frontBits are
// the code bits for pieces in front of the plane.
struct Pass {
    const ModelFace* polygon;
    const PolygonTexture* tex;
    PacketWriter out;
    uint32_t fog;
    int32_t fade;
    uint32_t frontBits;
};

// The crossing of edge from-to with z = 0, reckoned from `from` (in front); it is lit as `input`.
Corner Cut(const Corner& from, const Corner& to, uint32_t input)
{
    // Never zero, as from.z is above 0 and to.z is 0 or less. With z 30 and -10, an x going from 0
    // to 80 is cut at 80 * 30 / 40 = 60.
    const int32_t span = from.z - to.z;
    auto at = [&](int32_t a, int32_t b) { return a + (b - a) * from.z / span; };
    return {int16_t(at(from.x, to.x)), int16_t(at(from.y, to.y)), 0,
            uint8_t(at(from.u, to.u)), uint8_t(at(from.v, to.v)), input};
}

uint32_t Uv(const Corner& c, uint32_t high)
{
    return uint32_t(c.u) | uint32_t(c.v) << 8 | (high & 0xFFFF0000);
}

// Cues by the IR0 that the last projection left, so it has to run before anything else loads IR0.
uint32_t LitFlat(uint32_t normal, uint32_t colour)
{
    SetNormal(0, normal);
    Gte_WriteData(colour, GTE_RGBC);
    Gte_Execute(HASM_NCDS);
    return Gte_ReadData(GTE_RGB2);
}

void Emit(Pass& pass, const Corner& a, const Corner& b, const Corner& c, uint32_t bits)
{
    const Corner* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k)
        SetVector(k, corners[k]->x, corners[k]->y, corners[k]->z);
    Gte_Execute(GTE_RTPT);
    // A corner too near or out of depth range has no usable projection, so the whole triangle is
    // dropped.
    if (Gte_ReadControl(GTE_FLAG) & (GTE_FLAG_DIVIDE | GTE_FLAG_SZ))
        return;
    uint32_t xy[3];
    for (int k = 0; k < 3; ++k)
        xy[k] = Gte_ReadData(GTE_SXY0 + k);
    const int32_t d = int32_t(Gte_ReadData(GTE_IR0));
    Gte_Execute(GTE_NCLIP);
    // Zero is dropped too, which removes the empty pieces that arise when a corner lies exactly on
    // the plane.
    if (int32_t(Gte_ReadData(GTE_MAC0)) >= 0)
        return;
    const uint8_t flags = pass.polygon->flags;
    int32_t i;
    if (flags & FACE_DEPTH_AVERAGE) {
        Gte_Execute(GTE_AVSZ3);
        i = int32_t(Gte_ReadData(GTE_OTZ));
    } else {
        i = int32_t(std::max({Gte_ReadData(GTE_SZ1), Gte_ReadData(GTE_SZ2), Gte_ReadData(GTE_SZ3)}) >> 2);
    }
    const PolygonTexture* tex = (flags & FACE_TEXTURED) ? pass.tex : nullptr;
    // The top byte of uvBias is a signed depth shift in steps of two entries: 0xFE moves the
    // triangle by -4.
    if (tex)
        i += 2 * int8_t(tex->uvBias >> 24);
    // Keeps the index inside the table: the last entry used is 3071, and entry 0 is left alone.
    if (i <= 0 || 4 * i >= DEPTH_LIMIT)
        return;
    const uint32_t code = bits << 24;
    // Without a texture this same field holds the colour word instead of an address.
    const uint32_t word2 = pass.polygon->texture.address;

    if (!(flags & FACE_GOURAUD)) {
        const uint32_t colour = tex ? tex->colour : word2;
        uint32_t lit;
        // Fog comes before the unlit flag: a fogged textured face is lit and cued even when marked
        // unlit, and made semi-transparent for the additive page below.
        if (tex && d != 0)
            lit = LitFlat(a.input, (tex->colour & 0xEFFFFFFF) | SEMI_BIT);
        else if (flags & FACE_UNLIT)
            lit = colour;
        else
            lit = LitFlat(a.input, colour);
        lit |= code;
        if (!tex) {
            pass.out.Link(i, {lit, xy[0], xy[1], xy[2]});
            return;
        }
        const uint32_t uv1 = Uv(b, tex->uvPage) | (d != 0 ? PAGE_ADDITIVE : 0);
        // The fog layer is added only once its triangle is linked, so a full pool cannot leave fog
        // without the face.
        if (pass.out.Link(i, {lit, xy[0], Uv(a, tex->uvPalette), xy[1], uv1, xy[2], Uv(c, tex->uvBias)}) && d != 0)
            FogLayer(pass.out, i, xy, pass.fog, DepthCue(pass.fog));
        return;
    }
    if (!tex) {
        const bool fogged = d != 0;
        const FarColour saved = SaveFarColour();
        // The fog colour stands in as the far colour for this one lighting command and is then put
        // back, because LitFlat cues towards the far colour in place before.
        if (fogged)
            SetFarColourFromFog(pass.fog);
        for (int k = 0; k < 3; ++k)
            SetNormal(k, corners[k]->input);
        Gte_WriteData(word2, GTE_RGBC);
        Gte_Execute(GTE_NCDT);
        if (fogged)
            RestoreFarColour(saved);
        const uint32_t c0 = Gte_ReadData(GTE_RGB0) | code, c1 = Gte_ReadData(GTE_RGB1), c2 = Gte_ReadData(GTE_RGB2);
        if (!fogged && bits)
            pass.out.Link(i, {DRAW_MODE_SEMI, c0, xy[0], c1, xy[1], c2, xy[2]});
        else
            pass.out.Link(i, {c0, xy[0], c1, xy[1], c2, xy[2]});
        return;
    }
    if (d == 0) {
        // Textured gouraud corners bring finished colours, so no lighting runs here; only the
        // colour and semi-transparency bits of the input are kept.
        auto colour = [](uint32_t input) { return (input & 0x02FFFFFF) | CODE_GT3; };
        // A fade replaces the page's blend mode with the additive one, to go with the frame buffer
        // layer linked after it.
        const uint32_t uv1 = pass.fade ? (Uv(b, tex->uvPage) & ~PAGE_MODE_BITS) | PAGE_ADDITIVE : Uv(b, tex->uvPage);
        if (pass.out.Link(i, {colour(a.input) | code, xy[0], Uv(a, tex->uvPalette), colour(b.input), xy[1], uv1,
                              colour(c.input), xy[2], Uv(c, tex->uvBias)}) &&
            pass.fade)
            FadeLayer(pass.out, i, xy, FadeCue(pass.fade));
        return;
    }
    // With fog the triangle is always semi-transparent and gets the fog layer; the fade layer is
    // not drawn.
    auto colour = [](uint32_t input) { return (input & 0xFFFFFF) | 0x36000000; };
    if (pass.out.Link(i, {colour(a.input) | code, xy[0], Uv(a, tex->uvPalette), colour(b.input), xy[1],
                          Uv(b, tex->uvPage) | PAGE_ADDITIVE, colour(c.input), xy[2], Uv(c, tex->uvBias)}))
        FogLayer(pass.out, i, xy, pass.fog, DepthCue(pass.fog));
}

// The pieces of one polygon by its side mask: corners A, B, C and the label of the mask.
void DrawPieces(Pass& pass, const Corner (&abc)[3], uint32_t mask, int label)
{
    const uint32_t front = pass.frontBits;
    switch (label) {
    case LABEL_ALL_FRONT:
        Emit(pass, abc[0], abc[1], abc[2], front);
        return;
    case LABEL_BEHIND:
        Emit(pass, abc[0], abc[1], abc[2], BEHIND_BITS);
        return;
    case LABEL_ONE_FRONT: {
        // L in front, then M and N in the polygon's cyclic order.
        const int l = mask == 1 ? 0 : mask == 2 ? 1 : 2;
        const Corner& L = abc[l];
        const Corner& M = abc[(l + 1) % 3];
        const Corner& N = abc[(l + 2) % 3];
        // The crossings take the input of the corners behind, M and N, as lighting is not
        // interpolated along the cut.
        const Corner P = Cut(L, M, M.input);
        const Corner Q = Cut(L, N, N.input);
        Emit(pass, L, P, Q, front);
        // What remains behind is a four-sided piece, split along M-Q; both halves keep the winding
        // that Emit's facing test relies on.
        if (g_HasmModel.keepSide) {
            Emit(pass, P, M, Q, 0);
            Emit(pass, Q, M, N, 0);
        }
        return;
    }
    case LABEL_TWO_FRONT: {
        // N behind, L and M before it in cyclic order.
        const int n = mask == 3 ? 2 : mask == 5 ? 1 : 0;
        const Corner& L = abc[(n + 1) % 3];
        const Corner& M = abc[(n + 2) % 3];
        const Corner& N = abc[n];
        const Corner P = Cut(M, N, M.input);
        const Corner Q = Cut(L, N, L.input);
        Emit(pass, L, M, P, front);
        Emit(pass, L, P, Q, front);
        if (g_HasmModel.keepSide)
            Emit(pass, Q, P, N, 0);
        return;
    }
    default:
        return;
    }
}

} // namespace

uint8_t* Hasm_DrawModelPolygonsPlane(const Model* model, const void*, const uint8_t* planeVertices,
                                     const MathMatrix* matrix, PrimPool* pool, uint32_t* orderingTable)
{
    // The caller must store the returned address, since pool->next is not advanced here; with
    // nothing to draw it comes back unchanged.
    if (!Model_IsDrawable(model) || model->faceCount <= 0)
        return pool->next;
    const auto& m = matrix->m;
    Gte_WriteControl(Pair(m[0][0], m[0][1]), GTE_RT11RT12);
    Gte_WriteControl(Pair(m[0][2], m[1][0]), GTE_RT13RT21);
    Gte_WriteControl(Pair(m[1][1], m[1][2]), GTE_RT22RT23);
    Gte_WriteControl(Pair(m[2][0], m[2][1]), GTE_RT31RT32);
    Gte_WriteControl(uint32_t(m[2][2]), GTE_RT33);
    for (int n = 0; n < 3; n++)
        Gte_WriteControl(uint32_t(matrix->t[n]), GTE_TRX + n);
    // Only mask 0 depends on keepSide: a face wholly behind is then drawn with BEHIND_BITS instead
    // of skipped.
    for (uint32_t mask = 0; mask < 8; ++mask) {
        const int label = mask == 0 && g_HasmModel.keepSide ? LABEL_BEHIND : MASK_LABELS[mask];
        Hasm_StoreWord(Hasm_Label(label), JUMP_LABELS + 4 * mask);
    }

    // Four 16-bit values per vertex, of which three are read; the colours lie at a fixed offset in
    // the same buffer and share the vertex index.
    const auto* positions = reinterpret_cast<const int16_t*>(planeVertices);
    const auto* colours = reinterpret_cast<const uint32_t*>(planeVertices + HASM_PLANE_COLOURS_OFFSET);
    const ModelVertex* vertices = HostPointerOf<ModelVertex>(model->vertices.address);
    Pass pass{nullptr,
              nullptr,
              {pool, orderingTable, pool->next},
              Game_DrawFog()->colour,
              g_HasmModel.currentFade,
              g_HasmModel.currentFade ? SEMI_BIT >> 24 : 0};
    const ModelFace* polygons = model->faces;
    for (int32_t p = 0; p < model->faceCount && !pass.out.full; ++p) {
        const ModelFace& polygon = polygons[p];
        if (polygon.flags & FACE_HIDDEN)
            continue;
        pass.polygon = &polygon;
        const bool textured = (polygon.flags & FACE_TEXTURED) != 0;
        pass.tex = textured ? HostPointerOf<PolygonTexture>(polygon.texture.address) : nullptr;
        const uint32_t uvs[3] = {textured ? pass.tex->uvPalette : 0, textured ? pass.tex->uvPage : 0,
                                 textured ? pass.tex->uvBias : 0};
        Corner abc[3];
        uint32_t mask = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = polygon.vertex[k];
            uint32_t input = polygon.normal;
            if (polygon.flags & FACE_GOURAUD)
                input = textured ? colours[v] : vertices[v].normal;
            abc[k] = {positions[4 * v], positions[4 * v + 1], positions[4 * v + 2],
                      uint8_t(uvs[k]),  uint8_t(uvs[k] >> 8), input};
            // A corner on the plane counts as behind, which is what keeps the divisor in Cut above
            // zero. Depths 5, 0 and 7 give mask 5.
            if (abc[k].z > 0)
                mask |= 1u << k;
        }
        const int label = Hasm_JumpIndex(Hasm_LoadWord(JUMP_LABELS + 4 * mask), PLANE_LABEL_COUNT);
        // A negative index ends the whole model, not just this face; packets already linked stay
        // and their end is still returned.
        if (label < 0)
            break;
        DrawPieces(pass, abc, mask, label);
    }
    return pass.out.next;
}
