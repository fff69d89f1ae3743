#include "game/main/game_main.h"
#include "engine/core/engine_log.h"

#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/behaviour/planning.h"
#include "engine/core/font.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/locale.h"
#include "engine/core/memory_pool.h"
#include "engine/core/not_built.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_matrix.h"
#include "engine/files/archive.h"
#include "engine/files/load_queue.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/save_data.h"
#include "engine/level/stream_units.h"
#include "engine/level/warp_gates.h"
#include "engine/sound/seq_engine.h"
#include "engine/sound/sound.h"
#include "engine/sound/voice.h"
#include "extras/presence.h"
#include "game/front_end/loading_screen.h"
#include "game/front_end/menu.h"
#include "game/front_end/menu_faces.h"
#include "game/main/debug_menu.h"
#include "game/main/game_display.h"
#include "game/main/game_frame.h"
#include "game/main/game_start.h"
#include "game/main/game_states.h"
#include "game/main/start_options.h"
#include "platform/api/display.h"
#include "platform/api/gte.h"
#include "platform/api/interrupts.h"
#include "platform/api/start_options.h"
#include "render/effects.h"
#include "render/effects/primitives.h"
#include "render/vram.h"
#include "world/animation.h"
#include "world/camera.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <strings.h>

void Game_ChangeLevel(const char* name, int32_t number, GameTracker* tracker)
{
    if (tracker->changePending)
        return;
    char area[sizeof(tracker->areaName)];
    const int length = std::snprintf(area, sizeof(area), "%s%d", name, number);
    if (length < 0 || size_t(length) >= sizeof(area)) {
        EngineLog_Print(LOG_GENERAL, "area name %s%d is too long: the level change is refused", name, number);
        return;
    }
    tracker->gameFlags |= GAME_FLAG_LEVEL_RESET;
    Sound_StopEverything();
    std::snprintf(tracker->areaName, sizeof(tracker->areaName), "%s", area);
    tracker->levelDone = GAME_LEVEL_CHANGE;
    tracker->changePending = 1;
}

namespace {

constexpr int16_t NEW_GAME_FADE_VALUE = -30;
constexpr int16_t NEW_GAME_FADE_SPEED = 30;
constexpr int32_t FRONT_END_FADE_STEP = 256;

GameState s_state;

} // namespace

GameState Game_GetState()
{
    return s_state;
}

void Game_SetState(GameState state)
{
    // Relaxed: the presence thread reads it without a lock.
    std::atomic_ref<GameState>(s_state).store(state, std::memory_order_relaxed);
}

void Game_ReadPresenceWords(PresenceEngineWords* words)
{
    GameTracker* tracker = Game_GetTracker();
    words->mainState = std::atomic_ref<GameState>(s_state).load(std::memory_order_relaxed);
    for (int32_t i = 0; i < PRESENCE_UNIT_SIZE; ++i)
        words->unitName[i] = std::atomic_ref<char>(tracker->areaName[i]).load(std::memory_order_relaxed);
    words->unitName[PRESENCE_UNIT_SIZE - 1] = '\0';
    words->realmWord = std::atomic_ref<int16_t>(tracker->plane).load(std::memory_order_relaxed);
    words->gameMode = std::atomic_ref<int16_t>(tracker->gameMode).load(std::memory_order_relaxed);
}

void Game_StartNewGame()
{
    GameTracker* tracker = Game_GetTracker();
    GameStartFlags* flags = Game_GetStartFlags();
    if (!flags->newGamePending) {
        // The fade to black first; the menu state calls again once it has finished.
        tracker->gameMode = GAME_MODE_PLAY;
        if (tracker->menu)
            Menu_ClearPages(tracker->menu);
        flags->newGamePending = 1;
        Game_SetScreenFade(NEW_GAME_FADE_VALUE, NEW_GAME_FADE_SPEED, FADE_KIND_SCREEN);
        return;
    }
    Game_SetState(GAME_STATE_START_LEVEL);
    Menu_FacesFree();
    Vram_FreeTemporary();
    if (flags->titlePicture) {
        Mem_Free(flags->titlePicture);
        flags->titlePicture = nullptr;
    }
    if (flags->frontEndBank) {
        Seq_UnloadBank(flags->frontEndBank);
        flags->frontEndBank = 0;
    }
    Sound_FinishBankLoads();
    Debug_OpenMenu(DEBUG_MENU_MAIN);
    flags->endOfGame = 0;
    flags->newGamePending = 0;
}

