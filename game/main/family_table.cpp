// The family table: the hooks an object's instances get, by the family key of its file. Its
// rows reach the player, the blade, the glyph ring, physical objects, monsters, particles and
// light shafts, every one of them above the objects that read the table.
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_queries.h"
#include "characters/player/blade.h"
#include "characters/player/character_state.h"
#include "characters/player/glyph.h"
#include "characters/player/player.h"
#include "engine/core/game_tracker.h"
#include "engine/level/objects.h"
#include "render/effects.h"
#include "render/light_shaft.h"
#include "world/physical_objects.h"

#include <array>

namespace {

constexpr std::array<ObjectFamily, OBJECT_FAMILY_COUNT> FAMILIES = {{
    {"talvor__", Player_Init, Player_ProcessHook, Player_Collide, Player_Query, Player_Message,
     Player_AdditionalCollide, Player_RelocateData, nullptr},
    {"grvmrk__", Blade_Init, Blade_Process, Blade_Collide, Blade_Query, Blade_Message, nullptr, nullptr, nullptr},
    {"glphicon", Glyph_Init, nullptr, Game_Nothing, State_ReturnZero, Glyph_Message, nullptr, nullptr, nullptr},
    {"physical", PhysObj_Init, PhysObj_Process, PhysObj_Collide, PhysObj_Query, PhysObj_Message, nullptr,
     PhysObj_RelocateData, nullptr},
    {"monster_", Monster_Init, Monster_Process, Monster_Collide, Monster_Query, Monster_Message,
     Monster_AdditionalCollide, Monster_RelocateData, Monster_RelocateInstance},
    {"particle", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, Fx_RelocateParticleObject, nullptr},
    {"litshaft", LightShaft_Init, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
}};
static_assert(FAMILIES[OBJECT_FAMILY_PHYSICAL].init == PhysObj_Init &&
              FAMILIES[OBJECT_FAMILY_MONSTER].init == Monster_Init);

} // namespace

const ObjectFamily* Object_GetFamily(int32_t row)
{
    return row >= 0 && row < OBJECT_FAMILY_COUNT ? &FAMILIES[row] : nullptr;
}
