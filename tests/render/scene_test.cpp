// The scene drawing over the real ordering table without a display: the camera's matrices, the
// view test, instances culled and drawn, animated textures, terrain trees culled and their faces
// drawn, split and clipped, glows on segments, the ground shadow and probe.
#include "render/scene.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/model.h"
#include "engine/level/objects.h"
#include "platform/api/gte.h"
#include "render/effects/fx_records.h"
#include "render/effects/primitives.h"
#include "render/instance_effects.h"
#include "render/lighting.h"
#include "render/terrain.h"
#include "tests/support/instance_world.h"
#include "tests/support/scene_world.h"
#include "world/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The camera 300 above the floor, 2000 back along -y, looking along +y.
constexpr MathVector EYE = {0, -2000, 300};

// The screen x is the low half of a packed corner word. The cast to 16 bits restores the sign, so
// 0xFFFF reads as -1 and corners left of the screen compare correctly.
int32_t X(uint32_t xy)
{
    return int16_t(xy & 0xFFFF);
}
int32_t Y(uint32_t xy)
{
    // The shift is unsigned and leaves the high half; the cast then gives it back its sign.
    return int16_t(xy >> 16);
}

// The GPU code of a packet's first colour word (after a draw-mode word when there is one).
uint32_t CodeOf(const DrawnPacket& packet)
{
    // 0xE1 is the GPU's draw-mode command. It carries no shape, so the code is taken from the word
    // after it.
    const uint32_t word = (packet.words[0] >> 24) == 0xE1 ? packet.words[1] : packet.words[0];
    return word >> 24;
}

// Counts the packets whose code matches in the bits of the mask. A mask of 0xFC drops the two
// lowest bits, semi-transparency and raw texture, so 0x20 and 0x22 both count as a flat triangle.
int32_t CountCode(const std::vector<DrawnPacket>& packets, uint32_t mask, uint32_t code)
{
    return int32_t(std::count_if(packets.begin(), packets.end(),
                                 [&](const DrawnPacket& p) { return (CodeOf(p) & mask) == code; }));
}

// The world has z up and the view has y down and z ahead, so view y is minus world z and view z is
// world y. Each translation is minus the rotated eye: (100, 200, 300) gives (-100, 300, -200).
TEST(SceneDrawing, TheCameraMatricesSwapTheAxesWidenTheScreenRowAndInvert)
{
    SceneWorld_Start(SceneWorld_TexturedGrid(2, 2, 100));
    SceneWorld_Look({100, 200, 300}, {0, 0, 0});
    const CameraState* camera = Camera_GetState();
    const MathMatrix& draw = *camera->matrix;
    const MathMatrix& view = *camera->drawMatrices[0];
    const MathMatrix& back = *camera->drawMatrices[1];
    using Rows = std::array<std::array<int16_t, 3>, 3>;
    // Only the first row of the drawing matrix is widened by 8/5: 4096 becomes 6553. The view
    // matrix below keeps 4096, and so does its inverse.
    EXPECT_EQ(draw.m, (Rows{{{6553, 0, 0}, {0, 0, -4096}, {0, 4096, 0}}}));
    EXPECT_EQ(view.m, (Rows{{{4096, 0, 0}, {0, 0, -4096}, {0, 4096, 0}}}));
    EXPECT_EQ(back.m, (Rows{{{4096, 0, 0}, {0, 0, 4096}, {0, -4096, 0}}}));
    // -100 x 6553 >> 12 rounds toward minus infinity.
    EXPECT_EQ(draw.t, (std::array<int32_t, 3>{-160, 300, -200}));
    EXPECT_EQ(view.t, (std::array<int32_t, 3>{-100, 300, -200}));
    // The inverse maps the view's origin to the eye, so its translation is the camera position
    // itself.
    EXPECT_EQ(back.t, (std::array<int32_t, 3>{100, 200, 300}));
}

