// What the launcher's windows share: sizes given for a 96-dpi screen and scaled to the real one,
// controls made at those sizes, tooltips, the Yes/No rows, and the frame of the dialogs (a window
// of their own with its own modal loop).
#pragma once

#include "launcher/gui.h"

// value x dpi / 96, rounded to the nearest whole number.
int32_t Dlg_Scale(int32_t value, int32_t dpi);

// A control at a 96-dpi position and size, scaled.
GuiControl* Dlg_CreateChild(GuiWindow* parent, GuiKind kind, const char* text, int32_t x, int32_t y, int32_t width,
                            int32_t height, int32_t id, int32_t dpi, uint32_t style = GUI_STYLE_NONE);
void Dlg_AddTooltip(GuiControl* control, const char* text);

// A label (x, y, labelWidth, 24), "Yes" (yesX, y, 56, 24) with id and "No" (yesX + 64) with
// id + 1, the tooltip (when given) on all three. Returns the label.
GuiControl* Dlg_CreateYesNoRow(GuiWindow* parent, const char* label, int32_t x, int32_t y, int32_t labelWidth,
                               int32_t yesX, int32_t id, const char* tooltip, int32_t dpi);
// Checks id when value is nonzero and id + 1 otherwise, and clears the other.
void Dlg_CheckYesNo(GuiWindow* window, int32_t id, int32_t value);

// A dialog of the owner: client area width x height (scaled), placed 30 right of and 20 below
// the owner's top-left corner (scaled).
void Dlg_CreateWindow(GuiWindow* dialog, GuiWindow* owner, const char* title, int32_t width, int32_t height,
                      int32_t dpi);
// Disables the owner, shows the dialog and handles events until *result is not 0. A quit asked
// for meanwhile ends it with -1 (and stays asked for); with escapeAllowed an Escape that the
// dialog does not take sets -1. Then the owner is enabled again, the dialog destroyed and the
// owner brought to the front.
void Dlg_RunModal(GuiWindow* owner, GuiWindow* dialog, int32_t* result, bool escapeAllowed);
