#include "tests/support/boss_area.h"

#include "tests/support/boss_objects.h"
#include "tests/support/game_disc.h"

#include <string>

namespace {

VaelObjectOptions FightVael()
{
    VaelObjectOptions vael;
    vael.tuning.hurts = 1;
    // Its body reaches up to the player's hand, where the blade swings, and clears the floor.
    vael.bodyRadius = BOSS_AREA_VAEL_BODY;
    vael.height = BOSS_AREA_VAEL_HEIGHT;
    vael.tuning.fadeOut = 5;
    vael.tuning.hidden = 5;
    vael.tuning.fadeIn = 5;
    vael.tuning.charges = {BOSS_AREA_VAEL_CHARGE, BOSS_AREA_VAEL_CHARGE, BOSS_AREA_VAEL_CHARGE};
    return vael;
}

// A floor unit with the player's start and the boss's intro, and the boss's object to load.
LevelDescription BossUnit(const char* name, int32_t id, const std::string& boss, int32_t intro,
                          std::array<int16_t, 3> at, LevelPlannerMarker marker)
{
    LevelDescription unit = GameDisc_FloorUnit(name, id);
    unit.intros = {"talvor", boss};
    unit.introIds = {GAME_DISC_PLAYER_INTRO, intro};
    unit.introPositions = {GAME_DISC_START_AT, at};
    unit.objectNames = {boss};
    unit.plannerMarkers = {marker};
    return unit;
}

LevelDescription VaelFight()
{
    LevelDescription unit =
        BossUnit(BOSS_AREA_VAEL_UNIT, BOSS_AREA_VAEL_UNIT_ID, "vael", BOSS_AREA_VAEL_INTRO, BOSS_AREA_VAEL_AT,
                 {BOSS_AREA_VAEL_MARKER[0], BOSS_AREA_VAEL_MARKER[1], BOSS_AREA_VAEL_MARKER[2], 1});
    // Query 30 (attribute 56) is 1 once it is defeated; order 0 (attribute 51) sends it away.
    unit.events = "event 1\n"
                  "ref vael instance unit=" +
                  std::to_string(BOSS_AREA_VAEL_UNIT_ID) + " intro=" + std::to_string(BOSS_AREA_VAEL_INTRO) +
                  "\n"
                  "pair\n"
                  "if @vael.56 1 == ;\n"
                  "do @vael.51 0 = ; finish\n";
    return unit;
}

// Its marker (type 5, id 1) at the start, and the lever whose pull (code 36: switched on) has
// the arena's event order its defeat.
LevelDescription SpinningBossRoom()
{
    LevelDescription unit =
        BossUnit(BOSS_AREA_SPIN_UNIT, BOSS_AREA_SPIN_UNIT_ID, "alukabss", BOSS_AREA_SPIN_INTRO, BOSS_AREA_SPIN_AT,
                 {GAME_DISC_START_AT[0], GAME_DISC_START_AT[1], GAME_DISC_START_AT[2], 0x1001});
    unit.intros.push_back("lever");
    unit.introIds.push_back(BOSS_AREA_SPIN_LEVER_INTRO);
    unit.introPositions.push_back(BOSS_AREA_SPIN_LEVER_AT);
    unit.objectNames.push_back("lever");
    const std::string unitId = std::to_string(BOSS_AREA_SPIN_UNIT_ID);
    unit.events = "event 1\n"
                  "ref boss instance unit=" +
                  unitId + " intro=" + std::to_string(BOSS_AREA_SPIN_INTRO) +
                  "\n"
                  "ref lever instance unit=" +
                  unitId + " intro=" + std::to_string(BOSS_AREA_SPIN_LEVER_INTRO) +
                  "\n"
                  "pair\n"
                  "if @lever.36 ;\n"
                  "do @boss.51 0 = ; finish\n";
    return unit;
}

} // namespace

std::vector<ObjectDescription> BossArea_Objects()
{
    ObjectDescription vael = VaelObject_Description(FightVael());
    vael.flags |= GAME_DISC_MEETS_BLADE | MONSTER_OBJECT_MEETS_TERRAIN;
    MonsterObject_MakeSolid(vael, MONSTER_OBJECT_BOSS_COLOUR);
    SpinBossTuningRecord spin;
    ObjectDescription spinner = SpinBossObject_Description(spin, BOSS_AREA_SPIN_HEIGHT, BOSS_AREA_SPIN_LIMB, true);
    spinner.flags |= MONSTER_OBJECT_MEETS_TERRAIN;
    MonsterObject_MakeSolid(spinner, MONSTER_OBJECT_BOSS_COLOUR);
    return {vael, spinner};
}

std::vector<LevelDescription> BossArea_Units()
{
    return {VaelFight(), SpinningBossRoom()};
}
