#include "render/models.h"
#include "engine/core/engine_log.h"

#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/core/extras_calls.h"
#include "platform/console_ptr.h"
#include "engine/level/model.h"
#include "render/model_format.h"

void Model_CheckObjectModels(Object* object)
{
    if (object->modelCount <= 0)
        return;
    if (!Object_Contains(object, object->models, uint64_t(object->modelCount) * 4)) {
        EngineLog_Print(LOG_GENERAL, "object %.8s: its model list of %d lies outside its object: refused",
                        Object_BoundedName(object), object->modelCount);
        object->modelCount = 0;
        return;
    }
    if (object->models.address % 4 != 0) {
        EngineLog_Print(LOG_GENERAL, "object %.8s: its model list lies off the alignment of its words: refused",
                        Object_BoundedName(object));
        object->modelCount = 0;
        return;
    }
    const uint32_t base = ConsoleAddressOf(object);
    const std::span<const uint8_t> block{reinterpret_cast<const uint8_t*>(object), Mem_BlockSize(object)};
    const char* fault = nullptr;
    int32_t refused = 0;
    // A Dreamcast replacement lies in the port data area and was checked as it was placed there.
    for (int32_t m = 0; m < object->modelCount && !fault; ++m) {
        if (DcModel_IsDcModel(object->models.get()[m]))
            continue;
        fault = Model_Check(block, base, object->models.get()[m].address);
        refused = m;
    }
    if (fault) {
        EngineLog_Print(LOG_GENERAL, "object %.8s: model %d refused: %s", Object_BoundedName(object), refused, fault);
        // Every reader of a model (drawing, segments, collision, lighting, the player) goes by
        // the count: with none, the object is neither drawn nor collided with.
        object->modelCount = 0;
        return;
    }
    for (int32_t m = 0; m < object->modelCount; ++m) {
        Model* model = object->models.get()[m];
        if (Object_Contains(object, model, sizeof(Model)))
            model->checked = MODEL_CHECKED;
    }
}

bool Model_IsDrawable(const Model* model)
{
    return model && model->checked == MODEL_CHECKED;
}
