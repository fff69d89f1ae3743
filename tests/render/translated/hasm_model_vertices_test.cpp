// The vertex pass: projection in groups of three and singles, segment matrices, lighting with and
// without vertex colours, the current fade and the off-screen flags.
#include "render/translated/hasm_models.h"

#include "platform/api/gte.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_matrix.h"
#include "tests/support/model_scene.h"

#include <gtest/gtest.h>

namespace {

uint32_t XY(int32_t x, int32_t y)
{
    return uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF);
}

// n vertices along x, 100 apart, lit by normal 0.
std::vector<std::array<int16_t, 4>> Row(int n, int16_t x0 = 0)
{
    std::vector<std::array<int16_t, 4>> vertices;
    for (int k = 0; k < n; ++k)
        vertices.push_back({int16_t(x0 + 100 * k), 0, 0, 0});
    return vertices;
}

TEST(HasmModelVertices, GroupsAndSinglesProjectEveryVertexOfEverySegmentInOrder)
{
    // Segment 0: vertices 0-4 (one group and two singles); segment 1 owns nothing (5..4) but takes
    // its matrix; segment 2: vertex 5, moved 50 down by its own matrix.
    ObjectModelEntry entry = ModelScene_OneSegment(Row(6), {});
    entry.segments.resize(3);
    entry.segments[0].lastVertex = 4;
    entry.segments[1] = {};
    entry.segments[1].firstVertex = 5;
    entry.segments[1].lastVertex = 4;
    entry.segments[2] = {};
    entry.segments[2].firstVertex = 5;
    entry.segments[2].lastVertex = 5;
    ModelScene scene = ModelScene_Start(entry);
    ASSERT_EQ(scene.model->checked, MODEL_CHECKED);
    scene.segmentMatrices[1].t = {0, 999, 0};
    scene.segmentMatrices[2].t = {0, 50, 0};
    const uint32_t flags = ModelScene_Transform(scene);

    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(scene.screen[k].xy, XY(256 + 32 * k, 120)) << k;
        EXPECT_EQ(scene.screen[k].z, 1000u) << k;
    }
    EXPECT_EQ(scene.screen[5].xy, XY(256 + 160, 136));
    EXPECT_EQ(flags & GTE_FLAG_SX2, 0u);
}

TEST(HasmModelVertices, FlagsKeepOnlyWhatEveryProjectionRaised)
{
    // Every vertex far left of the GTE's screen limit, then one of them inside it.
    ModelScene scene = ModelScene_Start(ModelScene_OneSegment(Row(4, -9000), {}));
    EXPECT_NE(ModelScene_Transform(scene) & GTE_FLAG_SX2, 0u);
    scene = ModelScene_Start(
        ModelScene_OneSegment({{-9000, 0, 0, 0}, {-8000, 0, 0, 0}, {-7000, 0, 0, 0}, {0, 0, 0, 0}}, {}));
    EXPECT_EQ(ModelScene_Transform(scene) & GTE_FLAG_SX2, 0u);
}

TEST(HasmModelVertices, FinalVertexColoursPassAndOthersAreLit)
{
    ModelScene scene = ModelScene_Start(ModelScene_OneSegment(Row(2), {}));
    // No lights, half the back colour: a lit colour comes back at half.
    for (int reg : {GTE_RBK, GTE_GBK, GTE_BBK})
        Gte_WriteControl(2048, reg);
    const uint32_t vertexColours[2] = {0x40112233, 0x00224466};
    ModelScene_Transform(scene, vertexColours);
    EXPECT_EQ(scene.colours[0], 0x40112233u);
    EXPECT_EQ(scene.colours[1], 0x00112233u);
}

TEST(HasmModelVertices, TheCurrentFadeIsEveryVertexsDepthCue)
{
    // Five vertices: one group and two singles, all cued fully to the far colour.
    ModelScene scene = ModelScene_Start(ModelScene_OneSegment(Row(5), {}));
    Hasm_SetFarColour(200, 100, 50);
    g_HasmModel.currentFade = 4096;
    ModelScene_Transform(scene);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(scene.colours[k], 0x343264C8u) << k;
    g_HasmModel = {};
}

} // namespace
