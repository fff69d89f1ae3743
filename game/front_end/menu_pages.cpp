/*
 * Builds the title, main, options, pause and quit pages and handles the input of their items. A
 * page function sets its layout, adds its items again on each call and returns the item to select,
 * or -1. An item handler returns 0 for an action it does not take and MENU_SOUND_HANDLED once it
 * has acted. The title goes to the main menu in two steps: its item starts a fade and sets a flag,
 * and a later call of the title page sees the fade finished and swaps the pages.
 */
#include "game/front_end/menu.h"

#include "game/front_end/cinema.h"
#include "engine/core/font.h"
#include "engine/core/game_requests.h"
#include "game/front_end/game_pictures.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/locale.h"
#include "game/front_end/memcard_menus.h"
#include "game/front_end/menu_faces.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace {

// About 33 seconds at 60 blanks a second, 40 at 50.
constexpr uint32_t ATTRACT_IDLE_VBLANKS = 2000;
constexpr std::array<const char*, 4> ATTRACT_MOVIES = {"\\VAELDEM1.STR;1", "\\VAELDEM2.STR;1", "\\VAELDEM3.STR;1",
                                                       "\\VAELDEM4.STR;1"};
constexpr int32_t PULSE_FRAMES = 60;
constexpr int32_t PULSE_COLOUR = 4;
constexpr int16_t FADE_KIND_SCREEN = 10;
constexpr int32_t VOLUME_ITEMS = 3;
constexpr int32_t VOLUME_STEPS = 10;

// Localised texts of the pages.
constexpr int32_t TEXT_BACK = 14, TEXT_EFFECTS = 24, TEXT_NO = 26, TEXT_OPTIONS = 31, TEXT_PAUSED = 33;
constexpr int32_t TEXT_PRESS_START = 34, TEXT_QUIT_QUESTION = 37, TEXT_QUIT = 38, TEXT_RESUME = 39;
constexpr int32_t TEXT_SAVE = 41, TEXT_MUSIC = 44, TEXT_NEW_GAME = 45, TEXT_VIBRATION_OFF = 49;
constexpr int32_t TEXT_VIBRATION_ON = 50, TEXT_VOICE = 51, TEXT_YES = 54;

// The front end's own state between frames.
struct FrontEndState {
    uint32_t idleStart = 0; // vertical-blank count the title's idle time runs from; 0: not taken
    int32_t nextMovie = 0;
    int32_t pulse = 0;        // 0..PULSE_FRAMES - 1
    bool fadeStarted = false; // the title's fade to the main menu runs
    bool hadMotors = false;   // the options page's last view of the controller
};
FrontEndState s_frontEnd;

// Why the game came back to the title (an area that did not load): shown under the prompt until
// the player goes on. Kept apart from the pages' state, which a menu reset forgets.
constexpr int32_t TITLE_MESSAGE_SIZE = 64;
constexpr int32_t TITLE_MESSAGE_X = 256, TITLE_MESSAGE_Y = 200;
char s_titleMessage[TITLE_MESSAGE_SIZE];

uint32_t VBlankCount()
{
    return Game_GetHandOff()->vblankCounter.load();
}

bool CardModuleMissing()
{
    return McMenu_ModuleMissing(McMenu_Handle()) != 0;
}

// Gives the default only while nothing is selected (a negative selection). Otherwise it gives -1,
// so a page built again does not pull the player back to its default item.
int32_t DefaultSelection(int32_t selected, int32_t defaultItem)
{
    return selected < 0 ? defaultItem : -1;
}

// The kinds follow the order of the texts in Menu_PageOptions, which passes the same number to
// Menu_ItemVolume as its argument. Any other kind gives null.
int32_t* VolumeOf(GameTracker* tracker, int32_t kind)
{
    switch (kind) {
    case 0:
        return &tracker->musicVolume;
    case 1:
        return &tracker->effectsVolume;
    case 2:
        return &tracker->voiceVolume;
    default:
        return nullptr;
    }
}

// 0 for 0-9, rising over 10-29, 4096 for 30-39, falling over 40-59.
int32_t PulseBrightness(int32_t counter)
{
    // Counter 20 gives 10 * 4096 / 20 = 2048 on the way up and 50 gives 2048 on the way down.
    // Counter 59 gives 205, close enough to 0 for the wrap to go unnoticed.
    if (counter < 10)
        return 0;
    if (counter < 30)
        return (counter - 10) * 4096 / 20;
    if (counter < 40)
        return 4096;
    return 4096 - (counter - 40) * 4096 / 20;
}

