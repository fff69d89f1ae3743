#include "tests/support/wall_boss_area.h"

#include "tests/support/monster_object.h"
#include "tests/support/put_words.h"

#include <string>

namespace {

constexpr uint32_t OBJECT_CLOCK_BOTH_PLANES = 0x80000;
constexpr uint32_t OBJECT2_PHYSICAL_FAMILY = 0x40000;
constexpr uint32_t BOSS_TUNING_HEAD_BYTES = 28, BOSS_ROW_BYTES = 6;
constexpr uint32_t HEAD_TUNING_HEAD_BYTES = 16, HEAD_ROW_BYTES = 4;

// Its instances carry the foe bit (instance flags 2 0x20) the player's senses look for.
constexpr uint32_t OBJECT_PLAYER_FOE = 0x20000000;

ObjectDescription ModuleObject(const char* name, const MonsterAttributesDescription& attributes,
                               MonsterObjectOptions options = {})
{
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

// Faces from first on take the unit floor's two textures, and stand in a tree of their own.
void Textured(LevelDescription& unit, int32_t first)
{
    for (size_t f = size_t(first); f < unit.faces.size(); ++f)
        unit.faces[f].texture = int32_t(f - size_t(first)) % 2;
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
}

// The boss's alcove: the wall it is fixed to, behind it and facing the player's side, and the
// roof over it and its heads, facing down. A projectile the boss sends up meets the roof and
// drops to the floor in front of it.
void AddAlcove(LevelDescription& unit)
{
    const int16_t l = WALL_BOSS_AREA_ALCOVE_X[0], h = WALL_BOSS_AREA_ALCOVE_X[1];
    const int16_t y = WALL_BOSS_AREA_WALL_Y, front = WALL_BOSS_AREA_ROOF_FRONT_Y, z = WALL_BOSS_AREA_ROOF_Z;
    int32_t first = int32_t(unit.faces.size());
    LevelWriter_AddFace(unit, {{{l, y, 0}, {h, y, 0}, {h, y, z}}});
    LevelWriter_AddFace(unit, {{{l, y, 0}, {h, y, z}, {l, y, z}}});
    Textured(unit, first);
    first = int32_t(unit.faces.size());
    LevelWriter_AddFace(unit, {{{l, front, z}, {h, y, z}, {h, front, z}}});
    LevelWriter_AddFace(unit, {{{l, front, z}, {l, y, z}, {h, y, z}}});
    Textured(unit, first);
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
    object.flags = OBJECT_COLLIDES | OBJECT_MEETS_BLADE | OBJECT_MEETS_PLAYER | OBJECT_TERRAIN_SPHERES;
    object.animations = StillAnimations(WALL_PROJECTILE_ANIMATIONS);
    // Thrown or launched, its sphere meets the terrain too: a flight ends where it strikes a wall,
    // roof or floor, and the projectile drops from there.
    object.models[0].segments[0].sphereShapes[0].flags |= WALL_PROJECTILE_MEETS_TERRAIN;
    object.models[0].segments[0].sphereShapes[0].radius = WALL_PROJECTILE_RADIUS;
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
    // A plain object, not a physical one: the generic process plays its rise.
    object.familyKey = "";
    object.flags2 &= ~OBJECT2_PHYSICAL_FAMILY;
    // It rises in the spectral plane, awake as the boss is wherever the player stands.
    object.flags |= OBJECT_CLOCK_BOTH_PLANES;
    object.activationRadius[0] = object.activationRadius[1] = MONSTER_OBJECT_AWAKE;
    // Its striking sphere stands on segment 1, the one the boss switches on as it rises.
    ObjectHitSphere sphere;
    sphere.id = MONSTER_OBJECT_BODY_SPHERE;
    sphere.radius = WALL_FLOOR_PART_RADIUS;
    sphere.centre[2] = int16_t(WALL_FLOOR_PART_RADIUS);
    object.models[0].segments[0].sphereShapes.clear();
    object.models[0].segments[WALL_FLOOR_PART_SEGMENT].sphereShapes = {sphere};
    // Its rise out of the floor and down again: played once, its end hides it.
    object.animations[0].keylist->keyCount = WALL_FLOOR_PART_RISE_KEYS;
    object.dataPointers.clear();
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
    // The arena's heads face the player's side from the wall: they turn a quarter either way, stay
    // level (their bodies are level already), and their blow reaches a player who comes near.
    WallHeadTuningRecord head;
    head.turnLimit = WALL_BOSS_AREA_HEAD_TURN;
    head.tiltLimit = 0;
    // They strike from 150 short of an attack's range (the four-step attack at a player who comes
    // right up, the two-step one farther) out to where the player's blade still meets them. Their
    // attack sphere, ahead of them and no wider than it is ahead (a player behind a head that has
    // turned its back is not struck), meets the player's body anywhere there.
    head.rows = {{int16_t(WALL_BOSS_AREA_HEAD_FARTHEST - MonsterAttackRow{}.range), int16_t(-WALL_BOSS_AREA_HEAD_BAND)},
                 {WALL_BOSS_AREA_HEAD_BAND, int16_t(-WALL_BOSS_AREA_HEAD_BAND)}};
    MonsterAttributesDescription headAttributes = WallHead_Attributes(head);
    headAttributes.attacks[1].range = WALL_BOSS_AREA_HEAD_NEAR;
    // Its projectile's fuse gives the player time to carry it to the fire and throw it back.
    WallBossTuningRecord boss;
    boss.fuseWarning = WALL_BOSS_AREA_FUSE_WARNING;
    // The fire lights a projectile held overhead by a player who walks past it.
    boss.fireRadius = WALL_BOSS_AREA_FIRE_REACH;
    // The player senses the boss as a foe: a throw from afar is aimed at its body sphere.
    MonsterObjectOptions bossOptions;
    bossOptions.objectFlags |= OBJECT_PLAYER_FOE;
    bossOptions.bodyRadius = WALL_BOSS_AREA_BOSS_RADIUS;
    bossOptions.grabPoint = true;
    // Its own blow is short: it swings only at a player who comes right up to it, and reaches them
    // there (the fight's end is struck from just outside it).
    MonsterAttributesDescription bossAttributes = WallBoss_Attributes(boss);
    bossAttributes.attacks[0].range = WALL_BOSS_AREA_BOSS_BLOW;
    std::vector<ObjectDescription> objects = {
        ModuleObject("walboss", bossAttributes, bossOptions),
        ModuleObject("walbosb", headAttributes,
                     {.attackRadius = WALL_BOSS_AREA_HEAD_REACH, .attackAhead = WALL_BOSS_AREA_HEAD_REACH}),
        WallProjectile_Object(), WallFire_Object(), WallFloorPart_Object()};
    MonsterObject_MakeSolid(objects[0], MONSTER_OBJECT_BOSS_COLOUR);
    MonsterObject_MakeSolid(objects[1], MONSTER_OBJECT_BOSS_PART_COLOUR);
    MonsterObject_MakeSolid(objects[3], WALL_FIRE_COLOUR);
    return objects;
}

void WallBossArea_Fill(LevelDescription& unit, int32_t playerIntro, bool scriptedHurts)
{
    unit.name = WALL_BOSS_AREA_UNIT;
    const std::array<int16_t, 3> bossAt = WALL_BOSS_AREA_BOSS_AT;
    unit.intros = {"talvor", "walboss", "walbosb", "walbosb", "walfire", "soul", "soul"};
    unit.introIds = {playerIntro,
                     WALL_BOSS_AREA_BOSS_INTRO,
                     WALL_BOSS_AREA_HEAD_INTROS[0],
                     WALL_BOSS_AREA_HEAD_INTROS[1],
                     WALL_BOSS_AREA_FIRE_INTRO,
                     WALL_BOSS_AREA_SOUL_INTROS[0],
                     WALL_BOSS_AREA_SOUL_INTROS[1]};
    unit.introPositions = {{0, 0, 0},
                           bossAt,
                           {int16_t(bossAt[0] - 500), int16_t(bossAt[1] - 200), 0},
                           {int16_t(bossAt[0] + 500), int16_t(bossAt[1] - 200), 0},
                           WALL_BOSS_AREA_FIRE_AT,
                           WALL_BOSS_AREA_SOULS_AT[0],
                           WALL_BOSS_AREA_SOULS_AT[1]};
    // The souls wander no farther than a little from their places (intro tag 4, the wander radius).
    unit.introData.resize(unit.intros.size());
    for (size_t i = unit.intros.size() - std::size(WALL_BOSS_AREA_SOUL_INTROS); i < unit.intros.size(); ++i)
        unit.introData[i] = {{4, {uint32_t(WALL_BOSS_AREA_SOUL_WANDER)}}};
    unit.objectNames = {"walboss", "walbosb", "walbose", "walfire", "walbosc"};
    // The arena's floor is where the floor part rises under a player in the spectral plane.
    unit.attributes.push_back(WALL_BOSS_AREA_PART_FLOOR);
    for (LevelFaceEntry& face : unit.faces)
        face.attribute = int32_t(unit.attributes.size()) - 1;
    AddAlcove(unit);
    // The scripted hurts stand for the projectiles thrown back (order 2, attribute 51); once query
    // 30 (attribute 56) says the boss is spent, order 0 defeats it. The hurts wait for the player
    // to be in the arena (the player's unit, attribute 151): loaded beside a neighbour the player
    // stands in, the boss stays whole until they walk in.
    const std::string unitId = std::to_string(WALL_BOSS_AREA_UNIT_ID);
    const std::string hurt = "game.49(" + std::to_string(WALL_BOSS_AREA_HURT_FRAMES) + ") ; @boss.51 2 = ; ";
    unit.events = "event 1\n"
                  "ref boss instance unit=" +
                  unitId + " intro=" + std::to_string(WALL_BOSS_AREA_BOSS_INTRO) + "\n";
    if (scriptedHurts)
        unit.events += "pair\n"
                       "if player.151 " +
                       unitId +
                       " == ;\n"
                       "do " +
                       hurt + hurt + hurt + "finish\n";
    unit.events += "pair\n"
                  "if @boss.56 1 == ;\n"
                  "do @boss.51 0 = ; finish\n";
}