TEST(SceneDrawing, PlaneMatricesAndTheInverseOfAScaledTransform)
{
    SceneWorld_Start(SceneWorld_TexturedGrid(2, 2, 100));
    using Rows = std::array<std::array<int16_t, 3>, 3>;
    MathMatrix m{};
    const MathVector point = {0, 0, 100};
    // The second normal leans by a few units of 4096, yet it must give the same upright matrix as
    // an exact one.
    const MathVector down = {0, 0, -4096}, nearlyUp = {3, -4, 4096};
    Draw_MatrixFromNormal(&m, &down, &point); // the half turn, no angles taken
    EXPECT_EQ(m.m, (Rows{{{4096, 0, 0}, {0, -4096, 0}, {0, 0, -4096}}}));
    // The translation is minus the rotated point, so the matrix takes the point to the origin. The
    // half turn flips z, and -(-100) gives 100; without a turn it is -100, as below.
    EXPECT_EQ(m.t, (std::array<int32_t, 3>{0, 0, 100}));
    Draw_MatrixFromNormal(&m, &nearlyUp, &point);
    EXPECT_EQ(m.m, (Rows{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}));
    EXPECT_EQ(m.t, (std::array<int32_t, 3>{0, 0, -100}));

    // Twice the size on every axis, moved 100 along x: the inverse undoes the move only.
    const MathMatrix scaled = {{{{8192, 0, 0}, {0, 8192, 0}, {0, 0, 8192}}}, 1, {100, 0, 0}};
    MathMatrix inverse{};
    Draw_InvertTransform(&inverse, &scaled);
    // The scale is dropped, not inverted: the rows come back as 4096 where a true inverse of 8192
    // would hold 2048.
    EXPECT_EQ(inverse.m, (Rows{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}}));
    EXPECT_EQ(inverse.t, (std::array<int32_t, 3>{-100, 0, 0}));
}

// A sphere that only touches a plane is out. With radius 100, a centre at depth -100 gives -100 +
// 100 = 0 and is rejected, while -99 gives 1 and is kept; the far plane works the same way.
TEST(SceneDrawing, TheViewTestOfASphereIsStrictOnEveryPlane)
{
    SceneWorld_Start(SceneWorld_TexturedGrid(2, 2, 100));
    SceneWorld_Look({0, 0, 0}, {0, 0, 0});
    const CameraState* camera = Camera_GetState();
    // The far distance is read from the camera, so the two cases at the far edge follow whatever
    // the camera uses.
    const int16_t far = int16_t(camera->farDistance);
    struct Case {
        MathVector centre;
        bool kept;
    };
    const Case cases[] = {
        {{0, -100, 0}, false},               // exactly -r behind the camera
        {{0, -99, 0}, true},                 //
        {{0, int16_t(far + 100), 0}, false}, // exactly far + r ahead
        {{0, int16_t(far + 99), 0}, true},   //
        {{-3000, 1000, 0}, false},           // well left of the view
        {{0, 1000, 3000}, false},            // well above it
        {{0, 1000, 0}, true},                //
    };
    for (const Case& c : cases)
        EXPECT_EQ(Draw_SphereInView(camera, &c.centre, 100), c.kept)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;
}

