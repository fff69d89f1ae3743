/*
 * Runs the game's step for each frame and sets up the memory it works in. Game_LoopInit must come
 * first, since it makes the ordering tables, packet pools and instance list that the rest reaches
 * through the tracker. Game_Process then moves the clocks, lets the pad change the game mode, and
 * runs either a short paused step or the full world step, in which scripts come before instances,
 * instances before collisions and the camera last. Pausing and Game_LeaveMenu are a pair: what the
 * first stops, saves or flags, the second resumes, restores or clears. Game_SampleState only reads
 * the result, for a trace.
 */
#include "game/main/game_frame.h"
#include "engine/core/engine_log.h"

#include "characters/monsters/behaviour/monster_paths.h"
#include "characters/monsters/behaviour/planning.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_revival.h"
#include "characters/player/player.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/memory_pool.h"
#include "engine/level/game_sound.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/realm_shift.h"
#include "engine/level/save_data.h"
#include "engine/level/stream_units.h"
#include "engine/level/warp_gates.h"
#include "engine/level/world_calls.h"
#include "engine/sound/sound.h"
#include "engine/sound/voice.h"
#include "extras/cut_content.h"
#include "extras/cutscene_skip.h"
#include "game/events/event_scripts.h"
#include "game/front_end/menu.h"
#include "game/main/debug.h"
#include "game/main/debug_menu.h"
#include "game/main/game_display.h"
#include "game/main/game_main.h"
#include "platform/api/display.h"
#include "platform/api/engine_hooks.h"
#include "platform/api/gpu.h"
#include "platform/console_ptr.h"
#include "render/effects.h"
#include "render/fog.h"
#include "render/lighting.h"
#include "render/scene.h"
#include "render/screen_warp.h"
#include "render/translated/hasm_vertex_colours.h"
#include "render/vertex_anim.h"
#include "world/animation.h"
#include "world/camera.h"
#include "world/collision.h"
#include "world/segments.h"

