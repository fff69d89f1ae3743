// The player's object "talvor" (family key "talvor__") for tests: a model of 66 segments (the
// three sections 0-13, 14-49 and 50-65) with three vertices and PLAYER_OBJECT_FACES drawn faces
// (the marked faces up to 457 among them), animation 0 a looping keylist of the three sections
// with a foot event (a sound, sub-kind 0) and a hit event (sub-kind 2, code 1: hit spheres on),
// and the tuning record: two ribbon colours at +4 and +8, the attack table at +16 and the carry
// records at +20 (pointers into the block), the animation-set table at +24 and the empty-hands
// table at +28 (their rows after the 160 bytes of fields, in this order, the empty-hands rows last;
// PlayerObject_AnimSetRow and PlayerObject_EmptyHandsRow say what each row holds), the swim fields
// from +68 and the rest zero up to +160.
//
// Example:
//   PlayerObjectOptions options;
//   options.faces = 100; // a model with fewer polygons than the marked faces need
//   Object* talvor = InstanceWorld_PlaceObject(ObjectWriter_Build(PlayerObject_Description(options)));
#pragma once

#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int32_t PLAYER_OBJECT_SEGMENTS = 66;
constexpr int32_t PLAYER_OBJECT_FACES = 460;
constexpr int32_t PLAYER_OBJECT_KEYS = 8;
constexpr int16_t PLAYER_OBJECT_FOOT_FRAME = 2;
constexpr int16_t PLAYER_OBJECT_HIT_FRAME = 4;
// A quick swing: it strikes from its second frame to its fourth.
constexpr int16_t PLAYER_OBJECT_SWING_HIT = 1, PLAYER_OBJECT_SWING_HIT_END = 3;
constexpr uint32_t PLAYER_OBJECT_TUNING_BYTES = 160;
constexpr uint32_t PLAYER_OBJECT_RIBBON_COLOURS[2] = {0x00FF8010, 0x001080FF};

// The tables' rows of 8 bytes {animation of sections 0, 1, 2, blend frames, play mode, curve, s16
// start frame}; 108 animation-set rows (bases 0 to 104, four kinds each) and 29 empty-hands rows.
constexpr int32_t PLAYER_OBJECT_ANIM_SET_ROWS = 108;
constexpr int32_t PLAYER_OBJECT_EMPTY_HANDS_ROWS = 29;
struct PlayerObjectAnimRow {
    uint8_t animation[3];
    uint8_t blend, mode, curve;
    int16_t startFrame;
};
// Row r of the animation-set table: animation 160 + r / 4 on every section (so a row's base shows
// in its animation), start frame r % 4 (its kind), blend 2, curve 0, looping for the gait and
// stance bases 52 to 71, 76 and 84, else once.
PlayerObjectAnimRow PlayerObject_AnimSetRow(int32_t row);
// Row r of the empty-hands table: animation 216 + r on every section, blend 3, start frame 0,
// looping for row 1 (walking with the lock-on button), else once.
PlayerObjectAnimRow PlayerObject_EmptyHandsRow(int32_t row);
// The gait animations (walk 123, trot 124, run 2, and the held kinds' 175, 176 and 177 of the
// rows 60, 64 and 68) are looping keylists of PLAYER_OBJECT_GAIT_KEYS keys whose one foot, at
// PLAYER_OBJECT_GAIT_FOOT_FRAME, sets the gait's first foot bit of the event flags (walk 0x1, trot
// 0x10, run 0x100) for a frame.
constexpr int16_t PLAYER_OBJECT_GAIT_KEYS = 40;
constexpr int16_t PLAYER_OBJECT_GAIT_FOOT_FRAME = 10;
KeylistDescription PlayerObject_GaitKeylist(int32_t footBit);
// Enough copies of animation 0 for every index the states and both tables name.
constexpr int32_t PLAYER_OBJECT_ALL_ANIMATIONS = 216 + PLAYER_OBJECT_EMPTY_HANDS_ROWS;
// The swing of strikesOnlyInTheSwing, after all of those.
constexpr uint8_t PLAYER_OBJECT_SWING = PLAYER_OBJECT_ALL_ANIMATIONS;
// One attack record (36 bytes): the fields the combo reads; the ribbon's are left 0.
struct PlayerAttackStep {
    uint8_t animation = 0, blend = 3, curve = 0, standBlend = 3;
    uint8_t stepFrames = 0, chainFrame = 0;  // bytes 4 and 5
    uint8_t flags = 0;                       // byte 8
    uint8_t impactKind = 0;                  // byte 15
    uint16_t strength = 0, damageFactor = 0; // bytes 32 and 34
    // The ribbon: segments (bytes 11, 12), kind and steps (13, 14), width (18), colours (20, 24).
    uint8_t ribbonFirst = 0, ribbonLast = 0, ribbonKind = 0, ribbonSteps = 0;
    uint16_t ribbonWidth = 0;
    uint32_t ribbonColours[2] = {0, 0};
};

