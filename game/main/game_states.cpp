#include "game/main/game_states.h"
#include "engine/core/engine_log.h"

#include "characters/player/player.h"
#include "engine/files/archive.h"
#include "game/front_end/cinema.h"
#include "game/main/debug.h"
#include "game/main/debug_menu.h"
#include "engine/core/font.h"
#include "game/main/game_display.h"
#include "game/front_end/game_pictures.h"
#include "game/main/game_start.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "game/main/game_frame.h"
#include "engine/core/gamepad.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/files/load_queue.h"
#include "engine/core/locale.h"
#include "engine/core/memory_pool.h"
#include "game/front_end/menu.h"
#include "game/front_end/menu_faces.h"
#include "engine/level/object_tracker.h"
#include "engine/level/save_data.h"
#include "engine/sound/seq_engine.h"
#include "engine/sound/sound.h"
#include "game/main/start_options.h"
#include "engine/level/stream_units.h"
#include "engine/sound/voice.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "platform/console_ptr.h"
#include "render/effects/primitives.h"
#include "render/vram.h"
#include "world/camera.h"

#include <array>
#include <cstdio>

namespace {

constexpr const char* MENU_DIRECTORY = "Menustuff";
constexpr const char* MENU_BANK = "mainmenu";
constexpr const char* MENU_BANK_FILE = "\\vael2\\sfx\\object\\mainmenu\\mainmenu.snf";
constexpr const char* TITLE_PICTURE = "\\vael2\\game\\psx\\frontend\\title1.tim";
constexpr const char* LOADING_PICTURE = "\\vael2\\game\\psx\\loading.tim";
constexpr const char* LOADING_PICTURE_LANGUAGE = "\\vael2\\game\\psx\\loading%c.tim";
constexpr const char LANGUAGE_LETTERS[] = "FGIS"; // languages 1-4
constexpr uint32_t NEW_GAME_FLAGS = 0x91;         // game flags cleared before a game starts
constexpr int32_t FADE_BLEND_SUBTRACT = 2;
constexpr int32_t LAST_ENTRY = ORDERING_TABLE_ENTRIES - 1;
constexpr int32_t BOOT_MOVIE_ARGUMENT = -1;
constexpr int32_t BOOT_MOVIE_ARGUMENT2 = 2;

GameLoop s_loop;

struct StateRow {
    GameState state;
    void (*work)(GameTracker* tracker);
};

constexpr std::array<StateRow, 7> STATES = {{
    {GAME_STATE_PLAY, Game_StatePlay},
    {GAME_STATE_START_LEVEL, Game_StateStartLevel},
    {GAME_STATE_IMAGES, Game_StateImages},
    {GAME_STATE_INTRO, Game_StateIntro},
    {GAME_STATE_QUIT, Game_StateQuit},
    {GAME_STATE_MENU_INIT, Game_StateMenuInit},
    {GAME_STATE_MENU, Game_StateMenu},
}};

const IntroRow* CurrentRow()
{
    if (s_loop.introRow < 0 || s_loop.introRow >= INTRO_ROWS)
        return nullptr;
    return &Game_IntroTable()[s_loop.introRow];
}

void PlayIntroMovie(const IntroRow& row)
{
    Port_PlayBootMovie(row.name, BOOT_MOVIE_ARGUMENT, BOOT_MOVIE_ARGUMENT2);
    Game_PageFlipReset();
}

void ClearForNewGame(GameTracker* tracker)
{
    Game_SetScreenFade(0, 0, -1);
    tracker->gameFlags &= ~NEW_GAME_FLAGS;
    Player_ClearRecord();
}

// The language's loading picture, shown on the displayed buffer; none when it is missing.
void ShowLoadingPicture()
{
    char path[64];
    const int32_t language = Locale_GetLanguage();
    if (language >= 1 && language <= 4)
        std::snprintf(path, sizeof(path), LOADING_PICTURE_LANGUAGE, LANGUAGE_LETTERS[language - 1]);
    else
        std::snprintf(path, sizeof(path), "%s", LOADING_PICTURE);
    Game_ShowImageFile(path);
}

// One step of the end fade: the quad's grey subtracted from the other buffer, shown at the next
// vertical blank.
void ShowEndFadeStep(GameTracker* tracker, uint32_t* quad, int32_t level)
{
    tracker->drawBuffer ^= 1;
    if (quad)
        quad[2] = (quad[2] & 0xFF000000) | static_cast<uint32_t>(level) * 0x010101;
    Game_WaitDrawDone();
    Display_ApplyDrawEnvironment(Game_DrawEnv(tracker->drawBuffer));
    Game_WaitDisplayPut();
    Game_HandOffToDisplay(tracker);
    Display_WaitVBlank(0);
    Display_DrawOrderingTable(ConsoleAddressOf(&tracker->orderingTable[LAST_ENTRY]));
}

// Everything the level loaded is let go, and the pool compacted.
void UnloadLevel(GameTracker* tracker)
{
    Seq_StopAllSounds();
    Stream_UnloadAllBut(0, 0);
    Tracker_UnloadAll(tracker);
    while (Seq_PendingLoads() > 0 || Sound_IsMusicBusy()) {
        Sound_Update();
        Load_Pump();
    }
    Sound_UnloadMusic();
    Mem_FreeType(MEM_TYPE_HIT_TABLE);
    Game_ResetEvents();
    Mem_Compact();
}

// A menu frame's fill and picture, drawn at once before its table, answer no display hand-off:
// the last frame's hand-off names this frame's page, and the table's draw-done (Game_Flip) answers
// it once the whole frame is drawn, as the console's comes when its drawing queue has run dry.
// Answered by the fill, the page switch could fall before the picture (or the text) is drawn, and
// the frame would show the fill colour alone.
template <typename Draw> void DrawBeforeTable(Draw draw)
{
    const DisplayHandler drawDone = Display_SetDrawDoneHandler(nullptr);
    draw();
    Display_SetDrawDoneHandler(drawDone);
}

} // namespace

