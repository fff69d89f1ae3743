#include "render/translated/hasm_model_packets.h"
#include "engine/core/engine_log.h"
#include "render/translated/hasm_models.h"

#include "render/models.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_matrix.h"

#include <algorithm>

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

// The vertices of a group with a vertex-colour list: a final word as it stands, each other one
// lit by light(vertex, word).
template <typename Light>
void LightByList(const uint32_t* vertexColours, int32_t first, int32_t count, uint32_t* colours, Light light)
{
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t word = vertexColours[first + k];
        colours[k] = (word & HASM_VERTEX_COLOUR_FINAL) ? word : light(first + k, word);
    }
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
        LightByList(vertexColours, first, count, colours, [&](int32_t vertex, uint32_t word) {
            SetNormal(0, vertices[vertex].normal);
            Gte_WriteData(word, GTE_RGBC);
            Gte_Execute(d ? HASM_NCDS : HASM_NCCS);
            return Gte_ReadData(GTE_RGB2);
        });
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

// The data registers that the direct path changes, as the GTE would hold them had every command
// gone through it: written back before the model's last group, which goes through the GTE so
// that what it leaves there (accumulators, FLAG, the depth-cue factor) is the console's.
struct Fifos {
    uint32_t sxy[3];
    uint32_t sz[4];
    uint32_t rgb[3];
    uint32_t vector[2][2]; // V1 and V2: xy, z
    uint32_t rgbc;

    static Fifos Read()
    {
        Fifos f;
        for (int k = 0; k < 3; ++k) {
            f.sxy[k] = Gte_ReadData(GTE_SXY0 + k);
            f.rgb[k] = Gte_ReadData(GTE_RGB0 + k);
        }
        for (int k = 0; k < 4; ++k)
            f.sz[k] = Gte_ReadData(GTE_SZ0 + k);
        for (int k = 0; k < 2; ++k) {
            f.vector[k][0] = Gte_ReadData(GTE_VXY1 + 2 * k);
            f.vector[k][1] = Gte_ReadData(GTE_VZ1 + 2 * k);
        }
        f.rgbc = Gte_ReadData(GTE_RGBC);
        return f;
    }
    void Write() const
    {
        for (int k = 0; k < 3; ++k) {
            Gte_WriteData(sxy[k], GTE_SXY0 + k);
            Gte_WriteData(rgb[k], GTE_RGB0 + k);
        }
        for (int k = 0; k < 4; ++k)
            Gte_WriteData(sz[k], GTE_SZ0 + k);
        for (int k = 0; k < 2; ++k) {
            Gte_WriteData(vector[k][0], GTE_VXY1 + 2 * k);
            Gte_WriteData(vector[k][1], GTE_VZ1 + 2 * k);
        }
        Gte_WriteData(rgbc, GTE_RGBC);
    }
    void Project(const GteScreenWord& word)
    {
        sxy[0] = sxy[1];
        sxy[1] = sxy[2];
        sxy[2] = word.xy;
        sz[0] = sz[1];
        sz[1] = sz[2];
        sz[2] = sz[3];
        sz[3] = word.z;
    }
    void Push(uint32_t colour)
    {
        rgb[0] = rgb[1];
        rgb[1] = rgb[2];
        rgb[2] = colour;
    }
    void SetVector(int n, const GteVector& v)
    {
        if (n > 0) {
            vector[n - 1][0] = Pair(v.x, v.y);
            vector[n - 1][1] = uint32_t(int32_t(v.z));
        }
    }
};

GteVector Position(const ModelVertex& vertex)
{
    return {vertex.x, vertex.y, vertex.z};
}
GteVector Normal(uint32_t entry)
{
    const ModelNormal& normal = g_ModelNormalTable[entry < MODEL_NORMAL_COUNT ? entry : 0];
    return {normal.x, normal.y, normal.z};
}

// Within a segment the light matrix stays loaded, so a vertex lit by the default colour takes a
// colour that depends only on its normal and its depth cue: each is lit once a segment. NCT and
// NCDT colour each vertex as NCS and NCDS do.
class SegmentLights {
public:
    static void NextSegment()
    {
        if (++s_Segment == 0) {
            s_Entries = {};
            s_Segment = 1;
        }
    }
    static uint32_t Colour(uint32_t normal, int32_t d)
    {
        if (normal >= MODEL_NORMAL_COUNT)
            normal = 0;
        Entry& entry = s_Entries[normal];
        if (entry.segment != s_Segment || entry.d != d) {
            const GteVector vector = Normal(normal);
            entry.segment = s_Segment;
            entry.d = d;
            Gte_LightDirect(d ? HASM_NCDS : GTE_NCS, &vector, HASM_DEFAULT_LIGHT_COLOUR, d, &entry.colour);
        }
        return entry.colour;
    }

private:
    struct Entry {
        uint32_t segment;
        int32_t d;
        uint32_t colour;
    };
    static inline std::array<Entry, MODEL_NORMAL_COUNT> s_Entries{};
    static inline uint32_t s_Segment = 0;
};

// The segment's matrices through the GTE: the light matrix brought into the segment's space,
// camera x segment rotation and the composed translation, left loaded.
void LoadSegmentThroughGte(const MathMatrix& camera, const MathMatrix& light, const MathMatrix& matrix)
{
    SegmentLights::NextSegment();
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
}

