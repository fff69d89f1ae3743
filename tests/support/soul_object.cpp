#include "tests/support/soul_object.h"

#include "engine/level/objects.h"
#include "tests/support/monster_object.h"
#include "tests/support/monster_writer.h"

namespace {

// Its instances are processed whatever the plane of the world.
constexpr uint32_t OBJECT_BOTH_PLANES = 0x80000;

} // namespace

ObjectDescription SoulObject_Description()
{
    MonsterAttributesDescription attributes;
    attributes.typeWord = SOUL_OBJECT_TYPE_WORD;
    // No enemy, ally or prey: nothing it flees from or follows. And its senses reach nobody: a
    // feeder it was drawn to and let go of is forgotten once its memory runs out (one it still saw
    // would be fled from for good, off the arena's floor).
    attributes.behaviours[0].senseMasks = MonsterSenseMasksRecord{.enemy = 0};
    attributes.behaviours[0].senseTuning =
        MonsterSenseTuningRecord{.sightRange = 0, .hearingRange = 0, .closeRange = 0, .noticeRange = 0, .allyRange = 0};
    // Its kind reads a slot past the 45 of other lists: the pulled-in animation. It has none, so a
    // feeder's pull carries it all the way in, and it is taken where it meets the feeder's body.
    attributes.behaviours[0].slots = MonsterWriter_DefaultSlots(MONSTER_SLOTS_WITH_PULL);
    attributes.behaviours[0].slots[SOUL_OBJECT_PULLED_IN_SLOT] = -1;
    MonsterObjectOptions options;
    options.name = "soul";
    options.attributes = attributes;
    options.height = SOUL_OBJECT_HEIGHT;
    options.bodyRadius = SOUL_OBJECT_RADIUS;
    // It meets terrain, the player and the blade, as every monster does.
    options.objectFlags = MONSTER_OBJECT_FLAGS | OBJECT_BOTH_PLANES | OBJECT_RESIDENT;
    ObjectDescription soul = MonsterObject_Description(options);
    MonsterObject_MakeSolid(soul, SOUL_OBJECT_COLOUR);
    return soul;
}
