/*
 * Turns stored keylists into segment poses and decides which keylists may be played. At load,
 * Anim_CheckObjectKeylists drops list entries it cannot use and writes a verdict into the headers
 * of the others, which Anim_CanPlay later compares with the model. In play, Anim_DecodeSection
 * turns a section's time into a key and a fraction, primes the channel states when it cannot go on
 * from the last decode, and has Anim_DecodeKeyframe write the poses. States come from a pool, and
 * poses go to one array shared between records, so a pose must be used before another record is
 * decoded. Anim_InitPools has to run first.
 */
#include "world/animation.h"
#include "engine/core/engine_log.h"

#include "engine/core/extras_calls.h"
#include "engine/core/fixed_math.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/level/model.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/keylist_format.h"
#include "world/root_motion.h"

#include <array>
#include <cstring>

namespace {

// ApplyDelta looks up the step here by the channel's running index; a larger step makes the same
// code move the value further.
constexpr std::array<int16_t, 64> DELTA_STEP_TABLE = {
    7,   8,   9,   10,  11,  12,  13,  14,  16,  18,  20,  22,  24,  26,  29,  32,  35,  38,  41,  45,  49,  53,
    57,  62,  67,  72,  79,  85,  91,  97,  104, 111, 118, 126, 107, 115, 124, 133, 142, 152, 162, 173, 184, 196,
    208, 221, 234, 248, 262, 277, 293, 309, 326, 343, 361, 380, 400, 421, 443, 466, 491, 518, 547, 579};
// Indexed by the four-bit delta code. The second eight entries repeat the first, so the sign bit
// of a code has no effect on how the index moves.
constexpr std::array<int8_t, 16> DELTA_INDEX_ADJUST = {-1, -2, -1, -1, 1, 2, 4, 7, -1, -2, -1, -1, 1, 2, 4, 7};
constexpr int32_t DELTA_MAX_INDEX = 63;
// Written into a record taken as soon as the controller pool is created or reset, before a real
// controller can take it. Controller lists use index 0 as their end, so a controller stored there
// could not be linked.
constexpr uint32_t CONTROLLER_END_MARKER = 0xFF000000;

struct AnimState {
    IndexPool decodePool;
    IndexPool blendPool;
    IndexPool controllerPool;
    // Indexed by model segment, so sections of one record that cover different segments fill
    // different entries.
    std::array<SegmentPose, ANIM_MAX_POSE_SEGMENTS> poses;
};

AnimState s_anim;

// One 32-bit console address per section follows the header: section 2 has its address 8 bytes
// past KEYLIST_STREAMS. It has to be converted to a host pointer before it can be read through.
const int16_t* StreamOf(const Keylist* keylist, int32_t section)
{
    uint32_t address;
    std::memcpy(&address, reinterpret_cast<const uint8_t*>(keylist) + KEYLIST_STREAMS + 4 * section, sizeof(address));
    return HostPointerOf<const int16_t>(address);
}

// The masks start right after the stream addresses, so their place depends on the section count:
// with 3 sections they begin 12 bytes past KEYLIST_STREAMS.
const uint8_t* MasksOf(const Keylist* keylist)
{
    return reinterpret_cast<const uint8_t*>(keylist) + KEYLIST_STREAMS + 4 * uint32_t(keylist->sectionCount);
}

// Codes are packed four to a word from word 2 on, lowest bits first: the code of key 6 is in word
// 3, shifted down by 8.
int32_t DeltaCode(const int16_t* stream, int32_t key)
{
    return (uint16_t(stream[2 + key / 4]) >> (4 * (key % 4))) & 0xF;
}

// Moves a channel on by one key. The change is an eighth of the step, plus the whole step, a half
// and a quarter for code bits 4, 2 and 1; bit 8 subtracts it. With index 8 the step is 16, so code
// 5 adds 2 + 16 + 4 = 22 and moves the index to 10, while code 13 subtracts 22 and moves the index
// the same way.
void ApplyDelta(AnimChannelState* state, int32_t code)
{
    const int16_t step = DELTA_STEP_TABLE[size_t(state->index)];
    int16_t delta = int16_t(step >> 3);
    if (code & 4)
        delta = int16_t(delta + step);
    if (code & 2)
        delta = int16_t(delta + (step >> 1));
    if (code & 1)
        delta = int16_t(delta + (step >> 2) + (step & 1));
    state->value = int16_t((code & 8) ? state->value - delta : state->value + delta);
    int32_t index = state->index + DELTA_INDEX_ADJUST[size_t(code)];
    // Keeps the index within the step table, since the next call uses it without a test.
    state->index = int16_t(index < 0 ? 0 : index > DELTA_MAX_INDEX ? DELTA_MAX_INDEX : index);
}

// The state before the code of key 0 is applied: word 1 is the value, the low byte of word 0 the
// step index.
AnimChannelState StartingState(const int16_t* stream)
{
    return {stream[1], int16_t(stream[0] & 0xFF)};
}

// Sums runs from the starting value until the key is reached. A run holds its length in keys in
// the top 5 bits and its whole signed change in the low 11. With a start of 100 and a first run of
// 8 keys changing by 40, key 2 gives 100 + 40 * 2 / 8 = 110.
int16_t LinearAt(const int16_t* stream, int32_t key)
{
    int32_t value = stream[1];
    int32_t remaining = key;
    for (const int16_t* run = stream + 2; remaining > 0; ++run) {
        const int32_t length = (uint16_t(*run) >> 11) & 0x1F;
        // Shifting up by 21 and back down copies the sign of the 11-bit change into the upper
        // bits.
        const int32_t change = int32_t(uint32_t(uint16_t(*run)) << 21) >> 21;
        // remaining is above zero here, so a run of length 0 cannot reach the division; it falls
        // through and adds its change without using up a key.
        if (length >= remaining) {
            value += change * remaining / length;
            break;
        }
        value += change;
        remaining -= length;
    }
    return int16_t(value);
}

// What a segment shows where its mask has no channel: no rotation, scale 1.0 (4096) and the
// model's rest translation. The fourth rotation word is 4096, so the words also read as an
// identity quaternion.
void DefaultPose(SegmentPose* pose, const ModelSegment& segment)
{
    *pose = {{0, 0, 0, 4096}, {4096, 4096, 4096}, 0, {0, 0, 0}, 0};
    std::memcpy(pose->translation, segment.restTranslation, sizeof(pose->translation));
}

bool HasKeylist(const AnimSection& section)
{
    return section.keylist.address != 0;
}

// Whether a keylist header at this address would lie over one of the object's model records,
// checked before it: the verdict written into the header would rewrite a count or a pointer
// that drawing and decoding then trust.
bool MeetsModelRecord(const Object* object, uint32_t at)
{
    // Two ranges overlap when each starts before the other ends. A 20-byte header at 990 meets a
    // record at 1000, because 1000 < 1010; one at 980 ends just where the record starts and does
    // not. Records outside the object's block are passed over.
    for (int32_t m = 0; m < object->modelCount; ++m) {
        const Model* model = object->models.get()[m];
        const uint32_t record = ConsoleAddressOf(model);
        if (Object_Contains(object, model, sizeof(Model)) && at < record + sizeof(Model) &&
            record < at + sizeof(Keylist))
            return true;
    }
    return false;
}

} // namespace