// Through the movie module, loaded for the movie alone; a module that does not load skips it.
// The movie takes the sound over, so the front end's is started again after it.
void PlayAttractMovie()
{
    if (Cinema_Load()) {
        Port_PlayBootMovie(ATTRACT_MOVIES[s_frontEnd.nextMovie], -1, 2);
        Cinema_Unload();
        Game_FrontEndSoundReset();
    }
    // Moves on even when the module did not load, and goes back to the first movie after the last.
    s_frontEnd.nextMovie = (s_frontEnd.nextMovie + 1) % int32_t(ATTRACT_MOVIES.size());
    // Taken after the movie: the time spent playing would otherwise count as idle and start the
    // next one at once.
    s_frontEnd.idleStart = VBlankCount();
}

// Once the fade to black has finished: the menu background, a fade in and the main menu.
void FinishTitleFade(GameTracker* tracker)
{
    // Cleared so that the title's item can start a fade again when the title comes back.
    s_frontEnd.fadeStarted = false;
    Game_LoadImageFile("\\vael2\\game\\psx\\bkgdmenu.tim");
    Game_SetScreenFade(20, 20, FADE_KIND_SCREEN);
    // The title is popped before the push, so the main menu takes its place instead of lying on
    // top of it.
    Menu_PopPage(tracker->menu);
    Menu_PushPage(tracker->menu, Menu_PageMain);
}

} // namespace

// Also forgets a fade in progress, so its end no longer opens the main menu, and sets the attract
// movies back to the first.
void Menu_ResetPages()
{
    s_frontEnd = FrontEndState{};
}

// Null clears the message, and a longer text is cut to 63 characters. The cast in the loop matters
// because tolower is undefined for negative char values.
void Menu_SetTitleMessage(const char* text)
{
    std::snprintf(s_titleMessage, sizeof(s_titleMessage), "%s", text ? text : "");
    // The font's upper-case codes are its accented letters: area names ("ALUKA1") are shown in
    // lower case, as the menus show their own words.
    for (char* c = s_titleMessage; *c; ++c)
        *c = char(std::tolower(static_cast<unsigned char>(*c)));
}

const char* Menu_TitleMessage()
{
    return s_titleMessage;
}

void Menu_RestartIdleTimer()
{
    s_frontEnd.idleStart = VBlankCount();
}

void Menu_DrawPauseMessage(const GameTracker* tracker)
{
    Gamepad_DrawStatusMessage(tracker->gameMode == GAME_MODE_PAUSE ? 170 : 200);
}

int32_t Menu_PageTitle(GameTracker* tracker, int32_t selected)
{
    FrontEndMenu* menu = tracker->menu;
    // The main, options, pause and quit pages set the start to 0, so the idle time begins afresh
    // on return to the title.
    if (s_frontEnd.idleStart == 0)
        s_frontEnd.idleStart = VBlankCount();
    // Unsigned subtraction, so the elapsed time stays right when the counter wraps.
    if (VBlankCount() - s_frontEnd.idleStart > ATTRACT_IDLE_VBLANKS)
        PlayAttractMovie();
    // Both tests are needed: the flag tells the title's own fade from any other that ended at -1.
    // After the swap the title is no longer on the menu, so it returns without adding items.
    if (s_frontEnd.fadeStarted && tracker->fadeValue == -1) {
        FinishTitleFade(tracker);
        return -1;
    }
    Menu_SetLayout(menu, 1, 366, 144, 100, 14, 2, 0);
    tracker->frameWord = 1; // the fade drawing's front-end word
    // The pulse stands still while a fade runs.
    if (tracker->fadeValue == 0) {
        const int32_t f = PulseBrightness(s_frontEnd.pulse);
        // The last two values go from 210 and 210 at f = 0 to 192 and 64 at f = 4096, while the
        // first stays at 192.
        Font_SetColourEntry(PULSE_COLOUR, 192, (0xD2000 - 18 * f) / 4096, (0xD2000 - 146 * f) / 4096);
        s_frontEnd.pulse = (s_frontEnd.pulse + 1) % PULSE_FRAMES;
    }
    // The prompt is drawn in the pulsing colour; its item only takes the input.
    const char* prompt = Locale_GetString(TEXT_PRESS_START);
    // Half the text's width is taken off to centre the prompt on 366, the x given to the layout.
    Menu_DrawText(366 - Menu_TextWidth(prompt) / 2, 144, prompt, PULSE_COLOUR);
    if (s_titleMessage[0])
        Menu_DrawText(TITLE_MESSAGE_X - Menu_TextWidth(s_titleMessage) / 2, TITLE_MESSAGE_Y, s_titleMessage, 0);
    Menu_AddItem(menu, Menu_ItemStartFade, 0, nullptr);
    return DefaultSelection(selected, 0);
}