namespace {

// A level with this bit holds gameClock still while the player is in it; materialTime goes on
// counting.
constexpr uint32_t LEVEL_FLAG_CLOCK_STANDS = 0x2000;
// Bytes kept back at the tail of each pool, so that prims->end lies 48 bytes before the block
// really ends.
constexpr int32_t POOL_END_MARGIN = 48;
// Ten game minutes pass for each minute of gameClock, so a full day takes 144 minutes.
constexpr int32_t DEFAULT_TIME_MULTIPLIER = 10;
// A console address, not a host one: it has to go through HostPointerOf before it is used.
constexpr uint32_t SCRATCHPAD_ADDRESS = 0x1F800000;

// Buttons of the keys (engine bits).
constexpr uint32_t KEYS_RAISE = 0xA01;     // R1 + R2 + Up
constexpr uint32_t KEYS_LOWER = 0xA02;     // R1 + R2 + Down
// Tested against the newly pressed buttons, so both must go down in the same frame.
constexpr uint32_t KEYS_DEBUG_MENU = 0x60; // Square + Circle
constexpr int16_t HEIGHT_STEP = 100;
// Has the same value as FADE_KIND_LETTERBOX in game_display.h.
constexpr int16_t FADE_KIND_BARS = 11;
constexpr int32_t SOUND_MENU_MOVE = 5;
constexpr int16_t LEVEL_DONE_END_MOVIES = 3;

// The camera's position at the start of the scratchpad, where the segment builder reads it.
void CameraToScratchpad()
{
    // Both branches of Game_Process refresh these words right before Segment_BuildAll, which would
    // otherwise work from an older camera position.
    auto* words = HostPointerOf<int16_t>(SCRATCHPAD_ADDRESS);
    const MathVector& camera = Camera_GetView()->position;
    words[0] = camera.x;
    words[1] = camera.y;
    words[2] = camera.z;
    words[3] = 0;
}

// Callers follow row.level straight after this test, so the state alone is not enough: the pointer
// must be set too.
bool IsLoaded(const StreamUnit& row)
{
    return row.state == STREAM_LOADED && row.level;
}

// The fade lets the pause in or out: none, or fully out with anything but the bars.
bool FadeAllowsPause(const GameTracker* tracker)
{
    // A fade still under way, with any value other than 0 or -1, blocks the pause. At -1 a kind of
    // 10 lets it through and a kind of 11 does not.
    return tracker->fadeValue == 0 || (tracker->fadeValue == -1 && tracker->fadeKind != FADE_KIND_BARS);
}

// Works on held buttons, so the player moves 100 units every frame the keys stay down: ten frames
// give 1000. If Up and Down are held together, raising wins because it is tested first.
void DebugHeightKeys(GameTracker* tracker)
{
    Instance* player = tracker->player;
    const uint32_t held = tracker->pads[0].held;
    if (!player)
        return;
    if ((held & KEYS_RAISE) == KEYS_RAISE) {
        player->position.z = static_cast<int16_t>(player->position.z + HEIGHT_STEP);
        tracker->debugHeight = 1;
        Instance_Post(player, MSG_DEBUG_HEIGHT, 1);
        player->flags &= ~INSTANCE_HEIGHT_KEY_CLEARS;
        Camera_SetHeightFlag();
    } else if ((held & KEYS_LOWER) == KEYS_LOWER) {
        player->position.z = static_cast<int16_t>(player->position.z - HEIGHT_STEP);
        tracker->debugHeight = 0;
        Instance_Post(player, MSG_DEBUG_HEIGHT, 0);
        tracker->gameMode = GAME_MODE_PLAY;
        Camera_SetHeightFlag();
    }
}

// One key serves as a toggle: play opens the menu, while the menu and the VRAM view both go back
// to play. The port's own key and the pad chord are equal ways in, and both pass the same checks.
void DebugMenuKey(GameTracker* tracker)
{
    const GamePad& pad = tracker->pads[0];
    // The port flag overrides DEBUG_KEYS_OFF, so the menu can be reached even where the other
    // debug keys are off.
    if ((tracker->debugFlags & DEBUG_KEYS_OFF) && !(tracker->portFlags & PORT_FLAG_DEBUG_MENU))
        return;
    // A held direction cancels the chord.
    const bool chord = (pad.pressed & KEYS_DEBUG_MENU) == KEYS_DEBUG_MENU && !(pad.held & BUTTON_DIRECTIONS);
    if (!chord && !Port_DebugMenuKey())
        return;
    if (tracker->gameMode == GAME_MODE_PAUSE || Warp_IsLoopSoundOn() ||
        ((tracker->gameFlags & GAME_FLAG_SCRIPTED_INPUT) && Camera_GetMode() == CAMERA_MODE_CINEMATIC))
        return;
    switch (tracker->gameMode) {
    case GAME_MODE_PLAY:
        tracker->gameMode = GAME_MODE_MENU;
        Debug_OpenMenu(DEBUG_MENU_MAIN);
        // The menu's switches are bits in the debug flags, so they are loaded from the tracker's
        // sound settings on opening. With voiceOn at 0 the voice bit is cleared, whatever it held
        // before.
        tracker->debugFlags = (tracker->debugFlags & ~DEBUG_VOICE_ON) | (tracker->voiceOn ? DEBUG_VOICE_ON : 0);
        tracker->debugFlags2 = (tracker->debugFlags2 & ~(DEBUG2_MUSIC_ON | DEBUG2_EFFECTS_ON)) |
                               (tracker->musicOn ? DEBUG2_MUSIC_ON : 0) | (tracker->effectsOn ? DEBUG2_EFFECTS_ON : 0);
        break;
    case GAME_MODE_VRAM_VIEW:
        Debug_VramViewAreas();
        tracker->gameMode = GAME_MODE_PLAY;
        break;
    case GAME_MODE_MENU:
        Game_LeaveMenu(tracker);
        break;
    default:
        break;
    }
}

// Called only from play mode. Each step has its counterpart in Game_LeaveMenu, so a new thing
// stopped here needs restarting there.
void Pause(GameTracker* tracker)
{
    tracker->gameMode = GAME_MODE_PAUSE;
    if (tracker->player)
        Instance_Post(tracker->player, MSG_PAUSE, 1);
    if (tracker->menu)
        Menu_ReplacePage(tracker->menu, Menu_PagePause);
    Debug_OpenMenu(DEBUG_MENU_PAUSE_PLACEHOLDER);
    Sound_PauseAll();
    Voice_PauseForMenu();
    Sound_PlayUi(SOUND_MENU_MOVE);
    tracker->gameFlags |= GAME_FLAG_FRAME_TIME_OFF | GAME_FLAG_FROZEN_FRAME;
    // Game_LeaveMenu restores this saved pad state when play resumes.
    Gamepad_SaveState(tracker);
    Game_UseOtherPool(tracker);
    // The chain kept here is the picture shown behind the menu until Game_LeaveMenu nulls
    // frozenFirst and frozenLast.
    Game_FindLastPrim(tracker);
    Game_RequestBufferSwap();
}

} // namespace