IndexPool* Anim_DecodePool()
{
    return &s_anim.decodePool;
}

IndexPool* Anim_BlendPool()
{
    return &s_anim.blendPool;
}

IndexPool* Anim_ControllerPool()
{
    return &s_anim.controllerPool;
}

SegmentPose* Anim_Poses()
{
    return s_anim.poses.data();
}

// Creates the pools and lets the once-only log lines of this module be printed again.
void Anim_InitPools()
{
    List_IndexPoolCreate(&s_anim.decodePool, ANIM_DECODE_POOL_BLOCKS, sizeof(AnimDecodeState));
    List_IndexPoolCreate(&s_anim.blendPool, ANIM_BLEND_POOL_BLOCKS, sizeof(BlendNode));
    List_IndexPoolCreate(&s_anim.controllerPool, ANIM_CONTROLLER_POOL_RECORDS, sizeof(AnimController));
    // Must be the first allocation from the new pool, ahead of Anim_AddController.
    std::memcpy(List_IndexPoolAlloc(&s_anim.controllerPool), &CONTROLLER_END_MARKER, sizeof(CONTROLLER_END_MARKER));
    EngineLog_Forget(ONCE_ANIM_POOL);
    EngineLog_Forget(ONCE_ANIM_REFUSED);
    EngineLog_Forget(ONCE_ANIM_SECTIONS_FULL);
    RootMotion_Clear();
}

