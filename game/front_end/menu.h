// The front-end menus: one record holding a stack of pages, each a function that adds its text
// lines and items every frame. Menu_Run lays the items out with the font, reads the pad and
// calls the selected item's callback. Used by the main-menu state, the pause mode, the card
// pages and the debug menu. Main thread only.
#pragma once

#include "engine/core/front_end_calls.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct GameTracker;

constexpr int32_t MENU_MAX_ITEMS = 12;
constexpr int32_t MENU_ARENA_SIZE = 516; // formatted item texts, each NUL-ended
constexpr int32_t MENU_MAX_PAGES = 5;
constexpr int32_t MENU_RECORD_SIZE = 904;

// Item flags. Without MENU_ITEM_CENTRED or MENU_ITEM_LEFT the page's centred flag decides.
constexpr uint32_t MENU_ITEM_CENTRED = 0x1;
constexpr uint32_t MENU_ITEM_LEFT = 0x2;
constexpr uint32_t MENU_ITEM_HEADING = 0x4; // a text line; the first one takes the heading colour

enum MenuAction : int32_t {
    MENU_ACTION_NONE = 0,
    MENU_ACTION_UP = 1,
    MENU_ACTION_DOWN = 2,
    MENU_ACTION_LEFT = 3,
    MENU_ACTION_RIGHT = 4,
    MENU_ACTION_SELECT = 5,
    MENU_ACTION_BACK = 6,
    MENU_ACTION_START = 7,
};

// Menu sounds by number.
constexpr int32_t MENU_SOUND_HANDLED = 1;
constexpr int32_t MENU_SOUND_MOVE = 2;
constexpr int32_t MENU_SOUND_BACK = 5;
constexpr int32_t MENU_SOUNDS = 6;

// An item callback returns 0 when it did not handle the action, else the menu sound to play.
using MenuCallback = int32_t(GameTracker* tracker, int32_t argument, int32_t action);
// A page function adds the frame's items and returns the item to select; negative keeps the
// current selection.
using MenuPage = int32_t(GameTracker* tracker, int32_t selected);
// What Menu_ItemCall calls.
using MenuCall = void();

struct MenuLayout {
    int32_t x; // the column's centre when centred, else its left edge
    int32_t y; // of the first line
    int32_t width;
    int32_t lineHeight;
    int32_t spacing; // after each item
    int32_t centred;
    int32_t framed;
};

struct MenuPageEntry {
    uint32_t page;    // MenuPage function word
    int32_t selected; // -1: none yet
    MenuLayout layout;
};

struct MenuItem {
    ConsolePtr<const char> text; // in the arena; null: no text
    uint32_t callback;           // MenuCallback function word; 0: a text line
    int32_t argument;
    uint32_t flags; // MENU_ITEM_*
};

struct FrontEndMenu {
    int32_t depth; // pages on the stack; -1 when empty
    int32_t itemCount;
    int32_t arenaFill;
    MenuPageEntry pages[MENU_MAX_PAGES];
    MenuItem items[MENU_MAX_ITEMS];
    char arena[MENU_ARENA_SIZE];
    ConsolePtr<GameTracker> tracker;
};
static_assert(sizeof(MenuPageEntry) == 36 && sizeof(MenuItem) == 16);
static_assert(sizeof(FrontEndMenu) == MENU_RECORD_SIZE);
static_assert(offsetof(FrontEndMenu, pages) == 12 && offsetof(FrontEndMenu, items) == 192);
static_assert(offsetof(FrontEndMenu, arena) == 384 && offsetof(FrontEndMenu, tracker) == 900);

int32_t Menu_RecordSize();
void Menu_Reset(FrontEndMenu* menu, GameTracker* tracker);
// A new top page with no selection and the layout of the page below; refused (logged) when
// the stack is full.
void Menu_PushPage(FrontEndMenu* menu, MenuPage* page);
void Menu_ReplacePage(FrontEndMenu* menu, MenuPage* page);
void Menu_PopPage(FrontEndMenu* menu);
// No page left: the menu draws and reads nothing until a page is pushed.
void Menu_ClearPages(FrontEndMenu* menu);
void Menu_SetLayout(FrontEndMenu* menu, int32_t centred, int32_t x, int32_t y, int32_t width, int32_t lineHeight,
                    int32_t spacing, int32_t framed);

// Adds an item whose text is formatted into the arena, cut at the arena's end; returns the text
// length + 1, or 0 when the item is not added (twelve items, or no room for the text). A null
// format gives an item without text.
int32_t Menu_AddItem(FrontEndMenu* menu, MenuCallback* callback, int32_t argument, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t Menu_AddItemFlags(FrontEndMenu* menu, MenuCallback* callback, int32_t argument, uint32_t flags,
                          const char* format, ...) __attribute__((format(printf, 5, 6)));

// One frame: the page's items, laid out and drawn, then the pad's action.
void Menu_Run(FrontEndMenu* menu);
int32_t Menu_ActionFromPad(const GameTracker* tracker);

void Menu_DrawFrame(int32_t left, int32_t right, int32_t top, int32_t bottom);
void Menu_DrawText(int32_t x, int32_t y, const char* text, int32_t colour);
int32_t Menu_TextWidth(const char* text);
void Menu_DrawPauseMessage(const GameTracker* tracker);

void Menu_PlaySound(int32_t sound);
// Kind 0 music, 1 effects, 2 voice; v 0-10 as shown.
void Menu_SetVolume(int32_t kind, int32_t v);
// The shown value 0-10 of a volume 0-127.
int32_t Menu_ShownVolume(int32_t volume);
void Menu_RestartIdleTimer();

// Pages. Menu_ResetPages forgets what the pages keep between frames (the title's idle time,
// pulse and fade, the next attract movie); Menu_Reset calls it.
void Menu_ResetPages();
int32_t Menu_PageTitle(GameTracker* tracker, int32_t selected);
// A line the title page shows under its prompt until the player goes on from it (in lower case,
// cut to 63 characters; null or empty: none), and the line shown now.
void Menu_SetTitleMessage(const char* text);
const char* Menu_TitleMessage();
int32_t Menu_PageMain(GameTracker* tracker, int32_t selected);
int32_t Menu_PageOptions(GameTracker* tracker, int32_t selected);
int32_t Menu_PagePause(GameTracker* tracker, int32_t selected);
int32_t Menu_PageQuitConfirm(GameTracker* tracker, int32_t selected);

// Item callbacks.
int32_t Menu_ItemCall(GameTracker* tracker, int32_t argument, int32_t action);
int32_t Menu_ItemBack(GameTracker* tracker, int32_t argument, int32_t action);
int32_t Menu_ItemOpenPage(GameTracker* tracker, int32_t argument, int32_t action);
int32_t Menu_ItemOpenSavePage(GameTracker* tracker, int32_t argument, int32_t action);
int32_t Menu_ItemNewGame(GameTracker* tracker, int32_t argument, int32_t action);
int32_t Menu_ItemStartFade(GameTracker* tracker, int32_t argument, int32_t action);
int32_t Menu_ItemVolume(GameTracker* tracker, int32_t argument, int32_t action);
int32_t Menu_ItemVibration(GameTracker* tracker, int32_t argument, int32_t action);