// The time of day is worked out before this frame's milliseconds are added, so it reflects the
// clock as the previous frame left it. In pause or with the world frozen, none of the clocks move.
void Game_UpdateTimeOfDay(GameTracker* tracker)
{
    if (tracker->gameMode == GAME_MODE_PAUSE || (tracker->flags4 & FLAGS4_FREEZE_WORLD))
        return;
    Morph_UpdateTimeScales();
    const uint32_t minutes =
        tracker->gameClock * static_cast<uint32_t>(tracker->timeMultiplier) / 60000 + GAME_NOON_MINUTES;
    // Packs hours and minutes into one decimal number. With minutes at 1510, 1510 / 60 is 25,
    // which wraps to hour 1, and the remainder is 10, giving 110 for ten past one.
    tracker->timeOfDay = static_cast<uint16_t>(minutes / 60 % 24 * 100 + minutes % 60);
    tracker->dayPhase = Game_GetDayPhase();
    const auto ms = static_cast<uint32_t>(tracker->frameMilliseconds);
    // In plane 1 only spectralTime advances; materialTime and gameClock both wait, so the time of
    // day stands still there.
    if (tracker->plane == 1) {
        tracker->spectralTime += ms;
        return;
    }
    tracker->materialTime += ms;
    // With no player, or no level found for the player's unit, there is no flag to stop the clock
    // and it runs.
    const Level* level = tracker->player ? Stream_GetLevelOfUnit(tracker->player->currentUnit) : nullptr;
    if (!level || !(level->flags & LEVEL_FLAG_CLOCK_STANDS))
        tracker->gameClock += ms;
}

void Game_ResetEvents()
{
    Event_Reset();
}