// One carry record (26 bytes).
struct PlayerCarryStep {
    uint8_t windUp = 0, windUpBlend = 0, windUpCurve = 0;
    uint8_t aim = 0, aimBlend = 0, aimCurve = 0;
    uint8_t throwAnimation = 0, throwBlend = 0, throwFrames = 0, standBlend = 0;
    int16_t pitchUp = 0, pitchDown = 0, yawLeft = 0, yawRight = 0; // the aim's limits, bytes 10-17
    int16_t speed = 0, lift = 0;                                   // bytes 18 and 20
};

// One entry of an animation sequence: its row {animation x 3, blend, mode, curve, start frame}
// and {end condition, frames, speed}.
struct PlayerSequenceStep {
    uint8_t animation = 0, blend = 0, mode = 1;
    int16_t condition = 1, frames = 0;
    uint16_t speed = 4096;
};

// The swim, dive and underwater fields, words +68 to +156 of the tuning record, in order.
constexpr uint32_t PLAYER_OBJECT_SWIM_FIRST = 68;
constexpr int32_t PLAYER_OBJECT_SWIM_WORDS = 23;

struct PlayerObjectOptions {
    int32_t faces = PLAYER_OBJECT_FACES;
    int32_t animations = 1; // copies of animation 0
    // Rows the tables keep (fewer: a short record the birth refuses).
    int32_t animSetRows = PLAYER_OBJECT_ANIM_SET_ROWS;
    int32_t emptyHandsRows = PLAYER_OBJECT_EMPTY_HANDS_ROWS;
    std::array<int32_t, PLAYER_OBJECT_SWIM_WORDS> swim{}; // from +68
    // Appended to the tuning record when given, with the words at +16, +20 and +32 pointing at
    // them: the attack table (a pointer a set, each set its record pointers and a null), the
    // carry table (records in a row) and the sequence table (16-byte entries in a row, each
    // sequence's later entries after them, linked by their next pointers).
    std::vector<std::vector<PlayerAttackStep>> attackSets = {};
    std::vector<PlayerCarryStep> carryRecords = {};
    std::vector<std::vector<PlayerSequenceStep>> sequences = {};
    // The distance of an aimed throw's aim point ahead of the held object, +44 (s16).
    int16_t aimDistance = 0;
    // The health rates and cooldown factors at +48, +50, +52 and +54 (s16).
    int16_t materialRate = 0;
    int16_t spectralRate = 0;
    int16_t damageCooldown = 0;
    int16_t shiftCooldown = 0;
    // Not 0: the model is a solid body of this height in place of the faces: an upright prism
    // whose front (toward -y, the way it faces) and back are a triangle half its height wide at
    // the foot, a quarter of its height deep (six corners, eight faces, none of the marked faces),
    // unlit in bodyColour, its front face in frontColour (0x00BBGGRR).
    int16_t bodyHeight = 0;
    uint32_t bodyColour = 0;
    uint32_t frontColour = 0;
    // Not 0: segment 1 (the body's, which the states switch on and off) carries one hit sphere of
    // this radius at bodySphereHeight above the origin, which terrain and other instances push
    // (the object's flag 0x80 is set with it, so that its spheres meet terrain).
    uint16_t bodySphereRadius = 0;
    int16_t bodySphereHeight = 0;
    // The body sphere's id byte: PLAYER_OBJECT_BODY_SPHERE_ID makes it the body that monsters'
    // attacks and held weapons strike.
    uint8_t bodySphereId = 0;
    // Not 0: the ledge's pull-up (animation PLAYER_OBJECT_PULL_UP) carries the root by root
    // motion, first up by pullUpRise, then forward (the body's -y) by pullUpForward.
    int16_t pullUpRise = 0;
    int16_t pullUpForward = 0;
    // Not 0: the push of a block (animation PLAYER_OBJECT_PUSH) carries the root forward by
    // pushForward over keys 1 to 4.
    int16_t pushForward = 0;
    // Not 0: the move start (empty-hands row 0, PLAYER_OBJECT_MOVE_START) carries the root forward
    // (the body's -y) as a game's start into a run does, by a rising share of moveStart over each of
    // its keys 1 to 7 (k/28 of it over key k): the last key's share is the run's speed when
    // moveStart is PLAYER_OBJECT_MOVE_START_FORWARD.
    int16_t moveStart = 0;
    // Not 0: the knock-backs (PLAYER_OBJECT_KNOCK_BACK_LIGHT, a blow of up to 4096, and
    // PLAYER_OBJECT_KNOCK_BACK_HEAVY) carry the root backward (the body's +y) by knockBack over
    // their keys, away from the attacker the struck player turns to, as a game's blow throws its
    // player back: from the run's speed falling key by key to a standstill at the last key.
    int16_t knockBack = 0;
    // Not 0: the wall crawl's climb up (empty-hands row 25) plays PLAYER_OBJECT_CRAWL_UP, which
    // carries the root up the wall (the body's +z) by crawlRise over its keys 1 to 6.
    int16_t crawlRise = 0;
    // As a game's animations have it: only the swing (one more animation, PLAYER_OBJECT_SWING,
    // for the attack records to name) turns the hit spheres on, from PLAYER_OBJECT_SWING_HIT to
    // PLAYER_OBJECT_SWING_HIT_END; standing and walking strike nothing.
    bool strikesOnlyInTheSwing = false;
    // Not 0: the hands, segments 31 and 41, each carry a hit sphere (id PLAYER_OBJECT_HAND_SPHERE_ID)
    // of this radius on the body's axis, off until a hit event turns them on: where no weapon is
    // held, the swing strikes with them.
    uint16_t handSphereRadius = 0;
    // As a game's player can: the grab and the throw of a grabbed enemy (two more animations,
    // PLAYER_OBJECT_GRAB and PLAYER_OBJECT_THROW) and the carry table's six rows, the grabbed
    // enemy's PlayerObject_GrabRecord(), unless carryRecords gives the rows.
    bool grabsEnemies = false;
    // As a game's player can: the glyph casts, each a sequence of the cast animation
    // (PLAYER_OBJECT_CAST, one more animation), whose effect command at PLAYER_OBJECT_CAST_TRIGGER
    // sends out the cast glyph's wave, unless sequences gives the table.
    bool castsGlyphs = false;
};
// The carry table's rows in the tuning record's order: kinds 1, 2 and 3, the grabbed enemy, kind 8
// and the blade.
constexpr int32_t PLAYER_OBJECT_CARRY_ROWS = 6, PLAYER_OBJECT_CARRY_GRABBED = 3;
// The grab and the throw of grabsEnemies, after the swing.
constexpr uint8_t PLAYER_OBJECT_GRAB = PLAYER_OBJECT_SWING + 1, PLAYER_OBJECT_THROW = PLAYER_OBJECT_SWING + 2;
// The grabbed enemy's carry record: the grab, whose hold comes PLAYER_OBJECT_GRAB_HOLD frames and
// its blend into it, then the throw, whose grip ends as many frames and its blend into it, the
// enemy launched at PLAYER_OBJECT_THROW_SPEED.
constexpr uint8_t PLAYER_OBJECT_GRAB_HOLD = 4;
constexpr int16_t PLAYER_OBJECT_THROW_SPEED = 60;
PlayerCarryStep PlayerObject_GrabRecord();
// The cast of castsGlyphs, after the grab and the throw, and the sequences it fills: one for each
// cast (the plane shift's 0 and the glyphs' 1 to 6), each the cast animation played to its end.
constexpr uint8_t PLAYER_OBJECT_CAST = PLAYER_OBJECT_SWING + 3;
constexpr int16_t PLAYER_OBJECT_CAST_TRIGGER = 3;
constexpr int32_t PLAYER_OBJECT_CAST_SEQUENCES = 7;
constexpr uint8_t PLAYER_OBJECT_HAND_SPHERE_ID = 9;
constexpr int32_t PLAYER_OBJECT_HAND_SEGMENTS[2] = {31, 41};
constexpr int32_t PLAYER_OBJECT_PULL_UP = 8;
constexpr int32_t PLAYER_OBJECT_MOVE_START = 216; // empty-hands row 0
// Seven keys rising to the run's 60 a frame.
constexpr int16_t PLAYER_OBJECT_MOVE_START_FORWARD = 240;
// The knock-backs of a blow up to 4096 and of a stronger one; knockBack's PLAYER_OBJECT_KNOCK_BACK
// starts them at the run's 60 a frame (an impact's knock-back of 240 over 8 frames starts a
// monster as fast).
constexpr int32_t PLAYER_OBJECT_KNOCK_BACK_LIGHT = 125, PLAYER_OBJECT_KNOCK_BACK_HEAVY = 56;
constexpr int16_t PLAYER_OBJECT_KNOCK_BACK = 240;
constexpr uint8_t PLAYER_OBJECT_BODY_SPHERE_ID = 8;
constexpr int32_t PLAYER_OBJECT_PUSH = 46;
constexpr int32_t PLAYER_OBJECT_CRAWL_UP = 104;
constexpr int32_t PLAYER_OBJECT_CRAWL_UP_ROW = 25;
// The feed (78, as it starts, and 80, as a source feeds) draws in what it feeds on from its
// PLAYER_OBJECT_FEED_OPEN to its PLAYER_OBJECT_FEED_CLOSE: keylist events of sub-kind 2, code 3
// (the marked faces hidden, the drawing-in probe bit on) and code 4 (both back), over keys enough
// for a soul some way off to be drawn in.
constexpr int32_t PLAYER_OBJECT_FEED_ANIMATIONS[2] = {78, 80};
constexpr int16_t PLAYER_OBJECT_FEED_KEYS = 30;
constexpr int16_t PLAYER_OBJECT_FEED_OPEN = 2, PLAYER_OBJECT_FEED_CLOSE = 28;
// The blade's finish (empty-hands row 24) strikes at its animation time 3500: its animation has
// keys enough to reach it.
constexpr int32_t PLAYER_OBJECT_BLADE_FINISH = 240;
constexpr int16_t PLAYER_OBJECT_BLADE_FINISH_KEYS = 40;

ObjectDescription PlayerObject_Description(const PlayerObjectOptions& options = {});
// The keylist of animation 0.
KeylistDescription PlayerObject_Keylist();
