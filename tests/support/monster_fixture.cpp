/*
 * Builds a small world around a set of monster objects and then drives it one frame at a time.
 * Construction packs the objects into an archive on a test disc, opens it, resets shared engine
 * state, loads the objects and places the scene, then the unit whose intros Birth uses. Step
 * advances one clock and runs the frame's passes over the tracker's instance list. That state is
 * global to the engine, so the destructor clears up after the world.
 */
#include "tests/support/monster_fixture.h"

#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/behaviour/planning.h"
#include "characters/monsters/core/monster_revival.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/object_tracker.h"
#include "engine/level/save_data.h"
#include "engine/level/stream_units.h"
#include "tests/support/character_fixture.h"
#include "tests/support/instance_world.h"
#include "world/animation.h"
#include "world/collision.h"
#include "world/segments.h"

#include <stdexcept>

namespace {

std::string PathOf(const std::string& name)
{
    return "\\vael2\\object\\" + name + "\\" + name + ".drm";
}

} // namespace

MonsterWorld::MonsterWorld(const std::vector<ObjectDescription>& objects, const std::vector<MonsterIntro>& intros,
                           const std::string& unitName, const LevelDescription& unit)
    : unit_(unit)
{
    for (const ObjectDescription& object : objects)
        archive_.AddFile(PathOf(object.name), ObjectWriter_Build(object));
    archive_.WriteTo(disc_);
    session_ = std::make_unique<ArchiveSession>(disc_);
    CharacterFixture_Reset();
    Sense_ResetList();
    InstanceWorld_Start(true);
    Anim_InitPools();
    CharacterFixture_StartPools();
    for (const ObjectDescription& object : objects)
        Tracker_GetObject(object.name.c_str());
    InstanceWorld_PumpLoads();
    InstanceWorld_PlaceScene();
    unit_.name = unitName;
    unit_.unitId = MONSTER_WORLD_UNIT;
    // The five intro lists are parallel, so each intro adds to all of them. An id of 0 becomes the
    // intro's place in the given list counted from 1: the third gets 3.
    for (size_t i = 0; i < intros.size(); ++i) {
        unit_.intros.push_back(intros[i].object);
        unit_.introIds.push_back(intros[i].id ? intros[i].id : int32_t(i + 1));
        unit_.introPositions.push_back({intros[i].x, intros[i].y, intros[i].z});
        unit_.introFlags.push_back(intros[i].flags);
        unit_.introData.push_back(intros[i].tags);
    }
    ReloadUnit();
    Save_Init(Game_GetTracker());
    SetClocks(0, 0);
}

MonsterWorld::~MonsterWorld()
{
    // This body runs before the members are destroyed, so the units are cleared while the archive
    // session still exists.
    Stream_ClearUnits();
    Save_Forget();
    CharacterFixture_Reset();
}

Instance* MonsterWorld::Birth(int32_t intro)
{
    return Instance_BirthFromIntro(IntroOf(intro), MONSTER_WORLD_UNIT);
}

Intro* MonsterWorld::IntroOf(int32_t intro) const
{
    Level* level = UnitLevel();
    if (!level || intro < 0 || intro >= level->introCount)
        throw std::runtime_error("monster world: no such intro");
    return &level->intros.get()[intro];
}

Level* MonsterWorld::UnitLevel() const
{
    return Stream_GetLevelOfUnit(MONSTER_WORLD_UNIT);
}

void MonsterWorld::UnloadUnit()
{
    // Only the stream row is emptied; unit_ keeps the description, from which ReloadUnit places
    // the unit again.
    StreamUnit& row = Stream_Units()[MONSTER_WORLD_ROW];
    row.state = STREAM_FREE;
    row.level = nullptr;
    row.unitId = 0;
}

void MonsterWorld::ReloadUnit()
{
    InstanceWorld_PlaceUnit(unit_, MONSTER_WORLD_ROW);
}

// Only the current plane's clock moves: Step(33) in plane 1 adds 33 to spectralTime and leaves
// materialTime alone. The multiplier is not derived from ms, so a longer step still runs at 4096
// unless the caller passes another.
void MonsterWorld::Step(int32_t ms, int32_t multiplier)
{
    GameTracker* tracker = Game_GetTracker();
    tracker->frameTimeMultiplier = multiplier;
    tracker->frameMilliseconds = ms;
    (tracker->plane == 1 ? tracker->spectralTime : tracker->materialTime) += uint32_t(ms);
    InstanceList* list = tracker->instanceList;
    Instance_ProximityAll(list);
    Instance_ProcessAll(list);
    Instance_FreeDead(list, 0);
    Monster_RevivalProcess();
    CharacterFixture_SwapPools();
    // The list's head is read here, after the dead are freed, because the earlier head may have
    // been among them.
    Segment_BuildAll(list->first);
    Plan_Process(tracker, tracker->player);
    Collide_AllInstances(list);
    Collide_InstancesWithTerrain(list);
    Instance_PostCollideAll(list);
    Instance_FreeDead(list, 16);
    ++tracker->frameCounter;
}

void MonsterWorld::SetClocks(uint32_t material, uint32_t spectral)
{
    GameTracker* tracker = Game_GetTracker();
    tracker->materialTime = material;
    tracker->spectralTime = spectral;
}