void Game_LoopInit(GameTracker* tracker)
{
    auto* list = static_cast<InstanceList*>(Mem_Alloc(sizeof(InstanceList), MEM_TYPE_GAME_LOOP));
    auto* pool = static_cast<InstancePool*>(Mem_Alloc(sizeof(InstancePool), MEM_TYPE_GAME_LOOP));
    constexpr uint32_t TABLE_BYTES = ORDERING_TABLE_ENTRIES * 4;
    // One block holds four parts in a row: the two ordering tables, then the two packet pools. The
    // offsets below depend on that order.
    auto* frame = static_cast<uint8_t*>(Mem_Alloc(2 * TABLE_BYTES + 2 * PRIM_POOL_SIZE, MEM_TYPE_GAME_LOOP));
    tracker->introFilter = Mem_Alloc(GAME_INTRO_FILTER_SIZE, MEM_TYPE_GAME_LOOP);
    // Of the blocks allocated here, this is the one cleared on the spot; the work areas below keep
    // whatever Mem_Alloc hands back.
    std::memset(tracker->introFilter, 0, GAME_INTRO_FILTER_SIZE);
    tracker->terrainWorkArea = Mem_Alloc(GAME_TERRAIN_WORK_AREA_SIZE, MEM_TYPE_GAME_LOOP);
    tracker->plannerBlock = Mem_Alloc(PLAN_BLOCK_SIZE, MEM_TYPE_GAME_LOOP);
    tracker->pathBlock = Mem_Alloc(PATH_BLOCK_SIZE, MEM_TYPE_GAME_LOOP);
    tracker->orderingTable = reinterpret_cast<uint32_t*>(frame);
    tracker->otherOrderingTable = reinterpret_cast<uint32_t*>(frame + TABLE_BYTES);
    for (int32_t i = 0; i < 2; ++i) {
        // Pool 0 starts right after both tables, and pool 1 a further PRIM_POOL_SIZE bytes on.
        uint8_t* block = frame + 2 * TABLE_BYTES + i * PRIM_POOL_SIZE;
        auto* prims = reinterpret_cast<PrimPool*>(block);
        prims->count = 0;
        // Packets begin directly behind the pool's header, which sits at the start of the same
        // block.
        prims->next = block + sizeof(PrimPool);
        prims->end = block + PRIM_POOL_SIZE - POOL_END_MARGIN;
        Game_PrimPools()[i] = prims;
    }
    Anim_InitPools();
    Instance_InitPool(list, pool);
    tracker->instanceList = list;
    tracker->instancePool = pool;
    tracker->timeMultiplier = DEFAULT_TIME_MULTIPLIER;
    tracker->blendWeights = {0, 4096};
    tracker->frameSlack = 1;
    tracker->measuredFrameTime = 1;
    tracker->frameLock = 1;
    tracker->primPool = Game_PrimPools()[0];
    Tracker_Init(tracker);
    Save_Init(tracker);
    // Idle keeps Game_Process from stepping a realm shift that nobody has started.
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    Object_ClearNamed();
    Event_Reset();
}

void Game_ProcessFrame(GameTracker* tracker)
{
    Gamepad_ReadAll(tracker);
    Skip_Update(tracker);
}

