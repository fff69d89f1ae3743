/*
 * Keeps the debug menus as lists of items and runs the one that is open. The lists are built on
 * first use, and their items point straight at the words and values that they change. Each call of
 * Debug_MenuProcess draws the menu, then either moves the selection or passes the pad to the
 * handler for the selected item's type. A menu's end item both closes the list and remembers the
 * selected row, which is stored on leaving and read back by Debug_OpenMenu. The two placeholder
 * menus hand the frame to the game's own menu instead.
 */
#include "game/main/debug_menu.h"
#include "engine/core/engine_log.h"

#include "characters/player/blade.h"
#include "characters/player/player.h"
#include "engine/core/font.h"
#include "game/main/game_main.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "game/front_end/menu.h"
#include "engine/level/save_data.h"
#include "engine/sound/sound.h"
#include "engine/level/stream_units.h"
#include "extras/cut_content.h"
#include "render/fog.h"
#include "world/camera.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Held with left or right, they make a value item's step 10, 100 or 1000.
constexpr uint32_t HOLD_STEP_10 = BUTTON_L2, HOLD_STEP_100 = BUTTON_R2, HOLD_STEP_1000 = BUTTON_R1;
constexpr int32_t MOVE_SOUND = 5;
constexpr const char* CENTRED_LAYOUT = "-abs 160 40 -center";

// All the module's state. An empty main menu means that the tree is not built yet. Value items
// point at levels and fog in here, so the one instance must stay where it is.
struct DebugMenuState {
    std::array<std::vector<DebugMenuItem>, DEBUG_MENU_COUNT> menus;
    DebugMenuId current = DEBUG_MENU_MAIN;
    DebugMenuId previous = DEBUG_MENU_MAIN;
    int32_t selected = 0;
    DebugPlayerLevels levels;
    DebugFogValues fog{};
    // The fog as it was when the fog menu was last entered, for RESTORE FOG.
    DebugFogValues fogBackup{};
    int32_t centreDelay = 0;
};

DebugMenuState s_debug;

// Item makers, so that the tree below reads as the menu shows.
DebugMenuItem Flag(const char* text, uint32_t* word, uint32_t mask)
{
    DebugMenuItem item{};
    item.type = DEBUG_ITEM_FLAG;
    item.text = text;
    // The item keeps the word's address, not a copy: the menu shows the word's present state, and
    // the word must outlive the menu.
    item.flagWord = word;
    item.mask = mask;
    return item;
}

// Both limits are included. A null change is allowed, and the new value is then just stored.
DebugMenuItem Value(const char* text, int32_t* value, int32_t min, int32_t max, DebugValueChange change)
{
    DebugMenuItem item{};
    item.type = DEBUG_ITEM_VALUE;
    item.text = text;
    item.value = value;
    item.min = min;
    item.max = max;
    item.change = change;
    return item;
}

DebugMenuItem Action(const char* text, DebugAction action)
{
    DebugMenuItem item{};
    item.type = DEBUG_ITEM_ACTION;
    item.text = text;
    item.action = action;
    return item;
}

// The text does double duty: "ALUKA 12" gives unit 12 here, and Debug_Warp takes the area name
// "ALUKA" from it.
DebugMenuItem Warp(const char* text)
{
    DebugMenuItem item = Action(text, Debug_Warp);
    // The unit number is the number in the text.
    const char* digits = std::strpbrk(text, "0123456789");
    // min is free in an action item, so it carries the unit. The first digit in the text starts
    // the number, so an area name must not contain one.
    item.min = digits ? std::atoi(digits) : 0;
    return item;
}

// enter, when given, runs before the menu opens, so that it can load the values to be shown.
DebugMenuItem Submenu(const char* text, DebugMenuId menu, DebugEnter enter = nullptr)
{
    DebugMenuItem item{};
    item.type = DEBUG_ITEM_SUBMENU;
    item.text = text;
    item.submenu = menu;
    item.enter = enter;
    return item;
}

DebugMenuItem Format(const char* controls)
{
    DebugMenuItem item{};
    item.type = DEBUG_ITEM_FORMAT;
    item.text = controls;
    return item;
}

// A menu of the given items and its end item.
void Define(DebugMenuId id, std::vector<DebugMenuItem> items)
{
    // The scans over a menu stop only at an end item, so every list must be made through here.
    // Defining a menu again replaces its end item and with it the remembered row.
    DebugMenuItem end{};
    end.type = DEBUG_ITEM_END;
    items.push_back(end);
    s_debug.menus[id] = std::move(items);
}

// A warp menu: the way back, then one warp item per area.
void DefineWarps(DebugMenuId id, DebugMenuId back, std::initializer_list<const char*> areas)
{
    std::vector<DebugMenuItem> items = {Submenu("AREA MENU...", back)};
    for (const char* area : areas)
        items.push_back(Warp(area));
    Define(id, std::move(items));
}

