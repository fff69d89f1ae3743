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

// The pass's lighting. NCDS, NCDT and DPCS read, besides their vectors and RGBC, only registers
// that stay as they are through the pass (the light and colour matrices, the back colour, IR0)
// and the far colour, which is the loaded one or the fog's. So a vertex's colour depends on its
// normal and RGBC alone, and is worked out once a pass, without the register file. The registers
// the commands would leave are kept, and the pass's last command goes through the GTE at the end.
class Lighting {
public:
    enum Far { FAR_LOADED, FAR_FOG };

    explicit Lighting(uint32_t fog) : fog_(fog), direct_(!g_HasmModel.everyCommandThroughGte)
    {
        if (++s_Pass == 0) {
            s_Cache = {};
            s_Pass = 1;
        }
    }

    // NCDS of a face normal: RGB2.
    uint32_t Flat(uint32_t normal, uint32_t rgbc, Far far)
    {
        if (!direct_) {
            SetNormal(0, normal);
            Gte_WriteData(rgbc, GTE_RGBC);
            Gte_Execute(HASM_NCDS);
            return Gte_ReadData(GTE_RGB2);
        }
        const uint32_t colour = Colour(normal, rgbc, far);
        Record(HASM_NCDS, rgbc, far, 1);
        vectors_[0] = normal;
        Push(colour);
        return colour;
    }
    // NCDT of three vertex normals: RGB0-2.
    void Gouraud(const uint32_t* normals, uint32_t rgbc, Far far, uint32_t* colours)
    {
        if (!direct_) {
            for (int k = 0; k < 3; ++k)
                SetNormal(k, normals[k]);
            Gte_WriteData(rgbc, GTE_RGBC);
            Gte_Execute(GTE_NCDT);
            for (int k = 0; k < 3; ++k)
                colours[k] = Gte_ReadData(GTE_RGB0 + k);
            return;
        }
        Record(GTE_NCDT, rgbc, far, 3);
        for (int k = 0; k < 3; ++k) {
            colours[k] = Colour(normals[k], rgbc, far);
            vectors_[k] = normals[k];
            Push(colours[k]);
        }
    }
    // DPCS of a colour with the loaded far colour: RGB2.
    uint32_t Cue(uint32_t rgbc)
    {
        if (!direct_)
            return DepthCue(rgbc);
        uint32_t colour;
        Gte_LightDirect(GTE_DPCS, nullptr, rgbc, Ir0(), &colour);
        Record(GTE_DPCS, rgbc, FAR_LOADED, 0);
        Push(colour);
        return colour;
    }
    // NCLIP or AVSZ3 (of these depths) went through the GTE after the last lighting.
    void AfterLighting(uint32_t command, const std::array<uint32_t, 3>& depths = {})
    {
        after_ = command;
        afterDepths_ = depths;
    }
    // The registers as the commands leave them: the last lighting command through the GTE from the
    // registers it found, then the command that followed it, if any.
    void Finish()
    {
        if (!direct_ || !command_)
            return;
        for (int k = 0; k < vectorCount_; ++k)
            SetNormal(k, vectors_[k]);
        for (int k = 0; k < 3; ++k)
            Gte_WriteData(before_[k], GTE_RGB0 + k);
        Gte_WriteData(rgbc_, GTE_RGBC);
        const FarColour saved = SaveFarColour();
        if (far_ == FAR_FOG)
            SetFarColourFromFog(fog_);
        Gte_Execute(command_);
        if (far_ == FAR_FOG)
            RestoreFarColour(saved);
        if (after_ == GTE_AVSZ3)
            for (int k = 0; k < 3; ++k)
                Gte_WriteData(afterDepths_[k], GTE_SZ1 + k);
        if (after_)
            Gte_Execute(after_);
    }

private:
    struct Entry {
        uint32_t pass;
        uint32_t rgbc;
        uint32_t colour;
    };
    using Cache = std::array<std::array<Entry, MODEL_NORMAL_COUNT>, 2>;

    int32_t Ir0()
    {
        if (!ir0Read_) {
            ir0_ = int32_t(Gte_ReadData(GTE_IR0));
            ir0Read_ = true;
        }
        return ir0_;
    }
    uint32_t Colour(uint32_t normal, uint32_t rgbc, Far far)
    {
        if (normal >= MODEL_NORMAL_COUNT)
            normal = 0;
        Entry& entry = s_Cache[far][normal];
        if (entry.pass != s_Pass || entry.rgbc != rgbc) {
            const ModelNormal& n = g_ModelNormalTable[normal];
            const GteVector vector = {n.x, n.y, n.z};
            entry.pass = s_Pass;
            entry.rgbc = rgbc;
            Gte_LightDirect(HASM_NCDS, &vector, rgbc, Ir0(), &entry.colour);
        }
        return entry.colour;
    }
    void Record(uint32_t command, uint32_t rgbc, Far far, int vectors)
    {
        if (!command_)
            for (int k = 0; k < 3; ++k)
                fifo_[k] = Gte_ReadData(GTE_RGB0 + k);
        before_ = fifo_;
        command_ = command;
        rgbc_ = rgbc;
        far_ = far;
        // The vectors the earlier commands left are loaded as well.
        vectorCount_ = std::max(vectorCount_, vectors);
        after_ = 0;
    }
    void Push(uint32_t colour) { fifo_ = {fifo_[1], fifo_[2], colour}; }