void Game_Process(GameTracker* tracker)
{
    // The rest of the frame is skipped: no clock, world step or table flip follows once the end of
    // the game is asked for.
    if (MainLoop_EndOfGameRequested()) {
        Game_RequestQuitToMenu();
        tracker->levelDone = LEVEL_DONE_END_MOVIES;
        return;
    }
    Game_FrameTime(tracker);
    Game_UpdateTimeOfDay(tracker);
    tracker->frameWord = 0;
    // Comes before the mode is tested below, so a pause or a return to play takes effect in this
    // same frame.
    Game_PadAndPause(tracker);
    Game_SwapPrimBuffers(tracker);
    tracker->scriptedPads = {};

    InstanceList* list = tracker->instanceList;
    // While paused, the segments are still rebuilt and the debug menu still runs, but instances,
    // scripts, collisions and the camera do not.
    if (tracker->gameMode == GAME_MODE_PAUSE) {
        CameraToScratchpad();
        Segment_BuildAll(list->first);
        Debug_Process(tracker);
    } else {
        // Freezing is weaker than pausing. It holds back warps, shifts, unit scripts, effects and
        // lighting, while instances, collisions and the camera carry on.
        const bool frozen = (tracker->flags4 & FLAGS4_FREEZE_WORLD) != 0;
        StreamUnit* rows = Stream_Units();
        if (!frozen) {
            if (tracker->warpPending) {
                if (tracker->player)
                    Instance_Post(tracker->player, MSG_WARP_DONE, 0);
                Warp_FinishPending();
            }
            if (tracker->shiftProgress < SHIFT_PROGRESS_IDLE) {
                // A slow frame can owe several steps and a fast one none, so the shift's speed
                // follows the timer and not the frame rate.
                for (int32_t n = Pace_TimerSteps(&tracker->shiftTimer); n > 0; --n)
                    Morph_StepShift();
            } else {
                // Zeroed while idle, so the next shift does not start with time left over from the
                // last one.
                tracker->shiftTimer = 0;
            }
            if (tracker->flags4 & FLAGS4_SCREEN_WARP) {
                // Cleared before the call, so one request gives one run, and a request raised
                // during the run is kept for the next frame.
                tracker->flags4 &= ~FLAGS4_SCREEN_WARP;
                ScreenWarp_Run();
            }
            Event_AdvanceTimers();
            for (int32_t i = 0; i < STREAM_UNIT_COUNT; ++i) {
                if (!IsLoaded(rows[i]))
                    continue;
                // A unit without an event table has no scripts to run, but its attached sections
                // are still moved below.
                if (rows[i].level->eventTable) {
                    if (tracker->debugFlags2 & DEBUG2_PRINT_UNITS)
                        EngineLog_Trace("Processing unit %s\n", rows[i].name);
                    Event_RunUnit(reinterpret_cast<EventList*>(rows[i].level->eventTable.get()), rows[i].level);
                }
                Event_MoveAttachedSections(&rows[i]);
            }
            Event_TickTimers();
        }
        Event_DrawHint();
        for (int32_t i = 0; i < STREAM_UNIT_COUNT; ++i) {
            if (IsLoaded(rows[i]))
                Sound_RunUnitSources(rows[i].level.get());
        }
        if (!frozen)
            Instance_ProximityAll(list);
        Instance_ProcessAll(list);
        Instance_FreeDead(list, 0);
        Instance_Activate(tracker);
        Monster_RevivalProcess();
        // Camera_Process runs further down, so the segments are built from the camera position in
        // force before this frame's camera step.
        CameraToScratchpad();
        Segment_BuildAll(list->first);
        if (!frozen) {
            Fx_ProcessAll(tracker);
            VertexAnim_Tick(256);
            if (tracker->debugFlags2 & DEBUG2_MILITARY_TIME)
                EngineLog_Trace("Military Time %04d\n", tracker->timeOfDay);
            // Taken once, outside the loop, so that every loaded unit advances by the same number
            // of steps. Asking the timer again for each unit would let the first one use up the
            // time.
            const int32_t colourSteps = Pace_TimerSteps(&tracker->colourTimer);
            for (int32_t i = 0; i < STREAM_UNIT_COUNT; ++i) {
                for (int32_t n = 0; IsLoaded(rows[i]) && n < colourSteps; ++n)
                    Hasm_AnimateUnitVertexColours(rows[i].level.get(), Camera_GetState());
            }
            Plan_Process(tracker, tracker->player);
        }
        Debug_Process(tracker);
        // Collisions need the segments built above. Instances are tested against each other, then
        // against terrain, and Instance_PostCollideAll follows before signals are checked.
        Collide_AllInstances(list);
        Collide_InstancesWithTerrain(list);
        Instance_PostCollideAll(list);
        Collide_InstancesWithSignals(list);
        if (!frozen) {
            Light_UpdateInstances(list);
            Instance_FreeDead(list, 16);
        }
        // Placed after movement and collisions, so the camera works from where the instances ended
        // up in this frame.
        Camera_Process();
        CameraState* camera = Camera_GetState();
        Draw_SetCameraMatrix(camera);
        // The inversion needs both matrices, so it is left out if either is missing.
        if (camera->drawMatrices[0] && camera->drawMatrices[1]) {
            camera->drawMatrices[0]->scaled = 0;
            Draw_InvertTransform(camera->drawMatrices[1], camera->drawMatrices[0]);
        }
        Camera_UpdateViewVectors();
        tracker->changePending = 0;
        Save_BirthPending();
    }
    // Once the level is done the tables are still flipped, but Skip_FrameStep is not called.
    if (tracker->levelDone == 0)
        Skip_FrameStep(tracker);
    else
        Game_FlipOrderingTables(tracker);
    ++tracker->frameCounter;
    // A one-shot flag: it lasts to the end of the frame step and must be set again for another.
    tracker->debugFlags &= ~DEBUG_NO_PROCESS_ONCE;
}