// The items take addresses inside this tracker, so the menus keep acting on it until
// Debug_ResetMenus drops them. Menu calls this while the main menu is empty, and defining the main
// menu first ends that condition.
void BuildTree(GameTracker* tracker)
{
    uint32_t& abilities = Player_AbilityWord();
    Define(DEBUG_MENU_MAIN, {
                                Action("FILL ER UP", Debug_FillHealth),
                                Flag("keep info between loads", &tracker->flags4, FLAGS4_LOAD_SAVED_GAME),
                                Submenu("LEVELS", DEBUG_MENU_LEVELS),
                                Flag("SHORT SHORT STATS", &tracker->debugFlags, DEBUG_SHORT_STATS),
                                Submenu("TALVOR MENU...", DEBUG_MENU_TALVOR),
                                Submenu("CAMERA MENU...", DEBUG_MENU_CAMERA),
                                Submenu("FOG MENU...", DEBUG_MENU_FOG, Debug_FogMenuEnter),
                                Action("VIEW VRAM", Debug_ViewVram),
                                Flag("Show Warp Gate Info", &tracker->debugFlags2, DEBUG2_WARP_GATE_INFO),
                                Flag("Activate All WarpGates", &tracker->flags4, FLAGS4_ALL_WARP_GATES),
                                Flag("MUSIC ON", &tracker->debugFlags2, DEBUG2_MUSIC_ON),
                            });
    // The restored content's row waits after the end row: Debug_ShowCutContentRow brings it in.
    DebugMenuItem spare = Submenu("Cut Content...", DEBUG_MENU_CUT_CONTENT);
    // The end type alone hides the row, as counting stops at the first end item. Its submenu
    // number stays set, and Debug_ShowCutContentRow knows it by that.
    spare.type = DEBUG_ITEM_END;
    s_debug.menus[DEBUG_MENU_MAIN].push_back(spare);
    Define(DEBUG_MENU_LEVELS, {
                                  Submenu("MAIN MENU...", DEBUG_MENU_MAIN),
                                  Action("RELOAD CURRENT LEVEL", Debug_ReloadLevel),
                                  Submenu("Aluka...", DEBUG_MENU_ALUKA),
                                  Submenu("Night...", DEBUG_MENU_NIGHT),
                                  Submenu("Oracle...", DEBUG_MENU_ORACLE),
                                  Submenu("Pillars...", DEBUG_MENU_PILLARS),
                                  Submenu("Cathy...", DEBUG_MENU_CATHY),
                                  Submenu("Out...", DEBUG_MENU_OUT),
                                  Submenu("Skinner...", DEBUG_MENU_SKINNER),
                                  Submenu("Stone...", DEBUG_MENU_STONE),
                                  Submenu("Rooms...", DEBUG_MENU_ROOMS),
                                  Submenu("Tower...", DEBUG_MENU_TOWER),
                                  Submenu("More Areas..", DEBUG_MENU_MORE_AREAS),
                              });
    DefineWarps(DEBUG_MENU_ALUKA, DEBUG_MENU_LEVELS,
                {"ALUKA 1", "ALUKA 4", "ALUKA 6", "ALUKA 8", "ALUKA 12", "ALUKA 19", "ALUKA 27", "ALUKA 29"});
    DefineWarps(DEBUG_MENU_NIGHT, DEBUG_MENU_LEVELS, {"NIGHTA 1", "NIGHTA 2", "NIGHTA 4", "NIGHTB 3", "NIGHTB 5"});
    DefineWarps(DEBUG_MENU_ORACLE, DEBUG_MENU_LEVELS,
                {"ORACLE 3", "ORACLE 5", "ORACLE 10", "ORACLE 13", "ORACLE 15", "ORACLE 17", "ORACLE 18", "ORACLE 22"});
    DefineWarps(DEBUG_MENU_PILLARS, DEBUG_MENU_LEVELS, {"Pillars 3", "Pillars 4", "Pillars 9", "Tompil 3"});
    DefineWarps(
        DEBUG_MENU_CATHY, DEBUG_MENU_LEVELS,
        {"Cathy 1", "Cathy 3", "Cathy 5", "Cathy 8", "Cathy 19", "Cathy 42", "Cathy 47", "Cathy 49", "Cathy 68"});
    DefineWarps(DEBUG_MENU_OUT, DEBUG_MENU_LEVELS, {"OUT 1", "OUT 4"});
    DefineWarps(DEBUG_MENU_SKINNER, DEBUG_MENU_LEVELS, {"SKINNR 7", "SKINNR 1", "SKINNR 9"});
    DefineWarps(DEBUG_MENU_STONE, DEBUG_MENU_LEVELS, {"STONE 1", "STONE 5", "STONE 10"});
    // Each text names its own area, so one menu can mix areas freely.
    DefineWarps(DEBUG_MENU_ROOMS, DEBUG_MENU_LEVELS,
                {"FILL 1", "INTVALY 1", "SUNRM 1", "PISTON 1", "HTORM 1", "BOSS 2", "TOMB 1", "CONECTC 1"});
    DefineWarps(DEBUG_MENU_TOWER, DEBUG_MENU_LEVELS, {"Add 1", "TOWER 1", "TOWER 7"});
    Define(DEBUG_MENU_MORE_AREAS, {
                                      Submenu("AREA MENU...", DEBUG_MENU_LEVELS),
                                      Submenu("City...", DEBUG_MENU_CITY),
                                      Submenu("Cliff...", DEBUG_MENU_CLIFF),
                                      Submenu("Under...", DEBUG_MENU_UNDER),
                                      Submenu("Morlock...", DEBUG_MENU_MORLOCK),
                                      Submenu("HubA...", DEBUG_MENU_HUB_A),
                                      Submenu("HubB...", DEBUG_MENU_HUB_B),
                                      Submenu("Training...", DEBUG_MENU_TRAINING),
                                      Submenu("Fire...", DEBUG_MENU_FIRE),
                                      Submenu("Boss Areas...", DEBUG_MENU_BOSS_AREAS),
                                  });
    DefineWarps(DEBUG_MENU_CITY, DEBUG_MENU_MORE_AREAS, {"CITY 2", "CITY 9", "CITY 14"});
    DefineWarps(DEBUG_MENU_CLIFF, DEBUG_MENU_MORE_AREAS, {"CLIFF 1"});
    DefineWarps(DEBUG_MENU_UNDER, DEBUG_MENU_MORE_AREAS, {"UNDER 1"});
    DefineWarps(DEBUG_MENU_MORLOCK, DEBUG_MENU_MORE_AREAS, {"Mrlock 1"});
    DefineWarps(DEBUG_MENU_HUB_A, DEBUG_MENU_MORE_AREAS, {"Huba 1", "Huba 6", "Huba 10"});
    DefineWarps(DEBUG_MENU_HUB_B, DEBUG_MENU_MORE_AREAS, {"Hubb 1"});
    DefineWarps(DEBUG_MENU_TRAINING, DEBUG_MENU_MORE_AREAS, {"Train 1", "Train 7", "Train 9"});
    DefineWarps(DEBUG_MENU_FIRE, DEBUG_MENU_MORE_AREAS, {"Fire 3"});
    Define(DEBUG_MENU_BOSS_AREAS, {
                                      Submenu("AREA MENU...", DEBUG_MENU_MORE_AREAS),
                                      Submenu("Anterooms...", DEBUG_MENU_ANTEROOMS),
                                      Warp("Skinnr 9"),
                                      Warp("Cathy 55"),
                                      Warp("Pillars 1"),
                                      Warp("Aluka 6"),
                                      Warp("Nightb 3"),
                                      Warp("Chrono 1"),
                                  });
    DefineWarps(DEBUG_MENU_ANTEROOMS, DEBUG_MENU_BOSS_AREAS,
                {"Skinnr 12", "Cathy 54", "Pillars 2", "Aluka 46", "Nightb 8", "Chrono 2"});

    // Shared by the menus below; each list receives its own copy.
    const DebugMenuItem toMain = Submenu("MAIN MENU...", DEBUG_MENU_MAIN);
    const DebugMenuItem toTalvor = Submenu("TALVOR MENU...", DEBUG_MENU_TALVOR);
    Define(DEBUG_MENU_TALVOR, {
                                  toMain,
                                  Submenu("HEALTH SYSTEM    ...", DEBUG_MENU_HEALTH),
                                  Submenu("Special Abilities...", DEBUG_MENU_SPECIAL_ABILITIES),
                                  Submenu("Forged  Abilities...", DEBUG_MENU_FORGED_ABILITIES),
                                  Submenu("Glyph   Abilities...", DEBUG_MENU_GLYPH_ABILITIES),
                                  Submenu("IMBUE GRAVENMARK...", DEBUG_MENU_IMBUE),
                                  Flag("SHIFT ANY TIME", &abilities, 0x50),
                              });
    Define(DEBUG_MENU_HEALTH, {
                                  toMain,
                                  toTalvor,
                                  Value("HEALTH LEVEL", &s_debug.levels.health, 1, 4, Debug_SetHealthLevel),
                                  Value("MANA LEVEL", &s_debug.levels.mana, 1, 6, Debug_SetManaLevel),
                                  Flag("INVINCIBLE", &tracker->debugFlags2, DEBUG2_INVINCIBLE),
                                  Action("HURT TALVOR", [](GameTracker*, DebugMenuItem*) { Player_DebugHurt(); }),
                              });
    // The masks overlap, and a row reads YES only with all its bits set. Turning on WALL CRAWLING
    // (0xB) makes PASS THROUGH BARRIERS (0x1) and GRAVENMARK (0x9) read YES too; turning
    // GRAVENMARK off then leaves just 0x2, and all three read NO.
    Define(DEBUG_MENU_SPECIAL_ABILITIES, {
                                             toMain,
                                             toTalvor,
                                             Flag("ALL", &abilities, 0x3F),
                                             Flag("PASS THROUGH BARRIERS", &abilities, 0x1),
                                             Flag("WALL CRAWLING", &abilities, 0xB),
                                             Flag("FORCE", &abilities, 0xF),
                                             Flag("GRAVENMARK", &abilities, 0x9),
                                             Flag("SWIM", &abilities, 0x1F),
                                             Flag("CONSTRICT", &abilities, 0x3F),
                                         });
    // ALL covers bits 10 to 17, more than the three rows under it, so it still reads NO when only
    // those three are on.
    Define(DEBUG_MENU_FORGED_ABILITIES, {
                                            toMain,
                                            toTalvor,
                                            Flag("ALL", &abilities, 0x3FC00),
                                            Flag("Spectral Gravenmark", &abilities, 0x400),
                                            Flag("Material Gravenmark", &abilities, 0x800),
                                            Flag("Fire Gravenmark", &abilities, 0x8000),
                                        });
    // The seven rows are bits 18 to 24, one each, and together make up ALL.
    Define(DEBUG_MENU_GLYPH_ABILITIES, {
                                           toMain,
                                           toTalvor,
                                           Flag("ALL", &abilities, 0x1FC0000),
                                           Flag("Glyph 22", &abilities, 0x400000),
                                           Flag("Glyph 21", &abilities, 0x200000),
                                           Flag("Fire Glyph", &abilities, 0x800000),
                                           Flag("Glyph 19", &abilities, 0x80000),
                                           Flag("Force Glyph", &abilities, 0x40000),
                                           Flag("Sound Glyph", &abilities, 0x100000),
                                           Flag("Plane Shift Glyph", &abilities, 0x1000000),
                                       });
    uint32_t& imbue = Blade_ImbueWord();
    // The first row changes the ability word and the others the blade's imbue word, so equal masks
    // here and in the forged menu are separate settings.
    Define(DEBUG_MENU_IMBUE, {
                                 toMain,
                                 toTalvor,
                                 Flag("Hold Gravenmark", &abilities, 0x8),
                                 Flag("Spectral Gravenmark", &imbue, 0x400),
                                 Flag("Material Gravenmark", &imbue, 0x800),
                                 Flag("Fire Gravenmark", &imbue, 0x8000),
                             });
    // The delay is edited in place through the camera's own pointer, so no change function is
    // needed.
    Define(DEBUG_MENU_CAMERA, {
                                  toMain,
                                  Value("Center Delay", Camera_CentreDelay(), 0, 1024, nullptr),
                                  Flag("Camera Override", &tracker->debugFlags2, DEBUG2_CAMERA_OVERRIDE),
                              });
    // The rows edit a copy of the fog, and each change writes the whole copy to the current unit.
    // The upper limit of 11500 fits the 16-bit fields that Debug_ApplyFog fills.
    Define(DEBUG_MENU_FOG, {
                               toMain,
                               Value("FOG FAR", &s_debug.fog.far, -1, 11500, Debug_ApplyFog),
                               Value("FOG NEAR", &s_debug.fog.nearValue, -1, 11500, Debug_ApplyFog),
                               Value("FOG RED", &s_debug.fog.red, 0, 255, Debug_ApplyFog),
                               Value("FOG GREEN", &s_debug.fog.green, 0, 255, Debug_ApplyFog),
                               Value("FOG BLUE", &s_debug.fog.blue, 0, 255, Debug_ApplyFog),
                               Action("RESTORE FOG", Debug_RestoreFog),
                           });
    std::vector<DebugMenuItem> cut = {toMain, Flag("Possession", &Uncut_FeatureMask(), UNCUT_POSSESSION),
                                      Flag(UNCUT_EIGHTH_GLYPH_NAME, &Uncut_FeatureMask(), UNCUT_EIGHTH_GLYPH)};
    // One row for each blade variant, with the variant's type as its bit number in the request
    // word.
    for (const UncutBladeVariant& variant : UNCUT_BLADES)
        cut.push_back(Flag(variant.name, &Uncut_VariantRequest(), 1u << variant.type));
    Define(DEBUG_MENU_CUT_CONTENT, std::move(cut));
    // These two hold nothing but a format line. Debug_MenuProcess never draws or scans them, as it
    // runs the tracker's menu when one of them is open.
    Define(DEBUG_MENU_MAIN_PLACEHOLDER, {Format("-abs 160 40 -center")});
    Define(DEBUG_MENU_PAUSE_PLACEHOLDER, {Format("-abs 256 40 -center")});
}