TEST(SceneDrawing, InstancesInViewAreDrawnAndMarkedAndTheOthersCulledOrSkipped)
{
    SceneWorld world = SceneWorld_Start(SceneWorld_TexturedGrid(2, 2, 10));
    Object* object = SceneWorld_PlaceModel(SceneWorld_Square(100, 0x0000FF));
    Instance* ahead = InstanceWorld_Place(object, 0, 0, 300);
    Instance* behind = InstanceWorld_Place(object, 0, -4000, 300);
    Instance* hidden = InstanceWorld_Place(object, 300, 0, 300);
    // This instance lies in view, so 0x800 is the only reason for it to be skipped.
    hidden->flags |= 0x800;
    // Setting the drawn mark beforehand shows that culling clears it. Starting from a clear flag,
    // the check below would pass even if culling left the flag alone.
    behind->flags |= 0x200; // drawn last frame
    SceneWorld_Look(EYE, {0, 0, 0});
    SceneWorld_Draw(world);
    EXPECT_EQ(g_Scene.drawnInstances, 1);
    EXPECT_TRUE(ahead->flags & 0x200);
    EXPECT_FALSE(behind->flags & 0x200);
    EXPECT_FALSE(hidden->flags & 0x200);
    const std::vector<DrawnPacket> packets = SceneWorld_Packets(world);
    int32_t squares = 0;
    for (const DrawnPacket& p : packets) {
        // Keeps the model's flat untextured triangles and passes over the floor, whose packets are
        // textured and shaded.
        if ((CodeOf(p) & 0xFC) != 0x20)
            continue;
        ++squares;
        // A flat triangle has one colour word and then its three corners, so they are words 1 to
        // 3. 256 is the middle of the 512-wide screen.
        for (int k = 0; k < 3; ++k) // the square's corners lie around the screen centre
            EXPECT_LT(std::abs(X(p.words[1 + k]) - 256), 60);
    }
    // One square is two triangles, so a second drawn instance would make this 4.
    EXPECT_EQ(squares, 2);
}

TEST(SceneDrawing, ThePlaneCutPathDrawsOnlyAModelThatPassedTheLoadCheck)
{
    SceneWorld world = SceneWorld_Start(SceneWorld_TexturedGrid(2, 2, 10));
    Object* object = SceneWorld_PlaceModel(SceneWorld_Square(100, 0x0000FF));
    Instance* cut = InstanceWorld_Place(object, 0, 0, 300);
    // With the plane 1000 below, nothing of the square is cut away. The cut path still runs and
    // must give both triangles.
    cut->cutPlane = {{0, 0, 4096}, INSTANCE_CUT_ON | INSTANCE_CUT_VALID, -1000}; // the plane far below
    SceneWorld_Look(EYE, {0, 0, 0});
    SceneWorld_Draw(world);
    EXPECT_EQ(CountCode(SceneWorld_Packets(world), 0xFC, 0x20), 2);

    // A model the check refused (too many vertices for the work area) is not drawn cut either:
    // its vertices are never transformed into the work area.
    Model* model = object->models.get()[0];
    // Only the result of the load check is withdrawn. The model data stays sound, so nothing but
    // this field can keep it from being drawn.
    model->checked = 0;
    // The pattern makes a write show: a transform into the work area would leave bytes other than
    // 0xA5.
    std::fill(g_Scene.workArea.begin(), g_Scene.workArea.end(), uint8_t(0xA5));
    SceneWorld_Draw(world);
    EXPECT_EQ(CountCode(SceneWorld_Packets(world), 0xFC, 0x20), 0);
    EXPECT_TRUE(std::all_of(g_Scene.workArea.begin(), g_Scene.workArea.end(), [](uint8_t b) { return b == 0xA5; }));
}

TEST(SceneDrawing, AModelsUvAnimationsCopyTheFrameOfTheListBehindItsWordAt32)
{
    SceneWorld_Start(SceneWorld_TexturedGrid(2, 2, 10));
    ObjectModelEntry description = SceneWorld_Square(100, 0x0000FF);
    description.uvEntries = 2; // 2 frames each, periods 1 and 2
    Object* object = SceneWorld_PlaceModel(description);
    const Model* model = object->models.get()[0];
    uint32_t listAddress = 0;
    // The word is the address as the console stores it, not a host pointer. It is copied out as
    // bytes and turned into a pointer by HostPointerOf.
    std::memcpy(&listAddress, reinterpret_cast<const uint8_t*>(model) + 32, 4);
    ASSERT_NE(listAddress, 0u);
    const uint32_t* list = HostPointerOf<const uint32_t>(listAddress);
    ASSERT_EQ(list[0], 2u);
    // Word 0 is the number of rows and each row takes three words with its target first, so the
    // two targets are words 1 and 4.
    const uint8_t* targets[2] = {HostPointerOf<const uint8_t>(list[1]), HostPointerOf<const uint8_t>(list[4])};
    // Frame f gives row e's frame 1 + (f / period) % 2 over its target.
    struct Case {
        int32_t frame;
        uint8_t first, second;
    };
    // Frame 2 with period 1 gives 2 % 2 = 0, the first row's frame 1; with period 2 it gives 1 % 2
    // = 1, the second row's frame 2. After -1 the targets hold the same bytes as after frame 2.
    for (const Case c : {Case{0, 0xA1, 0xB1}, Case{1, 0xA2, 0xB1}, Case{2, 0xA1, 0xB2}, Case{-1, 0xA1, 0xB2}}) {
        EXPECT_EQ(Draw_AnimateUvSet(model, c.frame), c.frame);
        EXPECT_EQ(targets[0][0], c.first) << c.frame;
        EXPECT_EQ(targets[1][0], c.second) << c.frame;
    }
}