void Game_PadAndPause(GameTracker* tracker)
{
    if (!(tracker->debugFlags & (DEBUG_KEYS_OFF | DEBUG_NO_HEIGHT_KEYS)))
        DebugHeightKeys(tracker);
    // May change the game mode, and the Start tests below see the new mode.
    DebugMenuKey(tracker);
    const GamePad& pad = tracker->pads[0];
    const bool start = (pad.pressed & BUTTON_START) != 0;
    // A pad missing for GAMEPAD_LOST_FRAMES frames pauses the game just as Start does. As leaving
    // is the else branch, one press cannot both pause and resume, and a pause refused here does
    // nothing further.
    if ((start || Gamepad_FramesWithoutPad() >= GAMEPAD_LOST_FRAMES) && tracker->gameMode == GAME_MODE_PLAY) {
        if (!(tracker->gameFlags & GAME_FLAG_NO_PAUSE) && FadeAllowsPause(tracker))
            Pause(tracker);
    } else if ((start || (tracker->gameFlags & GAME_FLAG_LEAVE_MENU)) && tracker->gameMode != GAME_MODE_PLAY &&
               !(tracker->gameFlags & GAME_FLAG_KEEP_MENU) && FadeAllowsPause(tracker)) {
        // The sound answers a press of Start; a menu that closes by request through
        // GAME_FLAG_LEAVE_MENU stays silent. If a fade or GAME_FLAG_KEEP_MENU blocks the exit, the
        // request stays set and is tried again next frame.
        if (start && !(tracker->gameFlags & GAME_FLAG_LEAVE_MENU))
            Sound_PlayUi(SOUND_MENU_MOVE);
        tracker->gameFlags &= ~GAME_FLAG_LEAVE_MENU;
        Game_LeaveMenu(tracker);
    }
    if (tracker->player) {
        // Set while the button is held and cleared in the frame it is released. With neither, the
        // flag keeps its value.
        if (pad.held & BUTTON_COMBINED)
            tracker->player->flags |= INSTANCE_COMBINED_BUTTON;
        else if (pad.released & BUTTON_COMBINED)
            tracker->player->flags &= ~INSTANCE_COMBINED_BUTTON;
    }
}

// Serves the pause, the debug menu and other modes alike, so each part first checks what there is
// to undo. The checks on gameMode must stay above the line that sets it to play.
void Game_LeaveMenu(GameTracker* tracker)
{
    if (tracker->gameMode == GAME_MODE_MENU || tracker->gameMode == GAME_MODE_PAUSE)
        Debug_MenuLeave();
    if (tracker->gameMode == GAME_MODE_PAUSE) {
        Debug_OpenMenu(DEBUG_MENU_MAIN);
        Sound_ResumeAll();
        Voice_ResumeAfterMenu();
    }
    if (tracker->gameFlags & GAME_FLAG_FROZEN_FRAME) {
        tracker->gameFlags &= ~GAME_FLAG_FROZEN_FRAME;
        tracker->frozenFirst = tracker->frozenLast = nullptr;
        // Waits for the GPU to finish drawing before play goes on, as the frozen picture's packets
        // may still be in use.
        Gpu_DrawSync(0);
    }
    tracker->gameFlags &= ~GAME_FLAG_FRAME_TIME_OFF;
    tracker->gameMode = GAME_MODE_PLAY;
    // A possessed monster holds the player still until the possession ends, menu or not.
    if (tracker->player && !Uncut_PossessedMonster())
        tracker->player->flags &= ~INSTANCE_HELD_STILL;
    Gamepad_RestoreState(tracker);
    if (tracker->player)
        Instance_Post(tracker->player, MSG_PAUSE, 0);
}