int32_t Anim_FreeDecodeBlocks()
{
    return s_anim.decodePool.capacity - s_anim.decodePool.taken;
}

// Records that still hold decode states, blend nodes or controller indices from before the reset
// must not use them afterwards, as the pools hand the same blocks out again.
void Anim_ResetPools()
{
    // Anim_InitPools creates the controller pool last, so if it has elements the other two pools
    // exist as well.
    if (!s_anim.controllerPool.elements)
        return;
    List_IndexPoolReset(&s_anim.decodePool);
    List_IndexPoolReset(&s_anim.blendPool);
    List_IndexPoolReset(&s_anim.controllerPool);
    std::memcpy(List_IndexPoolAlloc(&s_anim.controllerPool), &CONTROLLER_END_MARKER, sizeof(CONTROLLER_END_MARKER));
}

// Starts a record with one section that covers the whole model, or no segments without a model.
// Speed 4096 is 1.0.
void Anim_InitRecord(AnimRecord* record, Model* model)
{
    *record = {};
    record->sectionCount = 1;
    record->model = model;
    for (int32_t i = 0; i < ANIM_MAX_SECTIONS; ++i) {
        record->sections[i].speed = 4096;
        record->sections[i].lastDecodedTime = -1;
    }
    record->sections[0].segmentCount = uint8_t(model ? model->segmentCount : 0);
}

// The caller chooses the segments. Anim_FindSectionOfSegment gives the first match, so a new
// section is hidden there wherever an earlier one, such as the whole-model section 0, still covers
// the same segments.
AnimSection* Anim_AddSection(AnimRecord* record, int32_t firstSegment, int32_t segmentCount)
{
    if (record->sectionCount >= ANIM_MAX_SECTIONS) {
        EngineLog_Once(ONCE_ANIM_SECTIONS_FULL, 0, LOG_GENERAL,
                       "Anim_AddSection: the record has its three sections already");
        return nullptr;
    }
    AnimSection* section = &record->sections[record->sectionCount];
    *section = {};
    // Anim_RecordOf steps back by this index, and the decoder picks the section's stream with it.
    section->index = record->sectionCount;
    section->firstSegment = uint8_t(firstSegment);
    section->segmentCount = uint8_t(segmentCount);
    section->speed = 4096;
    section->lastDecodedTime = -1;
    ++record->sectionCount;
    return section;
}

// Goes back index places to sections[0] and then to the start of the record. It works only on a
// section that lies inside a record, not on a copy.
AnimRecord* Anim_RecordOf(AnimSection* section)
{
    return reinterpret_cast<AnimRecord*>(reinterpret_cast<uint8_t*>(section - section->index) -
                                         offsetof(AnimRecord, sections));
}

// Gives null for a number out of range, an empty entry and a dependency marker, so a caller needs
// just one test.
Keylist* Anim_GetObjectKeylist(Instance* instance, int32_t n)
{
    const Object* object = instance->object;
    if (!object || n < 0 || n >= object->animationCount)
        return nullptr;
    uint8_t* entry = object->animations.get()[n];
    if (!entry || Object_DependencyMarker(object, entry))
        return nullptr;
    return reinterpret_cast<Keylist*>(entry);
}