TEST(SceneDrawing, AnAnimatedTextureCopiesOnlyWhenItsFrameChanges)
{
    LevelDescription level = SceneWorld_TexturedGrid(2, 2, 10);
    LevelTextureAnim anim;
    // A position packs x in the low half and y in the high half; a size packs width and height the
    // same way. Rectangle A is the image and B the palette.
    anim.destinationA = 640 | 256 << 16;
    anim.sizeA = 16 | 16 << 16;
    anim.destinationB = 0 | 480 << 16;
    anim.sizeB = 16 | 1 << 16;
    anim.period = 4;
    // The two frames differ in the image source, x 704 against 720, and share the palette source.
    // A change of frame therefore needs one copy, not two.
    anim.frames = {{704 | 256 << 16, 16 | 480 << 16}, {720 | 256 << 16, 16 | 480 << 16}};
    level.terrainTextureAnims = {anim};
    LevelTextureAnim still = anim;
    still.period = 0; // no cycling, and no division by it
    level.textureAnims = {still};
    SceneWorld world = SceneWorld_Start(level);
    PrimPool* pool = world.pool;
    // Runs one frame over the terrain's list and the level's list and returns how many packets the
    // pool gained, which here is the number of copies.
    auto copies = [&](uint32_t frame) {
        const uint32_t before = pool->count;
        Draw_AnimateUnitTextures(world.level->terrain->textureAnims, frame, pool, world.table);
        Draw_AnimateUnitTextures(world.level->textureAnims, frame, pool, world.table);
        return pool->count - before;
    };
    // The order of the three calls matters, since each is judged against the frame the one before
    // it left: 0 / 4 and 3 / 4 are both frame 0, and 4 / 4 is frame 1.
    EXPECT_EQ(copies(0), 4u); // both rectangles of both records leave their start
    EXPECT_EQ(copies(3), 0u); // the same frame
    EXPECT_EQ(copies(4), 1u); // the image moves to frame 1; the palette is the same
    const std::vector<DrawnPacket> packets = SceneWorld_Packets(world);
    ASSERT_EQ(packets.size(), 5u);
    // The last entry is drawn first, so the copies are done before the polygons that use the
    // texture.
    EXPECT_EQ(packets[0].entry, 3071);
    // A packet is put at the head of its entry, so the newest copy is read first. Its words clear
    // the texture cache, start a copy within video memory, and give source, destination and size;
    // source x 720 is frame 1.
    EXPECT_EQ(packets[0].words,
              (std::vector<uint32_t>{0x01000000, 0x80000000, 720 | 256 << 16, 640 | 256 << 16, 16 | 16 << 16}));
}

