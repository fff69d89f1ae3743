#include "tests/support/hunter_burrow_area.h"

#include "tests/support/level_writer.h"
#include "tests/support/monster_object.h"
#include "tests/support/texture_image_writer.h"

namespace {

constexpr uint16_t SOFT_GROUND = 0x100; // a face attribute the burrower sinks into
constexpr int16_t FLOOR_CELL = 500;
// Its claws' range and its body: the attack choice strikes from 150 short of the range to 150
// beyond it, where its attack sphere (placed by its row) meets the player's body and the player's
// blade meets its body.
constexpr int16_t SKINNER_CLAW_RANGE = 300;
constexpr uint16_t SKINNER_BODY = 130;

// A unit of one textured grid floor (every face with the attribute, when one is given), the
// player's intro at the origin and the monster's.
LevelDescription OneRoom(const std::string& name, int32_t id, int16_t cells, const std::string& monster, int32_t intro,
                         std::array<int16_t, 3> at, int32_t attribute)
{
    LevelDescription unit = GameDisc_LitUnit(name, id);
    LevelWriter_AddGridFloor(unit, cells, cells, FLOOR_CELL);
    for (size_t f = 0; f < unit.faces.size(); ++f) {
        unit.faces[f].texture = int32_t(f % 2);
        unit.faces[f].attribute = attribute;
    }
    unit.intros = {"talvor", monster};
    unit.introIds = {GAME_DISC_PLAYER_INTRO, intro};
    unit.introPositions = {{0, 0, 0}, at};
    unit.introData = {{}, {{14, {uint32_t(id)}}}}; // it hunts in its own unit
    return unit;
}

void AddUnit(std::vector<GameDiscFile>& files, const LevelDescription& unit)
{
    std::string texture = GameDisc_UnitPath(unit.name);
    texture.replace(texture.size() - 3, 3, "crm");
    files.push_back({unit.name, GameDisc_UnitPath(unit.name), LevelWriter_Build(unit)});
    std::vector<uint16_t> texels(size_t(GAME_DISC_TEXTURE_SIZE) * GAME_DISC_TEXTURE_SIZE);
    for (int32_t v = 0; v < GAME_DISC_TEXTURE_SIZE; ++v)
        for (int32_t u = 0; u < GAME_DISC_TEXTURE_SIZE; ++u)
            texels[size_t(v * GAME_DISC_TEXTURE_SIZE + u)] = GameDisc_FloorTexel(u, v);
    files.push_back({unit.name, texture, TextureImage_Write(GAME_DISC_TEXTURE_SIZE, GAME_DISC_TEXTURE_SIZE, texels)});
}

} // namespace

ObjectDescription HunterObject_Description(uint8_t behaviourIndex, std::vector<uint8_t> tuning)
{
    MonsterObjectOptions options;
    options.name = "hunter";
    MonsterAttributesDescription& a = options.attributes;
    a.behaviourIndex = behaviourIndex;
    a.behaviours.push_back(a.behaviours[0]);
    a.behaviours[1].startType = 10; // it fights with its missile only
    a.segments[35 - 24] = HUNTER_HAND;
    a.kindTuning = std::move(tuning);
    MonsterMissileRow row;
    row.launchFrame = 1;
    row.launchStep = 1;
    row.segment = 0;
    row.strength = HUNTER_FLAME_STRENGTH;
    row.steps = 2;
    row.stepSlots = {MONSTER_ATTACK_SLOT, MONSTER_ATTACK_SLOT};
    a.missiles = {row};
    a.combats[0].missile = 0;
    ObjectDescription object = MonsterObject_Description(options);
    object.moduleBytes = 32;
    return object;
}

