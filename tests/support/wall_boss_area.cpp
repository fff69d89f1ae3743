#include "tests/support/wall_boss_area.h"

#include "tests/support/monster_object.h"
#include "tests/support/put_words.h"

#include <string>

namespace {

constexpr uint32_t OBJECT_CLOCK_BOTH_PLANES = 0x80000;
constexpr uint32_t BOSS_TUNING_HEAD_BYTES = 28, BOSS_ROW_BYTES = 6;
constexpr uint32_t HEAD_TUNING_HEAD_BYTES = 16, HEAD_ROW_BYTES = 4;

ObjectDescription ModuleObject(const char* name, const MonsterAttributesDescription& attributes)
{
    MonsterObjectOptions options;
    options.name = name;
    options.attributes = attributes;
    options.objectFlags |= OBJECT_CLOCK_BOTH_PLANES; // the fight goes on in both planes
    ObjectDescription object = MonsterObject_Description(options);
    object.moduleBytes = WALL_BOSS_MODULE_BYTES;
    return object;
}

ObjectDescription Physical(const char* name)
{
    ObjectDescription object = KnifeObject_Description();
    object.name = name;
    return object;
}

// Animations that move nothing, of a few keys each.
std::vector<ObjectAnimationEntry> StillAnimations(size_t count)
{
    std::vector<ObjectAnimationEntry> animations(count);
    for (ObjectAnimationEntry& animation : animations) {
        KeylistDescription keylist;
        keylist.keyCount = 8;
        animation.keylist = keylist;
    }
    return animations;
}

} // namespace

std::vector<uint8_t> WallBoss_TuningBytes(const WallBossTuningRecord& t)
{
    std::vector<uint8_t> bytes(BOSS_TUNING_HEAD_BYTES + BOSS_ROW_BYTES * t.rows.size(), 0);
    bytes[0] = t.projectileSegment;
    bytes[1] = t.createFrame;
    bytes[2] = t.launchFrame;
    bytes[3] = t.hits;
    const int16_t shorts[] = {t.turretLimit, t.hurtPause, t.turretSegment, t.partRearm,  t.partDelay,  t.fuseWarning,
                              t.fuseBurst,   t.heldBurst, t.fireRadius,    t.groupAngle, t.secondGroup};
    for (size_t i = 0; i < std::size(shorts); ++i)
        Put16(bytes, 4 + 2 * i, uint16_t(shorts[i]));
    for (size_t i = 0; i < t.rows.size(); ++i) {
        const size_t row = BOSS_TUNING_HEAD_BYTES + BOSS_ROW_BYTES * i;
        Put16(bytes, row, uint16_t(t.rows[i].largest));
        Put16(bytes, row + 2, uint16_t(t.rows[i].smallest));
        Put16(bytes, row + 4, uint16_t(t.rows[i].leastHealth));
    }
    return bytes;
}

std::vector<uint8_t> WallHead_TuningBytes(const WallHeadTuningRecord& t)
{
    std::vector<uint8_t> bytes(HEAD_TUNING_HEAD_BYTES + HEAD_ROW_BYTES * t.rows.size(), 0);
    const int16_t shorts[] = {t.turnLimit,  t.tiltLimit,    t.twoStepAim, t.fourStepHold,
                              t.fourStepAim, t.twoStepPause, t.yieldLimit};
    for (size_t i = 0; i < std::size(shorts); ++i)
        Put16(bytes, 2 * i, uint16_t(shorts[i]));
    for (size_t i = 0; i < t.rows.size(); ++i) {
        const size_t row = HEAD_TUNING_HEAD_BYTES + HEAD_ROW_BYTES * i;
        Put16(bytes, row, uint16_t(t.rows[i].largest));
        Put16(bytes, row + 2, uint16_t(t.rows[i].smallest));
    }
    return bytes;
}

MonsterAttributesDescription WallBoss_Attributes(const WallBossTuningRecord& tuning)
{
    MonsterAttributesDescription a;
    a.typeWord = WALL_BOSS_TYPE_WORD;
    a.combats[0].health = WALL_BOSS_HEALTH;
    a.kindTuning = WallBoss_TuningBytes(tuning);
    a.kindSlots = {MONSTER_ENTRY_REACT, MONSTER_ENTRY_ATTACK, MONSTER_ENTRY_REACT,
                   MONSTER_ENTRY_REACT, MONSTER_ENTRY_REACT, MONSTER_ENTRY_REACT};
    return a;
}

ObjectDescription WallBoss_Object(const WallBossTuningRecord& tuning)
{
    return ModuleObject("walboss", WallBoss_Attributes(tuning));
}

