// Models drawn through the vertex and polygon passes, the real ordering table and the renderer
// under Xvfb, read back from the window against the colours the lighting rules give.
#include "render/translated/hasm_models.h"

#include "engine/core/game_tracker.h"
#include "platform/api/gte.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_matrix.h"
#include "tests/platform/cradle/renderer_fixture.h"
#include "tests/support/model_scene.h"

#include <gtest/gtest.h>

namespace {

uint32_t Channel(uint32_t rgb, int shift)
{
    return (rgb >> shift) & 0xFF;
}

// A triangle facing the camera around (cx, cy) in model units, and one facing away beside it.
std::vector<std::array<int16_t, 4>> Triangle(int16_t cx, int16_t cy, int16_t normalA = 0, int16_t normalBC = 0)
{
    return {{int16_t(cx - 100), int16_t(cy - 100), 0, normalA},
            {cx, int16_t(cy + 100), 0, normalBC},
            {int16_t(cx + 100), int16_t(cy - 100), 0, normalBC}};
}

ObjectFace Face(uint16_t first, uint8_t flags, uint32_t colour, int texture = -1, bool away = false)
{
    ObjectFace face;
    face.a = first;
    face.b = uint16_t(away ? first + 2 : first + 1);
    face.c = uint16_t(away ? first + 1 : first + 2);
    face.flags = flags;
    face.colour = colour;
    face.texture = texture;
    return face;
}

struct ModelGlTest : RendererTest {
    void Draw(std::initializer_list<ModelScene*> scenes)
    {
        Cradle_BeginFrame();
        // A dark blue background, from the scene's own pool (the arena's block is the memory pool's).
        ModelScene& first = *scenes.begin()[0];
        PacketTag* table = first.table;
        auto* fill = reinterpret_cast<uint32_t*>(first.pool->next.get());
        fill[0] = 3u << 24;
        fill[1] = PacketColour(0x02, 0, 0, 0x40);
        fill[2] = PacketXY(0, 0);
        fill[3] = PacketXY(320, 240);
        first.pool->next = first.pool->next.get() + 16;
        Gpu_AddPrimitive(&table[MODEL_SCENE_ENTRIES - 1], fill);
        for (ModelScene* scene : scenes) {
            ModelScene_Transform(*scene);
            ModelScene_DrawPolygons(*scene);
        }
        Gpu_DrawOrderingTable(&table[MODEL_SCENE_ENTRIES - 1]);
    }
};

TEST_F(ModelGlTest, FlatGouraudAndTexturedTrianglesAsTheirLightingGives)
{
    // A 16-bit page of pure green at (640, 0) for the textured one.
    LoadVram(PAGE_X, 0, std::vector<uint16_t>(64, 0x03E0));
    LoadVram(PAGE_X, 1, std::vector<uint16_t>(64, 0x03E0));
    std::vector<std::array<int16_t, 4>> vertices = Triangle(-250, 0);
    for (const auto& v : Triangle(0, 0, 0, 1))
        vertices.push_back(v);
    for (const auto& v : Triangle(250, 0))
        vertices.push_back(v);
    for (const auto& v : Triangle(0, 250))
        vertices.push_back(v);
    const uint32_t page = PAGE_16BIT;
    ModelScene scene = ModelScene_Start(
        ModelScene_OneSegment(vertices,
                              {Face(0, 0, 0x200000FF), Face(3, FACE_GOURAUD, 0x30FFFFFF), Face(6, FACE_TEXTURED, 0, 0),
                               Face(9, 0, 0x20FFFFFF, -1, true)},
                              {ModelScene_Texture(PacketUV(0, 0), PacketUV(1, 0, page), PacketUV(0, 1), 0x24808080)}),
        160, 120);
    // Half the back colour and one white light along +z.
    Hasm_SetBackColour(128, 128, 128);
    scene.light.m = {{{0, 0, 4096}, {0, 0, 0}, {0, 0, 0}}};
    const MathMatrix colour = {{{{2048, 0, 0}, {2048, 0, 0}, {2048, 0, 0}}}, 0, {}};
    Hasm_SetColourMatrix(&colour);
    Draw({&scene});

    // Flat: the face normal 0 faces the light: back 0.5 + light 0.5 of red 255.
    const uint32_t flat = TestGl_WindowPixel(160 - 80, 110);
    // Gouraud: vertex A (normal 0) full white, B and C (normal 1, away from the light) half.
    const uint32_t nearA = TestGl_WindowPixel(160 - 28, 92);
    const uint32_t nearB = TestGl_WindowPixel(160, 146);
    const uint32_t textured = TestGl_WindowPixel(160 + 80, 110);
    const uint32_t away = TestGl_WindowPixel(160, 120 + 80);
    const uint32_t background = TestGl_WindowPixel(5, 5);
    Cradle_EndFrame();

    EXPECT_GE(Channel(flat, 16), 0xF0u) << std::hex << flat;
    EXPECT_LE(Channel(flat, 8), 0x08u) << std::hex << flat;
    EXPECT_GE(Channel(nearA, 8), 0xD0u) << std::hex << nearA;
    EXPECT_NEAR(double(Channel(nearB, 8)), 0x80, 0x18) << std::hex << nearB;
    EXPECT_GE(Channel(textured, 8), 0xE0u) << std::hex << textured;
    EXPECT_LE(Channel(textured, 16), 0x08u) << std::hex << textured;
    EXPECT_EQ(away, background) << std::hex << away; // culled: the background shows
}

TEST_F(ModelGlTest, TheNearerModelCoversTheFartherWhicheverIsDrawnFirst)
{
    ModelScene nearer =
        ModelScene_Start(ModelScene_OneSegment(Triangle(0, 0), {Face(0, FACE_UNLIT, 0x20FF0000)}), 160, 120);
    Hasm_SetBackColour(255, 255, 255);
    ModelScene farther =
        ModelScene_Another(nearer, ModelScene_OneSegment(Triangle(150, 0), {Face(0, FACE_UNLIT, 0x200000FF)}));
    nearer.camera.t[2] = 800;
    farther.camera.t[2] = 1200;
    Draw({&nearer, &farther});
    const uint32_t overlap = TestGl_WindowPixel(183, 100);
    const uint32_t farOnly = TestGl_WindowPixel(210, 100);
    Cradle_EndFrame();
    EXPECT_GE(Channel(overlap, 0), 0xF0u) << std::hex << overlap; // blue
    EXPECT_LE(Channel(overlap, 16), 0x08u) << std::hex << overlap;
    EXPECT_GE(Channel(farOnly, 16), 0xF0u) << std::hex << farOnly; // red
}

TEST_F(ModelGlTest, AModelWhollyOffScreenWritesNoPacket)
{
    ModelScene scene = ModelScene_Start(ModelScene_OneSegment(Triangle(2000, 0), {Face(0, 0, 0x200000FF)}), 160, 120);
    Cradle_BeginFrame();
    ModelScene_Transform(scene);
    ModelScene_DrawPolygons(scene);
    EXPECT_TRUE(ModelScene_Packets(scene).empty());
    Cradle_EndFrame();
}

} // namespace