void Game_FrontEndSoundReset()
{
    Seq_MasterOff();
    Seq_FadeMaster(SOUND_MASTER_TARGET, FRONT_END_FADE_STEP, nullptr);
    Game_GetTracker()->soundActive = 1;
    Seq_SetMute(0);
}

void Game_RequestResume()
{
    Game_GetTracker()->gameFlags |= GAME_FLAG_LEAVE_MENU;
}

void Game_RequestQuitToMenu()
{
    GameTracker* tracker = Game_GetTracker();
    Sound_StopAllSound();
    tracker->gameFlags |= GAME_FLAG_LEVEL_RESET;
    tracker->levelDone = GAME_LEVEL_TO_MENU;
    tracker->changePending = 1;
    tracker->gameMode = GAME_MODE_PLAY;
}

namespace {

constexpr const char* ARCHIVE_PATH = "\\BIGFILE.DAT;1";
constexpr const char* PLAYER_OBJECT = "talvor";
constexpr std::array<const char*, 10> RESIDENT_OBJECTS = {"talvor", "paths",    "glphicon", "grvmrk", "soul",
                                                          "force",  "particle", "healths",  "eaggot", "eaggots"};
constexpr uint32_t COUNTER0_EVENT_CLASS = 0xF2000000;
constexpr int32_t COUNTER0_EVENT_KIND = 2;
constexpr int32_t COUNTER0_EVENT_MODE = 4096;
constexpr uint16_t COUNTER0_TARGET = 0xFFFF;
constexpr int32_t COUNTER0_MODE = 0x1001;
constexpr int32_t SCREEN_CENTRE_X = 256;
constexpr int32_t SCREEN_CENTRE_Y = 120;
constexpr int32_t PROJECTION_DISTANCE = 320;
constexpr int16_t LEVEL_FADE_IN = 30;
constexpr int32_t GTE_FAR_COLOUR = 21; // the three far-colour control registers from here

char s_previousArea[16];

constexpr size_t AREA_LINE_SIZE = 64; // "area '<15 characters>' cannot be loaded" and more

// The start area the player named ends the program only before any level has been played.
struct LevelStarts {
    bool played = false;                  // a level has started with its unit this run
    const char* playerRefusal = nullptr; // why the last level's player was not born, if so
};
LevelStarts s_levelStarts;

// Root counter 0 runs the engine clock that Game_GetTime and the frame times read.
void StartEngineClock()
{
    Irq_Lock();
    const uint32_t event =
        Irq_AttachHandler(COUNTER0_EVENT_CLASS, COUNTER0_EVENT_KIND, COUNTER0_EVENT_MODE, Irq_TickHandler);
    Irq_EnableHandler(event);
    Irq_SetCounter(0, COUNTER0_TARGET, COUNTER0_MODE);
    Irq_StartCounter(0);
    Irq_Unlock();
    Game_SetClockRunning(1);
}

void ApplySoundFlags(GameTracker* tracker)
{
    const GameStartFlags* flags = Game_GetStartFlags();
    if (flags->soundOff) {
        Sound_StopAllEffects();
        tracker->effectsOn = 0;
        tracker->voiceOn = 0;
    }
    if (flags->musicOff) {
        Sound_PauseSequences();
        tracker->musicOn = 0;
    }
    if (!(tracker->debugFlags & DEBUG_VOICE_ON))
        tracker->voiceOn = 0;
}

// A level's start block: marked as run, run for the player and noted as fired for the scripts.
void RunStartBlock(uint8_t* list, Instance* player)
{
    if (list && player)
        Stream_RunListOnce(list, player);
}

// The player from the first "talvor" intro of the area's level; without one, why not.
Instance* BirthPlayer(Level* level, int32_t unitId, const char** why)
{
    Intro* intros = level->intros.get();
    for (int32_t i = 0; intros && i < level->introCount; ++i)
        if (strncasecmp(intros[i].name, PLAYER_OBJECT, sizeof(intros[i].name)) == 0) {
            // Asked first: a birth that its init refuses records the kill.
            const bool killed = Save_IsIntroKilled(&intros[i]) != 0;
            // The unit's own introduction of its intros may have born it already.
            Instance* player = Instance_BirthFromIntro(&intros[i], unitId);
            player = player ? player : Instance_FindById(intros[i].id);
            // An init that refused the birth leaves the instance dead, to be freed at the frame's end.
            if (player && !(player->flags & INSTANCE_DEAD))
                return player;
            *why = killed ? "the saved game has the player's intro killed" : "the player was not born";
            return nullptr;
        }
    *why = "no player intro";
    return nullptr;
}

// The counters and words of the tracker that a level starts from.
void ResetLevelWords(GameTracker* tracker)
{
    tracker->player = nullptr;
    Instance_InitPool(tracker->instanceList, tracker->instancePool);
    tracker->debugFlags |= DEBUG_KEYS_OFF;
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    tracker->lastFrameTime = 0;
    tracker->frameStamp = 0;
    tracker->gameFlags = 0;
    tracker->frameCounter = 0;
    tracker->stepCounter = 0;
    tracker->levelStartLong = 0;
    tracker->warpPending = 0;
    tracker->levelStartWord0 = 0;
    Game_ClearFrozenFrame();
}

// The level's fog, far colour and background once its unit is in.
void ApplyLevelLook(const Level* level)
{
    Gte_SetFogNearFar(level->fogNear, level->fogFar, PROJECTION_DISTANCE);
    for (int32_t i = 0; i < 3; ++i)
        Gte_WriteControl(0, GTE_FAR_COLOUR + i);
    for (int32_t buffer = 0; buffer < 2; ++buffer) {
        uint32_t* fill = Game_FillPacket(buffer);
        fill[1] = (fill[1] & 0xFF000000) | (level->fogColour & 0xFFFFFF);
    }
}

} // namespace