MonsterAttributesDescription WallHead_Attributes(const WallHeadTuningRecord& tuning)
{
    MonsterAttributesDescription a;
    a.typeWord = WALL_HEAD_TYPE_WORD;
    a.kindTuning = WallHead_TuningBytes(tuning);
    a.kindSlots = std::vector<int8_t>(7, MONSTER_ENTRY_REACT);
    MonsterAttackRow two;
    two.steps = 2;
    two.stepSlots = {MONSTER_ATTACK_SLOT, MONSTER_ATTACK_SLOT, -1, -1, -1};
    MonsterAttackRow four = two;
    four.range = 800;
    four.steps = 4;
    four.stepSlots = {MONSTER_ATTACK_SLOT, MONSTER_ATTACK_SLOT, MONSTER_ATTACK_SLOT, MONSTER_ATTACK_SLOT, -1};
    a.attacks = {two, four};
    a.combats[0].attacks = {0, 1};
    return a;
}

ObjectDescription WallHead_Object(const WallHeadTuningRecord& tuning)
{
    return ModuleObject("walbosb", WallHead_Attributes(tuning));
}

ObjectDescription WallHead_Object(const MonsterAttributesDescription& attributes)
{
    return ModuleObject("walbosb", attributes);
}

ObjectDescription WallProjectile_Object()
{
    ObjectDescription object = KnifeObject_Description();
    object.name = "walbose";
    // Its instances pair with the boss's and the heads' (and the player's) bodies.
    object.flags = OBJECT_COLLIDES | OBJECT_MEETS_BLADE | OBJECT_MEETS_PLAYER;
    object.animations = StillAnimations(WALL_PROJECTILE_ANIMATIONS);
    // Lit, it burns as a torch does.
    object.effects = 2;
    object.flags2 |= OBJECT2_HAS_EFFECTS;
    PhysObjDataDescription data;
    data.strength = KNIFE_OBJECT_STRENGTH;
    data.properties = WALL_PROJECTILE_PROPERTIES;
    data.attachSegment = WALL_PROJECTILE_KIND;
    ObjectWriter_AddPhysObjData(object, data);
    return object;
}

ObjectDescription WallFloorPart_Object()
{
    ObjectDescription object = KnifeObject_Description();
    object.name = "walbosc";
    object.familyKey = "";
    object.models[0].segments[0].sphereShapes[0].id = MONSTER_OBJECT_BODY_SPHERE;
    object.data = {0, 0, uint16_t(WALL_FLOOR_PART_STRENGTH),
                   0, uint32_t(uint16_t(WALL_FLOOR_PART_IMPACT_A)) | uint32_t(uint8_t(WALL_FLOOR_PART_IMPACT_B)) << 16};
    return object;
}

ObjectDescription WallFire_Object()
{
    ObjectDescription fire = Physical("walfire");
    fire.flags = 0; // it only burns: nothing meets it
    fire.effects = 2; // its flame's particles and glow
    fire.flags2 |= OBJECT2_HAS_EFFECTS;
    return fire;
}

std::vector<ObjectDescription> WallBossArea_Objects()
{
    std::vector<ObjectDescription> objects = {WallBoss_Object(), WallHead_Object(), WallProjectile_Object(),
                                              WallFire_Object(), WallFloorPart_Object()};
    MonsterObject_MakeSolid(objects[0], MONSTER_OBJECT_BOSS_COLOUR);
    MonsterObject_MakeSolid(objects[1], MONSTER_OBJECT_BOSS_PART_COLOUR);
    MonsterObject_MakeSolid(objects[3], WALL_FIRE_COLOUR);
    return objects;
}

void WallBossArea_Fill(LevelDescription& unit, int32_t playerIntro, bool scriptedHurts)
{
    unit.name = WALL_BOSS_AREA_UNIT;
    const std::array<int16_t, 3> bossAt = WALL_BOSS_AREA_BOSS_AT;
    unit.intros = {"talvor", "walboss", "walbosb", "walbosb", "walfire"};
    unit.introIds = {playerIntro, WALL_BOSS_AREA_BOSS_INTRO, WALL_BOSS_AREA_HEAD_INTROS[0],
                     WALL_BOSS_AREA_HEAD_INTROS[1], WALL_BOSS_AREA_FIRE_INTRO};
    unit.introPositions = {{0, 0, 0},
                           bossAt,
                           {int16_t(bossAt[0] - 500), int16_t(bossAt[1] - 200), 0},
                           {int16_t(bossAt[0] + 500), int16_t(bossAt[1] - 200), 0},
                           WALL_BOSS_AREA_FIRE_AT};
    unit.objectNames = {"walboss", "walbosb", "walbose", "walfire", "walbosc"};
    // The scripted hurts stand for the projectiles thrown back (order 2, attribute 51); once query
    // 30 (attribute 56) says the boss is spent, order 0 defeats it.
    const std::string hurt = "game.49(" + std::to_string(WALL_BOSS_AREA_HURT_FRAMES) + ") ; @boss.51 2 = ; ";
    unit.events = "event 1\n"
                  "ref boss instance unit=" +
                  std::to_string(WALL_BOSS_AREA_UNIT_ID) + " intro=" + std::to_string(WALL_BOSS_AREA_BOSS_INTRO) +
                  "\n";
    if (scriptedHurts)
        unit.events += "pair\n"
                       "do " +
                       hurt + hurt + hurt + "finish\n";
    unit.events += "pair\n"
                  "if @boss.56 1 == ;\n"
                  "do @boss.51 0 = ; finish\n";
}
