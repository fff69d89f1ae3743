// The vertex and polygon passes on the direct path against every command through the GTE, over
// the benchmarks' grid model in each mode the passes have. The model scene runs every pass both
// ways from the same state and throws where the two leave anything different.
#include "render/translated/hasm_models.h"

#include "engine/core/game_tracker.h"
#include "engine/core/translated/hasm_matrix.h"
#include "engine/level/model.h"
#include "platform/api/gte.h"
#include "tests/support/model_scene.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The grid with every kind of face: flat and gouraud, plain and textured (solid, cut-out and
// semi-transparent), ordered by the average depth or the largest, some hidden, the last one too.
// Few face normals, and some plain faces take the semi-transparent texture's colour, which the
// fog overlay lights towards the fog's far colour and the texture towards the loaded one.
ObjectModelEntry EveryKindOfFace()
{
    ObjectModelEntry entry = ModelScene_GridModel();
    entry.textureRecords = {ModelScene_Texture(0, 10 << 16, 0, 0x34808080),
                            ModelScene_Texture(0x11, 0x00600000, TEXTURE_CUT_OUT, 0x34A0A0A0),
                            ModelScene_Texture(0x22, 0x00400000, 0xFF000000, 0x36606060)};
    for (size_t f = 0; f < entry.faces.size(); ++f) {
        ObjectFace& face = entry.faces[f];
        face.normal = uint8_t(f % 11);
        if (face.flags & FACE_TEXTURED)
            face.texture = int(f / 30 % 3); // by row: textured faces lie in every third column
        else if (f % 7 == 0)
            face.colour = 0x36606060;
        if (f % 5 == 0)
            face.flags |= FACE_DEPTH_AVERAGE;
        if (f % 17 == 0 || f + 1 == entry.faces.size())
            face.flags |= FACE_HIDDEN;
    }
    return entry;
}

// The colour registers the tests after this one take as they are: the colour matrix, back and
// far colours.
std::array<uint32_t, GTE_BFC - GTE_RBK + 1> ColourRegisters()
{
    std::array<uint32_t, GTE_BFC - GTE_RBK + 1> words;
    for (int reg = GTE_RBK; reg <= GTE_BFC; ++reg)
        words[reg - GTE_RBK] = Gte_ReadControl(reg);
    return words;
}

void LoadLighting(std::mt19937& random, ModelScene& scene, bool saturating)
{
    const auto element = [&] {
        return int16_t(saturating ? int32_t(random() & 0xFFFF) - 0x8000 : int32_t(random() % 8193) - 4096);
    };
    MathMatrix colour{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            scene.light.m[r][c] = element();
            colour.m[r][c] = element();
        }
    Hasm_SetColourMatrix(&colour);
    Hasm_SetBackColour(int32_t(random() % 128), int32_t(random() % 128), int32_t(random() % 128));
    Hasm_SetFarColour(int32_t(random() % 256), int32_t(random() % 256), int32_t(random() % 256));
}

TEST(HasmModelDirectPath, EveryModeOfBothPassesLeavesWhatEveryCommandThroughTheGteLeaves)
{
    struct Mode {
        const char* what;
        bool depthCued = false;     // the vertex pass's projections leave a depth cue: NCDT, NCDS
        int32_t polygonCue = 0;     // IR0 for the polygon pass: the fog overlay when not 0
        int32_t fade = 0;           // the current fade
        bool vertexColours = false; // a vertex-colour list, some words final
        bool reversed = false;      // the facing test reversed
        int32_t distance = 1500;    // near or behind the eye: divisions overflow, screens saturate
        bool saturating = false;    // full-range light and colour matrices
        int32_t poolRoom = -1;      // bytes left in the pool, -1 as it is
    };
    const Mode modes[] = {
        {"plain"},
        {"depth cued", true},
        {"fog overlay", true, 2048},
        {"fading", false, 0, 1024},
        {"vertex colours", false, 0, 0, true},
        {"vertex colours, depth cued", true, 0, 0, true},
        {"reversed facing", false, 0, 0, false, true},
        {"through the eye", true, 0, 0, false, false, 2},
        {"saturating lights", true, 2048, 0, false, false, 1500, true},
        {"the pool fills", false, 0, 0, false, false, 1500, false, 3000},
    };
    const auto colourRegisters = ColourRegisters();
    std::mt19937 random(120);
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.what);
        for (int round = 0; round < 4; ++round) {
            const ObjectModelEntry entry = EveryKindOfFace();
            ModelScene scene = ModelScene_Start(entry);
            LoadLighting(random, scene, mode.saturating);
            for (int32_t s = 0; s < scene.model->segmentCount; ++s) {
                scene.segmentMatrices[s].t = {int32_t(random() % 200) - 100, int32_t(random() % 200) - 100,
                                              int32_t(random() % 200) - 100};
                const int16_t turn = int16_t(random() % 1024);
                scene.segmentMatrices[s].m = {
                    {{4096, 0, 0}, {0, int16_t(4096 - turn), turn}, {0, int16_t(-turn), 4096}}};
            }
            scene.camera.t = {0, 0, mode.distance};
            if (mode.depthCued) {
                Gte_WriteControl(uint32_t(-2000 - int32_t(random() % 4000)), GTE_DQA);
                Gte_WriteControl(0x1000000u + random() % 0x400000, GTE_DQB);
            }
            std::vector<uint32_t> vertexColours(entry.vertices.size());
            for (size_t v = 0; v < vertexColours.size(); ++v)
                vertexColours[v] = (random() & 0x00FFFFFF) | (v % 4 == 0 ? HASM_VERTEX_COLOUR_FINAL : 0x34000000);
            g_HasmModel.currentFade = mode.fade;
            Game_GetTracker()->levelStartWord0 = mode.reversed ? 1 : 0;
            const auto savedEnd = scene.pool->end;
            if (mode.poolRoom >= 0)
                scene.pool->end = scene.pool->next + uint32_t(mode.poolRoom);
            EXPECT_NO_THROW({
                ModelScene_Transform(scene, mode.vertexColours ? vertexColours.data() : nullptr);
                ModelScene_DrawPolygons(scene, mode.polygonCue);
            }) << "round "
               << round;
            scene.pool->end = savedEnd;
            Game_GetTracker()->levelStartWord0 = 0;
            g_HasmModel = {};
        }
    }
    for (int reg = GTE_RBK; reg <= GTE_BFC; ++reg)
        Gte_WriteControl(colourRegisters[reg - GTE_RBK], reg);
}

} // namespace