// The last key is held for one frame: 11 keys 200 apart with 100 per frame last 200 * 10 + 100 =
// 2100.
int16_t Anim_GetKeylistDuration(const Keylist* keylist)
{
    return int16_t(keylist->keyInterval * (keylist->keyCount - 1) + keylist->timePerFrame);
}

// One frame plus the span between first and last key, rounded up to whole frames. Two keys 150
// apart with 100 per frame give (200 + 150 - 1) / 100 = 3.
int32_t Anim_GetKeylistFrameCount(const Keylist* keylist)
{
    return (2 * keylist->timePerFrame + (keylist->keyCount - 1) * keylist->keyInterval - 1) / keylist->timePerFrame;
}

// While the section blends, the frame is taken from the blend's start time instead of the
// section's own time. A time of 250 with 100 per frame is frame 2, remainder 50; remainder may be
// null, the keylist may not.
int32_t Anim_GetSectionFrame(const AnimSection* section, int32_t* remainder)
{
    const Keylist* keylist = section->keylist;
    const int32_t time = Anim_IsSectionBlending(section) ? section->blend->startTime : section->time;
    if (remainder)
        *remainder = time % keylist->timePerFrame;
    return time / keylist->timePerFrame;
}

int32_t Anim_GetSectionLastFrame(const AnimSection* section)
{
    return section->lastDecodedTime / section->keylist->timePerFrame;
}

int32_t Anim_GetMainSectionTime(const AnimRecord* record)
{
    return record->sections[record->mainSection].time;
}

Keylist* Anim_GetMainSectionKeylist(const AnimRecord* record)
{
    return record->sections[record->mainSection].keylist;
}

// The range is half open, so a section from 4 with 3 segments holds 4, 5 and 6. Null means that no
// section covers the segment.
AnimSection* Anim_FindSectionOfSegment(AnimRecord* record, int32_t segment)
{
    for (int32_t i = 0; i < record->sectionCount; ++i) {
        AnimSection& section = record->sections[i];
        if (segment >= section.firstSegment && segment < section.firstSegment + section.segmentCount)
            return &section;
    }
    return nullptr;
}

bool Anim_CanPlay(const AnimRecord* record, const AnimSection* section, const Keylist* keylist)
{
    const Model* model = record->model;
    const int32_t segments = model ? model->segmentCount : 0;
    // The null test comes first because the rest reads the header. The segment count has to match
    // exactly, since the mask layout depends on it; the section is then checked within the length
    // recorded at load.
    const bool fits = keylist && keylist->checkedSegments == segments &&
                      section->firstSegment + section->segmentCount <= segments &&
                      Keylist_SectionFits({reinterpret_cast<const uint8_t*>(keylist), keylist->checkedBytes},
                                          ConsoleAddressOf(keylist), segments, section->index, section->firstSegment,
                                          section->segmentCount);
    // A null keylist is refused without a line, as there is nothing to report on.
    if (!fits && keylist)
        EngineLog_Once(ONCE_ANIM_REFUSED, 0, LOG_ANIMATION,
                       "a keylist that was not accepted for this model's sections is not played");
    return fits;
}

