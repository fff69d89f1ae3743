#include "tests/support/monster_object.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// The root's move forward (-y; backward for a negative step) the same over every key's span, so
// that a loop walks evenly.
KeylistDescription Gait(int8_t entry, int32_t segments, int16_t step)
{
    KeylistDescription keylist = MonsterObject_Keylist(entry, segments);
    const std::vector<int16_t> ahead(size_t(keylist.keyCount), int16_t(-step));
    keylist.channels = {{0, KEYLIST_BIT_TRANSLATION_Y, {0, ahead}}};
    return keylist;
}

// The nearest and the farthest of the attack rows' ranges (the default row's without rows).
std::pair<int32_t, int32_t> RangeSpread(const MonsterObjectOptions& options)
{
    const std::vector<MonsterAttackRow>& rows = options.attributes.attacks;
    if (rows.empty())
        return {MonsterAttackRow{}.range, MonsterAttackRow{}.range};
    const auto [nearest, farthest] =
        std::minmax_element(rows.begin(), rows.end(),
                            [](const MonsterAttackRow& a, const MonsterAttackRow& b) { return a.range < b.range; });
    return {nearest->range, farthest->range};
}

} // namespace

int16_t MonsterObject_AttackAhead(const MonsterObjectOptions& options)
{
    if (options.attackAhead != 0)
        return options.attackAhead;
    return int16_t(std::max<int32_t>(0, RangeSpread(options).first - MONSTER_OBJECT_SWING_BAND));
}

uint16_t MonsterObject_AttackRadius(const MonsterObjectOptions& options)
{
    if (options.attackRadius != 0)
        return options.attackRadius;
    // From its centre to the far end of the band, a rise apart, less the target's body.
    const double across = RangeSpread(options).second + MONSTER_OBJECT_SWING_BAND - MonsterObject_AttackAhead(options);
    return uint16_t(std::ceil(std::hypot(across, double(MONSTER_OBJECT_TARGET_RISE))) - MONSTER_OBJECT_TARGET_BODY);
}

KeylistDescription MonsterObject_Keylist(int8_t entry, int32_t segments)
{
    KeylistDescription keylist;
    keylist.segmentCount = segments;
    keylist.keyCount = MONSTER_OBJECT_KEYS.at(size_t(entry));
    return keylist;
}

ObjectDescription MonsterObject_Description(const MonsterObjectOptions& options)
{
    if (options.segments < 2)
        throw std::runtime_error("monster object: the sensing segment is segment 1");
    if (options.bodySegment != 0 && options.bodySegment != MONSTER_OBJECT_SENSING_SEGMENT)
        throw std::runtime_error("monster object: the body sphere is on segment 0 or 1");
    ObjectDescription object;
    object.name = options.name;
    object.flags2 = MONSTER_OBJECT_FLAGS2;
    object.flags = options.objectFlags;
    object.activationRadius[0] = object.activationRadius[1] = options.activationRadius;
    ObjectModelEntry model;
    model.segments.resize(size_t(options.segments));
    for (auto& segment : model.segments)
        segment.lastVertex = -1;
    model.segments[size_t(options.vertexSegment)].firstVertex = 0;
    model.segments[size_t(options.vertexSegment)].lastVertex = 2;
    for (size_t s = 1; s < model.segments.size(); ++s)
        model.segments[s].rest = {0, 0, int16_t(s == 1 ? options.height / 2 : 10)};
    if (options.handAhead != 0 && model.segments.size() > 2)
        model.segments.back().rest = {0, int16_t(-options.handAhead), 0};
    ObjectHitSphere body;
    if (options.bodySegment == 0)
        body.centre[2] = int16_t(options.height / 2);
    body.radius = options.bodyRadius;
    body.id = MONSTER_OBJECT_BODY_SPHERE;
    if (options.grabPoint)
        body.flags |= MONSTER_OBJECT_GRAB_FLAG;
    ObjectHitSphere attack;
    attack.centre[1] = int16_t(-MonsterObject_AttackAhead(options)); // in front of the body
    attack.radius = MonsterObject_AttackRadius(options);
    attack.id = MONSTER_OBJECT_ATTACK_SPHERE;
    // A blow strikes but is not solid, as a game monster's is: seen by probes, it would stop the
    // camera's and the player's probes at the monster's reach, and it would shove a player it
    // meets out of itself. The knock-back carries the struck player off.
    attack.flags = 0;
    if (options.bodySegment == MONSTER_OBJECT_SENSING_SEGMENT) {
        model.segments[1].sphereShapes = {body, attack};
    } else {
        model.segments[0].sphereShapes = {body};
        model.segments[1].sphereShapes = {attack};
    }
    // An upright triangle facing -y, with a back face, so that a shatter has faces to break.
    const auto half = int16_t(options.height / 4);
    model.vertices = {{int16_t(-half), 0, 0, 0}, {half, 0, 0, 0}, {0, 0, options.height, 0}};
    model.normals = {{0, -4096, 0}};
    model.faces = {{0, 1, 2, 0, -1, 0, 0x20808080}, {0, 2, 1, 0, -1, 0, 0x20808080}};
    // The bounds hold the body and its spheres, as the pairing of bodies reads them.
    model.boundingRadius =
        std::max<int32_t>({options.height, options.bodyRadius, -attack.centre[1] + int32_t(attack.radius)});
    object.models = {model};
    for (int8_t entry = 0; entry < MONSTER_ENTRIES; ++entry) {
        const int16_t step = entry == MONSTER_ENTRY_WALK        ? options.walkStep
                             : entry == MONSTER_ENTRY_RUN       ? options.runStep
                             : entry == MONSTER_ENTRY_STEP_BACK ? int16_t(-options.backStep)
                                                                : 0;
        object.animations.push_back(
            {1, "", 0,
             step != 0 ? Gait(entry, options.segments, step) : MonsterObject_Keylist(entry, options.segments)});
    }
    for (ObjectAnimationEntry& animation : object.animations)
        animation.keylist->sectionFirstSegments = options.sectionStarts;
    MonsterWriter_AddAttributes(object, options.attributes);
    return object;
}

