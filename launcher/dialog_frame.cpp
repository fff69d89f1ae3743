/*
 * Scales the sizes of the launcher's dialogs and passes them to the Gui layer, so that callers
 * give 96-dpi numbers along with the screen's dpi. A dialog is opened by Dlg_CreateWindow, filled
 * by the functions that create children and rows, then handed to Dlg_RunModal. That loop watches
 * the caller's result variable, which the dialog's own event handlers set to end it.
 */
#include "launcher/dialog_frame.h"

namespace {

constexpr int32_t BASE_DPI = 96;
constexpr int32_t ROW_HEIGHT = 24;
constexpr int32_t YES_NO_WIDTH = 56;
constexpr int32_t BUTTON_HEIGHT = 30;
constexpr int32_t DIALOG_OFFSET_X = 30;
constexpr int32_t DIALOG_OFFSET_Y = 20;

} // namespace

int32_t Dlg_Scale(int32_t value, int32_t dpi)
{
    // The product is taken in 64 bits so that it cannot overflow, and half the divisor is added
    // away from zero: 30 at 120 dpi gives (3600 + 48) / 96 = 38, and -30 gives -38.
    const int64_t product = static_cast<int64_t>(value) * dpi;
    const int64_t half = BASE_DPI / 2;
    return static_cast<int32_t>(product >= 0 ? (product + half) / BASE_DPI : (product - half) / BASE_DPI);
}

GuiControl* Dlg_CreateChild(GuiWindow* parent, GuiKind kind, const char* text, GuiCell cell, int32_t width,
                            int32_t height, int32_t id, int32_t dpi, uint32_t style)
{
    return Gui_AddControl(parent, kind, text, cell, Dlg_Scale(width, dpi), Dlg_Scale(height, dpi), id, style);
}

int32_t Dlg_CreateGroup(GuiWindow* parent, const char* text, GuiCell cell, int32_t width, int32_t height, int32_t dpi)
{
    return Gui_AddGroup(parent, text, cell, Dlg_Scale(width, dpi), Dlg_Scale(height, dpi));
}

void Dlg_AddTooltip(GuiControl* control, const char* text)
{
    Gui_SetTooltip(control, text);
}

GuiControl* Dlg_CreateYesNoRow(GuiWindow* parent, GuiCell cell, const char* label, int32_t labelWidth, int32_t id,
                               const char* tooltip, int32_t dpi)
{
    GuiCell at = cell;
    // The caller's cell may span several columns, but each of the three controls must take one, or
    // Yes would land under the label.
    at.columns = 1;
    GuiControl* row = Dlg_CreateChild(parent, GUI_LABEL, label, at, labelWidth, ROW_HEIGHT, GUI_NO_ID, dpi);
    ++at.column;
    GuiControl* yes = Dlg_CreateChild(parent, GUI_CHECK, "Yes", at, YES_NO_WIDTH, ROW_HEIGHT, id, dpi);
    ++at.column;
    // No takes what its row leaves, so that a wider list of the rows above widens No's cell and
    // not the gap between Yes and No.
    GuiControl* no =
        Dlg_CreateChild(parent, GUI_CHECK, "No", at, YES_NO_WIDTH, ROW_HEIGHT, id + 1, dpi, GUI_STYLE_FILL);
    if (tooltip) {
        Dlg_AddTooltip(row, tooltip);
        Dlg_AddTooltip(yes, tooltip);
        Dlg_AddTooltip(no, tooltip);
    }
    return row;
}

void Dlg_CheckYesNo(GuiWindow* window, int32_t id, int32_t value)
{
    // The two boxes are separate checks, so both are set on each call; this relies on No having
    // the id after Yes.
    Gui_SetCheck(window, id, value != 0);
    Gui_SetCheck(window, id + 1, value == 0);
}

void Dlg_CreateButtonRow(GuiWindow* dialog, GuiCell cell, std::span<const DlgButton> buttons, size_t leading,
                         int32_t dpi)
{
    const int32_t area = Gui_AddArea(dialog, cell, GUI_STYLE_FILL);
    for (size_t i = 0; i < buttons.size(); ++i) {
        const DlgButton& button = buttons[i];
        // The first button of the end pushes the rest there.
        const uint32_t style = i == leading ? GUI_STYLE_TRAIL : GUI_STYLE_NONE;
        Dlg_CreateChild(dialog, button.isDefault ? GUI_DEFAULT_BUTTON : GUI_BUTTON, button.text,
                        {area, static_cast<int32_t>(i), 0}, button.width, BUTTON_HEIGHT, button.id, dpi, style);
        if (button.isDefault)
            Gui_SetDefaultButton(dialog, button.id);
    }
}

void Dlg_CreateWindow(GuiWindow* dialog, GuiWindow* owner, const char* title, int32_t width, int32_t height,
                      int32_t dpi)
{
    Gui_OpenWindow(dialog, owner, title, Dlg_Scale(width, dpi), Dlg_Scale(height, dpi), Dlg_Scale(DIALOG_OFFSET_X, dpi),
                   Dlg_Scale(DIALOG_OFFSET_Y, dpi));
}

void Dlg_RunModal(GuiWindow* owner, GuiWindow* dialog, int32_t* result, bool escapeAllowed)
{
    // With a null pointer an Escape has no variable to write to, so the dialog stays open.
    dialog->escapeResult = escapeAllowed ? result : nullptr;
    Gui_EnableWindow(owner, false);
    Gui_ShowWindow(dialog);
    // A result that is already nonzero ends the loop before any event is handled, so the caller
    // must set it to 0 first.
    while (*result == 0) {
        if (Gui_QuitRequested()) {
            *result = -1;
            break;
        }
        Gui_RunOnce();
    }
    Gui_EnableWindow(owner, true);
    Gui_DestroyWindow(dialog);
    Gui_PresentWindow(owner);
}