TEST(TerrainDrawing, TreesBehindTheCameraGiveNoLeavesAndThoseAheadComeNearestFirst)
{
    SceneWorld world = SceneWorld_Start(SceneWorld_TexturedGrid(40, 50, 200)); // 4000 faces
    const TerrainLeafList& list = g_TerrainDraw.list;
    // A full turn is 4096, so 2048 turns the camera round and leaves the whole floor behind it.
    SceneWorld_Look({0, -9000, 300}, {0, 0, 2048}); // looking away along -y
    SceneWorld_Draw(world);
    EXPECT_EQ(list.count, 0);

    SceneWorld_Look({0, -4000, 300}, {0, 0, 0});
    SceneWorld_Draw(world);
    ASSERT_GT(list.count, 10);
    EXPECT_LT(list.count, 40 * 50);
    // The distance along x plus the distance along y from the camera at (0, -4000). A leaf is
    // stored as an address whose first bytes are read as its centre.
    auto distance = [&](int32_t i) {
        const auto* centre = HostPointerOf<MathVector>(list.leaves[size_t(i)]);
        return std::abs(centre->x) + std::abs(centre->y + 4000);
    };
    // Compares just the two ends of the list, so it shows the direction of the order and not that
    // every neighbouring pair is sorted.
    EXPECT_LT(distance(0), distance(list.count - 1));
    EXPECT_LT(distance(0), 2000);
}

TEST(TerrainDrawing, OnlyFacesInViewAreDrawnAndThePacketsStayOnTheTable)
{
    SceneWorld world = SceneWorld_Start(SceneWorld_TexturedGrid(40, 50, 200));
    SceneWorld_Look({0, -4000, 300}, {0, 0, 0});
    // The counter starts from 0 so that it can be compared with the packets of this one draw.
    g_TerrainDraw.packets = 0;
    SceneWorld_Draw(world);
    const std::vector<DrawnPacket> packets = SceneWorld_Packets(world);
    ASSERT_FALSE(packets.empty());
    EXPECT_LT(packets.size(), 4000u);
    // Equal counts mean that each packet counted was also linked into the table, with none lost.
    EXPECT_EQ(int32_t(packets.size()), g_TerrainDraw.packets);
    for (const DrawnPacket& p : packets)
        EXPECT_TRUE((CodeOf(p) & 0xF4) == 0x34) << std::hex << CodeOf(p); // GT3 or GT4

    SceneWorld_Look({0, -9000, 300}, {0, 0, 2048});
    SceneWorld_Draw(world);
    // The table is emptied at each draw; packets left from the first view would show up here.
    EXPECT_TRUE(SceneWorld_Packets(world).empty());
}

// One large face 100 below the camera, from near to far ahead of it.
SceneWorld OneFace(int16_t nearY, int16_t farY, int16_t half, int16_t fogNear = 20000)
{
    LevelDescription level = SceneWorld_TexturedGrid(1, 1, 10);
    // The grid supplies the textures and settings, but its faces, trees and normals go together: a
    // tree names faces by index and must not outlive them.
    level.faces.clear();
    level.trees.clear();
    level.normals.clear();
    LevelWriter_AddFace(level, {{{int16_t(-half), nearY, 0}, {half, nearY, 0}, {half, farY, 0}}});
    // The leaf takes the faces from index 0 on, so the face has to be added before the tree.
    LevelWriter_AddLeafTree(level, 0);
    level.faces[0].texture = 0;
    // The default of 20000 lies far beyond the faces these tests place, so fog appears only where
    // a test asks for a nearer start.
    level.materialFog[0] = fogNear;
    level.fogColour = 0x202020;
    SceneWorld world = SceneWorld_Start(level);
    SceneWorld_Look({0, 0, 100}, {0, 0, 0});
    return world;
}

TEST(TerrainDrawing, FacesAreSplitNearTheCameraAndClippedWhereTheyCrossItsNearPlane)
{
    struct Case {
        int16_t nearY, farY, half;
        bool split, clipped;
    };
    const Case cases[] = {
        {3000, 4000, 200, false, false}, // far and small: one triangle
        {400, 700, 100, true, false},    // nearest corner within 640: split into pieces
        {-200, 2000, 300, true, true},   // a corner behind the camera: pieces reach the near clip
    };
    for (const Case& c : cases) {
        SceneWorld world = OneFace(c.nearY, c.farY, c.half);
        SceneWorld_Draw(world);
        const std::vector<DrawnPacket> packets = SceneWorld_Packets(world);
        ASSERT_FALSE(packets.empty()) << c.nearY;
        EXPECT_EQ(packets.size() > 1, c.split) << c.nearY << " gave " << packets.size();
        // The level has a single triangle and splitting it gives triangles again. A shaded
        // textured quad, 0x3C, can therefore come only from clipping.
        EXPECT_EQ(CountCode(packets, 0xFC, 0x3C) > 0, c.clipped) << c.nearY; // GT4 from the clip
        for (const DrawnPacket& p : packets)
            EXPECT_TRUE(p.entry >= 40 && p.entry < 3072) << p.entry;
    }
}

