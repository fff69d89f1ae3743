// What the launcher's windows share: sizes given for a 96-dpi screen and scaled to the real one,
// controls made at those sizes as their least (a column grows to what its texts need), tooltips,
// the Yes/No rows, the row of a dialog's buttons, and the frame of the dialogs (a window of their
// own with its own modal loop).
#pragma once

#include "launcher/gui.h"

#include <span>

// value x dpi / 96, rounded to the nearest whole number.
int32_t Dlg_Scale(int32_t value, int32_t dpi);

// A control in a cell, at least a 96-dpi size (scaled; 0 leaves it to the control).
GuiControl* Dlg_CreateChild(GuiWindow* parent, GuiKind kind, const char* text, GuiCell cell, int32_t width,
                            int32_t height, int32_t id, int32_t dpi, uint32_t style = GUI_STYLE_NONE);
// A group box in a cell, at least a 96-dpi size; returns the area inside it.
int32_t Dlg_CreateGroup(GuiWindow* parent, const char* text, GuiCell cell, int32_t width, int32_t height, int32_t dpi);
void Dlg_AddTooltip(GuiControl* control, const char* text);

// In the cell's row: the label (at least labelWidth x 24) in the cell's column, "Yes" (56 x 24)
// with id in the next and "No" with id + 1 in the one after, the tooltip (when given) on all
// three. Returns the label.
GuiControl* Dlg_CreateYesNoRow(GuiWindow* parent, GuiCell cell, const char* label, int32_t labelWidth, int32_t id,
                               const char* tooltip, int32_t dpi);
// Checks id when value is nonzero and id + 1 otherwise, and clears the other.
void Dlg_CheckYesNo(GuiWindow* window, int32_t id, int32_t value);

// A button of a dialog's bottom row, at least width x 30 at 96 dpi.
struct DlgButton {
    const char* text;
    int32_t id;
    int32_t width;
    bool isDefault = false; // the one Enter presses
};
// The row of buttons in the cell: the first `leading` at its start, the rest at its end.
void Dlg_CreateButtonRow(GuiWindow* dialog, GuiCell cell, std::span<const DlgButton> buttons, size_t leading,
                         int32_t dpi);

// A dialog of the owner: client area at least width x height (scaled), placed 30 right of and 20
// below the owner's top-left corner (scaled).
void Dlg_CreateWindow(GuiWindow* dialog, GuiWindow* owner, const char* title, int32_t width, int32_t height,
                      int32_t dpi);
// Disables the owner, shows the dialog and handles events until *result is not 0. A quit asked
// for meanwhile ends it with -1 (and stays asked for); with escapeAllowed an Escape that the
// dialog does not take sets -1. Then the owner is enabled again, the dialog destroyed and the
// owner brought to the front.
void Dlg_RunModal(GuiWindow* owner, GuiWindow* dialog, int32_t* result, bool escapeAllowed);