GameLoop* Game_GetLoop()
{
    return &s_loop;
}

void Game_ResetLoop()
{
    s_loop = {};
    s_loop.introRow = -1;
}

void Game_RunState(GameState state, GameTracker* tracker)
{
    for (const StateRow& row : STATES)
        if (row.state == state) {
            row.work(tracker);
            return;
        }
}

void Game_StateIntro(GameTracker*)
{
    const int32_t loaded = Cinema_Load();
    while (const IntroRow* row = CurrentRow()) {
        if (loaded)
            PlayIntroMovie(*row);
        s_loop.introRow = row->next;
        const IntroRow* next = CurrentRow();
        if (next && next->kind == INTRO_IMAGE) {
            Game_SetState(GAME_STATE_IMAGES);
            break;
        }
    }
    Cinema_Unload();
    if (!CurrentRow())
        Game_SetState(GAME_STATE_MENU_INIT);
    if (!Game_GetStartFlags()->soundOff)
        Sound_StopAllSound();
}

void Game_StateImages(GameTracker* tracker)
{
    Load_QueueDirectory(MENU_DIRECTORY);
    while (const IntroRow* row = CurrentRow()) {
        tracker->gameFlags &= ~GAME_FLAG_LEVEL_RESET;
        Port_ShowLegalScreen(row->name);
        for (uint32_t frame = 1; frame <= row->frames; ++frame) {
            Gamepad_ReadAll(tracker);
            if (frame > row->skipAfter && (tracker->pads[0].pressed & BUTTON_CROSS))
                break;
            Display_WaitVBlank(0);
        }
        s_loop.introRow = row->next;
        const IntroRow* next = CurrentRow();
        if (next && next->kind == INTRO_MOVIE) {
            Game_SetState(GAME_STATE_INTRO);
            break;
        }
    }
    Font_Reload();
    if (Game_GetState() == GAME_STATE_INTRO)
        return;
    GameStartFlags* flags = Game_GetStartFlags();
    if (flags->mainMenu) {
        Game_SetState(GAME_STATE_MENU_INIT);
        return;
    }
    ClearForNewGame(tracker);
    flags->newGamePending = 1;
    tracker->gameMode = GAME_MODE_PLAY;
    Game_StartNewGame();
}

void Game_StateMenuInit(GameTracker* tracker)
{
    GameStartFlags* flags = Game_GetStartFlags();
    tracker->plane = 0;
    Port_ApplyStartOptions(tracker->areaName, tracker);
    ClearForNewGame(tracker);
    Load_QueueDirectory(MENU_DIRECTORY);
    s_loop.menuFrames = 0;
    flags->frontEndBank = 0;
    if (Bigfile_Exists(MENU_BANK_FILE)) {
        flags->frontEndBank = Seq_QueueBank(MENU_BANK, 0, 0);
        Sound_FinishBankLoads();
    }
    Game_LoadImageFile(TITLE_PICTURE);
    Vram_SplitPages();
    Menu_FacesLoad();
    Menu_ReplacePage(tracker->menu, Menu_PageTitle);
    // The debug menu hands the main-menu state's frames to the front-end menu.
    Debug_OpenMenu(DEBUG_MENU_MAIN_PLACEHOLDER);
    tracker->gameMode = GAME_MODE_MENU;
    Game_FrontEndSoundReset();
    Save_Reset();
    Game_SetState(GAME_STATE_MENU);
    Font_Reload();
}

