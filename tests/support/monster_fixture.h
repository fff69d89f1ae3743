// The monster world of the monster tests, over the one character fixture: a test disc holding
// the monster objects (loaded through the object tracker, so that the loader installs their
// kinds), the physics scene in unit 1, a unit of the intros that give the monsters their birth
// and tags, the saved info (the revival list lives in its global record), and the monster world
// step in the game frame's order: the clocks and the frame-time multiplier the test sets, then the
// sight pass, the process pass, the dead freed, the revival pass, the segment build, the path
// planner, the collisions and the post-collide pass.
//
// Example:
//   MonsterWorld world({{MonsterObject_Description()}}, {{"brute", {{8, {3}}}, 0, 0, 0}});
//   Instance* monster = world.Birth(0);
//   world.Step(33);
//   EXPECT_EQ(Monster_Data(monster)->state, MONSTER_STATE_FALL);
#pragma once

#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/level_writer.h"
#include "tests/support/object_writer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Instance;
struct Intro;
struct Level;

constexpr int32_t MONSTER_WORLD_UNIT = 2; // the unit of the intros, in stream row 1
constexpr int32_t MONSTER_WORLD_ROW = 1;

// One intro of the monsters' unit: the object's name, its tags, the spot, its flags (+44).
struct MonsterIntro {
    std::string object;
    std::vector<LevelIntroTag> tags = {};
    int16_t x = 0, y = 0, z = 0;
    uint32_t flags = 0;
    int32_t id = 0; // 0: the intro's index + 1
};

class MonsterWorld {
public:
    // markers: the planner markers of the intros' unit.
    MonsterWorld(const std::vector<ObjectDescription>& objects, const std::vector<MonsterIntro>& intros,
                 const std::string& unitName = "monsters", const std::vector<LevelPlannerMarker>& markers = {});
    ~MonsterWorld();
    MonsterWorld(const MonsterWorld&) = delete;
    MonsterWorld& operator=(const MonsterWorld&) = delete;

    // The instance born from intro i as a unit's intros are (null when the birth refuses it).
    Instance* Birth(int32_t intro);
    Intro* IntroOf(int32_t intro) const;
    Level* UnitLevel() const;
    // The unit of the intros put away and back (its instances are not touched).
    void UnloadUnit();
    void ReloadUnit();
    // One monster world frame of ms milliseconds in the tracker's plane at the multiplier.
    void Step(int32_t ms, int32_t multiplier = 4096);
    // The clocks as the tracker keeps them.
    static void SetClocks(uint32_t material, uint32_t spectral);

private:
    ArchiveWriter archive_;
    DiscWriter disc_;
    std::unique_ptr<ArchiveSession> session_;
    LevelDescription unit_;
};