TEST(TerrainDrawing, FacesBeyondTheFogNearGetAFogLayerAndFacesBeyondTheFarAreNotDrawn)
{
    SceneWorld world = OneFace(3000, 4000, 200, 1000);
    SceneWorld_Draw(world);
    std::vector<DrawnPacket> packets = SceneWorld_Packets(world);
    // Fog starts at 1000 and the face lies from 3000 to 4000, so it gives two packets: the fog
    // layer and the triangle itself.
    ASSERT_EQ(packets.size(), 2u);
    // The layer is linked after the triangle into its entry, so it is drawn first.
    EXPECT_EQ(packets[0].words[0], 0xE1000640u);
    // 0x30 is a shaded triangle without texture. The draw-mode word before it selects subtractive
    // blending, so the layer darkens what is behind before the triangle is added.
    EXPECT_EQ(packets[0].words[1] >> 24, 0x30u);
    EXPECT_EQ(packets[1].words[0] >> 24, 0x36u); // the triangle turns semi-transparent
    // Word 5 of a textured shaded triangle holds the second corner's texture position, with the
    // texture page in its high half. Bits 21 and 22 are the page's blend mode, and 1 there is
    // additive.
    EXPECT_EQ(packets[1].words[5] & 0x600000, 0x200000u) << std::hex << packets[1].words[5]; // additive

    // The nearest corner is at 3000, so a far limit of 2000 leaves the whole face out.
    world.level->fogFar = 2000;
    SceneWorld_Draw(world);
    EXPECT_TRUE(SceneWorld_Packets(world).empty());
}

TEST(TerrainDrawing, ALeafLongerThanItsRoomCheckStopsAtThePoolsEndWithALine)
{
    // 200 faces in one leaf: some 8000 bytes of packets behind a check of 3072.
    LevelDescription level = SceneWorld_TexturedGrid(10, 10, 100);
    level.trees.clear();
    LevelWriter_AddLeafTree(level, 0);
    SceneWorld world = SceneWorld_Start(level);
    SceneWorld_Look({0, -1500, 300}, {0, 0, 0});
    SceneWorld_Draw(world);
    const size_t all = SceneWorld_Packets(world).size();
    PrimPool* pool = world.pool;
    const ConsolePtr<uint8_t> end = pool->end;
    // Leaves 8 bytes more than the leaf's room check asks for. The check passes, and the drawing
    // has to notice the end by itself while it writes the faces.
    pool->end = world.poolStart + 3072 + 8;
    testing::internal::CaptureStdout();
    SceneWorld_Draw(world);
    const std::string out = testing::internal::GetCapturedStdout();
    const size_t cut = SceneWorld_Packets(world).size();
    // This compares with the shortened end, so it has to come before the real end is put back.
    EXPECT_LE(pool->next.address, pool->end.address);
    pool->end = end;
    EXPECT_GT(all, 100u);
    // A textured shaded triangle takes 40 bytes, a tag and nine words. 3080 / 40 = 77 whole
    // packets fit, and a cut packet would not be linked.
    EXPECT_EQ(cut, 3080u / 40);
    EXPECT_NE(out.find("[brenmoriat] terrain drawing: the primitive pool is full"), std::string::npos) << out;
}