    static inline Cache s_Cache{};
    static inline uint32_t s_Pass = 0;
    uint32_t fog_;
    bool direct_;
    bool ir0Read_ = false;
    int32_t ir0_ = 0;
    uint32_t command_ = 0;
    uint32_t rgbc_ = 0;
    Far far_ = FAR_LOADED;
    int vectorCount_ = 0;
    std::array<uint32_t, 3> vectors_{};
    std::array<uint32_t, 3> fifo_{}, before_{};
    uint32_t after_ = 0;
    std::array<uint32_t, 3> afterDepths_{};
};

struct Pass {
    const Model* model;
    const ScreenVertex* screen;
    const uint32_t* colours;
    PacketWriter out;
    uint32_t fog;
    bool overlay;
    int32_t fade;
    Lighting light;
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

void LitGouraud(Pass& pass, const Face& face, uint32_t colour, Lighting::Far far, uint32_t* colours)
{
    const ModelVertex* vertices = HostPointerOf<ModelVertex>(pass.model->vertices.address);
    const uint32_t normals[3] = {vertices[face.index[0]].normal, vertices[face.index[1]].normal,
                                 vertices[face.index[2]].normal};
    pass.light.Gouraud(normals, colour, far, colours);
}

void G3(Pass& pass, const Face& face, const uint32_t* colours)
{
    pass.out.Link(face.entry, {colours[0], face.xy[0], colours[1], face.xy[1], colours[2], face.xy[2]});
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
    uint32_t lit[3];
    LitGouraud(pass, face, colour, Lighting::FAR_LOADED, lit);
    G3(pass, face, lit);
}

void OverlayUntextured(Pass& pass, const Face& face, bool gouraud)
{
    const FarColour saved = SaveFarColour();
    SetFarColourFromFog(pass.fog);
    if (gouraud) {
        uint32_t lit[3];
        LitGouraud(pass, face, face.word2, Lighting::FAR_FOG, lit);
        G3(pass, face, lit);
    } else {
        const uint32_t lit = pass.light.Flat(face.polygon->normal, face.word2, Lighting::FAR_FOG);
        pass.out.Link(face.entry, {lit, face.xy[0], face.xy[1], face.xy[2]});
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
        const uint32_t lit =
            pass.light.Flat(face.polygon->normal, (tex.colour & 0xEFFFFFFF) | SEMI_BIT, Lighting::FAR_LOADED);
        pass.out.Link(face.entry, {lit, face.xy[0], tex.uvPalette, face.xy[1], uv1, face.xy[2], tex.uvBias});
    }
    // The fog layer, linked after the primary into its entry so that it is drawn first.
    if (!(tex.uvBias & TEXTURE_CUT_OUT)) {
        FogLayer(pass.out, face.entry, face.xy, pass.fog, pass.light.Cue(pass.fog));
        return;
    }
    const uint32_t colour = (pass.fog | CODE_GT3) - pass.light.Cue(pass.fog);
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
        const uint32_t lit = pass.light.Flat(
            face.polygon->normal, fading ? (tex.colour & 0xFEFFFFFF) | SEMI_BIT : tex.colour, Lighting::FAR_LOADED);
        const uint32_t uv1 = fading ? PageWithFade(tex.uvPage, false) : tex.uvPage;
        pass.out.Link(face.entry,
                      {lit & ~GOURAUD_BIT, face.xy[0], tex.uvPalette, face.xy[1], uv1, face.xy[2], tex.uvBias});
    }
    if (fading && solid && !cutOut)
        FadeLayer(pass.out, face.entry, face.xy, pass.light.Cue(FADE_GREY));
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
            const uint32_t lit = pass.light.Flat(face.polygon->normal, face.word2, Lighting::FAR_LOADED);
            pass.out.Link(face.entry, {lit, face.xy[0], face.xy[1], face.xy[2]});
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
    Pass pass{model, screenVertices,          colourBuffer,         {pool, orderingTable, pool->next}, fog->colour,
              false, g_HasmModel.currentFade, Lighting(fog->colour)};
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
        const ModelFace& polygon = polygons[p];
        if (polygon.flags & FACE_HIDDEN)
            continue;
        const uint32_t a = polygon.vertex[0], b = polygon.vertex[1], c = polygon.vertex[2];
        Face face{&polygon,
                  {a, b, c},
                  {screenVertices[a].xy, screenVertices[b].xy, screenVertices[c].xy},
                  0,
                  polygon.texture.address};
        const bool mayBeLast = p == lastShown || !pass.out.HasRoom(FACE_MAX_BYTES);
        int32_t m = mayBeLast ? WindingInGte(face.xy) : Winding(face.xy);
        if (mayBeLast)
            pass.light.AfterLighting(GTE_NCLIP);
        if (reversed)
            m = -m;
        if (m >= -1)
            continue;
        if ((face.xy[0] & face.xy[1] & face.xy[2] & SIGN_BITS) ||
            ((SCREEN_FAR_CORNER - face.xy[0]) & (SCREEN_FAR_CORNER - face.xy[1]) & (SCREEN_FAR_CORNER - face.xy[2]) &
             SIGN_BITS))
            continue;
        int32_t z;
        depths = {screenVertices[a].z, screenVertices[b].z, screenVertices[c].z};
        depthsKept = true;
        if (face.polygon->flags & FACE_DEPTH_AVERAGE) {
            MoveDepths(depths);
            Gte_Execute(GTE_AVSZ3);
            pass.light.AfterLighting(GTE_AVSZ3, depths);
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
    pass.light.Finish();
    if (depthsKept)
        MoveDepths(depths);
    return pass.out.next;
}