// Writes the poses of the section's segments at key, moved towards the next key by fraction (4096
// is a whole key). The states must hold the values at fromKey, or be freshly primed when fromKey
// is -1. On false the poses may be half written; Anim_DecodeSection then primes and decodes again.
bool Anim_DecodeKeyframe(AnimSection* section, AnimRecord* record, int32_t fromKey, int32_t key, int32_t fraction)
{
    const Keylist* keylist = section->keylist;
    const Model* model = record->model;
    const ModelSegment* segments = model->segments;
    const int32_t keyCount = keylist->keyCount;
    const int32_t segmentCount = model->segmentCount;
    const uint8_t* masks = MasksOf(keylist);
    const int16_t* stream = StreamOf(keylist, section->index);
    bool interpolate = fraction != 0;
    bool wrap = false;
    int32_t next = key + 1;
    // After the last key a looping section moves towards key 0, and another section holds its last
    // key.
    if (next >= keyCount) {
        if (section->flags & SECTION_LOOP) {
            next = 0;
            wrap = true;
        } else {
            interpolate = false;
        }
    }
    AnimDecodeState* block = section->decodeStates;
    int32_t slot = 0;
    const int32_t last = section->firstSegment + section->segmentCount;
    for (int32_t s = section->firstSegment; s < last; ++s) {
        SegmentPose* pose = &s_anim.poses[size_t(s)];
        DefaultPose(pose, segments[s]);
        auto* words = reinterpret_cast<int16_t*>(pose);
        // Segment 0 takes the values of the key itself, without interpolation.
        const bool lerp = interpolate && s != 0;
        // Takes the channels from the lowest set bit up, clearing each one as it goes. The bit
        // number is the word of SegmentPose to fill: bit 8 is translation x. The streams lie in
        // this same order, so the order of this walk must not change.
        for (uint32_t mask = Keylist_SegmentMask(masks, segmentCount, s); mask; mask &= mask - 1) {
            const int32_t bit = __builtin_ctz(mask);
            const int16_t first = stream[0];
            const ChannelCode code = Keylist_ChannelCode(first);
            AnimChannelState* state = nullptr;
            if (Keylist_HasState(code)) {
                if (!block)
                    return false;
                state = &block->channels[slot];
                // States are used in the order Anim_PrimeSection laid them out, eight to a block.
                if (++slot == ANIM_STATES_PER_BLOCK) {
                    block = block->next;
                    slot = 0;
                }
            }
            int16_t value;
            int16_t target;
            switch (code) {
            case CHANNEL_RAW:
            case CHANNEL_RAW_NEGATIVE:
                // Raw words begin at word 0, so the word that gives the channel's code is also the
                // value of key 0.
                value = stream[key];
                // Past the last key of a section that does not loop there is no word to read.
                target = lerp ? stream[next] : value;
                break;
            case CHANNEL_CONSTANT:
                value = target = stream[1];
                break;
            case CHANNEL_DELTA: {
                // The states go forward one code at a time from fromKey. Only the state at key is
                // stored back; the look-ahead works on a copy, otherwise the next call would apply
                // that code twice.
                AnimChannelState current = *state;
                for (int32_t j = fromKey + 1; j <= key; ++j)
                    ApplyDelta(&current, DeltaCode(stream, j));
                *state = current;
                value = current.value;
                // On a wrap the next key is key 0, which is reached from the starting state and
                // not from the last key.
                AnimChannelState ahead = wrap ? StartingState(stream) : current;
                if (lerp)
                    ApplyDelta(&ahead, DeltaCode(stream, next));
                target = ahead.value;
                break;
            }
            case CHANNEL_LINEAR:
                value = LinearAt(stream, key);
                state->value = value;
                target = lerp ? LinearAt(stream, next) : value;
                break;
            default: // 0x80, 0xA0, 0xC0: not coded, the channel holds its value
                value = target = state->value;
                break;
            }
            if (lerp) {
                // Takes the short way round a 4096 turn: from 4000 to 100 the difference is -3900,
                // which becomes 196, so half way gives 4098. The same folding applies to scale and
                // translation, so neighbouring keys there must differ by less than 2048 to blend
                // directly.
                int32_t diff = int16_t(target - value);
                if (diff >= 2048)
                    diff -= 4096;
                if (diff <= -2048)
                    diff += 4096;
                value = int16_t(value + ((diff * fraction) >> 12));
            }
            words[bit] = value;
            // Channels lie end to end, so the stream must move past this one whatever its kind.
            stream += Keylist_StreamWords(first, keyCount);
        }
    }
    return true;
}

