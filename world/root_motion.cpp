#include "world/root_motion.h"

#include "engine/core/memory_pool.h"
#include "engine/level/model.h"
#include "platform/console_ptr.h"
#include "world/animation.h"
#include "world/animation_playback.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// One step of the walk from time 0: it decodes at time, covers up to end, weighs its key by its
// part of span, and the sums of the steps before it.
struct RootMotionStep {
    int32_t time;
    int32_t end;
    int32_t span;
    std::array<int32_t, 3> before;
    std::array<int16_t, 3> translation;
};

// The table of one keylist on one model; what the walk decodes depends on both (the model's root
// rest translation stands in for missing channels), so both are kept to check against.
struct RootMotionTable {
    const Keylist* keylist;
    const Model* model;
    int16_t keyCount;
    int16_t keyInterval;
    uint8_t timePerFrame;
    uint8_t sectionIndex;
    int32_t segmentCount;
    std::array<int16_t, 3> rest;
    int32_t decodeBlocks; // the walk's copy takes these from the decode pool
    uint32_t lastUse;
    int32_t stepCount;
    std::array<RootMotionStep, ROOT_MOTION_MAX_STEPS> steps;
};

struct RootMotionState {
    std::array<RootMotionTable, ROOT_MOTION_TABLES> tables;
    uint32_t uses; // a clock for replacing the least recently used table
};
RootMotionState s_rootMotion;

int32_t Weight(int32_t step, int32_t span)
{
    return step < span ? step * 4096 / span : 4096;
}

int32_t BlockCount(const AnimSection& section)
{
    int32_t count = 0;
    for (const AnimDecodeState* block = section.decodeStates; block; block = block->next)
        ++count;
    return count;
}

// The walk over the root section from time over length into sum; with a table, each step is
// recorded there (the walk then starts at 0 and stops when the table is full). False when the
// section could not be decoded.
bool Walk(AnimRecord* record, int32_t time, int32_t length, std::array<int32_t, 3>* sum, RootMotionTable* table)
{
    AnimSection* first = &record->sections[0];
    const Keylist* keylist = first->keylist;
    // A copy of section 0 over segment 0 with decode states of its own; the pose of segment 0
    // is the frame's again afterwards.
    SegmentPose* root = &Anim_Poses()[0];
    const SegmentPose saved = *root;
    AnimSection copy = *first;
    copy.segmentCount = 1;
    copy.decodeStates = nullptr;
    copy.lastDecodedTime = int16_t(-keylist->keyInterval);
    *sum = {0, 0, 0};
    bool decoded = true;
    const int32_t interval = keylist->keyInterval;
    const int32_t lastKeyTime = interval * (keylist->keyCount - 1);
    int32_t t = time;
    int32_t boundary = (t / interval + 1) * interval;
    int32_t span = interval;
    for (int32_t remaining = length; remaining > 0;) {
        if (t >= lastKeyTime)
            span = keylist->timePerFrame;
        copy.time = int16_t(t);
        copy.flags &= ~SECTION_DECODED;
        Anim_DecodeSection(&copy, record);
        if (!(copy.flags & SECTION_DECODED)) {
            *sum = {0, 0, 0};
            decoded = false;
            break;
        }
        const int32_t step = std::min(remaining, boundary - t);
        if (table) {
            if (table->stepCount == 0)
                table->decodeBlocks = BlockCount(copy);
            RootMotionStep& row = table->steps[size_t(table->stepCount++)];
            row = {t, boundary, span, *sum, {root->translation[0], root->translation[1], root->translation[2]}};
        }
        const int32_t weight = Weight(step, span);
        for (int32_t k = 0; k < 3; ++k)
            (*sum)[size_t(k)] += (root->translation[k] * weight) >> 12;
        remaining -= step;
        t = boundary;
        boundary += span;
        if (table && (table->stepCount == ROOT_MOTION_MAX_STEPS ||
                      table->stepCount == keylist->keyCount + ROOT_MOTION_STEPS_PAST_LAST_KEY || boundary > INT16_MAX))
            break;
    }
    Anim_FreeDecodeStates(&copy);
    *root = saved;
    return decoded;
}

