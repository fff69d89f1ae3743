/*
 * Sets up a player test in a fixed order: start the world, clear the player's globals, write the
 * plane and area to the tracker, then place the player at the origin.
 */
#include "tests/support/player_birth.h"

#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_input.h"
#include "characters/player/player_senses.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "tests/support/anim_instance.h"
#include "tests/support/instance_world.h"

#include <cstdio>

// An area name longer than the tracker's field is cut to fit and stays null-terminated.
Instance* PlayerBirth_Born(int16_t worldPlane, const char* area, const PlayerObjectOptions& options)
{
    AnimInstance_StartWorld();
    PlayerBirth_Forget();
    GameTracker* tracker = Game_GetTracker();
    tracker->plane = worldPlane;
    std::snprintf(tracker->areaName, sizeof(tracker->areaName), "%s", area);
    Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(PlayerObject_Description(options)));
    return InstanceWorld_Place(object, 0, 0, 0);
}

// Starts no world itself, and each call builds a separate object, though all are named "prop".
Instance* PlayerBirth_Prop(int16_t x, int16_t y, int16_t z)
{
    ObjectDescription description;
    description.name = "prop";
    description.models = {{{{0, 0, 0}}}};
    return InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(description)), x, y, z);
}

// Leaves the tracker's plane and area as they are.
void PlayerBirth_Forget()
{
    State_ForgetCurves();
    State_ScratchReset();
    Player_ClearRecord();
    Player_ResetInput();
    Player_ForgetSenses();
    g_playerStatics = PlayerStatics{};
    g_playerWords = PlayerEngineWords{};
}
