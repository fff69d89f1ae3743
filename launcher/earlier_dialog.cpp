/*
 * Lets the player pick an extracted prototype and one of its maps, and writes the pair to the
 * settings. Dlg_EarlierDialog fills the static s_earlier, builds the window and runs the modal
 * loop. Meanwhile Dlg_EarlierWndProc reloads the map list when the prototype changes and refreshes
 * the status and the Load button when the map changes. Load sets the result to 1, while Cancel and
 * closing set it to -1, which ends the loop. As all functions share that one state, a single
 * dialog can be open at a time.
 */
#include "launcher/earlier_dialog.h"

#include "launcher/dialog_frame.h"
#include "launcher/extraction.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr int32_t CLIENT_WIDTH = 340;
constexpr int32_t CLIENT_HEIGHT = 444;
constexpr int STATUS_SIZE = 200;
constexpr const char* TITLE = "Load Earlier Areas";
constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* OLDER_FORMAT =
    "This prototype's maps are in an older level format than the game's, so the game can't load them. Press Extract "
    "Earlier Areas again to convert them.";

// The state outlives the window, so the choice can still be read after the modal loop has
// destroyed it. prototypes runs parallel to indexResults, and maps to starts; the counts tell how
// many slots are filled.
struct EarlierState {
    std::array<ExtractName, EXTRACT_MAX_PROTOTYPES> prototypes{};
    int32_t prototypeCount = 0;
    // What Earlier_ReadIndex returned for each prototype: 1 lets its maps be loaded, anything else
    // is shown as an older format. -1 stands here until the index is read.
    std::array<int32_t, EXTRACT_MAX_PROTOTYPES> indexResults{};
    std::array<ExtractName, EARLIER_MAX_MAPS> maps{};
    std::array<uint8_t, EARLIER_MAX_MAPS> starts{};
    int32_t mapCount = 0;
    int32_t chosenPrototype = -1;
    int32_t chosenMap = -1;
    // 0 while the dialog runs; any other value ends the modal loop.
    int32_t result = 0;
    GuiWindow window;
};
EarlierState s_earlier;

GuiWindow* W()
{
    return &s_earlier.window;
}

void OnClose(GuiWindow*)
{
    s_earlier.result = -1;
}

} // namespace

void Dlg_FormatProtoDate(const char* name, char* out, int size)
{
    int year = 0, month = 0, day = 0;
    // "1999-04-14" is read as 1999, 4 and 14 and becomes "Apr 14, 1999". The month's range is
    // tested because it indexes MONTHS; a name that fails is copied as it is.
    if (std::sscanf(name, "%d-%d-%d", &year, &month, &day) == 3 && month >= 1 && month <= 12)
        std::snprintf(out, size, "%s %d, %d", MONTHS[month - 1], day, year);
    else
        std::snprintf(out, size, "%s", name);
}

void Dlg_EarlierOnMap(void* state, const char* unitName, int32_t start)
{
    auto* earlier = static_cast<EarlierState*>(state);
    // Maps beyond the arrays' size are dropped, and the reading of the index goes on.
    if (earlier->mapCount >= EARLIER_MAX_MAPS)
        return;
    earlier->starts[earlier->mapCount] = start ? 1 : 0;
    earlier->maps[earlier->mapCount] = ExtractName{};
    std::snprintf(earlier->maps[earlier->mapCount].data(), EARLIER_NAME_SIZE, "%s", unitName);
    ++earlier->mapCount;
}

void Dlg_EarlierUpdateStatus()
{
    // The status text is left alone here, because Dlg_EarlierLoadMaps has just put the
    // older-format message there.
    if (s_earlier.indexResults[s_earlier.chosenPrototype] != 1) {
        Gui_Enable(W(), EARLIER_ID_LOAD, false);
        return;
    }
    const int32_t map = Gui_Selected(W(), EARLIER_ID_MAPS);
    char status[STATUS_SIZE];
    // The range is tested before starts is read, since the selection may be none at all.
    const bool startable = map >= 0 && map < s_earlier.mapCount && s_earlier.starts[map];
    // With no map selected the general text is shown too, but Load stays disabled, as startable is
    // false.
    if (map < 0 || map >= s_earlier.mapCount || startable)
        std::snprintf(status, sizeof(status), "%d maps. Choose one to start in, then Load.",
                      static_cast<int>(s_earlier.mapCount));
    else
        std::snprintf(status, sizeof(status),
                      "%s has no place for Talvor to start in: walk into it from a map next to it.",
                      s_earlier.maps[map].data());
    Gui_SetText(W(), EARLIER_ID_STATUS, status);
    Gui_Enable(W(), EARLIER_ID_LOAD, startable);
}

