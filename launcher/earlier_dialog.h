// The Load Earlier Areas dialog: the player picks an extracted prototype and one of its maps to
// start in; the choice becomes the settings' EarlierAreas and Area.
#pragma once

#include "common/earlier_index.h"
#include "launcher/gui.h"
#include "common/settings.h"

constexpr int EARLIER_MAX_MAPS = 1024;

enum EarlierControl : int32_t {
    EARLIER_ID_PROTOTYPE = 600,
    EARLIER_ID_MAPS = 601,
    EARLIER_ID_STATUS = 602,
    EARLIER_ID_LOAD = 603,
    EARLIER_ID_CANCEL = 604,
};

// 1 when a map was chosen (EarlierAreas and Area changed).
int Dlg_EarlierDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi);
void Dlg_EarlierWndProc(GuiWindow* window, int32_t id, int32_t code);
// Lists the chosen prototype's maps, selecting the one named select (may be null).
void Dlg_EarlierLoadMaps(const char* select);
void Dlg_EarlierUpdateStatus();
// The index's unit callback.
void Dlg_EarlierOnMap(void* state, const char* unitName, int32_t start);
// A prototype's date folder "YYYY-MM-DD" as "Apr 14, 1999"; any other name as it is.
void Dlg_FormatProtoDate(const char* name, char* out, int size);
// The open dialog (for tests), or null.
GuiWindow* Dlg_EarlierWindow();
