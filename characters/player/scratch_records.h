// The scratch ring and the records built in it: a message's data word or a physics call's
// argument is often the 32-bit address of a small record taken from one static ring that is
// never freed, so a record lives until the ring comes round. The ring is four times the console's
// 4096 bytes, so that a record outlives the frame after the one that made it (the player defers
// most messages by a frame); a wrap that reaches a record made less than two frames ago is
// reported with a line. Every builder takes its piece by the ring's rule and fills its fields in
// order; fields a builder does not name keep whatever the ring held. Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "platform/console_ptr.h"
#include "world/character_calls.h"

#include <cstddef>
#include <cstdint>

struct CollisionInfo;
struct Instance;

constexpr int32_t STATE_SCRATCH_BYTES = 4 * 4096;
constexpr int32_t STATE_SCRATCH_MARKS = 16; // frame stamps taken as the cursor passes each sixteenth
constexpr uint32_t STATE_SCRATCH_MIN_FRAMES = 2;

// Records the character code reads back.
struct EntryArgs {
    int32_t a, b, c;
};
static_assert(sizeof(EntryArgs) == 12);

struct AnimEventArgs {
    ConsolePtr<Instance> instance;
    uint32_t event; // the event record
    int32_t value;
    int32_t kind; // 0, 2, 4: the controller action
};
static_assert(sizeof(AnimEventArgs) == 16);

// State_MakeInstancePoint's record: who posts, and where.
struct InstancePointRecord {
    ConsolePtr<Instance> instance;
    MathVector point;
    int16_t unused10;
};
static_assert(sizeof(InstancePointRecord) == 12);

// The ring's cursor back to its start and its frame stamps cleared, for tests.
void State_ScratchReset();

uint32_t State_MakeMsg40003(Instance* target, Instance* source, int32_t amount, int32_t x, int32_t y, int32_t mode);
uint32_t State_MakeAnimEventArgs(Instance* instance, uint32_t event, int32_t value, int32_t kind);
uint32_t State_CopyCollision(const CollisionInfo* info);
uint32_t State_MakeEntryArgs(int32_t a, int32_t b, int32_t c);
// A null vector leaves x, y, z unset.
uint32_t State_MakeMsg1000011(Instance* instance, const MathVector* vector, int32_t value);
uint32_t State_MakeHurtArgs(Instance* instance, const MathVector* first, const MathVector* second, int32_t value);
uint32_t State_MakeInstancePoint(Instance* instance, int32_t x, int32_t y, int32_t z);
uint32_t State_MakeMsg1000003(Instance* instance, const MathVector* vector, int32_t value);
uint32_t State_MakeInstancePair(Instance* instance, int32_t a, int32_t b);
uint32_t State_MakeInstanceShorts(Instance* instance, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
uint32_t State_MakeFiveShorts(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
// target by kind: 1 an instance, 3 two words, 2 and 4 a position; with mode 2 modeData's two words.
uint32_t State_MakeMsg800010(const void* target, const void* modeData, int32_t kind, int32_t mode, int32_t a, int32_t b,
                             int32_t c, int32_t d);
uint32_t State_MakeGroundProbe(const MathVector* point, int32_t a, int32_t b);
uint32_t State_MakeDropProbe(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
uint32_t State_MakeWallProbe(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, const void* point,
                             const void* first, const void* second);
uint32_t State_MakeGroundCheck(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t slopeLimit);
uint32_t State_MakePushArgs(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g);
uint32_t State_MakeWaterCheck(int32_t flag, const void* point, int32_t a, int32_t b, int32_t c);
uint32_t State_MakeClingProbe(int32_t a, int32_t b, int32_t c, int32_t d);
uint32_t State_MakeTriple(int32_t a);
