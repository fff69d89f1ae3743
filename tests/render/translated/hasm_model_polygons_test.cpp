// The polygon pass over screen vertices given by hand: facing, screen rejection, depth slots and
// bias, the overlay and fade layers, and a pool that fills in the middle of a model.
#include "render/translated/hasm_models.h"

#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/core/translated/hasm_matrix.h"
#include "engine/level/model.h"
#include "platform/api/gte.h"
#include "tests/support/game_disc.h"
#include "tests/support/model_scene.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t RED_FLAT = 0x200000FF;

uint32_t XY(int32_t x, int32_t y)
{
    return uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF);
}

struct Corner {
    int32_t x, y;
    uint32_t z;
};

// One polygon on three vertices placed on screen by hand.
struct PolygonCase {
    Corner a, b, c;
    uint8_t flags = 0;
    int texture = -1;
};

ModelScene Scene(const std::vector<PolygonCase>& cases, std::vector<std::array<uint8_t, 16>> textures = {})
{
    std::vector<std::array<int16_t, 4>> vertices(3 * cases.size(), {0, 0, 0, 0});
    std::vector<ObjectFace> faces;
    for (size_t p = 0; p < cases.size(); ++p) {
        ObjectFace face;
        face.a = uint16_t(3 * p);
        face.b = uint16_t(3 * p + 1);
        face.c = uint16_t(3 * p + 2);
        face.flags = cases[p].flags;
        face.texture = cases[p].texture;
        face.colour = RED_FLAT;
        faces.push_back(face);
    }
    ModelScene scene = ModelScene_Start(ModelScene_OneSegment(vertices, faces, std::move(textures)));
    for (size_t p = 0; p < cases.size(); ++p) {
        const Corner corners[3] = {cases[p].a, cases[p].b, cases[p].c};
        for (int k = 0; k < 3; ++k)
            scene.screen[3 * p + k] = {XY(corners[k].x, corners[k].y), corners[k].z};
    }
    return scene;
}

// A front-facing triangle at depth z with the given doubled area (NCLIP = -area).
PolygonCase Front(int32_t x, int32_t y, uint32_t z, int32_t area = 2000)
{
    return {{x, y, z}, {x, y + 1, z}, {x + area, y, z}};
}

TEST(HasmModelPolygons, FacingRejectionAndDepthDecideTheEntry)
{
    struct Case {
        const char* what;
        PolygonCase polygon;
        int32_t entry; // -1: not drawn
    };
    const Case cases[] = {
        {"NCLIP -1", Front(100, 100, 1000, 1), -1},
        {"NCLIP -2", Front(100, 100, 1000, 2), 250},
        {"back face", {{100, 100, 1000}, {102, 100, 1000}, {100, 101, 1000}}, -1},
        {"largest depth 3", Front(100, 100, 3), -1},
        {"largest depth 4", Front(100, 100, 4), 1},
        {"largest depth 12287", Front(100, 100, 12287), 3071},
        {"largest depth 12288", Front(100, 100, 12288), -1},
        {"by the largest", {{100, 100, 1000}, {100, 101, 2000}, {120, 100, 400}}, 500},
        {"by the average", {{100, 100, 1000}, {100, 101, 2000}, {120, 100, 600}, FACE_DEPTH_AVERAGE}, 299},
        {"all right of 512", {{600, 100, 1000}, {600, 200, 1000}, {700, 150, 1000}}, -1},
        {"two right of 512", {{600, 100, 1000}, {500, 150, 1000}, {600, 200, 1000}}, 250},
        {"all above 0", {{10, -50, 1000}, {10, -40, 1000}, {30, -50, 1000}}, -1},
        {"all below 240", {{10, 250, 1000}, {10, 260, 1000}, {30, 250, 1000}}, -1},
    };
    for (const Case& c : cases) {
        ModelScene scene = Scene({c.polygon});
        ModelScene_DrawPolygons(scene);
        const std::vector<DrawnPacket> packets = ModelScene_Packets(scene);
        if (c.entry < 0) {
            EXPECT_TRUE(packets.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(packets.size(), 1u) << c.what;
        EXPECT_EQ(packets[0].entry, c.entry) << c.what;
        EXPECT_EQ(packets[0].words.size(), 4u) << c.what;
    }
}

TEST(HasmModelPolygons, AReversedTableFlipsTheFacing)
{
    const PolygonCase front = Front(100, 100, 1000);
    const PolygonCase mirror = {front.a, front.c, front.b};
    ModelScene scene = Scene({front, mirror});
    Game_GetTracker()->levelStartWord0 = 1;
    ModelScene_DrawPolygons(scene);
    Game_GetTracker()->levelStartWord0 = 0;
    const std::vector<DrawnPacket> packets = ModelScene_Packets(scene);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].words[2], XY(front.c.x, front.c.y)); // the mirror's B
}