// The way to the lists for the rest of the module: it builds the tree on the first call, so no
// set-up call is needed. The reference holds until Debug_ResetMenus or a new Define of that menu.
std::vector<DebugMenuItem>& Menu(DebugMenuId id)
{
    if (s_debug.menus[DEBUG_MENU_MAIN].empty())
        BuildTree(Game_GetTracker());
    return s_debug.menus[id];
}

// The index of the menu's end item: the first, since a spare row may follow it.
int32_t ItemCount(DebugMenuId id)
{
    const std::vector<DebugMenuItem>& items = Menu(id);
    int32_t i = 0;
    // Needs no bound, because Define closes each list with an end item.
    while (items[size_t(i)].type != DEBUG_ITEM_END)
        ++i;
    return i;
}

DebugMenuItem& EndItem(DebugMenuId id)
{
    return Menu(id)[size_t(ItemCount(id))];
}

bool IsPlaceholder(DebugMenuId id)
{
    return id == DEBUG_MENU_MAIN_PLACEHOLDER || id == DEBUG_MENU_PAUSE_PLACEHOLDER;
}

// The next item from `from` in `step` direction that is not a format line, wrapping over the
// items before the end item.
int32_t NextSelectable(DebugMenuId id, int32_t from, int32_t step)
{
    // In the main menu's 11 rows, one step up from row 0 gives -1 % 11 = -1, and adding 11 makes
    // it 10, the last row. The last round comes back to the starting row. An empty menu skips the
    // loop, and with it the division by zero, and returns the row it was given.
    const int32_t count = ItemCount(id);
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t candidate = ((from + step * i) % count + count) % count;
        if (Menu(id)[candidate].type != DEBUG_ITEM_FORMAT)
            return candidate;
    }
    return from;
}

