// The animation records of an animated instance, which the instances and objects read; world/
// animation fills them.
#pragma once

#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Model;

// Implemented by world/animation.cpp.
// Called for each event of a section's keylist: instance-side handling of sounds and effects.
using AnimCallback = void(struct AnimSection* section, int32_t kind, int32_t subKind, const void* data,
                          uint32_t callbackData);
struct AnimSection {
    uint8_t flags; // 1 paused, 2 loop, 4 backward, 8 no root motion, 0x80 decoded this frame
    uint8_t index;
    uint8_t firstSegment;
    uint8_t segmentCount;
    int16_t time;
    int16_t lastDecodedTime;
    int16_t loopStart;
    int16_t loopEnd;
    ConsolePtr<int16_t> triggerTimes;
    int32_t speed; // 4.12
    int16_t animationId;
    int16_t unused;
    int32_t eventFlags;
    uint32_t callback; // function word of an AnimCallback
    uint32_t callbackData;
    ConsolePtr<void> keylist;
    ConsolePtr<void> decodeStates;
    ConsolePtr<void> blend;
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
    ConsolePtr<void> matrices;
    uint32_t skipMask[3];
    AnimSection sections[ANIM_MAX_SECTIONS];
};
static_assert(sizeof(AnimRecord) == 180);
static_assert(offsetof(AnimRecord, model) == 16);
static_assert(offsetof(AnimRecord, sections) == 36);
