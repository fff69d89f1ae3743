#include "tests/support/monster_area.h"

#include "tests/support/game_disc.h"
#include "tests/support/monster_object.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint8_t TYPE_PATROL = 3; // walks its marker list
constexpr uint16_t TRACKER_CLOSE = 4000; // the whole room counts as close, through the wall
constexpr int16_t TRACKER_MEMORY = 30;   // seconds: sensed once, hunted for the run

// The faces added since first, quads of two faces each, take the floor's texture.
void Texture(LevelDescription& unit, int32_t first)
{
    for (size_t f = size_t(first); f < unit.faces.size(); ++f)
        unit.faces[f].texture = int32_t(f - size_t(first)) % 2;
}

// The wall across y = 0, a face each way, in a tree of its own.
void AddWall(LevelDescription& unit)
{
    const int32_t first = int32_t(unit.faces.size());
    const int16_t l = int16_t(-MONSTER_AREA_WALL_HALF), h = MONSTER_AREA_WALL_HALF, top = MONSTER_AREA_WALL_HEIGHT;
    LevelWriter_AddFace(unit, {{{l, 0, 0}, {h, 0, 0}, {h, 0, top}}});
    LevelWriter_AddFace(unit, {{{l, 0, 0}, {h, 0, top}, {l, 0, top}}});
    LevelWriter_AddFace(unit, {{{h, 0, 0}, {l, 0, 0}, {l, 0, top}}});
    LevelWriter_AddFace(unit, {{{h, 0, 0}, {l, 0, top}, {h, 0, top}}});
    Texture(unit, first);
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
}

// The spike: four faces round a point of the floor up to its tip, in a tree of their own, and its
// intro at the tip, where an impaled monster is held. The intro makes it a spike: its faces are
// plain ground (a face's flag 0x20 is the sun's hazard, which would kill the monster at the first
// touch, before it is impaled).
void AddSpike(LevelDescription& unit, const std::array<int16_t, 3>& at)
{
    const int32_t first = int32_t(unit.faces.size());
    const int16_t h = MONSTER_AREA_SPIKE_HALF, x = at[0], y = at[1], z = at[2];
    const std::array<int16_t, 3> top = {x, y, int16_t(z + MONSTER_AREA_SPIKE_HEIGHT)};
    const std::array<std::array<int16_t, 3>, 4> foot = {{{int16_t(x - h), int16_t(y - h), z},
                                                         {int16_t(x + h), int16_t(y - h), z},
                                                         {int16_t(x + h), int16_t(y + h), z},
                                                         {int16_t(x - h), int16_t(y + h), z}}};
    constexpr uint32_t COLOUR = 0x34000000 | MONSTER_AREA_SPIKE_COLOUR;
    for (size_t i = 0; i < foot.size(); ++i) {
        const int32_t f = LevelWriter_AddFace(unit, {foot[i], foot[(i + 1) % foot.size()], top});
        std::fill(std::begin(unit.faces[size_t(f)].colours), std::end(unit.faces[size_t(f)].colours), COLOUR);
    }
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
    unit.intros.push_back(MONSTER_AREA_SPIKE);
    unit.introIds.push_back(MONSTER_AREA_SPIKE_INTRO);
    unit.introPositions.push_back(top);
    unit.introRotations.push_back({MONSTER_AREA_SPIKE_UPRIGHT, 0, 0});
    unit.introData.push_back({});
    unit.introFlags.resize(unit.intros.size() - 1, 0);
    unit.introFlags.push_back(MONSTER_AREA_SPIKE_FLAG);
}

MonsterBehaviourRecord Patrol()
{
    MonsterBehaviourRecord patrol;
    patrol.startType = TYPE_PATROL;
    patrol.noticeType = TYPE_PATROL;
    patrol.senseMasks->enemy = 0; // nobody is its target
    return patrol;
}

MonsterBehaviourRecord Hunter()
{
    MonsterBehaviourRecord hunter;
    hunter.senseTuning->closeRange = 100; // only sight tells it of the player
    hunter.senseTuning->hearingRange = 0;
    return hunter;
}

MonsterBehaviourRecord Tracker()
{
    MonsterBehaviourRecord tracker;
    tracker.senseTuning->closeRange = TRACKER_CLOSE;
    tracker.memorySeconds = TRACKER_MEMORY;
    return tracker;
}

} // namespace

// Once the clock has run a few ticks the player is born: the gains of ability bit 3, the blade,
// and of its two plane types (bits 10 and 11), the material one last, which draw it. Only a player
// without the blade gains it, so that it is given once a game: every unit holds this event, and a
// gain refills the player's health, which no walk into the next unit may do.
const char* const MONSTER_AREA_BLADE_SCRIPT = "event 90\n"
                                               "pair\n"
                                               "if game.1 3 > player.137 3 != & ;\n"
                                               "do player.111 3 = ; player.111 10 = ; player.111 11 = ; finish\n";