const GamePad& Pad(const GameTracker* tracker)
{
    return tracker->pads[0];
}

// Prints the text line by line, so that each line of a centred item is centred by its own width. A
// line is cut at 127 characters to fit the buffer.
void PrintItemText(const char* text, int32_t x, int32_t y, int32_t lineGap, bool centred, bool raw)
{
    const char* line = text;
    while (true) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? size_t(end - line) : std::strlen(line);
        char buffer[128];
        std::snprintf(buffer, sizeof(buffer), "%.*s", int(std::min<size_t>(length, sizeof(buffer) - 1)), line);
        Font_SetCursor(centred ? x - Font_StringWidth(buffer) / 2 : x, y);
        // The text goes in as an argument of "%s", so a percent sign in it is not taken as a
        // format.
        if (raw)
            Font_PrintRaw("%s", buffer);
        else
            Font_Print("%s", buffer);
        if (!end)
            return;
        line = end + 1;
        y += lineGap;
    }
}

// Counts line breaks and adds one, so an empty text still takes a line.
int32_t LineCount(const char* text)
{
    return 1 + int32_t(std::count(text, text + std::strlen(text), '\n'));
}

// May be null when the current unit has no row in the stream table; the fog functions then leave
// the fog as it is.
StreamUnit* CurrentRow(const GameTracker* tracker)
{
    return Stream_FindUnitRow(tracker->currentUnitId);
}