// Takes next out of a block before freeing it. The list ends up null, so a second call does
// nothing.
void Anim_FreeDecodeStates(AnimSection* section)
{
    while (AnimDecodeState* block = section->decodeStates) {
        section->decodeStates = block->next;
        List_IndexPoolFree(&s_anim.decodePool, block);
    }
}

// Builds the state chain in the order Anim_DecodeKeyframe reads it: ten channels with state take
// two blocks. The old chain is freed first, so its blocks can be used again here.
bool Anim_PrimeSection(AnimSection* section, AnimRecord* record)
{
    Anim_FreeDecodeStates(section);
    const Keylist* keylist = section->keylist;
    // Divided by the interval this gives key -1, so the next decode starts before key 0.
    section->lastDecodedTime = int16_t(-keylist->keyInterval);
    const int32_t segmentCount = record->model->segmentCount;
    const uint8_t* masks = MasksOf(keylist);
    const int16_t* stream = StreamOf(keylist, section->index);
    ConsolePtr<AnimDecodeState>* link = &section->decodeStates;
    AnimDecodeState* block = nullptr;
    // Starting at a full block makes the first channel with state allocate one, and a section
    // without such channels take none.
    int32_t slot = ANIM_STATES_PER_BLOCK;
    const int32_t last = section->firstSegment + section->segmentCount;
    for (int32_t s = section->firstSegment; s < last; ++s)
        for (uint32_t mask = Keylist_SegmentMask(masks, segmentCount, s); mask; mask &= mask - 1) {
            const int16_t first = stream[0];
            const ChannelCode code = Keylist_ChannelCode(first);
            if (Keylist_HasState(code)) {
                if (slot == ANIM_STATES_PER_BLOCK) {
                    block = static_cast<AnimDecodeState*>(List_IndexPoolAlloc(&s_anim.decodePool));
                    if (!block) {
                        // A partly built chain is given back, so a failed section keeps no blocks
                        // from others.
                        Anim_FreeDecodeStates(section);
                        EngineLog_Once(ONCE_ANIM_POOL, 0, LOG_ANIMATION,
                                       "the decode pool is empty: a section is not decoded");
                        return false;
                    }
                    *block = {};
                    *link = block;
                    link = &block->next;
                    slot = 0;
                }
                AnimChannelState* state = &block->channels[slot++];
                if (code == CHANNEL_DELTA)
                    *state = StartingState(stream);
                else if (code == CHANNEL_LINEAR)
                    state->value = stream[1];
            }
            stream += Keylist_StreamWords(first, keylist->keyCount);
        }
    return true;
}

// With an interval of 100, time 250 gives key 2 and fraction 50 * 4096 / 100 = 2048. On failure
// the section is not marked as decoded.
void Anim_DecodeSection(AnimSection* section, AnimRecord* record)
{
    const Keylist* keylist = section->keylist;
    if (!keylist)
        return;
    const int32_t interval = keylist->keyInterval;
    const int32_t time = section->time;
    int32_t fromKey = section->lastDecodedTime / interval;
    int32_t key = time / interval;
    int32_t fraction = ((time - key * interval) * 4096) / interval;
    // Times a callback or a keylist's frame rounding put outside the keys decode the nearest key.
    if (time < 0) {
        key = 0;
        fraction = 0;
    } else if (key >= keylist->keyCount) {
        key = keylist->keyCount - 1;
        fraction = 0;
    }
    // Delta codes run only forwards, so a step back to an earlier key starts again from the
    // beginning. Staying on the same key goes on with the states as they are.
    if (fromKey < 0 || fromKey > key) {
        if (!Anim_PrimeSection(section, record))
            return;
        fromKey = -1;
    }
    // A last time of -1 divides to key 0 for intervals above 1, so a section that was not decoded
    // yet, or whose states were freed, gets here without states. Priming and decoding from -1 puts
    // that right.
    if (!Anim_DecodeKeyframe(section, record, fromKey, key, fraction)) {
        if (!Anim_PrimeSection(section, record) || !Anim_DecodeKeyframe(section, record, -1, key, fraction))
            return;
    }
    section->flags |= SECTION_DECODED;
    // Stores the time as given, not the clamped key, so after a time past the last key the next
    // decode primes again.
    section->lastDecodedTime = int16_t(time);
}

