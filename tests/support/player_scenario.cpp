/*
 * Builds a fresh world holding one player and steps it frame by frame, turning each frame into a
 * sample. PlayerScenario_Start has to come first, since it allocates the two primitive pools that
 * each frame swaps. PlayerScenario_Run writes pad 0 from the script and calls
 * PlayerScenario_Frame, which runs the engine passes and then reads g_player and the instance.
 * These globals outlive a scenario, so they are reset both at the start and in PlayerScenario_End.
 */
#include "tests/support/player_scenario.h"

#include "characters/player/character_anim.h"
#include "characters/player/player_input.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/game/start_options.h"
#include "engine/level/instances.h"
#include "engine/level/stream_units.h"
#include "tests/support/anim_instance.h"
#include "tests/support/instance_world.h"
#include "world/camera.h"
#include "world/collision.h"
#include "world/segments.h"

#include <cmath>
#include <stdexcept>

namespace {

constexpr uint32_t PRIM_POOL_BYTES = 256 * 1024;
constexpr int32_t MULTIPLIER_30HZ = 4096;

struct NamedHandler {
    StateHandler* handler;
    const char* name;
};
// Each state in the list becomes a row of its handler and the same identifier as text, so a new
// state is named without a change here.
#define PLAYER_SCENARIO_NAME(name) {name, #name},
constexpr NamedHandler HANDLER_NAMES[] = {PLAYER_STATES(PLAYER_SCENARIO_NAME)};
#undef PLAYER_SCENARIO_NAME

// The engine swaps two primitive pools a frame, so that the last frame's segment matrices stay
// readable while this frame's are built.
struct ScenarioPools {
    std::array<PrimPool*, 2> pools;
    int32_t current;
};
ScenarioPools s_pools;

PrimPool* MakePool()
{
    auto* block = static_cast<uint8_t*>(Mem_Alloc(PRIM_POOL_BYTES, MEM_TYPE_GAME_LOOP));
    if (!block)
        throw std::runtime_error("player scenario: no room for a primitive pool");
    auto* pool = reinterpret_cast<PrimPool*>(block);
    // The pool's own header lies at the start of the block, so primitives begin 64 bytes in; with
    // 48 kept back at the end, 262032 of the 262144 bytes can be filled.
    pool->next = block + 64;
    pool->end = block + PRIM_POOL_BYTES - 48;
    return pool;
}

void SwapPools()
{
    s_pools.current ^= 1;
    PrimPool* pool = s_pools.pools[size_t(s_pools.current)];
    // Only the pool being switched to is rewound; the other keeps its contents until the next
    // swap.
    pool->next = reinterpret_cast<uint8_t*>(pool) + 64;
    Game_GetTracker()->primPool = pool;
}

} // namespace

Instance* PlayerScenario_Start(const PlayerScenarioOptions& options)
{
    AnimInstance_StartWorld();
    State_ForgetCurves();
    State_ScratchReset();
    Player_ClearRecord();
    Player_ResetInput();
    Port_ResetStartOptions();
    g_playerStatics = PlayerStatics{};
    g_playerWords = PlayerEngineWords{};
    s_pools = {{MakePool(), MakePool()}, 0};
    SwapPools();
    Stream_ClearUnits();
    InstanceWorld_PlaceScene();
    GameTracker* tracker = Game_GetTracker();
    tracker->pads[0] = GamePad{};
    // The stick steers by the camera's yaw: at 0 the stick's up asks for heading 2048.
    Camera_GetState()->rotation.z = 0;
    Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(PlayerObject_Description(options.object)));
    Instance* player = InstanceWorld_Place(object, options.x, options.y, options.z);
    if (!player)
        throw std::runtime_error("player scenario: the player was not born");
    player->rotation.z = options.heading;
    tracker->player = player;
    return player;
}

PlayerSample PlayerScenario_Frame(Instance* player)
{
    GameTracker* tracker = Game_GetTracker();
    InstanceList* list = tracker->instanceList;
    const MathVector before = player->position;
    Instance_ProcessAll(list);
    // The swap stands between the two passes: the instance process still has the last matrices
    // under the current pool, and the segment build then fills the other one.
    SwapPools();
    Segment_BuildAll(list->first);
    Collide_AllInstances(list);
    Collide_InstancesWithTerrain(list);
    Instance_PostCollideAll(list);
    ++tracker->frameCounter;

    PlayerSample sample{};
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        sample.handler[size_t(i)] = PlayerScenario_HandlerName(g_player.state.section[size_t(i)].handler);
    sample.mode = g_player.mode;
    sample.x = player->position.x;
    sample.y = player->position.y;
    sample.z = player->position.z;
    // The mask wraps negative and overfull angles into 0..4095, so -1024 is reported as 3072.
    sample.heading = player->rotation.z & 0xFFF;
    const double dx = player->position.x - before.x;
    const double dy = player->position.y - before.y;
    // Height is left out: a move of 30 by 40 gives 50, and a straight fall gives 0.
    sample.speed = int32_t(std::lround(std::sqrt(dx * dx + dy * dy)));
    return sample;
}

void PlayerScenario_End()
{
    Stream_ClearUnits();
    State_ForgetCurves();
    Player_ClearRecord();
    g_playerStatics = PlayerStatics{};
    g_playerWords = PlayerEngineWords{};
    Game_GetTracker()->player = nullptr;
    Game_GetTracker()->pads[0] = GamePad{};
    // A 60 Hz run leaves 2048 in the tracker, which would otherwise carry over into the next test.
    Game_GetTracker()->frameTimeMultiplier = MULTIPLIER_30HZ;
}

std::vector<PlayerSample> PlayerScenario_Run(Instance* player, const PadScript& script, int32_t hz)
{
    GameTracker* tracker = Game_GetTracker();
    tracker->frameTimeMultiplier = hz == 60 ? MULTIPLIER_30HZ / 2 : MULTIPLIER_30HZ;
    GamePad& pad = tracker->pads[0];
    std::vector<PlayerSample> trace;
    for (const PadStep& step : script) {
        // A step of zero frames never touches the pad, so its buttons cause no press or release.
        for (int32_t n = 0; n < step.frames; ++n) {
            // Edges come from the word the pad already holds, so they carry across steps and runs:
            // going from 0x1 to 0x5 presses 0x4 only, and the step's second frame presses nothing.
            const uint32_t before = pad.held;
            pad.held = step.buttons;
            pad.pressed = step.buttons & ~before;
            pad.released = before & ~step.buttons;
            pad.horizontal = step.stickX;
            pad.vertical = step.stickY;
            trace.push_back(PlayerScenario_Frame(player));
        }
    }
    return trace;
}

const char* PlayerScenario_HandlerName(StateHandler* handler)
{
    if (!handler)
        return "null";
    for (const NamedHandler& row : HANDLER_NAMES)
        if (row.handler == handler)
            return row.name;
    return "other";
}
