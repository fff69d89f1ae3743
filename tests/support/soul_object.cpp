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
    // No enemy, ally or prey: nothing it flees from or follows.
    attributes.behaviours[0].senseMasks = MonsterSenseMasksRecord{.enemy = 0};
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