LevelDescription MonsterArea_Unit(const MonsterAreaOptions& options)
{
    LevelDescription unit = GameDisc_LitUnit(MONSTER_AREA_UNIT, MONSTER_AREA_UNIT_ID);
    const int32_t first = int32_t(unit.faces.size());
    constexpr int16_t cells = 2 * MONSTER_AREA_HALF / MONSTER_AREA_CELL;
    LevelWriter_AddGridFloor(unit, cells, cells, MONSTER_AREA_CELL);
    Texture(unit, first);
    AddWall(unit);
    unit.plannerMarkers = {MONSTER_AREA_MARKERS.begin(), MONSTER_AREA_MARKERS.end()};
    unit.intros = {"talvor", options.monster};
    unit.introIds = {MONSTER_AREA_PLAYER_INTRO, MONSTER_AREA_MONSTER_INTRO};
    unit.introPositions = {MONSTER_AREA_PLAYER_AT, MONSTER_AREA_MONSTER_AT};
    unit.introRotations = {{0, 0, MONSTER_AREA_PLAYER_FACING}, {0, 0, MONSTER_AREA_MONSTER_FACING}};
    unit.introData = {{}, options.monsterTags};
    unit.objectNames = {MONSTER_AREA_MONSTER};
    if (options.wraith) {
        unit.intros.push_back(MONSTER_AREA_WRAITH);
        unit.introIds.push_back(MONSTER_AREA_WRAITH_INTRO);
        unit.introPositions.push_back(MONSTER_AREA_WRAITH_AT);
        unit.introRotations.push_back({0, 0, MONSTER_AREA_WRAITH_FACING});
        unit.introData.push_back({{6, {MONSTER_AREA_TRACKER}}});
        unit.objectNames.push_back(MONSTER_AREA_WRAITH);
    }
    if (options.spikeAt)
        AddSpike(unit, *options.spikeAt);
    for (const ObjectDescription& object : options.objects)
        unit.objectNames.push_back(object.name);
    unit.objectNames.insert(unit.objectNames.end(), options.discObjects.begin(), options.discObjects.end());
    unit.events = options.bladeAtStart ? options.events + MONSTER_AREA_BLADE_SCRIPT : options.events;
    return unit;
}

std::vector<ObjectDescription> MonsterArea_Objects(const MonsterAreaOptions& options)
{
    MonsterObjectOptions ghoul;
    ghoul.name = MONSTER_AREA_MONSTER;
    ghoul.attributes.combats[0].health = MONSTER_AREA_HEALTH;
    ghoul.attributes.behaviours = {Hunter(), Patrol(), Tracker()};
    ghoul.attributes.attacks[0].damage = options.ghoulDamage;
    ghoul.height = MONSTER_AREA_MONSTER_HEIGHT;
    ghoul.bodyRadius = MONSTER_AREA_BODY;
    ghoul.attackAhead = MONSTER_AREA_ATTACK_AHEAD;
    ghoul.attackRadius = MONSTER_AREA_ATTACK_RADIUS;
    if (options.grabbable) {
        ghoul.grabPoint = true;
        ghoul.attributes.combats[0].stunnedTime = ghoul.attributes.combats[0].stunEffectTime = MONSTER_AREA_STUN;
        // Its ground check reaches no further down than a body in the air does (400): from the
        // player's grip it is thrown clear of the floor, and flies.
        for (MonsterBehaviourRecord& behaviour : ghoul.attributes.behaviours) {
            behaviour.queryZero = 1;
            behaviour.groundExtraHeight = 0;
        }
    }
    ObjectDescription object = MonsterObject_Description(ghoul);
    object.activationRadius[0] = object.activationRadius[1] = options.ghoulAwake;
    std::vector<ObjectDescription> objects = {object};
    if (options.wraith) {
        MonsterObjectOptions wraith = ghoul;
        wraith.name = MONSTER_AREA_WRAITH;
        for (MonsterBehaviourRecord& behaviour : wraith.attributes.behaviours)
            behaviour.spectral = 1;
        objects.push_back(MonsterObject_Description(wraith));
        MonsterArea_KeepAwake(objects.back());
    }
    objects.insert(objects.end(), options.objects.begin(), options.objects.end());
    return objects;
}

void MonsterArea_KeepAwake(ObjectDescription& object)
{
    object.activationRadius[0] = object.activationRadius[1] = MONSTER_AREA_AWAKE;
}
