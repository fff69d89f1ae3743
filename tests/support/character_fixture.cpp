/*
 * Runs characters either through whole frames or one handler at a time, on the engine's global
 * tracker and player record. A scene start brings up the world, resets the globals, makes the
 * pools and places the physics scene, and births follow it. A scripted run then sets the pad, runs
 * a frame and samples the player, once per scripted frame. The section calls bypass the frame:
 * they put messages into a state record's queues and call its handlers directly, with no physics
 * or collision.
 */
#include "tests/support/character_fixture.h"

#include "characters/player/character_anim.h"
#include "characters/player/player_input.h"
#include "characters/player/player_senses.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "game/main/start_options.h"
#include "render/effects/fx_records.h"
#include "engine/level/instances.h"
#include "engine/level/stream_units.h"
#include "tests/support/anim_instance.h"
#include "tests/support/instance_world.h"
#include "tests/support/posted_messages.h"
#include "world/camera.h"
#include "world/collision.h"
#include "world/segments.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr uint32_t PRIM_POOL_BYTES = 256 * 1024;
constexpr int32_t MULTIPLIER_30HZ = 4096;

struct NamedHandler {
    StateHandler* handler;
    const char* name;
};
// Pairs a handler's address with its own identifier as text, so the table follows the
// PLAYER_STATES list and trace names match the code.
#define CHARACTER_FIXTURE_NAME(name) {name, #name},
constexpr NamedHandler HANDLER_NAMES[] = {PLAYER_STATES(CHARACTER_FIXTURE_NAME)};
#undef CHARACTER_FIXTURE_NAME

// The engine swaps two primitive pools a frame, so that the last frame's segment matrices stay
// readable while this frame's are built.
struct ScenePools {
    std::array<PrimPool*, 2> pools;
    // Index of the pool the tracker now holds; the other one keeps the previous frame's matrices.
    int32_t current;
};
ScenePools s_pools;

// The pool's header sits at the start of its own block. Primitives start 64 bytes in, and the end
// mark stops 48 bytes short of the block's end.
PrimPool* MakePool()
{
    auto* block = static_cast<uint8_t*>(Mem_Alloc(PRIM_POOL_BYTES, MEM_TYPE_GAME_LOOP));
    if (!block)
        throw std::runtime_error("character fixture: no room for a primitive pool");
    auto* pool = reinterpret_cast<PrimPool*>(block);
    pool->next = block + 64;
    pool->end = block + PRIM_POOL_BYTES - 48;
    return pool;
}

} // namespace

// Allocates from the engine's memory, so the world must be started first. The swap hands the
// tracker pool 1, as current starts at 0.
void CharacterFixture_StartPools()
{
    s_pools = {{MakePool(), MakePool()}, 0};
    CharacterFixture_SwapPools();
}

void CharacterFixture_SwapPools()
{
    s_pools.current ^= 1;
    PrimPool* pool = s_pools.pools[size_t(s_pools.current)];
    // Only the pool being entered is rewound. The 64 must match the start offset in MakePool, or
    // new primitives would overwrite the header or waste room.
    pool->next = reinterpret_cast<uint8_t*>(pool) + 64;
    Game_GetTracker()->primPool = pool;
}

void CharacterFixture_Reset()
{
    // The effects a test's characters made live in memory that a birth resets.
    Fx_ForgetRecords();
    Stream_ClearUnits();
    State_ForgetCurves();
    State_ScratchReset();
    Player_ClearRecord();
    Player_ResetInput();
    Player_ForgetSenses();
    Port_ResetStartOptions();
    g_playerStatics = PlayerStatics{};
    g_playerWords = PlayerEngineWords{};
    g_posted = PostedMessages{};
    GameTracker* tracker = Game_GetTracker();
    tracker->player = nullptr;
    // A cleared held word means a button in the next test's first step counts as newly pressed.
    tracker->pads[0] = GamePad{};
    tracker->frameTimeMultiplier = MULTIPLIER_30HZ;
}

Instance* CharacterFixture_Birth(const ObjectDescription& description, int16_t x, int16_t y, int16_t z)
{
    return InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(description)), x, y, z);
}

Instance* CharacterFixture_Prop(int16_t x, int16_t y, int16_t z)
{
    ObjectDescription description;
    description.name = "prop";
    description.models = {{{{0, 0, 0}}}};
    return CharacterFixture_Birth(description, x, y, z);
}

// The order matters: the pools need the started world's memory, and the reset comes before
// anything is placed, so it cannot wipe a new scene's state.
void CharacterFixture_StartScene()
{
    AnimInstance_StartWorld();
    CharacterFixture_Reset();
    CharacterFixture_StartPools();
    InstanceWorld_PlaceScene();
    Camera_GetState()->rotation.z = 0;
}

// The swap stands between the instance process and the matrix build, so the process still has last
// frame's matrices in the current pool. The collision passes follow the build and so work with
// this frame's matrices.
void CharacterFixture_Frame()
{
    GameTracker* tracker = Game_GetTracker();
    InstanceList* list = tracker->instanceList;
    Instance_ProcessAll(list);
    CharacterFixture_SwapPools();
    Segment_BuildAll(list->first);
    Collide_AllInstances(list);
    Collide_InstancesWithTerrain(list);
    Instance_PostCollideAll(list);
    ++tracker->frameCounter;
}