namespace {

// The moving things of the trace: scripted sections of the loaded units, instances with paths.
void SampleMoving(EngineStateSample* sample)
{
    const StreamUnit* rows = Stream_Units();
    for (int32_t i = 0; i < STREAM_UNIT_COUNT; ++i) {
        const Level* level = rows[i].state == STREAM_LOADED ? rows[i].level.get() : nullptr;
        const Terrain* terrain = level ? level->terrain.get() : nullptr;
        // The sample has a fixed number of slots shared by all units, so units later in the table
        // are cut off once it is full. Sections with a negative id take no slot.
        for (int32_t s = 0; terrain && s < terrain->sectionCount && sample->sectionCount < STATE_SAMPLE_MOVING; ++s) {
            const TerrainSection& section = terrain->sections.get()[s];
            if (section.id >= 0)
                sample->sections[sample->sectionCount++] = {rows[i].unitId, section.id, section.position.x,
                                                            section.position.y, section.position.z};
        }
    }
    if (const InstanceList* list = Game_GetTracker()->instanceList)
        for (Instance* instance = list->first; instance && sample->pathCount < STATE_SAMPLE_MOVING;
             instance = instance->next)
            if (Spline_FindInstanceSpline(instance))
                sample->paths[sample->pathCount++] = {instance->id, instance->position.x, instance->position.y,
                                                      instance->position.z};
}

// Every monster with its record: the monster lines.
void SampleMonsters(EngineStateSample* sample)
{
    const InstanceList* list = Game_GetTracker()->instanceList;
    for (Instance* instance = list ? list->first.get() : nullptr;
         instance && sample->monsterCount < STATE_SAMPLE_MONSTERS; instance = instance->next) {
        const MonsterData* data = Monster_Data(instance);
        const MonsterAttributes* attributes = Monster_Attributes(instance);
        // Instances that are not monsters lack one of these records and take up no slot.
        if (!data || !attributes)
            continue;
        const Instance* target = data->target ? data->target->instance.get() : nullptr;
        // A monster with no target reports id 0. The mask brings the angle into one turn of 4096
        // units, so -1024 is written as 3072.
        sample->monsters[sample->monsterCount++] = {instance->id,         attributes->type,       data->state,
                                                    data->health,         instance->position.x,   instance->position.y,
                                                    instance->position.z, target ? target->id : 0,
                                                    data->deathMode,      instance->rotation.z & 0xFFF};
    }
}

} // namespace

// The sample is cleared first, so whatever an early return leaves out reads as zero or false,
// except unit, which is -1 without a player. A watchId of 0 means nothing is watched.
void Game_SampleState(int32_t watchId, EngineStateSample* sample)
{
    const GameTracker* tracker = Game_GetTracker();
    const Instance* player = tracker->player;
    *sample = {};
    if (const Instance* watched = watchId ? Instance_FindById(watchId) : nullptr) {
        sample->hasWatch = true;
        sample->watch[0] = watched->position.x;
        sample->watch[1] = watched->position.y;
        sample->watch[2] = watched->position.z;
        // -1 stands for an instance that has no animation sections.
        sample->watchAnimation = watched->anim.sectionCount > 0 ? watched->anim.sections[0].animationId : -1;
    }
    sample->time = Game_GetTime();
    sample->mode = tracker->gameMode;
    sample->gameFlags = tracker->gameFlags;
    sample->debugFlags = tracker->debugFlags;
    sample->unit = -1;
    SampleMoving(sample);
    SampleMonsters(sample);
    if (!player)
        return;
    sample->x = player->position.x;
    sample->y = player->position.y;
    sample->z = player->position.z;
    sample->unit = player->currentUnit;
    sample->playerMode = g_player.mode;
    sample->playerAbilities = g_player.abilities;
    const CameraView* camera = Camera_GetView();
    const MathMatrix* matrix = camera->matrix.get();
    // Without a camera matrix the sample ends here, and the view, health and unit list keep their
    // cleared values.
    if (!matrix)
        return;
    sample->hasView = true;
    sample->camera[0] = camera->position.x;
    sample->camera[1] = camera->position.y;
    sample->camera[2] = camera->position.z;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            sample->matrix[row][column] = matrix->m[size_t(row)][size_t(column)];
        sample->translation[row] = matrix->t[size_t(row)];
    }
    sample->health = g_player.health;
    const StreamUnit* rows = Stream_Units();
    // At most eight loaded units are listed, in table order.
    for (int32_t i = 0; i < STREAM_UNIT_COUNT && sample->unitCount < 8; ++i)
        if (rows[i].state == STREAM_LOADED)
            sample->units[sample->unitCount++] = rows[i].unitId;
}
