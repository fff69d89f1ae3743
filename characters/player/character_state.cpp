#include "characters/player/character_state.h"

#include "engine/level/instances.h"
#include "engine/core/not_built.h"
#include "engine/level/objects.h"
#include "engine/level/model.h"
#include "world/animation.h"
#include "world/animation_playback.h"

#include <array>
#include <cstring>

namespace {

struct StateScratch {
    alignas(4) std::array<uint8_t, STATE_SCRATCH_BYTES> bytes;
    int32_t used;
};
StateScratch s_scratch;

template <typename T> T* Scratch()
{
    return static_cast<T*>(State_ScratchAlloc(int32_t(sizeof(T))));
}

AnimSection* SectionOf(Instance* instance, int32_t section)
{
    if (section < 0 || section >= instance->anim.sectionCount)
        return nullptr;
    return &instance->anim.sections[section];
}

} // namespace

void* State_ScratchAlloc(int32_t bytes)
{
    const int32_t rounded = (bytes + 3) & ~3;
    if (rounded <= 0 || rounded > STATE_SCRATCH_BYTES)
        return nullptr;
    if (s_scratch.used + rounded > STATE_SCRATCH_BYTES)
        s_scratch.used = 0;
    void* record = s_scratch.bytes.data() + s_scratch.used;
    s_scratch.used += rounded;
    std::memset(record, 0, size_t(rounded));
    return record;
}

uint32_t State_ReturnZero(Instance*, uint32_t)
{
    return 0;
}

void State_AnimCreateSections(Instance* instance, int32_t count)
{
    AnimRecord* record = &instance->anim;
    if (record->sectionCount == 0)
        Anim_InitRecord(record, record->model);
    while (record->sectionCount < count && record->sectionCount < ANIM_MAX_SECTIONS)
        Anim_AddSection(record, 0, record->model ? record->model->segmentCount : 0);
    for (int32_t i = 0; i < record->sectionCount; ++i) {
        record->sections[i].callback = FunctionWordOf(Instance_AnimEventDefault);
        record->sections[i].callbackData = ConsoleAddressOf(instance);
    }
}

void State_AnimPlay(Instance* instance, int32_t section, int32_t animation, int32_t startFrame, int32_t blendFrames)
{
    AnimSection* target = SectionOf(instance, section);
    if (!target)
        return;
    Anim_SetSectionBlendCurve(target, nullptr);
    Anim_PlaySectionBlendedAtFrame(target, Anim_GetObjectKeylist(instance, animation), animation, startFrame,
                                   blendFrames * 100);
}

void State_AnimSetMode(Instance* instance, int32_t section, int32_t mode)
{
    AnimSection* target = SectionOf(instance, section);
    if (!target)
        return;
    if (mode == 0) {
        Anim_PauseSection(target);
        return;
    }
    Anim_ResumeSection(target);
    if (mode == 1) {
        Anim_ClearSectionLoop(target);
    } else {
        Anim_ResetLoopRange(target);
        Anim_SetSectionLoop(target);
    }
}

int32_t State_AnimStepAll(Instance* instance)
{
    const int32_t count = instance->anim.sectionCount;
    for (int32_t i = 0; i < count; ++i)
        Anim_StepSection(&instance->anim.sections[i]);
    return count;
}

int32_t State_AnimCurrentFrame(Instance* instance, int32_t section)
{
    const AnimSection* target = SectionOf(instance, section);
    int32_t remainder = 0;
    return target ? Anim_GetSectionFrame(target, &remainder) : 0;
}

uint32_t State_MakeDataRef(int32_t size, const void* pointer)
{
    auto* record = Scratch<StateDataRef>();
    record->size = size;
    record->pointer = pointer;
    return ConsoleAddressOf(record);
}

uint32_t State_MakePosition(int32_t x, int32_t y, int32_t z)
{
    auto* record = Scratch<MathVector>();
    *record = {int16_t(x), int16_t(y), int16_t(z)};
    return ConsoleAddressOf(record);
}

uint32_t State_MakeFiveShorts(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    auto* record = static_cast<int16_t*>(State_ScratchAlloc(10));
    const int32_t values[5] = {a, b, c, d, e};
    for (int32_t i = 0; i < 5; ++i)
        record[i] = int16_t(values[i]);
    return ConsoleAddressOf(record);
}

uint32_t State_MakePlatformArgs(Instance* platform, int32_t segment, const MathVector* move, const MathVector* turn)
{
    auto* record = Scratch<PlatformArgs>();
    record->platform = platform;
    record->segment = int16_t(segment);
    if (move)
        record->move = *move;
    if (turn)
        record->turn = *turn;
    return ConsoleAddressOf(record);
}

uint32_t State_MakeHitRecord(Instance* instance, int32_t segment, int32_t strength, int32_t kind)
{
    auto* record = Scratch<HitRecord>();
    *record = {instance, segment, strength, kind};
    return ConsoleAddressOf(record);
}

uint32_t State_MakeImpact(Instance* source, Instance* other, int32_t strength, int32_t a, int32_t b)
{
    auto* record = Scratch<ImpactRecord>();
    *record = {source, other, strength, a, b};
    return ConsoleAddressOf(record);
}

uint32_t State_MakeQuad(Instance* instance, int32_t a, int32_t b)
{
    auto* record = Scratch<QuadRecord>();
    *record = {instance, a, b, 0};
    return ConsoleAddressOf(record);
}

uint32_t State_MakeShortsPtr(int32_t, int32_t)
{
    NOT_BUILT_YET("State_MakeShortsPtr");
    return 0;
}

uint32_t State_MakeMsg1000011(Instance*, int32_t)
{
    NOT_BUILT_YET("State_MakeMsg1000011");
    return 0;
}

uint32_t State_MakeMsg40003(Instance*, Instance*, int32_t, int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("State_MakeMsg40003");
    return 0;
}

uint32_t State_MakeMsg8000008(Instance*, int32_t, int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("State_MakeMsg8000008");
    return 0;
}
