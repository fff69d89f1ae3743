// The memory-card menus: the "mcardx" module that the engine loads from the archive, binds
// through the overlay table, runs and frees; its card load and save pages, built of front-end
// menu items over the card state machine; and the card-file header of the saved info.
// Main thread only.
#pragma once

#include "engine/core/front_end_calls.h"
#include "engine/core/memory_pool.h"
#include "game/front_end/memcard_jobs.h"
#include "game/front_end/memcard_names.h"
#include "game/front_end/menu.h"

#include <cstdint>

struct GameTracker;

constexpr const char* MCMENU_MODULE_PATH = "\\vael2\\object\\mcardx\\mcardx.drm";
constexpr const char* MCMENU_BUILD_DATE = "Jun 30 1999";
constexpr uint32_t MCMENU_BLOCK_SIZE = 40000;
constexpr int32_t MCMENU_SLOT_COUNT = 9;
constexpr int32_t MCMENU_MAX_ITEMS = 12;

enum McPage : int32_t {
    MC_PAGE_NO_CARD = 0,
    MC_PAGE_UNFORMATTED = 2,
    MC_PAGE_CHECKING = 3,
    MC_PAGE_LIST = 4,
    MC_PAGE_FORMATTING = 5,
    MC_PAGE_NEW_GAME = 6,
    MC_PAGE_LOADING = 7,
    MC_PAGE_CONFIRM = 8,
    MC_PAGE_OVERWRITE = 9,
    MC_PAGE_SAVING = 10,
    MC_PAGE_NEW_SAVE = 11,
    MC_PAGE_SAVED = 12,
};

// An item of this frame's page as handed to the front-end menu, with the number of its
// localised text (-1 for a text of the page's own).
struct McMenuItem {
    const char* text;
    int32_t entry;
    MenuCallback* callback;
    int32_t argument;
    uint32_t flags;
};

// The module's work area: static, so that it outlives the module's loads.
struct McMenuWork {
    int32_t page; // McPage
    int32_t previousPage;
    int32_t lastStatus; // of the card, as the page last saw it
    int32_t chosen;     // directory entry of the save to overwrite
    int32_t freeSlot;   // letter of a new save
    int32_t blockCount; // 3
    uint8_t* buffer;    // the saved info, recorded by the header service
    int32_t bufferSize;
    McDirEntry entries[MC_DIRECTORY_SIZE];
    int32_t entryCount;
    char name[MC_NAME_SIZE + 11];
    char displayNames[MC_DIRECTORY_SIZE][MC_DISPLAY_NAME_SIZE];
    McCard card;
    McJob job;
    int32_t loadPage; // 1 for the load page, 0 for the save page
    int32_t keepSelection;
    McMenuItem items[MCMENU_MAX_ITEMS];
    int32_t itemCount;
};

// The engine's handle of the module.
struct McModuleHandle {
    uint8_t* block;  // where the module was loaded
    uint32_t* table; // its bound function table; null when missing or refused
    McMenuWork* work;
    int16_t opened;
    int16_t missing;
};

McMenuWork* McMenu_Work();

// Engine side.
void McMenu_LoadModule(McModuleHandle* handle);
int32_t McMenu_ModuleMissing(const McModuleHandle* handle);
int32_t McMenu_PageLoadEntry(GameTracker* tracker, int32_t selected);
int32_t McMenu_PageSaveEntry(GameTracker* tracker, int32_t selected);
void McMenu_AddText(MenuCallback* callback, int32_t argument, uint32_t flags, const char* text);
void McMenu_Close();
void McMenu_FinishLoad();
void McMenu_FinishNewGame();
void McMenu_WriteGlobal();

// The module's items.
int32_t McMenu_ItemCancel(GameTracker* tracker, int32_t argument, int32_t action);
int32_t McMenu_ItemSelect(GameTracker* tracker, int32_t argument, int32_t action);
int32_t McMenu_ItemLoad(GameTracker* tracker, int32_t argument, int32_t action);
int32_t McMenu_ItemSave(GameTracker* tracker, int32_t argument, int32_t action);
