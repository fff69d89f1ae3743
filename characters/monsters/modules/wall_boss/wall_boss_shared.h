// What the wall boss, its heads, its projectiles and its floor part share: the type words they
// find each other by, the orders of MSG_BOSS_ORDER, the plane presence cycle, the kind tuning
// read only inside the object's block, and the posts to every instance of a type. Main thread
// only.
#pragma once

#include "characters/monsters/core/monster_data.h"
#include "characters/monsters/modules/module_support.h"

#include <cstdint>

struct Instance;
struct Object;

constexpr uint32_t WALL_BOSS_TYPE = 0x10102;      // query 1 of the boss
constexpr uint32_t WALL_BOSS_HEAD_TYPE = 0x410002; // query 1 of a head
constexpr int32_t WALL_BOSS_SOUND_RANGE = 15500;
constexpr uint8_t WALL_BOSS_BODY_SPHERE = 8, WALL_BOSS_ATTACK_SPHERE = 9;
constexpr const char* WALL_BOSS_OBJECT = "walboss_";
constexpr const char* WALL_BOSS_PROJECTILE_OBJECT = "walbose_";

// Orders the boss takes.
enum WallBossOrder : uint32_t {
    BOSS_ORDER_DEFEAT = 0,
    BOSS_ORDER_PROJECTILE = 1,
    BOSS_ORDER_HURT = 2,
    BOSS_ORDER_HEAD_LOST = 3,
};
// Orders a head takes.
enum WallHeadOrder : uint32_t {
    HEAD_ORDER_DEFEAT = 0,
    HEAD_ORDER_RETRACT = 1,
    HEAD_ORDER_RESUME = 2,
    HEAD_ORDER_TOGGLE_DORMANT = 3,
    HEAD_ORDER_WAKE = 4,
};

// The plane presence cycle: after the player settles in the spectral plane the monster waits,
// fades into it, stays, fades back and rests. 1 while busy with it, 0 when free to act.
int32_t WallBoss_Presence(Instance* instance, uint32_t* timer, int32_t* phase);
// The realm shift has ended (progress 1000).
bool WallBoss_ShiftSettled();

// The kind tuning record of the monster's attributes, read only where it lies inside the
// object's block.
class WallTuning {
public:
    explicit WallTuning(const Instance* instance);
    bool Exists() const { return base_ != nullptr; }
    bool Has(uint32_t offset, uint32_t bytes) const;
    // 0 where the record does not reach.
    int32_t U8(uint32_t offset) const;
    int32_t S16(uint32_t offset) const;

private:
    const Object* object_ = nullptr;
    const uint8_t* base_ = nullptr;
};

// An attack row of the monster's behaviour by index into its combat record's list: null for an
// index at or beyond the record's count, or a row the attribute data does not have.
MonsterAttack* WallBoss_AttackOfIndex(const Instance* instance, int32_t index);
int32_t WallBoss_AttackCount(const Instance* instance);
// The target distance minus the attack's range lies within the tuning row's window: not above
// its first short, not below its second.
bool WallBoss_WithinWindow(const WallTuning& tuning, uint32_t row, const MonsterAttack* attack, int32_t distance);
// The scaled range error of attack row `attack` against the target's distance.
int32_t WallBoss_RangeError(const Instance* instance, const MonsterAttack* attack, int32_t distance);

// Posts to every instance whose query-1 word is `type` (only the first when firstOnly).
void WallBoss_PostToType(uint32_t type, uint32_t id, uint32_t data, bool firstOnly = false);
// Any instance whose query-1 word has TYPE_PHYSICAL and whose object has this name.
bool WallBoss_PhysicalOfObjectExists(const char* objectName);
bool WallBoss_ObjectNamed(const Instance* instance, const char* objectName);
// A head that lives (state neither 23 nor 16).
bool WallBoss_HeadAlive(Instance* instance);

// Glyph casts 1-6 and the constrict ring do nothing to the boss and its heads.
bool WallBoss_IgnoresMessage(uint32_t id);
// A blade's or a thrown impact (the record of MSG_BLADE_IMPACT, MSG_THROWN_IMPACT) at full strength.
void WallBoss_FullStrength(uint32_t impact);
// The attack spheres by the attack row's frames: on at its on-step (the model's first attack
// sphere, or those of the row's segment), all off at its off-step.
void WallBoss_AttackSpheres(Instance* instance, const MonsterAttack* attack, bool firstSphere);
// The target told of the hit, and the knock of its side played (behaviour slot 0 or 1).
void WallBoss_Flinch(Instance* instance);
// The other instance of a contact between the own attack sphere and a sphere, else null.
Instance* WallBoss_AttackSphereContact(const Instance* instance);

// The player is locked on to an instance other than this one.
bool WallBoss_PlayerHeldByOther(Instance* instance);

// The choice of an attack given up: back to watching, the alert drained.
void WallBoss_GiveUpChoice(Instance* instance);
// The target (which the caller has) beyond the attack range gives the choice up; true when it did.
bool WallBoss_GivesUpOutOfRange(Instance* instance, const MonsterData& data);
// The message cases the body and the heads answer alike: the ignored glyphs and constriction,
// the scripts' orders (to the caller's order), and the blows at full strength. True when the id
// was one of them, its answer in *answer.
bool WallBoss_SharedMessage(Instance* instance, uint32_t id, uint32_t data, void (*order)(Instance*, uint32_t),
                            uint32_t* answer);