// "keep info between loads" stores the saved info before an area starts again.
void KeepInfoIfAsked(const GameTracker* tracker)
{
    if (tracker->flags4 & FLAGS4_LOAD_SAVED_GAME)
        Save_WriteGlobal();
}

} // namespace

// The cheats raise the levels through this pointer too, so the health menu shows what they set.
DebugPlayerLevels* Debug_GetPlayerLevels()
{
    return &s_debug.levels;
}

DebugFogValues* Debug_GetFogValues()
{
    return &s_debug.fog;
}

void Debug_OpenMenu(DebugMenuId menu)
{
    s_debug.current = menu;
    // Brings back the row that was selected when this menu was last left. The row of the menu
    // being closed is not stored here; Debug_ItemSubmenu and Debug_MenuLeave do that first.
    s_debug.selected = EndItem(menu).min;
}

DebugMenuId Debug_CurrentMenu()
{
    return s_debug.current;
}

int32_t Debug_SelectedIndex()
{
    return s_debug.selected;
}

// The array has no count of its own: a reader stops at the first end item.
DebugMenuItem* Debug_MenuItems(DebugMenuId menu)
{
    return Menu(menu).data();
}

// Calling it again does nothing, since the row is then found ahead of the end item.
void Debug_ShowCutContentRow()
{
    std::vector<DebugMenuItem>& items = Menu(DEBUG_MENU_MAIN);
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].submenu == DEBUG_MENU_CUT_CONTENT)
            return;
        if (items[i].type != DEBUG_ITEM_END)
            continue;
        if (i + 1 < items.size() && items[i + 1].submenu == DEBUG_MENU_CUT_CONTENT) {
            // Before, row 11 is the end item and row 12 the spare; after, they have changed
            // places. The end item moves whole, so the remembered row goes with it. Only then does
            // the spare get its real type, which makes it count as a row.
            std::swap(items[i], items[i + 1]);
            items[i].type = DEBUG_ITEM_SUBMENU;
        }
        return;
    }
}