TEST(HasmModelPolygons, TheTextureBiasMovesTheEntryAndCanDropThePolygon)
{
    PolygonCase nearer = Front(100, 100, 1000);
    nearer.flags = FACE_TEXTURED;
    nearer.texture = 0;
    PolygonCase gone = Front(100, 150, 8);
    gone.flags = FACE_TEXTURED;
    gone.texture = 0;
    ModelScene scene = Scene({nearer, gone}, {ModelScene_Texture(0, 0, 0xFF000000, 0x24808080)});
    ModelScene_DrawPolygons(scene);
    const std::vector<DrawnPacket> packets = ModelScene_Packets(scene);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].entry, 248);
}

TEST(HasmModelPolygons, OverlayModeDrawsTheFogLayerBeforeATexturedPolygon)
{
    PolygonCase textured = Front(100, 100, 1000);
    textured.flags = FACE_TEXTURED;
    textured.texture = 0;
    ModelScene scene = Scene({textured}, {ModelScene_Texture(0x11, 0x22, 0x33, 0x24808080)});
    ModelScene_DrawPolygons(scene, 2048); // depth-cued: the overlay is on
    const std::vector<DrawnPacket> packets = ModelScene_Packets(scene);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].entry, packets[1].entry);
    EXPECT_EQ(packets[0].words.size(), 6u); // the fog layer's G3
    EXPECT_EQ(packets[0].words[0] >> 24, 0x30u);
    ASSERT_EQ(packets[1].words.size(), 7u); // the FT3, additive
    EXPECT_EQ(packets[1].words[0] >> 24, 0x26u);
    EXPECT_EQ(packets[1].words[4], 0x22u | 0x200000u);
}

// A distant model's untextured face is depth-cued toward the fog colour as the far colour: fully
// cued, it takes the fog colour of each plane of our disc's units (not a colour of negative bytes).
TEST(HasmModelPolygons, AnUntexturedFaceFullyCuedTakesTheDiscsFogColour)
{
    for (const uint32_t fog : {GAME_DISC_FOG_COLOUR, GAME_DISC_SPECTRAL_FOG_COLOUR}) {
        SCOPED_TRACE(fog);
        const GameDrawFog saved = *Game_DrawFog();
        Game_SetDrawFogColour(fog, 0);
        ModelScene scene = Scene({Front(100, 100, 1000)});
        // Unlit, so the cue's result is the far colour alone whatever the tests before left.
        const MathMatrix none{};
        Hasm_SetLightMatrix(&none);
        Hasm_SetColourMatrix(&none);
        Hasm_SetBackColour(0, 0, 0);
        const uint32_t farBefore = Gte_ReadControl(GTE_RFC);
        ModelScene_DrawPolygons(scene, 4096);
        Game_SetDrawFogColour(saved.colour, saved.start);
        const std::vector<DrawnPacket> packets = ModelScene_Packets(scene);
        ASSERT_EQ(packets.size(), 1u);
        ASSERT_EQ(packets[0].words.size(), 4u); // an F3
        EXPECT_EQ(packets[0].words[0] & 0xFFFFFF, fog);
        EXPECT_EQ(Gte_ReadControl(GTE_RFC), farBefore); // the far colour put back
    }
}

TEST(HasmModelPolygons, AFadingCutOutTextureAveragesAndGetsNoFadeLayer)
{
    PolygonCase cutOut = Front(100, 100, 1000);
    cutOut.flags = FACE_TEXTURED | FACE_GOURAUD;
    cutOut.texture = 0;
    PolygonCase solid = Front(100, 150, 1000);
    solid.flags = FACE_TEXTURED | FACE_GOURAUD;
    solid.texture = 1;
    ModelScene scene = Scene({cutOut, solid}, {ModelScene_Texture(0, 0x00600000, TEXTURE_CUT_OUT, 0x34808080),
                                               ModelScene_Texture(0, 0x00400000, 0, 0x34808080)});
    g_HasmModel.currentFade = 1024;
    ModelScene_DrawPolygons(scene);
    g_HasmModel = {};
    const std::vector<DrawnPacket> packets = ModelScene_Packets(scene);
    // Drawing order: the solid one's fade layer (linked last) first, then the solid GT3, then the
    // cut-out GT3.
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].words.size(), 7u);
    EXPECT_EQ(packets[0].words[0] >> 24, 0x24u);
    EXPECT_EQ(packets[1].words[5] & 0x600000u, 0x200000u); // mode 1, additive
    EXPECT_EQ(packets[2].words[5] & 0x600000u, 0u);        // mode 0, average
    EXPECT_EQ(packets[2].words[0] >> 24, 0x36u);
}

