// The QoLs dialog: the two quality-of-life options as Yes/No rows over a copy of the settings.
#pragma once

#include "launcher/gui.h"
#include "common/settings.h"

enum QolControl : int32_t {
    QOL_ID_CHARGERS = 500, // Yes; No is 501
    QOL_ID_NO_RESPAWN = 502,
    QOL_ID_OK = 560,
    QOL_ID_CANCEL = 561,
};

// 1 on OK, which writes NoPuzzleRespawn, UnderworldChargers and ForgivingAbbeyJumps back.
int Dlg_QolDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi);
void Dlg_QolWndProc(GuiWindow* window, int32_t id, int32_t code);
// The Yes/No boxes from the copy.
void Dlg_QolRefresh();
// The open dialog (for tests), or null.
GuiWindow* Dlg_QolWindow();
