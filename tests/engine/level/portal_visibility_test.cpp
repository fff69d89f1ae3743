// Portal visibility through the real GTE: facing, the five view planes, projection into the
// 512 x 240 screen, the doorway case, the backdrop's fog colour and depth index, and its quad.
#include "engine/level/portal_visibility.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "platform/api/gte.h"
#include "tests/support/instance_world.h"
#include "world/camera.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A camera at the origin looking along +z, with 90-degree view planes and the fifth plane z > 0.
class PortalVisibility : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstanceWorld_Start();
        Gte_InitGeometry();
        matrix = static_cast<MathMatrix*>(Mem_Alloc(sizeof(MathMatrix), MEM_TYPE_GAME_LOOP));
        Math_SetIdentity(matrix);
        matrix->t = {0, 0, 0};
        CameraState* camera = Camera_GetState();
        *camera = {};
        camera->matrix = matrix;
        camera->projectionDistance = 320;
        camera->viewNormals[0] = {2896, 0, 2896};
        camera->viewNormals[1] = {-2896, 0, 2896};
        camera->viewNormals[2] = {0, 2896, 2896};
        camera->moreViewNormals[0] = {0, -2896, 2896};
        camera->moreViewNormals[1] = {0, 0, 4096};
        // The frame display has loaded the camera matrix by the time portals are drawn.
        const uint32_t identity[8] = {4096, 0, 4096, 0, 4096, 0, 0, 0};
        for (int reg = GTE_RT11RT12; reg <= GTE_TRZ; ++reg)
            Gte_WriteControl(identity[reg], reg);
        Game_GetTracker()->player = nullptr;
        Game_GetTracker()->shiftProgress = SHIFT_PROGRESS_IDLE;
        Game_GetTracker()->plane = 0;
        portal = {};
        std::strcpy(portal.farSide, "under2,1");
    }

    void TearDown() override
    {
        *Camera_GetState() = {};
        Game_GetTracker()->player = nullptr;
    }

    // A square in the plane z (its upper edge raised by tilt), half size h, centred on (x, y),
    // wound to face the camera (front) or away.
    void Square(int16_t z, int16_t h, bool front = true, int16_t x = 0, int16_t tilt = 0, int16_t y = 0)
    {
        const int16_t top = int16_t(z + tilt);
        const LevelPoint a{int16_t(x - h), int16_t(y - h), z, 0}, b{int16_t(x + h), int16_t(y - h), z, 0},
            c{int16_t(x + h), int16_t(y + h), top, 0}, d{int16_t(x - h), int16_t(y + h), top, 0};
        if (front) {
            portal.triangles[0][0] = a, portal.triangles[0][1] = c, portal.triangles[0][2] = b;
            portal.triangles[1][0] = a, portal.triangles[1][1] = d, portal.triangles[1][2] = c;
        } else {
            portal.triangles[0][0] = a, portal.triangles[0][1] = b, portal.triangles[0][2] = c;
            portal.triangles[1][0] = a, portal.triangles[1][1] = c, portal.triangles[1][2] = d;
        }
    }

    static PortalRect Empty() { return {512, 240, -512, -240}; }

    MathMatrix* matrix = nullptr;
    Portal portal;
};

TEST_F(PortalVisibility, PortalInFrontGivesItsProjectedExtent)
{
    Square(1000, 100);
    PortalRect rect = Empty();
    ASSERT_EQ(Portal_ClipRect(&portal, &rect), 1);
    // x 100 at z 1000 lands 32 pixels from the centre (256, 120).
    EXPECT_EQ(rect.x, 224);
    EXPECT_EQ(rect.y, 88);
    EXPECT_EQ(rect.width, 64);
    EXPECT_EQ(rect.height, 64);
}

TEST_F(PortalVisibility, PortalFacingAwayOrOutsideTheViewIsNotVisible)
{
    Square(1000, 100, false);
    PortalRect rect = Empty();
    EXPECT_EQ(Portal_ClipRect(&portal, &rect), 0);
    EXPECT_EQ(rect.x, 512);
    EXPECT_EQ(rect.width, -512);

    Square(1000, 100, true, 5000); // beyond the right-hand plane
    EXPECT_EQ(Portal_ClipRect(&portal, &rect), 0);
    EXPECT_EQ(rect.x, 512);
}

TEST_F(PortalVisibility, PortalInsideTheViewButOffScreenIsNotVisible)
{
    Square(1000, 50, true, 900); // x 850-950 at z 1000: inside the planes, right of the screen
    PortalRect rect = Empty();
    EXPECT_EQ(Portal_ClipRect(&portal, &rect), 0);
    EXPECT_EQ(rect.width, -512);
}

