#include "tests/support/player_object.h"

namespace {

constexpr uint32_t TUNING_WORDS = PLAYER_OBJECT_TUNING_BYTES / 4;
constexpr uint32_t ATTACK_TABLE_OFFSET = 100; // bytes into the block: the attack rows
constexpr uint32_t CARRY_TABLE_OFFSET = 132;  // the carry records
constexpr uint32_t ANIM_SET_OFFSET = 148;     // the animation-set rows

} // namespace

KeylistDescription PlayerObject_Keylist()
{
    KeylistDescription keylist;
    keylist.segmentCount = PLAYER_OBJECT_SEGMENTS;
    keylist.keyCount = PLAYER_OBJECT_KEYS;
    keylist.sectionFirstSegments = {0, 14, 50};
    // A foot sound {id, volume, pitch, distance} and the hit spheres of both hands (code 1, value 6).
    keylist.events = {{0, 0, PLAYER_OBJECT_FOOT_FRAME, {0x00500007u, 0x0DAC0000u}},
                      {0, 2, PLAYER_OBJECT_HIT_FRAME, {0x00060001u}}};
    return keylist;
}

ObjectDescription PlayerObject_Description(const PlayerObjectOptions& options)
{
    ObjectDescription object;
    object.name = "talvor";
    object.familyKey = "talvor__";
    ObjectModelEntry model;
    for (int32_t i = 0; i < PLAYER_OBJECT_SEGMENTS; ++i) {
        ObjectHitSegment segment;
        segment.rest = {0, 0, int16_t(i == 0 ? 0 : 10)};
        if (i == 0) {
            segment.firstVertex = 0;
            segment.lastVertex = 2;
        }
        model.segments.push_back(segment);
    }
    model.vertices = {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}};
    model.normals = {{0, 0, 4096}};
    ObjectFace face = {0, 1, 2, 0, -1, 0, 0x808080};
    if (options.bodyHeight != 0) {
        const int16_t half = int16_t(options.bodyHeight / 4);
        model.vertices = {{int16_t(-half), 0, 0, 0}, {half, 0, 0, 0}, {0, 0, options.bodyHeight, 0}};
        model.normals = {{0, -4096, 0}};
        face.flags = 0x08; // unlit
        face.colour = options.bodyColour | 0x20000000;
    }
    for (int32_t i = 0; i < options.faces; ++i)
        model.faces.push_back(face);
    model.boundingRadius = 200;
    object.models = {model};
    for (int32_t i = 0; i < options.animations; ++i)
        object.animations.push_back({1, "", 0, PlayerObject_Keylist()});
    object.data.assign(TUNING_WORDS, 0);
    object.data[1] = PLAYER_OBJECT_RIBBON_COLOURS[0];
    object.data[2] = PLAYER_OBJECT_RIBBON_COLOURS[1];
    object.dataPointers = {{4, ATTACK_TABLE_OFFSET}, {5, CARRY_TABLE_OFFSET}, {6, ANIM_SET_OFFSET}};
    // Attack rows: a strength half-word at +32 of the first row, its kind byte at +15.
    object.data[ATTACK_TABLE_OFFSET / 4 + 3] = 0x07000000;
    object.data[ATTACK_TABLE_OFFSET / 4 + 8] = 0x00000200;
    // One carry record {kind, segment, offset}.
    object.data[CARRY_TABLE_OFFSET / 4] = 1;
    object.data[CARRY_TABLE_OFFSET / 4 + 1] = 31;
    return object;
}