ObjectDescription HunterWeapon_Description(const std::string& name)
{
    ObjectDescription object = KnifeObject_Description();
    object.name = name;
    // A carried weapon is animated, as a held object's model is: only an animated model is built
    // at its holder's segment each frame, so it turns and moves with the hand (a rigid one keeps
    // the place and turn it was picked up in).
    KeylistDescription still;
    still.segmentCount = int32_t(object.models.at(0).segments.size());
    object.animations = {{1, "", 0, still}};
    return object;
}

ObjectDescription SkinnerObject_Description(uint8_t behaviourIndex, uint8_t startType, uint16_t senseRange)
{
    MonsterObjectOptions options;
    options.name = "skinner";
    options.attributes.behaviourIndex = behaviourIndex;
    options.attributes.behaviours.push_back(options.attributes.behaviours[0]);
    options.attributes.behaviours[1].startType = startType;
    if (senseRange) {
        options.attributes.behaviours[1].senseTuning->sightRange = senseRange;
        options.attributes.behaviours[1].senseTuning->hearingRange = senseRange;
    }
    options.attributes.kindSlots = {MONSTER_ENTRY_REACT};
    options.attributes.attacks[0].range = SKINNER_CLAW_RANGE;
    options.bodyRadius = SKINNER_BODY;
    // Slow on foot (its run no faster than its walk): a target that runs off outpaces it, and it
    // goes under after them.
    options.runStep = options.walkStep;
    ObjectDescription object = MonsterObject_Description(options);
    object.moduleBytes = 32;
    return object;
}

namespace {

// The burrow room's: it stands on the soft floor far ahead of the player's start until it sees
// them come nearer, and then sinks where they see it go under.
ObjectDescription BurrowRoomSkinner()
{
    return SkinnerObject_Description(1, SKINNER_WATCHES, SKINNER_SENSE_RANGE);
}

} // namespace

std::vector<ObjectDescription> HunterBurrowArea_Objects()
{
    return {HunterObject_Description(1), HunterWeapon_Description("xbow"), HunterWeapon_Description("fthrow"),
            BurrowRoomSkinner()};
}

std::vector<LevelDescription> HunterBurrowArea_Units(bool closedFloors)
{
    LevelDescription hunt = OneRoom(HUNT_UNIT, HUNT_UNIT_ID, 8, "hunter", HUNTER_INTRO, HUNTER_AT, -1);
    hunt.objectNames = {"hunter", "fthrow"};
    LevelDescription aside =
        OneRoom(HUNT_ASIDE_UNIT, HUNT_ASIDE_UNIT_ID, 8, "hunter", HUNTER_INTRO, HUNTER_ASIDE_AT, -1);
    aside.objectNames = hunt.objectNames;
    LevelDescription burrow =
        OneRoom(BURROW_UNIT, BURROW_UNIT_ID, 2 * BURROW_HALF / FLOOR_CELL, "skinner", SKINNER_INTRO, SKINNER_AT, 0);
    burrow.attributes = {SOFT_GROUND};
    burrow.waterLevel = BURROW_WATER_LEVEL;
    burrow.objectNames = {"skinner"};
    if (closedFloors) {
        GameDisc_CloseFloor(hunt, 8 * FLOOR_CELL / 2);
        GameDisc_CloseFloor(aside, 8 * FLOOR_CELL / 2);
        GameDisc_CloseFloor(burrow, BURROW_HALF);
    }
    return {hunt, aside, burrow};
}

void HunterBurrowArea_AddFiles(std::vector<GameDiscFile>& files, bool closedFloors)
{
    for (const ObjectDescription& object : HunterBurrowArea_Objects())
        files.push_back({"", GameDisc_ObjectPath(object.name), ObjectWriter_Build(object)});
    for (const LevelDescription& unit : HunterBurrowArea_Units(closedFloors))
        AddUnit(files, unit);
}

GameDiscOptions HunterBurrowArea_Options()
{
    GameDiscOptions options;
    options.monster = true;
    options.changeFiles = [](std::vector<GameDiscFile>& files) { HunterBurrowArea_AddFiles(files); };
    return options;
}