// The same matrices worked out here and only loaded.
void LoadSegmentDirect(const MathMatrix& camera, const MathMatrix& light, const MathMatrix& matrix)
{
    SegmentLights::NextSegment();
    MathMatrix product;
    LoadRotation(*Hasm_MatrixMultiplyDirect(&light, &matrix, &product), GTE_L11L12);
    LoadRotation(*Hasm_MatrixMultiplyDirect(&camera, &matrix, &product), GTE_RT11RT12);
    const int32_t t[3] = {int16_t(matrix.t[0]), int16_t(matrix.t[1]), int16_t(matrix.t[2])};
    for (int n = 0; n < 3; n++) {
        const auto& row = camera.m[n];
        const int64_t sum =
            (int64_t(camera.t[n]) << 12) + int64_t(row[0]) * t[0] + int64_t(row[1]) * t[1] + int64_t(row[2]) * t[2];
        // MAC keeps 32 bits of the shifted sum, IR saturates it.
        const int32_t ir = std::clamp(int32_t(sum >> 12), -0x8000, 0x7FFF);
        Gte_WriteControl(uint32_t(ir), GTE_TRX + n);
    }
}

// A group of count vertices (3 or 1) projected and lit without the register file: the same
// commands as the GTE path, the registers they would change kept in fifos. Gives FLAG.
uint32_t ProjectAndLightDirect(const ModelVertex* vertices, int32_t first, int32_t count, ScreenVertex* screen,
                               uint32_t* colours, const uint32_t* vertexColours, Fifos& fifos)
{
    GteVector positions[3];
    for (int k = 0; k < count; ++k) {
        positions[k] = Position(vertices[first + k]);
        fifos.SetVector(k, positions[k]);
    }
    GteScreenWord words[3];
    int32_t d = 0;
    const uint32_t flag = Gte_ProjectDirect(count == 3 ? GTE_RTPT : HASM_RTPS, positions, words, &d);
    for (int k = 0; k < count; ++k) {
        screen[k] = {words[k].xy, words[k].z};
        fifos.Project(words[k]);
    }
    if (g_HasmModel.currentFade)
        d = g_HasmModel.currentFade;
    if (vertexColours) {
        LightByList(vertexColours, first, count, colours, [&](int32_t vertex, uint32_t word) {
            const GteVector normal = Normal(vertices[vertex].normal);
            uint32_t colour;
            Gte_LightDirect(d ? HASM_NCDS : HASM_NCCS, &normal, word, d, &colour);
            fifos.rgbc = word;
            fifos.Push(colour);
            return colour;
        });
        return flag;
    }
    for (int k = 0; k < count; ++k) {
        const uint32_t normal = vertices[first + k].normal;
        fifos.SetVector(k, Normal(normal));
        colours[k] = SegmentLights::Colour(normal, d);
        fifos.Push(colours[k]);
    }
    return flag;
}

// The same group through the GTE. Gives FLAG.
uint32_t ProjectAndLightThroughGte(const ModelVertex* vertices, int32_t first, int32_t count, ScreenVertex* screen,
                                   uint32_t* colours, const uint32_t* vertexColours)
{
    for (int k = 0; k < count; ++k)
        SetVector(k, vertices[first + k].x, vertices[first + k].y, vertices[first + k].z);
    Gte_Execute(count == 3 ? GTE_RTPT : HASM_RTPS);
    for (int k = 0; k < count; ++k)
        screen[k] = {Gte_ReadData(GTE_SXY2 - (count - 1) + k), Gte_ReadData(GTE_SZ3 - (count - 1) + k)};
    const uint32_t flag = Gte_ReadControl(GTE_FLAG);
    LightVertices(vertices, first, count, colours, vertexColours);
    return flag;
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
    const ModelSegment* segments = model->segments;
    // Only the last segment's matrices and the last group's commands leave in the GTE what is
    // read afterwards; the others are worked out directly.
    int32_t lastLoaded = -1, lastWithVertices = -1;
    for (int32_t s = model->segmentCount - 1; s >= 0 && lastWithVertices < 0; --s) {
        if (segments[s].lastVertex == MODEL_SEGMENT_NO_VERTICES)
            continue;
        if (lastLoaded < 0)
            lastLoaded = s;
        if (segments[s].firstVertex <= segments[s].lastVertex)
            lastWithVertices = s;
    }
    const bool direct = !g_HasmModel.everyCommandThroughGte;
    Fifos fifos = direct && lastWithVertices >= 0 ? Fifos::Read() : Fifos{};
    uint32_t flags = 0xFFFFFFFF;
    ScreenVertex* screen = screenVertices;
    uint32_t* colours = colourBuffer;
    for (int32_t s = 0; s < model->segmentCount; ++s) {
        const ModelSegment& segment = segments[s];
        if (segment.lastVertex == MODEL_SEGMENT_NO_VERTICES)
            continue;
        if (direct && s != lastLoaded)
            LoadSegmentDirect(camera, light, segmentMatrices[s]);
        else
            LoadSegmentThroughGte(camera, light, segmentMatrices[s]);
        const int32_t last = segment.lastVertex;
        for (int32_t v = segment.firstVertex; v <= last;) {
            const int32_t count = v + 2 <= last ? 3 : 1;
            if (!direct || (s == lastWithVertices && v + count > last)) {
                if (direct)
                    fifos.Write();
                flags &= ProjectAndLightThroughGte(vertices, v, count, screen, colours, vertexColours);
            } else {
                flags &= ProjectAndLightDirect(vertices, v, count, screen, colours, vertexColours, fifos);
            }
            v += count;
            screen += count;
            colours += count;
        }
    }
    return flags;
}