void Game_Enter()
{
    static GameStartRecord record;
    Game_Main(&record);
}

int32_t Game_Main(GameStartRecord*)
{
    GameTracker* tracker = Game_GetTracker();
    Game_StartUp(tracker);
    Game_RunLoop(tracker);
    return 0;
}

void Game_StartUp(GameTracker* tracker)
{
    Mem_Init();
    Bigfile_InitCd();
    StartEngineClock();
    Load_Init(ARCHIVE_PATH, "");
    Locale_Load();
    Game_LoopInit(tracker);
    Port_ApplyStartOptions(tracker->areaName, tracker);
    Game_SetState(GameState{}); // no state until the start-up is done
    Game_ResetLoop();

    Game_DisplayInit();
    Gte_InitGeometry();
    Hasm_SetScreenOffset(SCREEN_CENTRE_X, SCREEN_CENTRE_Y);
    Hasm_SetProjection(PROJECTION_DISTANCE);
    Vram_Init();
    Font_Init();
    Game_GetHandOff()->pendingDisplayEnv = nullptr;
    Display_SetVBlankHandler(Game_VsyncCallback);
    Display_SetDrawDoneHandler(Game_DrawSyncCallback);

    Gamepad_Init();
    Sound_Init();
    Voice_Init();
    ApplySoundFlags(tracker);

    tracker->menu = static_cast<FrontEndMenu*>(Mem_Alloc(Menu_RecordSize(), MEM_TYPE_MENU));
    Menu_Reset(tracker->menu, tracker);
    Port_SaveInitAsMenu(tracker);
    Random_Seed(0);
    Game_GetLoop()->introRow = INTRO_BOOT_ROW;
    Game_SetState(GAME_STATE_INTRO);
}

void Game_RunLoop(GameTracker* tracker)
{
    GameLoop* loop = Game_GetLoop();
    for (;;) {
        const GameState state = Game_GetState();
        if (state != loop->running)
            EngineLog_Print(LOG_GENERAL, "game state %d", state);
        loop->running = state;
        Game_RunState(state, tracker);
        Load_Pump();
        if (loop->quit)
            return;
    }
}

