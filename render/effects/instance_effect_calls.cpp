/*
 * Runs a model's vertices through their segments' matrices on the GTE, gathering the bounding box
 * along the way, then shifts the results in a second pass, since the box centre is known only once
 * the first has ended.
 */
#include "render/effects/instance_effect_calls.h"

#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "platform/api/gte.h"
#include "render/effects/fx_packets.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_frame.h"

#include <algorithm>
#include <climits>

void Draw_ModelWorldVertices(const Instance* instance, int16_t* outVertices, int32_t* outSegments,
                             MathLongVector* outCentre)
{
    *outCentre = {};
    const Object* object = instance->object;
    const auto* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    // Leaving here keeps the centre at zero and both buffers untouched.
    if (!object || !matrices || instance->modelIndex < 0 || instance->modelIndex >= object->modelCount)
        return;
    const Model* model = object->models[instance->modelIndex];
    const auto* vertices = static_cast<const ModelVertex*>(model->vertices.get());
    int32_t lo[3] = {INT_MAX, INT_MAX, INT_MAX};
    int32_t hi[3] = {INT_MIN, INT_MIN, INT_MIN};
    int32_t written = 0;
    for (int32_t i = 0; i < model->segmentCount; ++i) {
        const ModelSegment& segment = model->segments[i];
        if (segment.lastVertex == MODEL_SEGMENT_NO_VERTICES)
            continue;
        Fx_LoadMatrix(&matrices[i]);
        // Keeps a segment's range inside the vertex count, which is also the size of the caller's
        // buffers.
        const int32_t last = std::min<int32_t>(segment.lastVertex, model->vertexCount - 1);
        for (int32_t v = segment.firstVertex; v <= last; ++v) {
            Gte_WriteData(Fx_XY(vertices[v].x, vertices[v].y), GTE_VXY0);
            Gte_WriteData(uint32_t(int32_t(vertices[v].z)), GTE_VZ0);
            // Rotates the loaded vertex and adds the translation; IR1 to IR3 then hold x, y and z.
            Gte_Execute(HASM_MVMVA_RT_V0_TR);
            int16_t* out = outVertices + v * 4;
            for (int a = 0; a < 3; ++a) {
                out[a] = int16_t(Gte_ReadData(GTE_IR1 + a));
                lo[a] = std::min<int32_t>(lo[a], out[a]);
                hi[a] = std::max<int32_t>(hi[a], out[a]);
            }
            outSegments[v] = i;
            ++written;
        }
    }
    // Without a written vertex the box still has its starting limits, and the pass below would
    // work on entries nothing filled.
    if (written == 0)
        return;
    *outCentre = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    // With x running from -10 to 30 the centre is 10, and the stored values become -20 to 20.
    for (int32_t v = 0; v < model->vertexCount; ++v)
        for (int a = 0; a < 3; ++a)
            outVertices[v * 4 + a] = int16_t(outVertices[v * 4 + a] - (&outCentre->x)[a]);
}