MonsterObjectOptions VillagerObject_Options()
{
    MonsterObjectOptions villager;
    villager.name = "villager";
    villager.segments = VILLAGER_OBJECT_HAND_SEGMENT + 1;
    villager.handAhead = VILLAGER_OBJECT_HAND_AHEAD;
    villager.attributes = MonsterWriter_ArmedVillager(VILLAGER_OBJECT_HAND_SEGMENT);
    return villager;
}

ObjectDescription KnifeObject_Description()
{
    ObjectDescription object;
    object.name = "knife";
    object.familyKey = "physical";
    object.flags = KNIFE_OBJECT_FLAGS;
    ObjectModelEntry model;
    ObjectHitSegment blade;
    ObjectHitSphere sphere;
    sphere.radius = KNIFE_OBJECT_RADIUS;
    sphere.id = MONSTER_OBJECT_ATTACK_SPHERE;
    blade.sphereShapes = {sphere};
    blade.firstVertex = 0;
    blade.lastVertex = 2;
    // The blade on segment 0; segment 3 is the grip, which the holder's segment holds.
    model.segments.resize(KNIFE_OBJECT_SEGMENTS);
    for (ObjectHitSegment& segment : model.segments)
        segment.lastVertex = -1;
    model.segments[0] = blade;
    model.vertices = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 0, 120, 0}};
    model.normals = {{4096, 0, 0}};
    model.boundingRadius = 120;
    object.models = {model};
    // Animated, as a carried object's model is: only an animated model is built on its holder's
    // segment each frame, so that it moves and turns with the hand that carries it.
    KeylistDescription still;
    still.segmentCount = KNIFE_OBJECT_SEGMENTS;
    object.animations = {{1, "", 0, still}};
    PhysObjDataDescription data;
    data.strength = KNIFE_OBJECT_STRENGTH;
    ObjectWriter_AddPhysObjData(object, data);
    return object;
}

void MonsterObject_MakeSolid(ObjectDescription& object, uint32_t colour)
{
    ObjectModelEntry& model = object.models.at(0);
    const int16_t height = model.vertices.at(2)[2]; // the triangle's apex
    const auto half = int16_t(height / 4);
    model.vertices.clear();
    for (const int16_t z : {int16_t(0), height})
        for (const auto& [x, y] : {std::pair{-half, -half}, {half, -half}, {half, half}, {-half, half}})
            model.vertices.push_back({int16_t(x), int16_t(y), z, 0});
    for (ObjectHitSegment& segment : model.segments)
        if (segment.lastVertex == 2)
            segment.lastVertex = 7;
    model.normals = {{0, 0, 4096}};
    constexpr uint8_t UNLIT = 0x08;
    // Each side's corners wound so that it faces out.
    const std::array<std::array<uint16_t, 4>, 6> sides = {
        {{4, 5, 6, 7}, {0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}};
    model.faces.clear();
    for (const auto& side : sides)
        for (const auto& [a, b, c] :
             {std::array<uint16_t, 3>{side[0], side[1], side[2]}, std::array<uint16_t, 3>{side[0], side[2], side[3]}})
            model.faces.push_back({a, b, c, UNLIT, -1, 0, (colour & 0xFFFFFF) | 0x20000000});
}