TEST(InstanceEffects, SegmentGlowsAreDrawnInFrontOfTheCameraAndNothingBehindIt)
{
    SceneWorld world = SceneWorld_Start(SceneWorld_TexturedGrid(2, 2, 10));
    ObjectModelEntry model = SceneWorld_Square(50, 0xFFFFFF);
    model.segments.resize(2);
    // A last vertex of -1 makes segment 1 own no vertices. It exists only to have a matrix, which
    // marks the other end of the second glow.
    model.segments[1].firstVertex = 0;
    model.segments[1].lastVertex = -1;
    Object* object = SceneWorld_PlaceModel(model);
    Instance* instance = InstanceWorld_Place(object, 0, 0, 300);
    auto* matrices = static_cast<MathMatrix*>(instance->matrices.get());
    matrices[1].t = {200, 0, 300};
    SceneWorld_Look(EYE, {0, 0, 0});
    // The glows are drawn directly and not through SceneWorld_Draw, so the test has to clear the
    // table itself before each one.
    Gpu_ClearOrderingTableReverse(world.table, 3072);
    PrimPool* pool = world.pool;

    uint8_t* next = Draw_SegmentGlow(instance, 0, pool, world.table, 0x4080C0, 40, 40);
    EXPECT_EQ(next, pool->next.get());
    std::vector<DrawnPacket> packets = SceneWorld_Packets(world);
    ASSERT_EQ(packets.size(), 4u); // a lozenge of four halo quads
    for (const DrawnPacket& p : packets)
        EXPECT_EQ(p.words[0], 0xE1000620u); // additive

    Gpu_ClearOrderingTableReverse(world.table, 3072);
    // The colour's top byte is 1 here and 0 in the call above, and the draw mode changes from
    // additive to subtractive with it.
    Draw_TwoSegmentGlow(instance, 0, 1, pool, world.table, 0x01FFFFFF, 30);
    packets = SceneWorld_Packets(world);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0].words[0], 0xE1000640u); // subtractive
    // Stretched along the segments: wider than tall.
    int32_t left = 1 << 20, right = -(1 << 20), top = 1 << 20, bottom = -(1 << 20);
    for (const DrawnPacket& p : packets)
        for (int k = 0; k < 4; ++k) {
            // After the draw-mode word, colours and corners alternate, so the four corners are
            // words 2, 4, 6 and 8.
            left = std::min(left, X(p.words[2 + 2 * k]));
            right = std::max(right, X(p.words[2 + 2 * k]));
            top = std::min(top, Y(p.words[2 + 2 * k]));
            bottom = std::max(bottom, Y(p.words[2 + 2 * k]));
        }
    EXPECT_GT(right - left, 2 * (bottom - top));

    Gpu_ClearOrderingTableReverse(world.table, 3072);
    // The eye is at y -2000, so -4000 puts the segment behind it. The call must still return the
    // pool's next free byte, although it adds nothing.
    matrices[0].t = {0, -4000, 300}; // behind the camera
    next = Draw_SegmentGlow(instance, 0, pool, world.table, 0x4080C0, 40, 40);
    EXPECT_EQ(next, pool->next.get());
    EXPECT_TRUE(SceneWorld_Packets(world).empty());
}

