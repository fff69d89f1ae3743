#include "render/translated/hasm_model_packets.h"
#include "engine/core/engine_log.h"
#include "render/translated/hasm_models.h"

#include "render/models.h"
#include "engine/core/translated/hasm_frame.h"

using namespace hasm_model;

HasmModelState g_HasmModel;

namespace {

// The loaded rotation times each column of the segment rotation, a column at a time through IR.
MathMatrix TimesColumns(const MathMatrix& segment)
{
    MathMatrix out{};
    for (int j = 0; j < 3; j++) {
        Gte_WriteData(uint32_t(segment.m[0][j]), GTE_IR1);
        Gte_WriteData(uint32_t(segment.m[1][j]), GTE_IR2);
        Gte_WriteData(uint32_t(segment.m[2][j]), GTE_IR3);
        Gte_Execute(HASM_MVMVA_RT_IR);
        out.m[0][j] = int16_t(Gte_ReadData(GTE_IR1));
        out.m[1][j] = int16_t(Gte_ReadData(GTE_IR2));
        out.m[2][j] = int16_t(Gte_ReadData(GTE_IR3));
    }
    return out;
}

void LoadRotation(const MathMatrix& matrix, int firstRegister)
{
    const auto& m = matrix.m;
    Gte_WriteControl(Pair(m[0][0], m[0][1]), firstRegister);
    Gte_WriteControl(Pair(m[0][2], m[1][0]), firstRegister + 1);
    Gte_WriteControl(Pair(m[1][1], m[1][2]), firstRegister + 2);
    Gte_WriteControl(Pair(m[2][0], m[2][1]), firstRegister + 3);
    Gte_WriteControl(uint32_t(m[2][2]), firstRegister + 4);
}

// Lights count vertices from first, whose projection left IR0 (the current fade replaces it).
void LightVertices(const ModelVertex* vertices, int32_t first, int32_t count, uint32_t* colours,
                   const uint32_t* vertexColours)
{
    int32_t d = int32_t(Gte_ReadData(GTE_IR0));
    if (g_HasmModel.currentFade) {
        Gte_WriteData(uint32_t(g_HasmModel.currentFade), GTE_IR0);
        d = g_HasmModel.currentFade;
    }
    if (vertexColours) {
        for (int32_t k = 0; k < count; ++k) {
            const uint32_t word = vertexColours[first + k];
            if (word & HASM_VERTEX_COLOUR_FINAL) {
                colours[k] = word;
                continue;
            }
            SetNormal(0, vertices[first + k].normal);
            Gte_WriteData(word, GTE_RGBC);
            Gte_Execute(d ? HASM_NCDS : HASM_NCCS);
            colours[k] = Gte_ReadData(GTE_RGB2);
        }
        return;
    }
    if (count == 3) {
        for (int k = 0; k < 3; ++k)
            SetNormal(k, vertices[first + k].normal);
        Gte_Execute(d ? GTE_NCDT : GTE_NCT);
        for (int k = 0; k < 3; ++k)
            colours[k] = Gte_ReadData(GTE_RGB0 + k);
        return;
    }
    SetNormal(0, vertices[first].normal);
    Gte_Execute(d ? HASM_NCDS : GTE_NCS);
    colours[0] = Gte_ReadData(GTE_RGB2);
}

} // namespace

void PacketWriter::NoteFull()
{
    const uint32_t frame = Game_GetTracker()->displayFrameCounter;
    if (g_HasmModel.fullLineWritten && g_HasmModel.lastFullLine == frame)
        return;
    g_HasmModel.fullLineWritten = true;
    g_HasmModel.lastFullLine = frame;
    EngineLog_Print(LOG_MODEL_DRAWING, "the primitive pool is full, a model is cut short");
}

uint32_t Hasm_TransformModelVertices(const ModelVertex* vertices, ScreenVertex* screenVertices, const Model* model,
                                     const MathMatrix* cameraMatrix, const MathMatrix* segmentMatrices,
                                     const MathMatrix* lightMatrix, uint32_t* colourBuffer,
                                     const uint32_t* vertexColours)
{
    if (!Model_IsDrawable(model) || model->segmentCount <= 0)
        return 0xFFFFFFFF;
    const MathMatrix camera = *cameraMatrix;
    const MathMatrix light = *lightMatrix;
    Gte_WriteData(HASM_DEFAULT_LIGHT_COLOUR, GTE_RGBC);
    uint32_t flags = 0xFFFFFFFF;
    const ModelSegment* segments = model->segments;
    ScreenVertex* screen = screenVertices;
    uint32_t* colours = colourBuffer;
    for (int32_t s = 0; s < model->segmentCount; ++s) {
        const ModelSegment& segment = segments[s];
        if (segment.lastVertex == MODEL_SEGMENT_NO_VERTICES)
            continue;
        const MathMatrix& matrix = segmentMatrices[s];
        LoadRotation(light, GTE_RT11RT12);
        LoadRotation(TimesColumns(matrix), GTE_L11L12);
        LoadRotation(camera, GTE_RT11RT12);
        const MathMatrix composed = TimesColumns(matrix);
        for (int n = 0; n < 3; n++)
            Gte_WriteControl(uint32_t(camera.t[n]), GTE_TRX + n);
        SetVector(0, int16_t(matrix.t[0]), int16_t(matrix.t[1]), int16_t(matrix.t[2]));
        Gte_Execute(HASM_MVMVA_RT_V0_TR);
        for (int n = 0; n < 3; n++)
            Gte_WriteControl(uint32_t(int32_t(int16_t(Gte_ReadData(GTE_IR1 + n)))), GTE_TRX + n);
        LoadRotation(composed, GTE_RT11RT12);

        const int32_t last = segment.lastVertex;
        int32_t v = segment.firstVertex;
        for (; v + 2 <= last; v += 3) {
            for (int k = 0; k < 3; ++k)
                SetVector(k, vertices[v + k].x, vertices[v + k].y, vertices[v + k].z);
            Gte_Execute(GTE_RTPT);
            for (int k = 0; k < 3; ++k)
                screen[k] = {Gte_ReadData(GTE_SXY0 + k), Gte_ReadData(GTE_SZ1 + k)};
            flags &= Gte_ReadControl(GTE_FLAG);
            LightVertices(vertices, v, 3, colours, vertexColours);
            screen += 3;
            colours += 3;
        }
        for (; v <= last; ++v) {
            SetVector(0, vertices[v].x, vertices[v].y, vertices[v].z);
            Gte_Execute(HASM_RTPS);
            *screen++ = {Gte_ReadData(GTE_SXY2), Gte_ReadData(GTE_SZ3)};
            flags &= Gte_ReadControl(GTE_FLAG);
            LightVertices(vertices, v, 1, colours, vertexColours);
            ++colours;
        }
    }
    return flags;
}