void Game_StateMenu(GameTracker* tracker)
{
    GameStartFlags* flags = Game_GetStartFlags();
    tracker->frameTimeMultiplier = 4096;
    DrawBeforeTable([tracker] { Display_DrawPrimitive(Game_FillPacket(tracker->drawBuffer)); });
    Gamepad_ReadAll(tracker);
    Debug_Process(tracker);
    if (const void* picture = flags->titlePicture)
        DrawBeforeTable([tracker, picture] {
            Bigfile_UploadImageAt(Mem_BlockBytes(picture), 0, DISPLAY_PAGE_HEIGHT * tracker->drawBuffer);
        });
    Game_DrawFade(tracker->orderingTable);
    Menu_FacesDraw();
    Font_Flush();
    ++s_loop.menuFrames;
    Game_Flip(tracker, tracker->orderingTable);
    if (flags->newGamePending && tracker->fadeValue == -1)
        Game_StartNewGame();
}

void Game_StateStartLevel(GameTracker* tracker)
{
    if ((tracker->flags4 & FLAGS4_INTRO_MOVIE) && Cinema_Load()) {
        PlayIntroMovie(Game_IntroTable()[INTRO_NEW_GAME_ROW]);
        Cinema_Unload();
    }
    tracker->flags4 &= ~(FLAGS4_INTRO_MOVIE | FLAGS4_LOAD_SAVED_GAME);
    if (!Game_GetStartFlags()->soundOff)
        Game_FrontEndSoundReset();
    Display_WaitVBlank(0);
    ShowLoadingPicture();
    Font_Reload();
    Gpu_DrawSync(0);
    tracker->frameCounter = 0;
    Stream_ClearUnits();
    // Cleared first: a neighbour unit that does not load while the level starts ends it.
    tracker->levelDone = GAME_LEVEL_RUNNING;
    const bool started = Game_StartLevel(tracker->areaName, tracker);
    Game_SetState(GAME_STATE_PLAY);
    while (Load_Pump() > 0) {
    }
    Game_GetHandOff()->vblanksSinceSwitch = 0;
    // The play state's first pass then ends the level that did not come.
    if (!started)
        Game_AreaNotLoaded(tracker->areaName);
}

void Game_SetSoundListener(const GameTracker* tracker)
{
    const CameraState* camera = Camera_GetState();
    const bool cinematic =
        camera->mode == CAMERA_MODE_CINEMATIC && (tracker->gameFlags & GAME_FLAG_SCRIPTED_INPUT) != 0;
    const Instance* target = camera->target.get();
    const MathVector& at = cinematic || !target ? camera->position : target->position;
    g_SoundListener.position = {at.x, at.y, at.z};
    g_SoundListener.cameraYaw = camera->rotation.z;
    const Level* level = tracker->player ? Stream_GetLevelOfUnit(tracker->player->currentUnit) : nullptr;
    g_SoundListener.musicCode = level && level->musicCode ? level->musicCode.get() : nullptr;
}

void Game_StatePlay(GameTracker* tracker)
{
    Game_SetSoundListener(tracker);
    Sound_Update();
    if (tracker->debugFlags & DEBUG_VOICE_ON)
        Voice_Update();
    Game_ProcessFrame(tracker);
    if (tracker->levelDone != GAME_LEVEL_RUNNING)
        Game_EndLevel(tracker);
}

void Game_StateQuit(GameTracker*)
{
    s_loop.quit = 1;
}

int32_t Game_EndFadeLevel(int32_t step)
{
    const int32_t level = step * 16;
    return level >= 256 ? 255 : level;
}

void Game_EndLevel(GameTracker* tracker)
{
    PrimPool* pool = tracker->primPool;
    uint32_t* quad = Draw_FadeQuad(0, 0, GAME_SCREEN_WIDTH, 0, 0, GAME_SCREEN_HEIGHT, GAME_SCREEN_WIDTH,
                                   GAME_SCREEN_HEIGHT, 0, 0, 0, FADE_BLEND_SUBTRACT, pool, &tracker->orderingTable[0]);
    // A full pool gives its end mark back: nothing to colour then.
    if (ConsoleAddressOf(quad) >= pool->end.address - 48)
        quad = nullptr;
    // The ending frame was not drawn, so its text (the quit page's last item) was never shown:
    // drawn afresh into every step it would outlast the fade, alone on the darkened picture.
    Font_Discard();
    for (int32_t step = 1; step <= GAME_END_FADE_STEPS; ++step)
        ShowEndFadeStep(tracker, quad, Game_EndFadeLevel(step));
    UnloadLevel(tracker);

    const int16_t code = tracker->levelDone;
    EngineLog_Print(LOG_GENERAL, "level done %d", code);
    if (code == GAME_LEVEL_TO_MENU) {
        Game_SetState(GAME_STATE_MENU_INIT);
    } else if (code == GAME_LEVEL_FINISHED) {
        s_loop.introRow = INTRO_END_ROW;
        Game_SetState(GAME_STATE_INTRO);
    } else {
        Game_SetState(GAME_STATE_START_LEVEL);
        if (code == GAME_LEVEL_RELOAD && !(tracker->flags4 & FLAGS4_LOAD_SAVED_GAME))
            Save_Reset();
    }
}