bool Game_StartLevel(const char* areaName, GameTracker* tracker)
{
    Anim_ResetPools();
    ResetLevelWords(tracker);
    Camera_Init();
    Plan_Init(tracker->plannerBlock);
    Sense_ResetList();
    // A new level's monsters say their queues' faults again, whatever ids they reuse.
    EngineLog_Forget(ONCE_MONSTER_QUEUE_FULL);
    EngineLog_Forget(ONCE_MONSTER_HELD_STILL);
    Path_ClearSlots();
    Fx_Init(tracker);
    Warp_Reset();
    Draw_BuildShadowRing();
    Bigfile_FreeDirectories();
    for (const char* name : RESIDENT_OBJECTS)
        Tracker_AddObject(name, tracker);
    StreamUnit* row = Game_LoadAreaSync(areaName, tracker);
    while (Load_Pump() > 0) {
    }
    tracker->fontsObject = Object_FindNamed("fonts___");
    tracker->introFxObject = Object_FindNamed("introfx_");
    Level* level = row && row->state == STREAM_LOADED ? row->level.get() : nullptr;
    if (!level)
        return false;
    Game_SetDrawingUnitId(tracker->currentUnitId);
    const char* why = nullptr;
    Instance* player = BirthPlayer(level, row->unitId, &why);
    if (!player) {
        // A level cannot be played without its player: it ends as one that did not load, whose
        // one line gives this reason.
        s_levelStarts.playerRefusal = why;
        return false;
    }
    s_levelStarts.played = true;
    tracker->player = player;
    player->objectData = player->object ? player->object->data.get() : nullptr;
    Camera_SetTarget(player);
    // Until the camera's first step takes it behind the player, it stands where the player does.
    Camera_GetView()->position = player->position;
    ApplyLevelLook(level);
    tracker->levelStartWord = 0;
    Game_SetScreenFade(LEVEL_FADE_IN, LEVEL_FADE_IN, FADE_KIND_SCREEN);
    RunStartBlock(level->loadSignals, tracker->player);
    Game_GetHandOff()->vblanksSinceSwitch = 0;
    RunStartBlock(level->enterSignals, tracker->player);
    EngineLog_Print(LOG_GENERAL, "level %s: unit %d, player born", areaName, row->unitId);
    return true;
}

void Game_AreaNotLoaded(const char* areaName)
{
    GameTracker* tracker = Game_GetTracker();
    // Said once: the level already ends for it (or for the player's quit).
    if (tracker->levelDone == GAME_LEVEL_TO_MENU)
        return;
    char text[AREA_LINE_SIZE];
    std::snprintf(text, sizeof(text), "area '%.15s' cannot be loaded", areaName);
    const char* why = Stream_RefusalOf(areaName);
    if (!why)
        why = s_levelStarts.playerRefusal;
    s_levelStarts.playerRefusal = nullptr;
    if (!s_levelStarts.played && Port_NamedStartArea()[0] && strcasecmp(areaName, Port_NamedStartArea()) == 0) {
        char line[2 * AREA_LINE_SIZE];
        std::snprintf(line, sizeof(line), "the start %s%s%s", text, why ? ": " : "", why ? why : "");
        Port_RefuseStart(line);
    }
    if (why)
        EngineLog_Error(LOG_GENERAL, "%s (%s): back to the title", text, why);
    else
        EngineLog_Error(LOG_GENERAL, "%s: back to the title", text);
    Menu_SetTitleMessage(text);
    Game_RequestQuitToMenu();
}

StreamUnit* Game_LoadAreaSync(const char* areaName, GameTracker* tracker)
{
    if (!areaName[0]) {
        EngineLog_Print(LOG_GENERAL, "no area named: nothing loaded");
        return nullptr;
    }
    if (s_previousArea[0])
        Stream_FreeAreaBuffer(s_previousArea);
    std::snprintf(s_previousArea, sizeof(s_previousArea), "%s", areaName);
    // The archive keys a unit's directory by the unit's whole name ("under1"), not its area's.
    Load_QueueDirectory(areaName);
    StreamUnit* row = Stream_LoadArea(areaName, nullptr, 0);
    if (!row)
        return nullptr;
    const bool voice = (tracker->debugFlags & DEBUG_VOICE_ON) != 0;
    if (row->state == STREAM_LOADING) {
        Game_LoadingScreen();
        while (row->state == STREAM_LOADING) {
            if (voice)
                Voice_Update();
            Load_Pump();
        }
        Load_SetFrontFlag();
        Stream_LoadAreaTextures(tracker, areaName, row);
        Load_ClearFrontFlag();
        // Until the textures queued at the front are read.
        const int32_t first = Load_Pump();
        for (int32_t left = first; left > 0 && left >= first - 1;)
            left = Load_Pump();
    } else {
        Tracker_CancelLoading();
        Stream_LoadAreaTextures(tracker, areaName, row);
    }
    if (row->state != STREAM_LOADED || !row->level)
        return row;
    RunStartBlock(row->level->loadSignals, tracker->player);
    Stream_EnterUnit(row, Stream_StartOffset(row->level.get()));
    return row;
}

int32_t MainLoop_EndOfGameRequested()
{
    return Game_GetStartFlags()->endOfGame != 0;
}

int16_t* MainLoop_EndOfGameWord()
{
    return &Game_GetStartFlags()->endOfGame;
}