TEST_F(PortalVisibility, ALevelPortalSeenEdgeOnIsStretchedToTheScreenEdge)
{
    // All corners at one height, 40 away: within the plane's band. Projected it covers y 40-240;
    // its normal points down, so it reaches the top of the screen.
    Square(40, 40, true, 0, 0, 30);
    PortalRect rect = Empty();
    ASSERT_EQ(Portal_ClipRect(&portal, &rect), 1);
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.width, 512);
    EXPECT_EQ(rect.height, 240);
}

TEST_F(PortalVisibility, StandingInTheDoorwayGivesTheWholeScreen)
{
    Square(40, 1000, false, 0, 1); // seen from behind, but the player stands across it
    InstanceList* list = Game_GetTracker()->instanceList;
    Instance* player = Instance_TakeFree(list);
    auto* segment = static_cast<MathMatrix*>(Mem_Alloc(sizeof(MathMatrix), MEM_TYPE_GAME_LOOP));
    Math_SetIdentity(segment);
    segment->t = {0, 0, -100};
    player->matrices = segment;
    Game_GetTracker()->player = player;
    PortalRect rect = Empty();
    ASSERT_EQ(Portal_ClipRect(&portal, &rect), 1);
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.width, 512);
    EXPECT_EQ(rect.height, 240);

    std::strcpy(portal.farSide, "warpgate"); // a gate is never forced
    rect = Empty();
    EXPECT_EQ(Portal_ClipRect(&portal, &rect), 0);
}

TEST_F(PortalVisibility, NeighbourFogColourBlendsByDepth)
{
    Square(1000, 100);
    StreamUnit current{};
    Level far{};
    const struct {
        uint32_t own, farColour;
        int16_t nearValue, farValue;
        uint32_t expected;
    } cases[] = {
        {0x302010, 0x302010, 2000, 6000, 0x342414}, // the same colour: quantised
        {0x00FF00, 0x0000FF, 2000, 6000, 0x0000FF}, // before the fog starts
        {0x00FF00, 0x0000FF, 500, 500, 0x0000FF},   // near = far: no fog, no trap
        {0x00FF00, 0x0000FF, 100, 1000, 0x04FC04},  // past the far plane: the current colour
        {0x00FF00, 0x0000FF, 128, 2128, 0x007F7F},  // half way
    };
    for (const auto& c : cases) {
        current.fogColour = c.own;
        far.fogColour = c.farColour;
        far.fogNear = c.nearValue;
        far.fogFar = c.farValue;
        EXPECT_EQ(Stream_NeighbourFogColour(&portal, &current, &far), c.expected) << std::hex << c.expected;
    }
    int32_t index = -1;
    far.fogFar = 32767;
    Stream_NeighbourFogColour(&portal, &current, &far, &index);
    EXPECT_EQ(index, (1000 + 128) >> 2);
    Square(20000, 100);
    Stream_NeighbourFogColour(&portal, &current, &far, &index);
    EXPECT_EQ(index, 3071); // capped at the table's last entry
}

TEST_F(PortalVisibility, NeighbourFogColourFollowsTheShift)
{
    Square(1000, 100);
    StreamUnit current{};
    current.fogColour = 0x000000;
    Level far{};
    far.fogColour = 0x000000;
    far.spectralFogColour = 0x0000FF;
    far.fogNear = 2000;
    far.fogFar = 6000;
    Game_GetTracker()->plane = 1;
    EXPECT_EQ(Stream_NeighbourFogColour(&portal, &current, &far), 0x0000FFu);
    Game_GetTracker()->shiftProgress = 250; // leaving the spectral plane: 3/4 spectral
    EXPECT_EQ(Stream_NeighbourFogColour(&portal, &current, &far), 0x0000BFu);
}

TEST_F(PortalVisibility, BackdropQuadIsLinkedWhenThePoolHasRoom)
{
    auto* table = static_cast<PacketTag*>(Mem_Alloc(4 * 4, MEM_TYPE_GAME_LOOP));
    Gpu_ClearOrderingTableReverse(table, 4);
    auto* bytes = static_cast<uint8_t*>(Mem_Alloc(64, MEM_TYPE_GAME_LOOP));
    PrimPool pool{0, bytes, bytes + 36};
    const PortalRect rect{10, 20, 100, 50};
    Portal_DrawRect(&rect, &pool, 3, table, 0x112233);
    EXPECT_EQ(pool.next.get(), bytes + 36);
    const auto* packet = reinterpret_cast<const uint32_t*>(bytes);
    EXPECT_EQ(PacketTag_Link(table[3]), ConsoleAddressOf(packet) & 0xFFFFFF);
    EXPECT_EQ(PacketTag_Length(packet[0]), 8u);
    const uint32_t expected[8] = {0x38112233, 0x0014000A, 0x112233, 0x0014006E,
                                  0x112233,   0x0046000A, 0x112233, 0x0046006E};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(packet[1 + i], expected[i]) << i;

    Portal_DrawRect(&rect, &pool, 3, table, 0x112233); // no room left
    EXPECT_EQ(pool.next.get(), bytes + 36);
}

} // namespace