int32_t Menu_PageMain(GameTracker* tracker, int32_t selected)
{
    FrontEndMenu* menu = tracker->menu;
    s_frontEnd.idleStart = 0;
    Menu_SetLayout(menu, 1, 135, 30, 172, 14, 2, 0);
    Menu_FacesUpdate();
    Menu_DrawPauseMessage(tracker);
    Menu_AddItem(menu, Menu_ItemNewGame, 0, "%s", Locale_GetString(TEXT_NEW_GAME));
    // The page travels as a word in the item's argument, and Menu_ItemOpenPage turns it back into
    // a MenuPage. Only page functions may be passed this way; plain calls go through
    // Menu_ItemCall.
    Menu_AddItem(menu, Menu_ItemOpenPage, int32_t(FunctionWordOf(Menu_PageOptions)), "%s",
                 Locale_GetString(TEXT_OPTIONS));
    return DefaultSelection(selected, 0);
}

int32_t Menu_PageOptions(GameTracker* tracker, int32_t selected)
{
    FrontEndMenu* menu = tracker->menu;
    s_frontEnd.idleStart = 0;
    Menu_FacesUpdate();
    Menu_DrawPauseMessage(tracker);
    // The heading takes index 0, so the volumes are items 1 to 3 and the default of 1 is the music
    // volume.
    Menu_AddItemFlags(menu, nullptr, 0, MENU_ITEM_HEADING, "%s", Locale_GetString(TEXT_OPTIONS));
    const int32_t texts[VOLUME_ITEMS] = {TEXT_MUSIC, TEXT_EFFECTS, TEXT_VOICE};
    for (int32_t kind = 0; kind < VOLUME_ITEMS; ++kind)
        Menu_AddItem(menu, Menu_ItemVolume, kind, "%s %d", Locale_GetString(texts[kind]),
                     Menu_ShownVolume(*VolumeOf(tracker, kind)));
    // Asked on each call, since the controller can change while the page is open. The vibration
    // item takes index 4 when present and moves Back from 4 to 5.
    const bool motors = Gamepad_HasVibration() != 0;
    if (motors)
        Menu_AddItem(menu, Menu_ItemVibration, 0, "%s",
                     Locale_GetString(Gamepad_IsVibrationOn() ? TEXT_VIBRATION_ON : TEXT_VIBRATION_OFF));
    Menu_AddItem(menu, Menu_ItemBack, 0, "%s", Locale_GetString(TEXT_BACK));
    const bool changed = motors != s_frontEnd.hadMotors;
    s_frontEnd.hadMotors = motors;
    // A selection below the volumes is put on Back when the item above it comes or goes: 5 with
    // motors, 4 without. A player on Back at 4 thus stays on it when a controller with motors is
    // plugged in.
    if (changed && selected > VOLUME_ITEMS)
        return (motors ? 1 : 0) + 4;
    return DefaultSelection(selected, 1);
}

int32_t Menu_PagePause(GameTracker* tracker, int32_t selected)
{
    FrontEndMenu* menu = tracker->menu;
    s_frontEnd.idleStart = 0;
    Menu_DrawPauseMessage(tracker);
    Menu_SetLayout(menu, 1, 256, 60, 256, 14, 2, 1);
    Menu_AddItemFlags(menu, nullptr, 0, MENU_ITEM_HEADING, "%s", Locale_GetString(TEXT_PAUSED));
    Menu_AddItem(menu, Menu_ItemCall, int32_t(FunctionWordOf(Game_RequestResume)), "%s", Locale_GetString(TEXT_RESUME));
    // With this flag set, Resume is the only item under the heading.
    if (!(tracker->flags4 & FLAGS4_QUERY47)) {
        Menu_AddItem(menu, Menu_ItemOpenSavePage, 0, "%s", Locale_GetString(TEXT_SAVE));
        Menu_AddItem(menu, Menu_ItemOpenPage, int32_t(FunctionWordOf(Menu_PageOptions)), "%s",
                     Locale_GetString(TEXT_OPTIONS));
        Menu_AddItem(menu, Menu_ItemOpenPage, int32_t(FunctionWordOf(Menu_PageQuitConfirm)), "%s",
                     Locale_GetString(TEXT_QUIT));
    }
    return DefaultSelection(selected, 1);
}

