#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_states.h"
#include "engine/core/game_tracker.h"
#include "tests/support/player_scenario.h"
#include "tests/support/instance_world.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

void Print(const std::vector<PlayerSample>& trace)
{
    for (size_t i = 0; i < trace.size(); ++i)
        std::printf("%zu %s %s %s mode %x x %d y %d z %d h %d probe %x fm %d\n", i, trace[i].handler[0], trace[i].handler[1], trace[i].handler[2], trace[i].mode, trace[i].x, trace[i].y, trace[i].z, g_player.health, g_playerStatics.probeWord, g_playerStatics.forceMode);
}

TEST(PlayerAirExplore, Pool)
{
    PlayerScenarioOptions o;
    o.y = 3000; o.z = 100;
    o.object.swim[0] = 8;
    Instance* player = PlayerScenario_Start(o);
    g_player.abilities = ABILITY_SWIM;
    g_playerWords.abilityMirror = ABILITY_SWIM;
    Print(PlayerScenario_Run(player, {{20, 0}}));
}

void Jump(Instance* player, uint32_t mode)
{
    PlayerScenario_Run(player, {{3, 0}});
    g_player.mode = mode;
    State_CharAnimPlayAll(&g_player.state, 34, 0, 2, 1);
    State_SwitchAll(&g_player.state, Player_StateJumpStart, 0);
}

TEST(PlayerAirExplore, Ledge)
{
    PlayerScenarioOptions o;
    o.x = -1000; o.y = -1850;
    Instance* player = PlayerScenario_Start(o);
    Jump(player, 0x10);
    Print(PlayerScenario_Run(player, {{20, 0}, {20, 0x1}, {10, 0}}));
}

TEST(PlayerAirExplore, Crawl)
{
    PlayerScenarioOptions o;
    o.x = 1000; o.y = -1850;
    Instance* player = PlayerScenario_Start(o);
    g_player.abilities = ABILITY_WALL_CRAWL;
    g_playerWords.abilityMirror = ABILITY_WALL_CRAWL;
    Jump(player, 0x10);
    Print(PlayerScenario_Run(player, {{14, 0}, {30, 0x1}, {10, 0}, {3, 0x80}, {20, 0}}));
}

} // namespace