// One frame of the open menu. Drawing comes before input, so a press shows its result on the next
// call.
void Debug_MenuProcess(GameTracker* tracker)
{
    const DebugMenuId id = s_debug.current;
    if (IsPlaceholder(id)) {
        if (tracker->menu) // made at start-up; frames run without it in tests
            Menu_Run(tracker->menu);
        return;
    }
    // Only for the debug menus: a placeholder has returned above and leaves the player's flag
    // alone.
    if (tracker->player)
        tracker->player->flags |= INSTANCE_HELD_STILL;
    std::vector<DebugMenuItem>& items = Menu(id);
    // A remembered row may not fit the list, so it is brought into range before it is used as an
    // index.
    if (s_debug.selected < 0 || s_debug.selected >= ItemCount(id))
        s_debug.selected = 0;
    // A format line has no handler and cannot be selected, so the next real row is taken.
    if (items[s_debug.selected].type == DEBUG_ITEM_FORMAT)
        s_debug.selected = NextSelectable(id, s_debug.selected, 1);
    Debug_MenuDraw(tracker, items.data());

    const uint32_t pressed = Pad(tracker).pressed;
    const int32_t before = s_debug.selected;
    // Up wins when both are pressed in the same frame.
    if (pressed & BUTTON_UP)
        s_debug.selected = NextSelectable(id, s_debug.selected, -1);
    else if (pressed & BUTTON_DOWN)
        s_debug.selected = NextSelectable(id, s_debug.selected, 1);
    // A move uses up the frame, so the newly selected item does not react to the same presses. In
    // a menu with one selectable row nothing moves, and the item still gets them.
    if (s_debug.selected != before) {
        Sound_PlayUi(MOVE_SOUND);
        return;
    }
    DebugMenuItem* item = &items[s_debug.selected];
    // Indexed by the item's type, so the order must follow the enum from DEBUG_ITEM_FLAG to
    // DEBUG_ITEM_SUBMENU. The range test keeps out types that have no handler.
    static constexpr DebugAction HANDLERS[] = {Debug_ItemFlag, Debug_ItemValue, Debug_ItemAction, Debug_ItemAction2,
                                               Debug_ItemSubmenu};
    if (item->type >= DEBUG_ITEM_FLAG && item->type <= DEBUG_ITEM_SUBMENU)
        HANDLERS[item->type](tracker, item);
}

// Walks the list down the screen. Items start at (40, 20), with the marker 20 to the left and the
// value 240 to the right, unless a format line changes the position or centres them.
void Debug_MenuDraw(GameTracker*, DebugMenuItem* menu)
{
    DebugDrawPosition at{40, 20, false};
    int32_t lineGap = 10, itemGap = 12;
    const bool formatted = menu[0].type == DEBUG_ITEM_FORMAT;
    if (formatted) {
        // A leading format line has its own text replaced, so such a menu is laid out centred at
        // (160, 40), with wider gaps.
        menu[0].text = CENTRED_LAYOUT;
        lineGap = 12;
        itemGap = 16;
    }
    for (int32_t i = 0; menu[i].type != DEBUG_ITEM_END; ++i) {
        const DebugMenuItem& item = menu[i];
        if (item.type == DEBUG_ITEM_FORMAT) {
            // Moves the drawing position for the items after it and takes no line itself.
            Debug_ParseFormatLine(item.text, &at);
            continue;
        }
        if (i == s_debug.selected) {
            Font_SetCursor(at.x - (at.centred ? 140 : 20), at.y);
            Font_Print(">");
        }
        PrintItemText(item.text, at.x, at.y, lineGap, at.centred, formatted);
        Font_SetCursor(at.x + (at.centred ? 120 : 240), at.y);
        // YES needs every bit of the mask; a word with only some of them reads NO.
        if (item.type == DEBUG_ITEM_FLAG)
            Font_Print("%s", (*item.flagWord & item.mask) == item.mask ? "YES" : "NO");
        else if (item.type == DEBUG_ITEM_VALUE)
            Font_Print("%d", *item.value);
        at.y += (LineCount(item.text) - 1) * lineGap + itemGap;
    }
}