int32_t Menu_PageQuitConfirm(GameTracker* tracker, int32_t selected)
{
    FrontEndMenu* menu = tracker->menu;
    s_frontEnd.idleStart = 0;
    Menu_DrawPauseMessage(tracker);
    Menu_AddItemFlags(menu, nullptr, 0, MENU_ITEM_HEADING, "%s", Locale_GetString(TEXT_QUIT_QUESTION));
    Menu_AddItem(menu, Menu_ItemBack, 0, "%s", Locale_GetString(TEXT_NO));
    Menu_AddItem(menu, Menu_ItemCall, int32_t(FunctionWordOf(Game_RequestQuitToMenu)), "%s",
                 Locale_GetString(TEXT_YES));
    // Item 1 is No, so a hasty press does not quit.
    return DefaultSelection(selected, 1);
}

// The argument must be the word of a function of type MenuCall; it is called without a check.
int32_t Menu_ItemCall(GameTracker*, int32_t argument, int32_t action)
{
    if (action != MENU_ACTION_SELECT)
        return 0;
    FunctionFromWord<MenuCall>(uint32_t(argument))();
    return MENU_SOUND_HANDLED;
}

int32_t Menu_ItemBack(GameTracker* tracker, int32_t, int32_t action)
{
    if (action != MENU_ACTION_SELECT)
        return 0;
    Menu_PopPage(tracker->menu);
    return MENU_SOUND_HANDLED;
}

int32_t Menu_ItemOpenPage(GameTracker* tracker, int32_t argument, int32_t action)
{
    if (action != MENU_ACTION_SELECT)
        return 0;
    Menu_PushPage(tracker->menu, FunctionFromWord<MenuPage>(uint32_t(argument)));
    return MENU_SOUND_HANDLED;
}

// Without the card module the item stays listed but selecting it does nothing.
int32_t Menu_ItemOpenSavePage(GameTracker* tracker, int32_t, int32_t action)
{
    if (action != MENU_ACTION_SELECT || CardModuleMissing())
        return 0;
    Menu_PushPage(tracker->menu, McMenu_PageSaveEntry);
    return MENU_SOUND_HANDLED;
}

int32_t Menu_ItemNewGame(GameTracker* tracker, int32_t, int32_t action)
{
    if (action != MENU_ACTION_SELECT)
        return 0;
    // With no card module there is nothing to load from, so the game starts at once; otherwise the
    // load page opens first.
    if (CardModuleMissing())
        Game_StartNewGame();
    else
        Menu_PushPage(tracker->menu, McMenu_PageLoadEntry);
    return MENU_SOUND_HANDLED;
}

int32_t Menu_ItemStartFade(GameTracker*, int32_t, int32_t action)
{
    // Presses during the fade are ignored, as each would start it over.
    if ((action != MENU_ACTION_SELECT && action != MENU_ACTION_START) || s_frontEnd.fadeStarted)
        return 0;
    s_frontEnd.fadeStarted = true;
    s_titleMessage[0] = '\0';
    Game_SetScreenFade(-20, 20, FADE_KIND_SCREEN);
    return MENU_SOUND_HANDLED;
}

int32_t Menu_ItemVolume(GameTracker* tracker, int32_t argument, int32_t action)
{
    int32_t* volume = VolumeOf(tracker, argument);
    if (!volume || (action != MENU_ACTION_LEFT && action != MENU_ACTION_RIGHT))
        return 0;
    // The step is made on the shown scale of 0 to 10, not on the stored volume. At either end the
    // value stays put, yet the press still counts as handled.
    int32_t shown = Menu_ShownVolume(*volume);
    shown = action == MENU_ACTION_LEFT ? std::max(shown - 1, 0) : std::min(shown + 1, VOLUME_STEPS);
    Menu_SetVolume(argument, shown);
    return MENU_SOUND_HANDLED;
}

int32_t Menu_ItemVibration(GameTracker*, int32_t, int32_t action)
{
    // Left and right both toggle; selecting the item does nothing.
    if (action != MENU_ACTION_LEFT && action != MENU_ACTION_RIGHT)
        return 0;
    if (Gamepad_IsVibrationOn()) {
        Gamepad_SetMotors(0, 0, 0, 0); // while still on: the motors take no word once it is off
        Gamepad_VibrationOff();
    } else {
        // Switched on before the motor is set, for the reason given above for the other order.
        Gamepad_VibrationOn();
        Gamepad_SetLargeMotor(128, 0x8000);
    }
    return MENU_SOUND_HANDLED;
}