// Gives 1 when the keylist drives at least one of the channels in bits, and 0 when the segment has
// no section or no keylist.
int32_t Anim_SegmentHasChannels(const AnimRecord* record, int32_t segment, uint32_t bits)
{
    const AnimSection* section = Anim_FindSectionOfSegment(const_cast<AnimRecord*>(record), segment);
    if (!section || !section->keylist)
        return 0;
    return (Keylist_SegmentMask(MasksOf(section->keylist), record->model->segmentCount, segment) & bits) != 0;
}

// Decodes the whole record into the shared poses, overwriting what was there. Segment 0 gets the
// record's root motion as its translation before the controllers run. A mask of 0x700 copies words
// 8 to 10, the translation; out needs room for one word per set bit.
void Anim_GetSegmentPose(AnimRecord* record, int32_t segment, int16_t* out, uint32_t mask)
{
    Anim_DecodeAll(record);
    std::memcpy(s_anim.poses[0].translation, record->rootMotion, sizeof(record->rootMotion));
    Anim_ApplyPoseControllers(record);
    const auto* words = reinterpret_cast<const int16_t*>(&s_anim.poses[size_t(segment)]);
    for (int32_t i = 0; i < int32_t(sizeof(SegmentPose) / 2); ++i)
        if (mask & (1u << i))
            *out++ = words[i];
}

// Decodes again from the first key at the current times, then clears the end events and the
// decoded flag, so the pass does not count as a played frame. The root motion is cleared when the
// section holds segment 0.
void Anim_RedecodeSections(AnimRecord* record)
{
    for (int32_t i = 0; i < record->sectionCount; ++i) {
        AnimSection& section = record->sections[i];
        if (!HasKeylist(section))
            continue;
        section.lastDecodedTime = int16_t(-section.keylist->keyInterval);
        Anim_DecodeSection(&section, record);
        section.eventFlags &= ~(SECTION_EVENT_END_FORWARD | SECTION_EVENT_END_BACKWARD);
        section.flags &= ~SECTION_DECODED;
        if (section.firstSegment == 0)
            std::memset(record->rootMotion, 0, sizeof(record->rootMotion));
    }
}

// Gives back blend nodes and decode states but keeps the record usable: the next decode finds no
// states and primes again.
void Anim_FreeInstanceBuffers(AnimRecord* record)
{
    for (int32_t i = 0; i < record->sectionCount; ++i) {
        AnimSection& section = record->sections[i];
        if (Anim_IsSectionBlending(&section)) {
            // Read before the blend nodes are freed, as it lives in the blend itself.
            const int16_t start = section.blend->startTime;
            Anim_FreeBlendNodes(&section);
            Anim_SetSectionTime(&section, start);
        }
        Anim_FreeDecodeStates(&section);
    }
}

