// The five built-in monster kinds chosen by the attribute type word: the soul a dead monster
// leaves (4), the glowing creature that pulls souls to itself (0x802) and its flying kin (0x1002),
// the people of the world (0x8008) and the armed people who carry a knife or a stick (0x2008).
// Their inits, hit effect and queries, and the state overrides of their kind tables. Main thread
// only.
#pragma once

#include "characters/monsters/core/monster_data.h"

#include <cstdint>

struct Instance;

// flags2 bits of these kinds (one bit means one thing per kind).
constexpr uint32_t KIND2_FADED_DOWN = 0x1; // glow and flyer
constexpr uint32_t KIND2_KNEELING = 0x1;   // people
constexpr uint32_t KIND2_DIVING = 0x2;     // flyer
constexpr uint32_t KIND2_COWERING = 0x2;   // people
constexpr uint32_t KIND2_PULLING = 0x4;    // glow and flyer
constexpr uint32_t KIND2_GETTING_UP = 0x4; // people
constexpr uint32_t KIND2_SCREAMING = 0x8;  // people
constexpr uint32_t KIND2_DRAINED = 0x10;   // people: drained and stunned
constexpr uint32_t KIND2_SECOND_VOICE = 0x20;

// The flyer's tuning record (attribute +4): its 17 bytes as stored.
struct FlyerTuning {
    int16_t unused0;
    int16_t diveHeight;   // above the target during a dive
    int16_t diveStep;     // vertical step of the dive
    int16_t pursueStep;   // vertical step while pursuing
    uint16_t attackStep;  // vertical step while attacking or feeding
    int16_t attackRange;  // a dive nearer than this becomes an attack
    int16_t diveDistance; // a target farther than this starts a dive
    int8_t diveStartSlot; // kind slots (attribute +8)
    int8_t diveLoopSlot;
    int8_t diveAttack; // attack row
};
constexpr uint32_t FLYER_TUNING_SIZE = 17;
static_assert(offsetof(FlyerTuning, diveStartSlot) == 14 && offsetof(FlyerTuning, diveAttack) == 16);

void MonKind_Key4Init(Instance* instance);
void MonKind_Key802Init(Instance* instance);
void MonKind_FlyerInit(Instance* instance);
void MonKind_Key2008Init(Instance* instance);
void MonKind_VlgrInit(Instance* instance);
void MonKind_Key802Effect(Instance* instance, const void* record);
uint32_t MonKind_Key802Query(Instance* instance, uint32_t code);
uint32_t MonKind_SharedQuery(Instance* instance, uint32_t code);
// The soul's queue: a rise message sends it home, the rest go to the default handler.
void MonKind_SoulDrain(Instance* instance);
// A material soul moves to the spectral plane some seconds after the soul timer is let go.
void MonKind_SoulPlaneCheck(Instance* instance);
// The monster's height moved toward the height by at most step, without overshooting.
void MonKind_FlyerHeight(Instance* instance, int32_t height, int32_t step);

// The override lists of the kind tables, each ended by state -1.
extern const MonsterStateOverride MONKIND_SOUL_STATES[];
extern const MonsterStateOverride MONKIND_GLOW_STATES[];
extern const MonsterStateOverride MONKIND_FLYER_STATES[];
extern const MonsterStateOverride MONKIND_ARMED_STATES[];
extern const MonsterStateOverride MONKIND_PEOPLE_STATES[];