// Reads controls from left to right and applies each at once, so those before an unknown one stay
// in effect. Centring can be turned on but not off.
void Debug_ParseFormatLine(const char* controls, DebugDrawPosition* position)
{
    const char* at = controls;
    while (*at) {
        while (*at == ' ')
            ++at;
        if (!*at)
            return;
        int32_t a, b, used = 0;
        // %n stores how many characters were read but does not count as a conversion, so 2 means
        // both numbers were found. In "-abs 160 40 -center" used becomes 6, and at moves 11
        // characters, to the space before "-center". A control that lacks a number falls through
        // to the unknown case.
        if (std::strncmp(at, "-abs ", 5) == 0 && std::sscanf(at + 5, "%d %d%n", &a, &b, &used) == 2) {
            position->x = a;
            position->y = b;
            at += 5 + used;
        } else if (std::strncmp(at, "-rel ", 5) == 0 && std::sscanf(at + 5, "%d %d%n", &a, &b, &used) == 2) {
            position->x += a;
            position->y += b;
            at += 5 + used;
        } else if (std::strncmp(at, "-center", 7) == 0 && (at[7] == ' ' || at[7] == 0)) {
            position->centred = true;
            at += 7;
        } else {
            const size_t length = std::strcspn(at, " ");
            EngineLog_Trace("unknown format control: %.*s\n", int(std::min<size_t>(length, 64)), at);
            return;
        }
    }
}

// Call it while the mode being left is still in gameMode: the music flag is applied only when that
// is the menu mode, not when leaving the pause.
void Debug_MenuLeave()
{
    GameTracker* tracker = Game_GetTracker();
    // Stored in the end item, where Debug_OpenMenu finds it.
    EndItem(s_debug.current).min = s_debug.selected;
    if (tracker->gameMode == GAME_MODE_MENU) {
        tracker->musicOn = (tracker->debugFlags2 & DEBUG2_MUSIC_ON) ? 1 : 0;
        if (!tracker->musicOn) {
            Sound_PauseSequences();
            Sound_UnloadMusic();
        } else {
            Sound_ResumeSequences();
        }
    }
    if (!tracker->effectsOn)
        Sound_StopAllEffects();
}

// Left sets and right clears, rather than toggling, so a partly set mask goes wholly on or off
// with one press. Clearing also takes bits from other rows that share them.
void Debug_ItemFlag(GameTracker* tracker, DebugMenuItem* item)
{
    const uint32_t pressed = Pad(tracker).pressed;
    if (pressed & BUTTON_LEFT)
        *item->flagWord |= item->mask;
    else if (pressed & BUTTON_RIGHT)
        *item->flagWord &= ~item->mask;
}

// One step for each new press; holding the direction does not repeat. Of the held step buttons L2
// comes before R2, and R2 before R1.
void Debug_ItemValue(GameTracker* tracker, DebugMenuItem* item)
{
    const GamePad& pad = Pad(tracker);
    if (!(pad.pressed & (BUTTON_LEFT | BUTTON_RIGHT)))
        return;
    const int32_t step = (pad.held & HOLD_STEP_10)     ? 10
                         : (pad.held & HOLD_STEP_100)  ? 100
                         : (pad.held & HOLD_STEP_1000) ? 1000
                                                       : 1;
    // Added in 64 bits, so the sum cannot overflow before it is clamped. With a health level of 3,
    // right with L2 held gives 13, which becomes 4.
    const int64_t changed = int64_t(*item->value) + ((pad.pressed & BUTTON_LEFT) ? -step : step);
    *item->value = int32_t(std::clamp<int64_t>(changed, item->min, item->max));
    // Called even when the clamp left the value as it was, so a press at the limit applies it
    // again.
    if (item->change)
        item->change(item->value);
}

void Debug_ItemAction(GameTracker* tracker, DebugMenuItem* item)
{
    if (Pad(tracker).pressed & BUTTON_CROSS)
        item->action(tracker, item);
}

// Differs from Debug_ItemAction in that left and right also run the action, which can read the pad
// to tell them apart.
void Debug_ItemAction2(GameTracker* tracker, DebugMenuItem* item)
{
    if (Pad(tracker).pressed & (BUTTON_LEFT | BUTTON_RIGHT | BUTTON_CROSS))
        item->action(tracker, item);
}

