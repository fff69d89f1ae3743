// The wall boss's routines its other files call: its private record, the floor part's and the
// projectiles' hooks. The module's entries are WallBoss_* of engine/level/overlay_modules.h.
// Main thread only.
#pragma once

#include "engine/core/math_types.h"
#include "engine/core/memory_pool.h"
#include "platform/console_ptr.h"

#include <cstdint>

struct AnimRecord;
struct GameTracker;
struct Instance;


// Mode bits in flags2 of the boss's MonsterData.
constexpr uint32_t BOSS_MODE_SPAWN_REQUESTED = 0x1, BOSS_MODE_SPAWNING = 0x2, BOSS_MODE_HURT_REQUESTED = 0x4,
                   BOSS_MODE_HURT_PAUSE = 0x8, BOSS_MODE_HEAD_LOST = 0x10, BOSS_MODE_HEAD_PAUSE = 0x20;
constexpr uint32_t BOSS_MODE_RUNNING = BOSS_MODE_SPAWNING | BOSS_MODE_HURT_PAUSE | BOSS_MODE_HEAD_PAUSE;
constexpr uint32_t BOSS_MODE_PENDING = 0xf;

// Kind tuning offsets.
enum WallBossTuning : uint32_t {
    BOSS_TUNING_PROJECTILE_SEGMENT = 0,
    BOSS_TUNING_CREATE_FRAME = 1,
    BOSS_TUNING_LAUNCH_FRAME = 2,
    BOSS_TUNING_HITS = 3,
    BOSS_TUNING_TURRET_LIMIT = 4,
    BOSS_TUNING_HURT_PAUSE = 6,
    BOSS_TUNING_TURRET_SEGMENT = 8,
    BOSS_TUNING_PART_REARM = 10,
    BOSS_TUNING_PART_DELAY = 12,
    BOSS_TUNING_FUSE_WARNING = 14,
    BOSS_TUNING_FUSE_BURST = 16,
    BOSS_TUNING_HELD_BURST = 18,
    BOSS_TUNING_FIRE_RADIUS = 20,
    BOSS_TUNING_GROUP_ANGLE = 22,
    BOSS_TUNING_SECOND_GROUP = 24,
    BOSS_TUNING_ROWS = 28,
};
constexpr uint32_t BOSS_TUNING_ROW_BYTES = 6;

enum FloorPartPhase : int16_t { PART_WAITING = 0, PART_RISING = 1, PART_UP = 2 };

struct WalbossState {
    MathVector lookPoint;
    int16_t projectilePhase;
    int16_t turret; // 12-bit, 0 = centre
    int16_t hitsLeft;
    uint32_t partTimer;
    ConsolePtr<Instance> part;
    MathVector playerPosition;
    int16_t partPhase;
    uint32_t presenceTimer;
    uint32_t presencePhase;
};

// The record, or null (no record: the boss does nothing).
WalbossState* WallBoss_State(const Instance* instance);
// The first instance whose query-1 word is the wall boss's, or null.
Instance* WallBoss_Find();

// Index into the behaviour's attacks, or -1.
int32_t WallBoss_PickAttack(Instance* instance, int32_t distance);

// The floor part (the "walbosc_" child).
void WallBoss_FloorPart(Instance* instance);
void WallBoss_PartCollide(Instance* part, GameTracker* tracker);
int32_t WallBoss_PartAnimEvent(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b, uint32_t data);

// A new projectile of the boss: its hooks installed.
void WallBoss_ArmProjectile(Instance* projectile);
// The projectiles' hooks.
void WallBoss_ProjectileTick(Instance* projectile, GameTracker* tracker);
void WallBoss_ProjectileCollide(Instance* projectile, GameTracker* tracker);
void WallBoss_ProjectileArmedCollide(Instance* projectile, GameTracker* tracker);
uint32_t WallBoss_ProjectileMessage(Instance* projectile, uint32_t id, uint32_t data);
void WallBoss_ProjectileBurstLit(Instance* projectile, GameTracker* tracker);
void WallBoss_ProjectileBurst(Instance* projectile, GameTracker* tracker);
void WallBoss_ProjectileRelease(Instance* projectile, GameTracker* tracker);
void WallBoss_ProjectileFade(Instance* projectile, GameTracker* tracker);
