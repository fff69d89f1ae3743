// Shatter: faces into flying FX triangles grouped by direction (small models) or by segment
// (large ones), their settings, floors and ends.
#include "render/effects/shatter.h"

#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/core/random.h"
#include "render/effects.h"
#include "tests/support/fx_scene.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A flat triangle around (x, y) in its segment's space; a diagonal one has its mean exactly there.
std::vector<std::array<int16_t, 4>> Triangle(int16_t x, int16_t y, bool diagonal = false)
{
    // These offsets sum to zero on both axes, so the mean is exactly (x, y).
    if (diagonal)
        return {{int16_t(x - 10), int16_t(y - 10), 0, 0}, {int16_t(x + 10), y, 0, 0}, {x, int16_t(y + 10), 0, 0}};
    // Here the y offsets sum to -5, so the mean lies 5/3 below y. That does not matter for points
    // well away from a diagonal.
    return {{int16_t(x - 5), int16_t(y - 5), 0, 0}, {int16_t(x + 5), int16_t(y - 5), 0, 0}, {x, int16_t(y + 5), 0, 0}};
}

// Takes three consecutive vertices starting at first, which matches the order in which Triangle's
// corners are appended to a segment.
ObjectFace Face(uint16_t first)
{
    ObjectFace face;
    face.a = first;
    face.b = uint16_t(first + 1);
    face.c = uint16_t(first + 2);
    face.flags = 0x08; // unlit
    face.colour = 0x20123456;
    return face;
}

// Each test builds its own model, since the number of segments and the place of the faces decide
// the split, and then inspects the pieces that the shatter linked into the scene's 3D list.
class ShatterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Pieces get random parts in their motion, so a fixed seed keeps the checks repeatable.
        Random_Seed(0);
        scene = FxScene_Start();
    }
    void TearDown() override { FxScene_End(scene); }

    // segments segments; the first owns the faces of the triangles around the points given, the
    // others one triangle each at their rest offsets (0, 0, i * 200), above the first.
    Instance* Model(int32_t segments, const std::vector<std::pair<int16_t, int16_t>>& first,
                    const std::vector<uint32_t>& data = {}, uint32_t flags = 0x200, bool diagonal = false)
    {
        std::vector<FxModelSegment> parts(static_cast<size_t>(segments));
        std::vector<ObjectFace> faces;
        // Face indices count through the whole model in segment order, so this runs on from the
        // first segment into the others instead of restarting at each one.
        uint16_t vertex = 0;
        for (const auto& [x, y] : first) {
            for (const auto& v : Triangle(x, y, diagonal))
                parts[0].vertices.push_back(v);
            faces.push_back(Face(vertex));
            vertex = uint16_t(vertex + 3);
        }
        for (int32_t i = 1; i < segments; ++i) {
            // The offset must fit 16 bits: the 130-segment model reaches 129 x 200 = 25800, and
            // index 163 is the last that fits.
            parts[size_t(i)].rest = {0, 0, int16_t(i * 200)};
            parts[size_t(i)].vertices = Triangle(0, 0);
            faces.push_back(Face(vertex));
            vertex = uint16_t(vertex + 3);
        }
        // The 40 is the bounding radius, which sets how far below the instance the floor lies.
        Object* object = FxScene_PlaceModelObject(parts, faces, flags, data, 40);
        return FxScene_Place(object, 0, 0, 1000);
    }

    // Newest piece first. The cast relies on the link standing at the start of FxPrim. Ended
    // pieces leave the list, so take it again after every step.
    std::vector<FxPrim*> Pieces() const
    {
        std::vector<FxPrim*> pieces;
        for (FxLink* node = scene.fx->list3D.next; node; node = node->next)
            pieces.push_back(reinterpret_cast<FxPrim*>(node));
        return pieces;
    }

    // Pieces of one group share a matrix, so the number of distinct matrices is the number of
    // groups.
    static std::set<FxMatrix*> Matrices(const std::vector<FxPrim*>& pieces)
    {
        std::set<FxMatrix*> matrices;
        for (const FxPrim* p : pieces)
            matrices.insert(p->matrix);
        return matrices;
    }

    FxScene scene;
};

// Each point lies on one axis, so its direction is clear; the order gives groups 0 to 3.
const std::vector<std::pair<int16_t, int16_t>> FOUR_WAYS = {{110, 0}, {-110, 0}, {0, 110}, {0, -110}};

TEST_F(ShatterTest, ASmallModelFliesApartInFourDirectionGroups)
{
    Instance* instance = Model(3, FOUR_WAYS);
    Fx_ShatterByModel(instance, 0, nullptr, 0, nullptr, nullptr, nullptr);
    const std::vector<FxPrim*> pieces = Pieces();
    // Four faces from the first segment and one from each of the other two, which join the four
    // groups without adding one.
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(Matrices(pieces).size(), 4u);
    // Linked at the head: the last face first. Faces 0-3 go +x, -x, +y, -y.
    const FxPrim* right = pieces[5];
    const FxPrim* left = pieces[4];
    const FxPrim* up = pieces[3];
    const FxPrim* down = pieces[2];
    EXPECT_GT(right->vx, 0);
    EXPECT_LT(left->vx, 0);
    EXPECT_GT(up->vy, 0);
    EXPECT_LT(down->vy, 0);
    EXPECT_EQ(right->colour, 0x20123456u);
    // The piece's vertices with its group's translation give the face back in world space.
    EXPECT_EQ(right->x + right->v0.x, 105);
    EXPECT_EQ(right->v0.w, 1000 - 40); // the floor: instance z less the bounding radius
}

