#include "tests/support/boss_objects.h"
#include "tests/support/put_words.h"

#include <algorithm>

namespace {

// The tuning records are their 16-bit words in order.
void Append16(std::vector<uint8_t>& bytes, int16_t value)
{
    PutGrow16(bytes, bytes.size(), uint16_t(value));
}

} // namespace

std::vector<uint8_t> VaelTuning_Bytes(const VaelTuningRecord& tuning)
{
    std::vector<uint8_t> bytes;
    for (int16_t word : {tuning.hurts, tuning.fadeOut, tuning.hidden, tuning.fadeIn, tuning.strike, tuning.arcFlight,
                         tuning.closeDistance, tuning.markerRadius, tuning.boltLength})
        Append16(bytes, word);
    for (int16_t charge : tuning.charges)
        Append16(bytes, charge);
    return bytes;
}

std::vector<uint8_t> SpinBossTuning_Bytes(const SpinBossTuningRecord& tuning)
{
    std::vector<uint8_t> bytes;
    for (int16_t word : {tuning.facingLimit, tuning.startSpeed, tuning.fastSpeed, tuning.topSpeed, tuning.acceleration,
                         tuning.markerRadius, tuning.linger, tuning.facing})
        Append16(bytes, word);
    return bytes;
}

ObjectDescription SpinBossObject_Description(const SpinBossTuningRecord& tuning, int16_t height, int16_t limb,
                                             bool sweepingStrike)
{
    MonsterObjectOptions object;
    object.name = "alukabss";
    object.height = height;
    object.segments = SPIN_BOSS_OBJECT_SEGMENTS;
    // Its body sphere stays on its body, where the blade meets it; its strike is the limb's, a
    // body's radius beyond the limb's tip, which its spin sweeps round.
    object.bodySegment = 0;
    object.attackAhead = int16_t(object.bodyRadius);
    object.attackRadius = SPIN_BOSS_OBJECT_STRIKE_RADIUS;
    MonsterAttributesDescription& a = object.attributes;
    a.kindTuning = SpinBossTuning_Bytes(tuning);
    a.kindSlots = {MONSTER_ENTRY_REACT, MONSTER_ENTRY_STAND, MONSTER_ENTRY_WALK, MONSTER_ENTRY_REACT};
    a.missiles = {MonsterMissileRow{}};
    a.combats[0].missile = 0;
    if (sweepingStrike) {
        for (MonsterAttackRow& row : a.attacks) { // the sphere on from the strike's first key to its last
            row.onFrame = 0;
            row.offFrame = uint8_t(MONSTER_OBJECT_KEYS[MONSTER_ENTRY_ATTACK] - 1);
        }
        // The limb's end is broad: a sweep that moves it some 900 a 30 Hz frame leaves no gap.
        object.attackRadius = SPIN_BOSS_OBJECT_SWEEP_RADIUS;
    }
    ObjectDescription description = MonsterObject_Description(object);
    description.models[0].segments[1].rest = {0, int16_t(-limb), int16_t(height / 2)};
    // The model's bounds hold the limb and its spheres, as the pairing of bodies reads them.
    description.models[0].boundingRadius =
        std::max<int32_t>(description.models[0].boundingRadius, limb + object.bodyRadius + object.attackRadius);
    if (sweepingStrike) {
        KeylistDescription& strike = *description.animations.at(MONSTER_ENTRY_ATTACK).keylist;
        std::vector<int16_t> turn;
        for (int16_t key = 0; key < strike.keyCount; ++key)
            turn.push_back(int16_t(4096 * key / (strike.keyCount - 1)));
        strike.channels.push_back({0, KEYLIST_BIT_ROTATION_Z, {0, turn}});
    }
    description.moduleBytes = BOSS_MODULE_BYTES;
    description.activationRadius[0] = description.activationRadius[1] = BOSS_AWAKE_RADIUS;
    return description;
}

ObjectDescription VaelObject_Description(const VaelObjectOptions& options)
{
    MonsterObjectOptions object;
    object.name = "vael";
    object.bodyRadius = options.bodyRadius;
    object.height = options.height;
    MonsterAttributesDescription& a = object.attributes;
    a.typeWord = options.typeWord;
    a.kindTuning = VaelTuning_Bytes(options.tuning);
    a.kindSlots = {MONSTER_ENTRY_REACT,  MONSTER_ENTRY_STAND,  MONSTER_ENTRY_STAND,  MONSTER_ENTRY_REACT,
                   MONSTER_ENTRY_ATTACK, MONSTER_ENTRY_ATTACK, MONSTER_ENTRY_ATTACK, MONSTER_ENTRY_ATTACK,
                   MONSTER_ENTRY_ATTACK, MONSTER_ENTRY_ATTACK};
    a.attacks.assign(5, MonsterAttackRow{});
    for (MonsterAttackRow& row : a.attacks)
        row.onFrame = options.windUp;
    a.combats[0].attacks = options.attacks;
    ObjectDescription description = MonsterObject_Description(object);
    description.moduleBytes = BOSS_MODULE_BYTES;
    description.activationRadius[0] = description.activationRadius[1] = BOSS_AWAKE_RADIUS;
    return description;
}
