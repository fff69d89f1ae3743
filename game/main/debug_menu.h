// The developer's menu: static item tables for warping, debug flags, the player's abilities,
// health and mana, the camera, the fog and the VRAM viewer; the same machinery hands the frame to
// the front-end menu in the main-menu state and the pause. Main thread only.
#pragma once

#include <cstdint>

struct GameTracker;
struct DebugMenuItem;

// The menus of the tree, and the two placeholders that stand for the front end.
enum DebugMenuId : int32_t {
    DEBUG_MENU_MAIN,
    DEBUG_MENU_LEVELS,
    DEBUG_MENU_ALUKA,
    DEBUG_MENU_NIGHT,
    DEBUG_MENU_ORACLE,
    DEBUG_MENU_PILLARS,
    DEBUG_MENU_CATHY,
    DEBUG_MENU_OUT,
    DEBUG_MENU_SKINNER,
    DEBUG_MENU_STONE,
    DEBUG_MENU_ROOMS,
    DEBUG_MENU_TOWER,
    DEBUG_MENU_MORE_AREAS,
    DEBUG_MENU_CITY,
    DEBUG_MENU_CLIFF,
    DEBUG_MENU_UNDER,
    DEBUG_MENU_MORLOCK,
    DEBUG_MENU_HUB_A,
    DEBUG_MENU_HUB_B,
    DEBUG_MENU_TRAINING,
    DEBUG_MENU_FIRE,
    DEBUG_MENU_BOSS_AREAS,
    DEBUG_MENU_ANTEROOMS,
    DEBUG_MENU_TALVOR,
    DEBUG_MENU_HEALTH,
    DEBUG_MENU_SPECIAL_ABILITIES,
    DEBUG_MENU_FORGED_ABILITIES,
    DEBUG_MENU_GLYPH_ABILITIES,
    DEBUG_MENU_IMBUE,
    DEBUG_MENU_CAMERA,
    DEBUG_MENU_FOG,
    DEBUG_MENU_CUT_CONTENT,
    DEBUG_MENU_MAIN_PLACEHOLDER,
    DEBUG_MENU_PAUSE_PLACEHOLDER,
    DEBUG_MENU_COUNT,
};

enum DebugItemType : int32_t {
    DEBUG_ITEM_FLAG = 0,
    DEBUG_ITEM_VALUE = 1,
    DEBUG_ITEM_ACTION = 2,     // on select
    DEBUG_ITEM_ACTION_ANY = 3, // on left, right or select
    DEBUG_ITEM_SUBMENU = 4,
    DEBUG_ITEM_END = 5,
    DEBUG_ITEM_FORMAT = 6, // a line of format controls
};

using DebugAction = void (*)(GameTracker* tracker, DebugMenuItem* item);
using DebugValueChange = void (*)(int32_t* variable);
using DebugEnter = void (*)();

// One item of a menu; a menu is an array ended by an item of type DEBUG_ITEM_END.
struct DebugMenuItem {
    DebugItemType type;
    int32_t min;         // value items: the lowest value; warp items: the unit number; end: the remembered selection
    int32_t max;         // value items: the highest value
    const char* text;    // lines separated by newlines; for a format line, its controls
    uint32_t* flagWord;  // flag items
    int32_t* value;      // value items
    DebugAction action;  // action items
    DebugMenuId submenu; // sub-menu items
    uint32_t mask;       // flag items
    DebugValueChange change; // value items, or null
    DebugEnter enter;        // sub-menu items, or null
};

// The player values the menu shows: "HEALTH LEVEL" (1-4) and "MANA LEVEL" (1-6).
struct DebugPlayerLevels {
    int32_t health = 1;
    int32_t mana = 1;
};

// The fog values "FOG MENU..." edits, and the unit's own values taken when it was entered.
struct DebugFogValues {
    int32_t far, nearValue, red, green, blue;
};

DebugPlayerLevels* Debug_GetPlayerLevels();

// The menu that runs: the main debug menu (when the menu opens, and at a new game), or one of the
// placeholders that hand the frame to the front-end menu.
void Debug_OpenMenu(DebugMenuId menu);
DebugMenuId Debug_CurrentMenu();
int32_t Debug_SelectedIndex();
// A menu's items, ended by its end item (the main menu keeps its spare "Cut Content..." row after
// it until the restored content shows that row).
DebugMenuItem* Debug_MenuItems(DebugMenuId menu);

// One frame of the current menu: the front-end menu under a placeholder, else the debug menu's
// pad handling and drawing.
void Debug_MenuProcess(GameTracker* tracker);
void Debug_MenuDraw(GameTracker* tracker, DebugMenuItem* menu);
// The menu is closed: the selection is remembered and the sound switches take effect.
void Debug_MenuLeave();

// Reads a format line's controls ("-abs x y", "-rel dx dy", "-center") into the drawing position.
struct DebugDrawPosition {
    int32_t x, y;
    bool centred;
};
void Debug_ParseFormatLine(const char* controls, DebugDrawPosition* position);

// The item actions.
void Debug_FillHealth(GameTracker* tracker, DebugMenuItem* item);
void Debug_ViewVram(GameTracker* tracker, DebugMenuItem* item);
void Debug_Warp(GameTracker* tracker, DebugMenuItem* item);
void Debug_ReloadLevel(GameTracker* tracker, DebugMenuItem* item);
void Debug_SetHealthLevel(int32_t* level);
void Debug_SetManaLevel(int32_t* level);
void Debug_FogMenuEnter();
void Debug_ApplyFog(int32_t* changed);
void Debug_RestoreFog(GameTracker* tracker, DebugMenuItem* item);
DebugFogValues* Debug_GetFogValues();

// The item type handlers.
void Debug_ItemFlag(GameTracker* tracker, DebugMenuItem* item);
void Debug_ItemValue(GameTracker* tracker, DebugMenuItem* item);
void Debug_ItemAction(GameTracker* tracker, DebugMenuItem* item);
void Debug_ItemAction2(GameTracker* tracker, DebugMenuItem* item);
void Debug_ItemSubmenu(GameTracker* tracker, DebugMenuItem* item);

// Forgets the menus' selections and values, as at program start.
void Debug_ResetMenus();
