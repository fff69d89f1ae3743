// Records of a loaded area file that other modules read in place.
#pragma once

#include "engine/fixed_math.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Instance;

// Intro flags.
constexpr uint32_t INTRO_BORN = 0x8;
constexpr uint32_t INTRO_NO_INIT = 0x10;
constexpr uint32_t INTRO_KEEP_FLAGS = 0x20;
constexpr uint32_t INTRO_HIDDEN = 0x80;
constexpr uint32_t INTRO_NOT_PROCESSED = 0x100;
constexpr uint32_t INTRO_SPLINE_END = 0x800;
constexpr uint32_t INTRO_DEATH_DEFERRED = 0x2000;
constexpr uint32_t INTRO_OBJECT_MISSING = 0x4000;
constexpr uint32_t INTRO_SAVED = 0x10000;

// One row of a level's intros: it places one instance.
struct Intro {
    char name[16]; // the object's name
    uint32_t introWord;
    int32_t id;
    MathVector rotation;
    int16_t unused30;
    MathVector position;
    MathVector spectralOffset; // added to the position when born in the spectral plane
    uint32_t flags;
    ConsolePtr<uint8_t> data; // tagged entries {u16 tag, u16 length in words, data}, ended by tag 0
    int16_t light[2];         // both 0: none
    ConsolePtr<void> multiSpline;
    ConsolePtr<Instance> instance;
    uint8_t plane;
    uint8_t planeExtra;
    uint16_t unused66;
    uint32_t unused68[2];
};
static_assert(sizeof(Intro) == 76);
static_assert(offsetof(Intro, id) == 20 && offsetof(Intro, flags) == 44 && offsetof(Intro, data) == 48 &&
              offsetof(Intro, multiSpline) == 56);