void Debug_ItemSubmenu(GameTracker* tracker, DebugMenuItem* item)
{
    if (!(Pad(tracker).pressed & BUTTON_CROSS))
        return;
    if (item->enter)
        item->enter();
    // Must come before Debug_OpenMenu, which overwrites both the current menu and the selected
    // row.
    EndItem(s_debug.current).min = s_debug.selected;
    s_debug.previous = s_debug.current;
    Debug_OpenMenu(item->submenu);
}

// Takes the arguments of a menu action but uses neither, so the cheats can call it without an
// item.
void Debug_FillHealth(GameTracker*, DebugMenuItem*)
{
    Player_RefillHealth();
    Player_RefillMana();
}

void Debug_ViewVram(GameTracker* tracker, DebugMenuItem*)
{
    // The open menu is left as it is; Debug_Process runs the viewer from its next call.
    tracker->gameMode = GAME_MODE_VRAM_VIEW;
}

// Splits the item's text at the first blank: "Skinnr 9" gives the area "Skinnr", and the unit 9
// was already put in min by Warp.
void Debug_Warp(GameTracker* tracker, DebugMenuItem* item)
{
    char name[16];
    const size_t length = std::strcspn(item->text, " \t\n");
    // The name and its terminator must fit 16 bytes; a longer one leaves the game as it was.
    if (length >= sizeof(name))
        return;
    std::memcpy(name, item->text, length);
    name[length] = 0;
    KeepInfoIfAsked(tracker);
    Game_ChangeLevel(name, item->min, tracker);
    tracker->levelDone = GAME_LEVEL_RELOAD;
    // Ends the menu mode, so that play resumes with the level change requested above.
    tracker->gameMode = GAME_MODE_PLAY;
}

void Debug_ReloadLevel(GameTracker* tracker, DebugMenuItem*)
{
    // While a change is already pending, the request is not made twice; the choice then only
    // returns to play.
    if (tracker->changePending == 0) {
        KeepInfoIfAsked(tracker);
        tracker->gameFlags |= GAME_FLAG_LEVEL_RESET;
        Sound_StopEverything();
        tracker->levelDone = GAME_LEVEL_RELOAD;
        tracker->changePending = 1;
    }
    tracker->gameMode = GAME_MODE_PLAY;
}

// Given the address of the menu's value after an edit, or called by the cheats once they have set
// it.
void Debug_SetHealthLevel(int32_t* level)
{
    Player_SetHealthLevel(*level);
}

void Debug_SetManaLevel(int32_t* level)
{
    Player_SetManaLevel(*level);
}

// Runs each time the fog menu is opened and takes a new backup, so edits made on an earlier visit
// become the values that RESTORE FOG returns to.
void Debug_FogMenuEnter()
{
    const StreamUnit* row = CurrentRow(Game_GetTracker());
    if (!row)
        return;
    // Red is the lowest byte: a colour of 0x204060 gives red 0x60, green 0x40 and blue 0x20.
    s_debug.fog = {row->fogFar, row->fogNear, int32_t(row->fogColour & 0xFF), int32_t(row->fogColour >> 8 & 0xFF),
                   int32_t(row->fogColour >> 16 & 0xFF)};
    s_debug.fogBackup = s_debug.fog;
}

// The argument is not used: whichever row changed, all five values are written. RESTORE FOG can
// therefore call it with null.
void Debug_ApplyFog(int32_t*)
{
    StreamUnit* row = CurrentRow(Game_GetTracker());
    if (!row)
        return;
    const DebugFogValues& fog = s_debug.fog;
    // The reverse of the split in Debug_FogMenuEnter. The menu limits each part to 0-255, so none
    // spills into its neighbour.
    const uint32_t colour = uint32_t(fog.red) | uint32_t(fog.green) << 8 | uint32_t(fog.blue) << 16;
    // The target too, so that the unit's fog easing keeps the edited values.
    row->fogFar = row->targetFogFar = int16_t(fog.far);
    row->fogNear = row->targetFogNear = int16_t(fog.nearValue);
    row->fogColour = colour;
    // The row can be without a level, and then only the row's own values change.
    if (Level* level = row->level.get()) {
        level->fogFar = level->materialFogFar = int16_t(fog.far);
        level->fogNear = level->materialFogNear = int16_t(fog.nearValue);
        level->fogColour = colour;
        // Comes after the level has its new distances, as the level is what is passed on.
        Fog_SetFarPlane(level);
    }
}

void Debug_RestoreFog(GameTracker*, DebugMenuItem*)
{
    // Copied back first, so that the menu's rows show the restored values as well.
    s_debug.fog = s_debug.fogBackup;
    Debug_ApplyFog(nullptr);
}

void Debug_ResetMenus()
{
    // Empties every list, so the next use builds the tree again from the tracker of that moment.
    // Item pointers taken earlier become invalid, while those to the levels and the fog still
    // point at live values, now reset.
    s_debug = DebugMenuState{};
}