void Dlg_EarlierLoadMaps(const char* select)
{
    // The callback appends at mapCount, so the count must be 0 before the index is read, or the
    // former prototype's maps would stay in front.
    s_earlier.mapCount = 0;
    const int32_t p = s_earlier.chosenPrototype;
    s_earlier.indexResults[p] =
        Earlier_ReadIndex(s_earlier.prototypes[p].data(), Dlg_EarlierOnMap, nullptr, &s_earlier);
    Gui_ClearItems(W(), EARLIER_ID_MAPS);
    // Items are added in the order of the array, so that the list's selection can serve as an
    // index into maps and starts.
    for (int32_t m = 0; m < s_earlier.mapCount; ++m) {
        Gui_AddItem(W(), EARLIER_ID_MAPS, s_earlier.maps[m].data());
        if (select && strcasecmp(select, s_earlier.maps[m].data()) == 0)
            Gui_Select(W(), EARLIER_ID_MAPS, m);
    }
    if (s_earlier.indexResults[p] != 1)
        Gui_SetText(W(), EARLIER_ID_STATUS, OLDER_FORMAT);
    Dlg_EarlierUpdateStatus();
}

void Dlg_EarlierWndProc(GuiWindow* window, int32_t id, int32_t code)
{
    if (id == EARLIER_ID_PROTOTYPE && code == GUI_NOTIFY_SELECTION) {
        s_earlier.chosenPrototype = Gui_Selected(window, EARLIER_ID_PROTOTYPE);
        Dlg_EarlierLoadMaps(nullptr);
    } else if (id == EARLIER_ID_MAPS && code == GUI_NOTIFY_SELECTION) {
        Dlg_EarlierUpdateStatus();
    } else if ((id == EARLIER_ID_MAPS && code == GUI_NOTIFY_ACTIVATE) ||
               (id == EARLIER_ID_LOAD && code == GUI_NOTIFY_CLICKED)) {
        // Activating a map in the list counts as pressing Load, so the button's state is tested
        // for both; a map without a start place is refused either way.
        const GuiControl* load = Gui_Control(window, EARLIER_ID_LOAD);
        if (load && load->enabled) {
            s_earlier.chosenMap = Gui_Selected(window, EARLIER_ID_MAPS);
            s_earlier.result = 1;
        }
    } else if (id == EARLIER_ID_CANCEL && code == GUI_NOTIFY_CLICKED) {
        s_earlier.result = -1;
    }
}