void CharacterFixture_SetPad(const PadStep& step)
{
    GamePad& pad = Game_GetTracker()->pads[0];
    const uint32_t before = pad.held;
    pad.held = step.buttons;
    // Edges come from comparing with the last held word: going from up (1) to up and right (5)
    // gives pressed 4 and released 0. Repeating the same step clears both, so a press lasts one
    // frame.
    pad.pressed = step.buttons & ~before;
    pad.released = before & ~step.buttons;
    pad.horizontal = step.stickX;
    pad.vertical = step.stickY;
}

void CharacterFixture_SetRate(int32_t hz)
{
    // Any rate other than 60 falls back to the 30 Hz multiplier.
    Game_GetTracker()->frameTimeMultiplier = hz == 60 ? MULTIPLIER_30HZ / 2 : MULTIPLIER_30HZ;
}

void CharacterFixture_Enter(CharacterState* state, StateHandler* handler, uint32_t argument)
{
    State_SwitchAll(state, handler, argument);
}

void CharacterFixture_Post(CharacterState* state, int32_t section, uint32_t id, uint32_t data)
{
    State_QueuePut(&state->section[size_t(section)].queue, id, data);
}

void CharacterFixture_PostAll(CharacterState* state, uint32_t id, uint32_t data)
{
    for (StateSection& section : state->section)
        State_QueuePut(&section.queue, id, data);
}

void CharacterFixture_RunSection(CharacterState* state, int32_t section, int32_t mode)
{
    // The handler is looked up at its turn, so when one section's handler switches a later
    // section, the same run calls the new handler there.
    if (StateHandler* handler = state->section[size_t(section)].handler)
        handler(state, section, mode);
}

void CharacterFixture_Run(CharacterState* state, int32_t mode)
{
    for (int32_t i = 0; i < int32_t(state->section.size()); ++i)
        CharacterFixture_RunSection(state, i, mode);
}

bool CharacterFixture_Deferred(const CharacterState* state, int32_t section, uint32_t id)
{
    const MessageQueue& queue = state->section[size_t(section)].deferred;
    // The queue is a ring: the index wraps through the mask, and head equal to tail means empty.
    // The walk reads entries without taking them out.
    for (int32_t i = queue.head; i != queue.tail; i = (i + 1) & MESSAGE_QUEUE_MASK)
        if (queue.entries[size_t(i)].id == id)
            return true;
    return false;
}

void CharacterFixture_NextFrame(CharacterState* state)
{
    for (StateSection& section : state->section)
        State_QueueMoveAll(&section.deferred, &section.queue);
}

Instance* CharacterFixture_BornPlayer(int16_t worldPlane, const char* area, const PlayerObjectOptions& options)
{
    AnimInstance_StartWorld();
    CharacterFixture_Reset();
    GameTracker* tracker = Game_GetTracker();
    // Plane and area are set after the reset and before the birth, so they are in place while the
    // player is born. A name too long for the field is cut short.
    tracker->plane = worldPlane;
    std::snprintf(tracker->areaName, sizeof(tracker->areaName), "%s", area);
    return CharacterFixture_Birth(PlayerObject_Description(options), 0, 0, 0);
}

Instance* CharacterFixture_StartPlayerScene(const PlayerSceneOptions& options)
{
    CharacterFixture_StartScene();
    Instance* player =
        CharacterFixture_Birth(PlayerObject_Description(options.object), options.x, options.y, options.z);
    if (!player)
        throw std::runtime_error("character fixture: the player was not born");
    // Set after the birth, so the asked heading replaces whatever rotation the birth left.
    player->rotation.z = options.heading;
    Game_GetTracker()->player = player;
    return player;
}

// Handlers and mode come from g_player while the position comes from the instance, so the argument
// must be the instance that g_player belongs to.
PlayerSample CharacterFixture_PlayerFrame(Instance* player)
{
    const MathVector before = player->position;
    CharacterFixture_Frame();
    PlayerSample sample{};
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        sample.handler[size_t(i)] = CharacterFixture_HandlerName(g_player.state.section[size_t(i)].handler);
    sample.mode = g_player.mode;
    sample.x = player->position.x;
    sample.y = player->position.y;
    sample.z = player->position.z;
    // The mask brings negative or overrun angles into 0..4095: -1024 reads as 3072.
    sample.heading = player->rotation.z & 0xFFF;
    const double dx = player->position.x - before.x;
    const double dy = player->position.y - before.y;
    // Height is left out, so a straight fall has speed 0; moving 30 in x and 40 in y gives 50.
    sample.speed = int32_t(std::lround(std::sqrt(dx * dx + dy * dy)));
    return sample;
}

// The trace holds one sample per frame, so steps of 10 and 20 frames give 30 samples, with the
// second step starting at index 10. The rate stays set afterwards.
std::vector<PlayerSample> CharacterFixture_RunPlayer(Instance* player, const PadScript& script, int32_t hz)
{
    CharacterFixture_SetRate(hz);
    std::vector<PlayerSample> trace;
    for (const PadStep& step : script) {
        for (int32_t n = 0; n < step.frames; ++n) {
            CharacterFixture_SetPad(step);
            trace.push_back(CharacterFixture_PlayerFrame(player));
        }
    }
    return trace;
}

// The names are string literals, so the pointers kept in samples stay valid after the run.
const char* CharacterFixture_HandlerName(StateHandler* handler)
{
    if (!handler)
        return "null";
    for (const NamedHandler& row : HANDLER_NAMES)
        if (row.handler == handler)
            return row.name;
    return "other";
}