bool Matches(const RootMotionTable& table, const AnimRecord* record)
{
    const Keylist* keylist = record->sections[0].keylist;
    const Model* model = record->model;
    const ModelSegment& segment = model->segments.get()[0];
    return table.keylist == keylist && table.model == model && table.keyCount == keylist->keyCount &&
           table.keyInterval == keylist->keyInterval && table.timePerFrame == keylist->timePerFrame &&
           table.sectionIndex == record->sections[0].index && table.segmentCount == model->segmentCount &&
           std::equal(table.rest.begin(), table.rest.end(), segment.restTranslation);
}

// The record's table, built when it has none; null when the walk cannot be tabled.
RootMotionTable* TableOf(AnimRecord* record)
{
    ++s_rootMotion.uses;
    RootMotionTable* oldest = &s_rootMotion.tables[0];
    for (RootMotionTable& table : s_rootMotion.tables) {
        if (table.keylist && Matches(table, record)) {
            table.lastUse = s_rootMotion.uses;
            return &table;
        }
        if (!table.keylist || (oldest->keylist && table.lastUse < oldest->lastUse))
            oldest = &table;
    }
    const Keylist* keylist = record->sections[0].keylist;
    const Model* model = record->model;
    // The walk past the last key steps by the frame: a frame of 0 would not advance it.
    if (keylist->timePerFrame <= 0 || model->segmentCount <= 0)
        return nullptr;
    RootMotionTable& table = *oldest;
    table.keylist = nullptr;
    table.stepCount = 0;
    std::array<int32_t, 3> sum;
    if (!Walk(record, 0, INT16_MAX, &sum, &table) || table.stepCount == 0)
        return nullptr;
    table.keylist = keylist;
    table.model = model;
    table.keyCount = keylist->keyCount;
    table.keyInterval = keylist->keyInterval;
    table.timePerFrame = keylist->timePerFrame;
    table.sectionIndex = record->sections[0].index;
    table.segmentCount = model->segmentCount;
    std::memcpy(table.rest.data(), model->segments.get()[0].restTranslation, sizeof(table.rest));
    table.lastUse = s_rootMotion.uses;
    return &table;
}

bool Inside(const void* p, uint32_t start, uint32_t size)
{
    return ConsoleAddressOf(p) - start < size;
}

} // namespace

void RootMotion_Walk(AnimRecord* record, int32_t time, int32_t length, int16_t* out)
{
    std::array<int32_t, 3> sum;
    Walk(record, time, length, &sum, nullptr);
    for (int32_t k = 0; k < 3; ++k)
        out[k] = int16_t(sum[size_t(k)]);
}

void RootMotion_Total(AnimRecord* record, int32_t length, int16_t* out)
{
    std::memset(out, 0, 3 * sizeof(int16_t));
    if (length <= 0)
        return;
    const RootMotionTable* table = TableOf(record);
    // The walk takes its decode blocks from the pool: when they are not there it fails (and says
    // so), and so does the total.
    if (!table || length > table->steps[size_t(table->stepCount - 1)].end ||
        table->decodeBlocks > Anim_FreeDecodeBlocks()) {
        RootMotion_Walk(record, 0, length, out);
        return;
    }
    // The step that the total ends in: the last that starts before it.
    const RootMotionStep* end = table->steps.data() + table->stepCount;
    const RootMotionStep* step =
        std::partition_point(table->steps.data(), end, [&](const RootMotionStep& s) { return s.time < length; }) - 1;
    const int32_t weight = Weight(length - step->time, step->span);
    for (int32_t k = 0; k < 3; ++k)
        out[k] = int16_t(step->before[size_t(k)] + ((step->translation[size_t(k)] * weight) >> 12));
}

void RootMotion_Clear()
{
    for (RootMotionTable& table : s_rootMotion.tables)
        table.keylist = nullptr;
}

void RootMotion_ForgetObject(const Object* object)
{
    const uint32_t start = ConsoleAddressOf(object);
    const uint32_t size = Mem_BlockSize(object);
    for (RootMotionTable& table : s_rootMotion.tables)
        if (table.keylist && (Inside(table.keylist, start, size) || Inside(table.model, start, size)))
            table.keylist = nullptr;
}