TEST(InstanceEffects, AColourCycleBlendsItsColoursOnlyOnADrawnInstance)
{
    SceneWorld world = SceneWorld_Start(SceneWorld_TexturedGrid(2, 2, 10));
    Object* object = SceneWorld_PlaceModel(SceneWorld_Square(50, 0xFFFFFF));
    Instance* instance = InstanceWorld_Place(object, 0, 0, 300);
    SceneWorld_Look(EYE, {0, 0, 0});
    // No time passes between the calls, so the blends below depend on the clock values the test
    // sets.
    Game_GetTracker()->frameMilliseconds = 0;
    const uint32_t colours[2] = {0x020000FF, 0x0000FF00};
    FxColourCycle glow{};
    glow.header.type = FX_RECORD_COLOUR_CYCLE;
    glow.header.time = -1;
    glow.clock = 100;
    glow.colours = colours;
    glow.colourCount = 2;
    glow.perColour = 100;
    glow.size = glow.size2 = 40;
    glow.segmentCount = glow.segmentSpan = 1;
    // Without the drawn mark, 0x200, the call returns null and leaves the clock where it was.
    EXPECT_EQ(Draw_InstanceGlowOf(instance, nullptr, world.pool, world.table, &glow), nullptr); // not drawn
    EXPECT_EQ(glow.clock, 100u);
    instance->flags |= 0x200;
    ASSERT_NE(Draw_InstanceGlowOf(instance, nullptr, world.pool, world.table, &glow), nullptr);
    // Clock 100 of 100 a colour: the blend's 4096 wraps to 0, the previous colour with its top byte.
    EXPECT_EQ(glow.colour, 0x020000FFu);
    glow.clock = 150;
    Draw_InstanceGlowOf(instance, nullptr, world.pool, world.table, &glow);
    // 49 x 4096 / 100 = 2007. Red falls to 255 x 2089 / 4096 = 130, 0x82, and green rises to 255 x
    // 2007 / 4096 = 124, 0x7C; the top byte stays 2.
    EXPECT_EQ(glow.colour, 0x02007C82u) << std::hex << glow.colour; // 49 / 100 of the way: 2007 / 4096
    // A time per colour of 0 does not cycle.
    glow.perColour = 0;
    // A value that is neither of the two colours nor a blend of them, so any cycling would show.
    glow.colour = 0x123456;
    Draw_InstanceGlowOf(instance, nullptr, world.pool, world.table, &glow);
    EXPECT_EQ(glow.colour, 0x123456u);
}

TEST(Lighting, TheGroundProbeFindsTheFloorAndTheShadowShrinksWithHeight)
{
    LevelDescription level = SceneWorld_TexturedGrid(4, 4, 1000);
    SceneWorld world = SceneWorld_Start(level);
    Object* object = SceneWorld_PlaceModel(SceneWorld_Square(240, 0xFFFFFF));
    Instance* instance = InstanceWorld_Place(object, 0, 0, 0);
    // The mark a draw would leave is set by hand, because this test never runs SceneWorld_Draw.
    instance->flags |= 0x200;
    instance->flags2 |= 0x40;
    SceneWorld_Look({0, -3000, 400}, {0, 0, 0});
    // Puts the instance at a height, lets the probe find the floor and returns the width of the
    // shadow on screen. The update has to come before the shadow, which is drawn at the ground it
    // found.
    auto shadowWidth = [&](int16_t height) {
        instance->position.z = height;
        // A wrong height of 999 is planted first, so a probe that did nothing would be noticed.
        instance->groundPoint = {0, 0, 999};
        Light_UpdateInstances(Game_GetTracker()->instanceList);
        EXPECT_NEAR(instance->groundPoint.z, 0, 2) << height;
        EXPECT_EQ(instance->groundNormal.z, 4096) << height;
        Gpu_ClearOrderingTableReverse(world.table, 3072);
        Light_DrawShadow(Camera_GetState()->matrix, instance, world.pool, world.table);
        int32_t left = 1 << 20, right = -(1 << 20);
        for (const DrawnPacket& p : SceneWorld_Packets(world))
            for (int k = 0; k < 3; ++k) {
                left = std::min(left, X(p.words[2 + 2 * k]));
                right = std::max(right, X(p.words[2 + 2 * k]));
            }
        return right - left;
    };
    const int32_t ground = shadowWidth(0);
    // The shadow shrinks evenly and is gone at 1280, so at 640 it is (1280 - 640) / 1280 = 1/2 as
    // wide.
    const int32_t half = shadowWidth(640);
    // The ring of radius 128 at 360 x 4096 / 480 = 3072 (3/4), 3000 away: 192 x 8/5 x 320 / 3000 across.
    EXPECT_NEAR(ground, 33, 2);
    EXPECT_NEAR(half, ground / 2, 3);
    // With no packets the limits keep their starting values, and -(1 << 20) - (1 << 20) is -(2 <<
    // 20).
    EXPECT_EQ(shadowWidth(1280), -(2 << 20)); // nothing at 1280 above
}

} // namespace