// Runs once the object's model is in place. A bad list leaves the object with no animations, and a
// bad entry becomes null. A keylist that fails its own check stays in the list, but its zeroed
// header keeps Anim_CanPlay from accepting it.
void Anim_CheckObjectKeylists(Object* object)
{
    RootMotion_ForgetObject(object);
    if (object->animationCount <= 0)
        return;
    // Everything that plays an animation reads this list by its count: a list that does not lie
    // in the block leaves the object with no animations.
    if (!Object_Contains(object, object->animations, uint64_t(object->animationCount) * 4)) {
        EngineLog_Print(LOG_GENERAL, "object %.8s: its animation list of %d lies outside its object: refused",
                        Object_BoundedName(object), object->animationCount);
        object->animationCount = 0;
        return;
    }
    // The check clears refused entries in the list: a list laid over the object's own record
    // would clear the record's words.
    if (object->animations.address < ConsoleAddressOf(object) + sizeof(Object)) {
        EngineLog_Print(LOG_GENERAL, "object %.8s: its animation list overlaps its object's record: refused",
                        Object_BoundedName(object));
        object->animationCount = 0;
        return;
    }
    if (object->animations.address % 4 != 0) {
        EngineLog_Print(LOG_GENERAL, "object %.8s: its animation list lies off the alignment of its words: refused",
                        Object_BoundedName(object));
        object->animationCount = 0;
        return;
    }
    // Checked against the model that will be drawn: the other edition's replacement, swapped in
    // as the object loaded, lies outside the object's file.
    int32_t segments = 0;
    // Four bytes are enough here, as just the first model pointer is read. Without a usable model
    // segments stays 0 and the keylists are refused.
    if (object->modelCount > 0 && Object_Contains(object, object->models, 4)) {
        const Model* model = object->models.get()[0];
        if (Object_Contains(object, model, sizeof(Model)) || DcModel_IsDcModel(model))
            segments = model->segmentCount;
    }
    const uint32_t end = ConsoleAddressOf(object) + Mem_BlockSize(object);
    for (int32_t a = 0; a < object->animationCount; ++a) {
        ConsolePtr<uint8_t>& slot = object->animations.get()[a];
        uint8_t* entry = slot;
        if (!entry || Object_DependencyMarker(object, entry))
            continue;
        // An entry outside the block is neither a keylist nor a marker: it is dropped, and the
        // readers of the list take a null entry for no animation.
        if (!Object_Contains(object, entry, sizeof(Keylist))) {
            EngineLog_Print(LOG_GENERAL, "object %.8s: keylist %d refused: it lies outside its object",
                            Object_BoundedName(object), a);
            slot = nullptr;
            continue;
        }
        // The check writes its verdict into the keylist's header: one laid over the object's
        // record or its animation list would rewrite them under the loop.
        const uint32_t at = ConsoleAddressOf(entry), list = object->animations.address;
        if ((at < ConsoleAddressOf(object) + sizeof(Object) && ConsoleAddressOf(object) < at + sizeof(Keylist)) ||
            (at < list + 4 * uint32_t(object->animationCount) && list < at + sizeof(Keylist))) {
            EngineLog_Print(LOG_GENERAL, "object %.8s: keylist %d refused: it overlaps its object's record or list",
                            Object_BoundedName(object), a);
            slot = nullptr;
            continue;
        }
        if (MeetsModelRecord(object, at)) {
            EngineLog_Print(LOG_GENERAL, "object %.8s: keylist %d refused: it overlaps a model's record",
                            Object_BoundedName(object), a);
            slot = nullptr;
            continue;
        }
        // Its header is words, which the console could not read off their alignment.
        if (at % alignof(Keylist) != 0) {
            EngineLog_Print(LOG_GENERAL, "object %.8s: keylist %d refused: it lies off the alignment of its words",
                            Object_BoundedName(object), a);
            slot = nullptr;
            continue;
        }
        auto* keylist = reinterpret_cast<Keylist*>(entry);
        // The check may read from the keylist to the end of the block. The same length is kept in
        // the header for Anim_CanPlay.
        const uint32_t bytes = end - ConsoleAddressOf(entry);
        const char* fault = segments ? Keylist_Check({entry, bytes}, ConsoleAddressOf(entry), segments)
                                     : "its object has no model to check it against";
        keylist->checkedSegments = fault ? 0 : uint16_t(segments);
        keylist->checkedBytes = fault ? 0 : bytes;
        if (fault) {
            EngineLog_Print(LOG_GENERAL, "object %.8s: keylist %d refused: %s", Object_BoundedName(object), a, fault);
        }
    }
}