TEST_F(ShatterTest, TheSplitFollowsTheSegmentCountUnlessTheSmallSplitIsAsked)
{
    struct Case {
        int32_t segments;
        int32_t flags;
        size_t groups;
    };
    // Up to four segments the split is by direction, giving four groups however many segments
    // there are. Five segments give one group each, unless SHATTER_SMALL brings back the direction
    // split.
    for (const Case c : {Case{3, 0, 4}, Case{4, 0, 4}, Case{5, 0, 5}, Case{5, SHATTER_SMALL, 4}}) {
        SCOPED_TRACE(c.segments);
        // Each case needs an empty piece list and a full stock of matrices, so the scene is
        // replaced; TearDown ends the last one.
        FxScene_End(scene);
        scene = FxScene_Start();
        Instance* instance = Model(c.segments, {{110, 0}, {-110, 0}, {0, 110}, {0, -110}});
        Fx_ShatterInstance(instance, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, c.flags);
        const std::vector<FxPrim*> pieces = Pieces();
        EXPECT_EQ(pieces.size(), size_t(4 + c.segments - 1));
        EXPECT_EQ(Matrices(pieces).size(), c.groups);
    }
}

TEST_F(ShatterTest, AFaceOnTheDiagonalGoesToTheYGroups)
{
    // The diagonal form is needed here: the plain triangle at (50, 50) would have a mean y of
    // about 48.3, and x would win instead of tying.
    Instance* instance = Model(1, {{50, 50}, {-50, -50}}, {}, 0x200, true);
    Fx_ShatterByModel(instance, 0, nullptr, 0, nullptr, nullptr, nullptr);
    const std::vector<FxPrim*> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_GT(pieces[1]->vy, 0); // group 2
    // Division truncates toward zero, so this accepts a small sideways speed from -7 to 7.
    EXPECT_EQ(pieces[1]->vx / 8, 0);
    EXPECT_LT(pieces[0]->vy, 0); // group 3
}

TEST_F(ShatterTest, SettingsGiveSpeedsLifeFallAndTheShareOfFaces)
{
    ShatterDescription settings;
    settings.speed = 30;
    settings.rise = 50;
    settings.life = 12;
    settings.fall = -3;
    settings.faceDivisor = 2; // 4 faces: every third
    Instance* instance = Model(1, FOUR_WAYS, ObjectWriter_ShatterSettings(settings));
    // The settings are stored in the object's data, and the shatter is handed their address as an
    // integer.
    const int32_t address = int32_t(instance->object->data.address);
    Fx_ShatterInstance(instance, 0, nullptr, 0, address, nullptr, nullptr, nullptr, 0);
    const std::vector<FxPrim*> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 2u); // faces 0 and 3
    // Face 0 flies along +x and face 3 along -y, so the same speed of 30 appears as vx here and as
    // -30 in vy below. The rise goes to vz whatever the group.
    EXPECT_EQ(pieces[1]->vx, 30);
    EXPECT_EQ(pieces[1]->vz, 50);
    EXPECT_EQ(pieces[0]->vy, -30);
    EXPECT_EQ(pieces[0]->life, 12);
    EXPECT_EQ(pieces[0]->az, -3);
    EXPECT_EQ(pieces[0]->v3.w, 0); // no spin range
}

TEST_F(ShatterTest, PiecesFallToTheFloorRestAndEndUnlessTheFloorIsOff)
{
    for (const int32_t flags : {0, int32_t(SHATTER_NO_FLOOR)}) {
        SCOPED_TRACE(flags);
        FxScene_End(scene);
        scene = FxScene_Start();
        Instance* instance = Model(3, FOUR_WAYS);
        Fx_ShatterInstance(instance, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, flags);
        bool stopped = false;
        // Stops one step short of the life of 32, or sooner once every piece has gone. The flag is
        // sampled after each step because a stopped piece soon leaves the list.
        for (int32_t step = 0; step < 31 && !Pieces().empty(); ++step) {
            FxScene_Steps(scene, 1);
            for (const FxPrim* p : Pieces())
                stopped |= (p->flags & FXP_STOPPED) != 0;
        }
        EXPECT_EQ(stopped, flags == 0);
        FxScene_Steps(scene, 4);
        EXPECT_TRUE(Pieces().empty()); // a life of 32, or 6 more steps on the floor
        // Walks the free list to show that every group gave its matrix back; one still held by a
        // finished group would leave the count short.
        int32_t freeMatrices = 0;
        for (FxLink* node = scene.fx->freeMatrices.next; node; node = node->next)
            ++freeMatrices;
        EXPECT_EQ(freeMatrices, FX_MATRIX_COUNT);
    }
}

TEST_F(ShatterTest, SegmentsPastTheMapJoinGroupsOfTheirOwnModel)
{
    // The first segment has no faces here, so only the segments at rest offsets make pieces.
    Instance* instance = Model(130, {});
    Fx_ShatterByModel(instance, 0, nullptr, 0, nullptr, nullptr, nullptr);
    const std::vector<FxPrim*> pieces = Pieces();
    EXPECT_EQ(pieces.size(), 129u); // one face a segment after the first
    // The groups use up every matrix, and the remaining pieces share those already taken.
    EXPECT_EQ(Matrices(pieces).size(), size_t(FX_MATRIX_COUNT));
}

TEST_F(ShatterTest, WithNoFreeMatrixNothingBreaks)
{
    // Fx_TakeMatrix returns null once the free list is empty, which ends the loop.
    while (Fx_TakeMatrix(scene.fx)) {
    }
    // Captured and thrown away, so that anything printed while matrices are short stays out of the
    // test output.
    testing::internal::CaptureStdout();
    Instance* instance = Model(3, FOUR_WAYS);
    Fx_ShatterByModel(instance, 0, nullptr, 0, nullptr, nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    // A piece needs its group's matrix, so none may be linked without one.
    EXPECT_TRUE(Pieces().empty());
}

} // namespace
