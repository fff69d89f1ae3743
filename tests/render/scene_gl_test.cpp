// A unit drawn as the display pass draws it, through the real ordering table and renderer under
// Xvfb: the textured floor of its terrain and a model instance standing on it, read back from
// the window against the colours the drawing rules give.
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "platform/api/gpu.h"
#include "render/scene.h"
#include "tests/support/game_screen_fixture.h"
#include "tests/support/instance_world.h"
#include "tests/support/scene_world.h"

#include <gtest/gtest.h>

namespace {

uint32_t Channel(uint32_t rgb, int shift)
{
    return (rgb >> shift) & 0xFF;
}

using SceneGlTest = GameScreenTest;

TEST_F(SceneGlTest, TheTerrainFloorAndAnInstanceOnItAreDrawnAndTheSkyStaysClear)
{
    // The floor's texture: a 64 x 64 page of pure green (vertex colour 0x80 draws it as it is).
    for (int y = 0; y < 64; ++y)
        LoadVram(SCENE_TEXTURE_PAGE_X, y, std::vector<uint16_t>(64, 0x03E0));
    SceneWorld world = SceneWorld_Start(SceneWorld_TexturedGrid(20, 40, 200));
    Object* object = SceneWorld_PlaceModel(SceneWorld_Square(100, 0x0000FF));
    Instance* instance = InstanceWorld_Place(object, 0, 0, 150);
    instance->ambient[0] = instance->ambient[1] = instance->ambient[2] = 255;
    Instance* behind = InstanceWorld_Place(object, 0, -3000, 150);
    SceneWorld_Look({0, -1500, 300}, {0, 0, 0});

    Cradle_BeginFrame();
    SceneWorld_Draw(world);
    // A dark blue sky behind everything.
    auto* fill = reinterpret_cast<uint32_t*>(world.pool->next.get());
    fill[0] = 3u << 24;
    fill[1] = PacketColour(0x02, 0, 0, 0x40);
    fill[2] = PacketXY(0, 0);
    fill[3] = PacketXY(512, 240);
    world.pool->next = world.pool->next.get() + 16;
    Gpu_AddPrimitive(&world.table[3071], fill);
    Gpu_DrawOrderingTable(&world.table[3071]);
    const uint32_t floor = TestGl_WindowPixel(100, 220);
    const uint32_t model = TestGl_WindowPixel(256, 150);
    const uint32_t sky = TestGl_WindowPixel(256, 40);
    Cradle_EndFrame();

    EXPECT_GE(Channel(floor, 8), 0xF0u) << std::hex << floor;
    EXPECT_LE(Channel(floor, 16), 0x08u) << std::hex << floor;
    EXPECT_GE(Channel(model, 16), 0xC0u) << std::hex << model; // red, in front of the floor
    EXPECT_LE(Channel(model, 8), 0x08u) << std::hex << model;
    EXPECT_EQ(sky, 0x000040u) << std::hex << sky; // the fill's blue, nothing drawn over it
    EXPECT_TRUE(instance->flags & 0x200);
    EXPECT_FALSE(behind->flags & 0x200);
}

} // namespace