int Dlg_EarlierDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi)
{
    // Extract_ListPrototypes returns how many there are, which can exceed the number of slots it
    // filled; the smaller number keeps the loops inside the array.
    s_earlier.prototypeCount =
        std::min(Extract_ListPrototypes(s_earlier.prototypes.data(), EXTRACT_MAX_PROTOTYPES), EXTRACT_MAX_PROTOTYPES);
    s_earlier.indexResults.fill(-1);
    s_earlier.mapCount = 0;
    s_earlier.chosenMap = -1;
    s_earlier.result = 0;
    if (s_earlier.prototypeCount == 0) {
        char proto[PORT_PATH_SIZE];
        Earlier_ProtoFolder(proto, sizeof(proto));
        mkdir(proto, 0755); // the folder the message names; an existing one is what is wanted
        Gui_MessageBox(owner,
                       "No prototype's maps are extracted yet: put the prototypes' archives in the proto folder next "
                       "to the game, then press Extract Earlier Areas.",
                       TITLE, GUI_MESSAGE_INFO);
        return 0;
    }
    Dlg_CreateWindow(W(), owner, TITLE, CLIENT_WIDTH, CLIENT_HEIGHT, dpi);
    W()->onCommand = Dlg_EarlierWndProc;
    W()->onClose = OnClose;
    Dlg_CreateChild(W(), GUI_LABEL, "Prototype", {GUI_WINDOW_AREA, 0, 0}, 70, 24, GUI_NO_ID, dpi);
    Dlg_CreateChild(W(), GUI_COMBO, "", {GUI_WINDOW_AREA, 1, 0}, 232, 300, EARLIER_ID_PROTOTYPE, dpi, GUI_STYLE_FILL);
    Dlg_CreateChild(W(), GUI_LABEL, "Maps", {GUI_WINDOW_AREA, 0, 1}, 70, 24, GUI_NO_ID, dpi);
    Dlg_CreateChild(W(), GUI_LIST, "", {GUI_WINDOW_AREA, 0, 2, 2}, 308, 284, EARLIER_ID_MAPS, dpi);
    Gui_AddColumn(W(), EARLIER_ID_MAPS, "", Dlg_Scale(76, dpi));
    Dlg_CreateChild(W(), GUI_LABEL, "", {GUI_WINDOW_AREA, 0, 3, 2}, 308, 34, EARLIER_ID_STATUS, dpi,
                    GUI_STYLE_WRAP | GUI_STYLE_FILL);
    static constexpr DlgButton BUTTONS[] = {{"Load", EARLIER_ID_LOAD, 84, true}, {"Cancel", EARLIER_ID_CANCEL, 84}};
    Dlg_CreateButtonRow(W(), {GUI_WINDOW_AREA, 0, 4, 2}, BUTTONS, 0, dpi);
    // The names are sorted, so the last one is the latest date when the folders are named by date.
    // It is the default unless the settings name a prototype of the list.
    s_earlier.chosenPrototype = s_earlier.prototypeCount - 1;
    for (int32_t p = 0; p < s_earlier.prototypeCount; ++p) {
        const char* name = s_earlier.prototypes[p].data();
        // Without a callback the index is read for its result alone; the maps of the chosen
        // prototype are collected later by Dlg_EarlierLoadMaps.
        s_earlier.indexResults[p] = Earlier_ReadIndex(name, nullptr, nullptr, nullptr);
        char date[64];
        Dlg_FormatProtoDate(name, date, sizeof(date));
        const std::string item = std::string(date) + (s_earlier.indexResults[p] != 1 ? " (older format)" : "");
        Gui_AddItem(W(), EARLIER_ID_PROTOTYPE, item.c_str());
        if (settings->earlierAreas[0] && std::strcmp(name, settings->earlierAreas) == 0)
            s_earlier.chosenPrototype = p;
    }
    Gui_Select(W(), EARLIER_ID_PROTOTYPE, s_earlier.chosenPrototype);
    // The saved area is looked for only when a prototype is saved along with it.
    Dlg_EarlierLoadMaps(settings->earlierAreas[0] ? settings->area : nullptr);
    Dlg_RunModal(owner, W(), &s_earlier.result, true);
    const int32_t map = s_earlier.chosenMap;
    // Everything is tested again before the settings are touched, so that each return of 0 leaves
    // them as they were.
    if (s_earlier.result != 1 || map < 0 || map >= s_earlier.mapCount ||
        s_earlier.indexResults[s_earlier.chosenPrototype] != 1 || !s_earlier.starts[map])
        return 0;
    // The prototype and the map are written together, since the map's name has a meaning only
    // within that prototype.
    std::snprintf(settings->earlierAreas, SETTINGS_AREA_SIZE, "%s",
                  s_earlier.prototypes[s_earlier.chosenPrototype].data());
    std::snprintf(settings->area, SETTINGS_AREA_SIZE, "%s", s_earlier.maps[map].data());
    return 1;
}

GuiWindow* Dlg_EarlierWindow()
{
    return s_earlier.window.open ? &s_earlier.window : nullptr;
}
