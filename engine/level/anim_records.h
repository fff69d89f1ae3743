// The animation records of an animated instance, which the instances and objects read; world/
// animation fills them.
#pragma once

#include "engine/core/math_types.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Model;

struct Keylist;
struct AnimDecodeState;
struct BlendCurve;
struct BlendNode;
struct AnimRecord;

// The events a section's callback is called with.
enum AnimEvent : int32_t {
    ANIM_EVENT_END = 1,
    ANIM_EVENT_LOOPED = 2,
    ANIM_EVENT_BLEND_DONE = 3,
    ANIM_EVENT_CONTROLLER_DONE = 4,
    ANIM_EVENT_TRIGGER = 5,
    ANIM_EVENT_KEYLIST = 6,
};

// Owned by the caller and attached to a section.
struct AnimBlend {
    int16_t length; // time units
    int16_t startTime;
    ConsolePtr<BlendCurve> curve; // null: linear
    ConsolePtr<BlendNode> nodes;  // null: not blending
};
static_assert(sizeof(AnimBlend) == 12);

// Implemented by world/animation_playback.cpp's callers: called for each event of a section's
// keylist (sounds and effects of the instance).
using AnimCallback = int32_t(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b,
                             uint32_t callbackData);

struct AnimSection {
    uint8_t flags;
    uint8_t index;
    uint8_t firstSegment;
    uint8_t segmentCount;
    int16_t time;
    int16_t lastDecodedTime;
    int16_t loopStart;
    int16_t loopEnd;
    ConsolePtr<int16_t> triggerTimes; // ended by -1
    int32_t speed;                    // 4.12
    int16_t animationId;
    int16_t unused;
    int32_t eventFlags;
    uint32_t callback; // function word of an AnimCallback
    uint32_t callbackData;
    ConsolePtr<Keylist> keylist;
    ConsolePtr<AnimDecodeState> decodeStates;
    ConsolePtr<struct AnimBlend> blend;
};
static_assert(sizeof(AnimSection) == 48);
static_assert(offsetof(AnimSection, keylist) == 36);

constexpr int32_t ANIM_MAX_SECTIONS = 3;

struct AnimRecord {
    uint8_t sectionCount;
    uint8_t mainSection;
    uint16_t activeControllers;
    uint16_t inactiveControllers;
    int16_t rootMotion[3];
    uint16_t flags;
    ConsolePtr<Model> model;
    ConsolePtr<MathMatrix> matrices;
    uint32_t skipMask[3];
    AnimSection sections[ANIM_MAX_SECTIONS];
};
static_assert(sizeof(AnimRecord) == 180);
static_assert(offsetof(AnimRecord, model) == 16);
static_assert(offsetof(AnimRecord, sections) == 36);