TEST(HasmModelPolygons, ATexturedGouraudPolygonOfLitVerticesFallsBackToAWholeG3)
{
    // Every vertex colour carrying bit 31 draws the polygon untextured, lit from the texture's
    // colour: a G3 of 6 words, whatever code the texture's colour word held.
    PolygonCase lit = Front(100, 100, 1000);
    lit.flags = FACE_TEXTURED | FACE_GOURAUD;
    lit.texture = 0;
    ModelScene scene = Scene({lit}, {ModelScene_Texture(0, 0x00400000, 0, 0x36808080)});
    for (int k = 0; k < 3; ++k)
        scene.colours[k] = 0x80404040;
    ModelScene_DrawPolygons(scene);
    const std::vector<DrawnPacket> packets = ModelScene_Packets(scene);
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(packets[0].words.size(), 6u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(packets[0].words[2 * k] >> 24, 0x30u) << k;
}

// The screen points and winding of the last face the pass looked at, and the depths of the last
// one that reached the depth test: what the GTE holds after the pass.
void ExpectGteLeft(const char* what, const PolygonCase& points, int32_t winding, uint32_t depth)
{
    const Corner corners[3] = {points.a, points.b, points.c};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Gte_ReadData(GTE_SXY0 + k), XY(corners[k].x, corners[k].y)) << what << " corner " << k;
        EXPECT_EQ(Gte_ReadData(GTE_SZ1 + k), depth) << what << " corner " << k;
    }
    EXPECT_EQ(int32_t(Gte_ReadData(GTE_MAC0)), winding) << what;
}

TEST(HasmModelPolygons, TheGteKeepsWhatTheLastFaceLookedAtLeft)
{
    {
        // The first two decide their facing by -1 and -2 with a face after them; the last is a back
        // face, so the depths are the second's.
        const PolygonCase back = {{100, 150, 900}, {102, 150, 900}, {100, 151, 900}};
        ModelScene scene = Scene({Front(100, 100, 700, 1), Front(100, 100, 1000, 2), back});
        ModelScene_DrawPolygons(scene);
        EXPECT_EQ(ModelScene_Packets(scene).size(), 1u);
        ExpectGteLeft("a back face last", back, 2, 1000);
        EXPECT_EQ(Gte_ReadControl(GTE_FLAG), 0u);
    }
    {
        PolygonCase hidden = Front(100, 150, 900);
        hidden.flags = FACE_HIDDEN;
        const PolygonCase shown = Front(100, 100, 1000);
        ModelScene scene = Scene({shown, hidden, hidden});
        ModelScene_DrawPolygons(scene);
        EXPECT_EQ(ModelScene_Packets(scene).size(), 1u);
        ExpectGteLeft("hidden faces last", shown, -2000, 1000);
    }
    {
        const PolygonCase filling = Front(100, 150, 900);
        ModelScene scene = Scene({Front(100, 100, 1000), filling, Front(100, 200, 800)});
        const auto savedEnd = scene.pool->end;
        scene.pool->end = scene.pool->next + 20 + 19; // room for one F3 packet of 20 bytes
        testing::internal::CaptureStdout();
        ModelScene_DrawPolygons(scene);
        testing::internal::GetCapturedStdout();
        scene.pool->end = savedEnd;
        EXPECT_EQ(ModelScene_Packets(scene).size(), 1u);
        ExpectGteLeft("the pool filling", filling, -2000, 900);
    }
}

TEST(HasmModelPolygons, APoolThatFillsStopsTheModelAtTheLastWholePacket)
{
    ModelScene scene = Scene({Front(100, 100, 1000), Front(100, 150, 1000), Front(100, 200, 1000)});
    uint8_t* start = scene.pool->next;
    const auto savedEnd = scene.pool->end;
    scene.pool->end = start + 2 * 20 + 19; // room for two F3 packets of 20 bytes, not three
    testing::internal::CaptureStdout();
    ModelScene_DrawPolygons(scene);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene.pool->next.get(), start + 40);
    EXPECT_EQ(ModelScene_Packets(scene).size(), 2u);
    EXPECT_NE(out.find("[brenmoriat] model drawing: the primitive pool is full"), std::string::npos);
    // The same frame says it once.
    testing::internal::CaptureStdout();
    ModelScene_DrawPolygons(scene);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    scene.pool->end = savedEnd;
}

} // namespace
