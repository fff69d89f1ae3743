// Animation records and keylists: an animated instance's record and its up to three sections,
// the keylist of the object's file each section plays, the decode pools, the decoder that turns
// a section's keylist at a time into poses in the one engine-wide pose array, and the whole-record
// queries. Playback is animation_playback.h, controllers animation_controllers.h, the matrices
// built from the poses segments.h. Main thread only; 4.12 fixed point, 4096 a turn.
#pragma once

#include "engine/level/world_calls.h"
#include "engine/core/math_types.h"
#include "engine/level/anim_records.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Model;
struct Instance;
struct Object;
struct AnimRecord;

// Section flags.
constexpr uint8_t SECTION_PAUSED = 0x1;
constexpr uint8_t SECTION_LOOP = 0x2;
constexpr uint8_t SECTION_BACKWARD = 0x4;
constexpr uint8_t SECTION_NO_ROOT_MOTION = 0x8;
constexpr uint8_t SECTION_DECODED = 0x80;

// Section event flags.
constexpr int32_t SECTION_EVENT_END_FORWARD = 0x1;
constexpr int32_t SECTION_EVENT_END_BACKWARD = 0x2;
constexpr int32_t SECTION_EVENT_LOOPED = 0x4;
constexpr int32_t SECTION_EVENT_BLEND_DONE = 0x10;
constexpr int32_t SECTION_EVENT_TRIGGER = 0x20;

// Record flags.
constexpr uint16_t ANIM_RECORD_ADVANCED = 0x1;

// A keylist as stored; the section stream pointers follow the header.
struct Keylist {
    uint8_t sectionCount;
    uint8_t timePerFrame;
    uint16_t checkedSegments; // the load check's model segment count; 0 refused or not checked
    int16_t keyCount;
    int16_t keyInterval;
    uint32_t checkedBytes; // the load check's length from here to the end of the file block
    uint32_t unused12;
    ConsolePtr<uint8_t> events;
};
static_assert(sizeof(Keylist) == 20);
static_assert(offsetof(Keylist, keyCount) == 4 && offsetof(Keylist, events) == 16);

struct SegmentPose {
    int16_t rotation[4]; // angles x, y, z and a fourth word, or a quaternion x, y, z, w
    int16_t scale[3];
    int16_t unused;
    int16_t translation[3];
    int16_t quaternion; // nonzero: rotation is a quaternion
};
static_assert(sizeof(SegmentPose) == 24);

constexpr int32_t ANIM_MAX_POSE_SEGMENTS = 80;
constexpr int32_t ANIM_STATES_PER_BLOCK = 8;

struct AnimChannelState {
    int16_t value;
    int16_t index;
};

struct AnimDecodeState {
    ConsolePtr<AnimDecodeState> next;
    AnimChannelState channels[ANIM_STATES_PER_BLOCK];
};
static_assert(sizeof(AnimDecodeState) == 36);

constexpr int32_t ANIM_DECODE_POOL_BLOCKS = 180;
constexpr int32_t ANIM_BLEND_POOL_BLOCKS = 96;
constexpr int32_t ANIM_CONTROLLER_POOL_RECORDS = 122;

void Anim_InitPools();
// Every record of the three pools freed at the start of play.
void Anim_ResetPools();
struct IndexPool* Anim_DecodePool();
struct IndexPool* Anim_BlendPool();
struct IndexPool* Anim_ControllerPool();

// Null, with a line, when the record has its three sections already.
AnimSection* Anim_AddSection(AnimRecord* record, int32_t firstSegment, int32_t segmentCount);
AnimRecord* Anim_RecordOf(AnimSection* section);

int16_t Anim_GetKeylistDuration(const Keylist* keylist);
int32_t Anim_GetKeylistFrameCount(const Keylist* keylist);
int32_t Anim_GetSectionFrame(const AnimSection* section, int32_t* remainder);
int32_t Anim_GetSectionLastFrame(const AnimSection* section);
int32_t Anim_GetMainSectionTime(const AnimRecord* record);
Keylist* Anim_GetMainSectionKeylist(const AnimRecord* record);
AnimSection* Anim_FindSectionOfSegment(AnimRecord* record, int32_t segment);

// Blocks left in the decode pool.
int32_t Anim_FreeDecodeBlocks();
// The engine-wide pose array: the pose of whatever section decoded last.
SegmentPose* Anim_Poses();
// Whether section may play keylist on the record's model; refuses, once with a line, a keylist
// that its load check did not accept for a model of this many segments.
bool Anim_CanPlay(const AnimRecord* record, const AnimSection* section, const Keylist* keylist);

// Gives false when a delta channel had no state to read (the section needs a prime).
bool Anim_DecodeKeyframe(AnimSection* section, AnimRecord* record, int32_t fromKey, int32_t key, int32_t fraction);
// False, with a line once, when the decode pool had no block: the section then has no states.
bool Anim_PrimeSection(AnimSection* section, AnimRecord* record);
void Anim_DecodeSection(AnimSection* section, AnimRecord* record);
void Anim_FreeDecodeStates(AnimSection* section);
int32_t Anim_SegmentHasChannels(const AnimRecord* record, int32_t segment, uint32_t bits);
// The pose words of segment chosen by mask (bit i = word i of the SegmentPose) copied to out in order.
void Anim_GetSegmentPose(AnimRecord* record, int32_t segment, int16_t* out, uint32_t mask);
