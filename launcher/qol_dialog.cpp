/*
 * Shows the options of ROWS as pairs of Yes/No boxes and edits a copy of the settings held in
 * s_qol. A click changes the copy and redraws the boxes from it; OK or Cancel sets the result that
 * the modal loop was given. The caller's settings are written only after OK. As s_qol is the
 * single state, one such dialog can be open at a time.
 */
#include "launcher/qol_dialog.h"

#include "launcher/dialog_frame.h"

#include <array>

namespace {

constexpr int32_t CLIENT_WIDTH = 464;
constexpr int32_t CLIENT_HEIGHT = 152;

struct QolRow {
    const char* label;
    const char* tooltip;
    int32_t yesId;
    // A pointer to the member, so that refresh and click handling serve each row with the same
    // code.
    int32_t PortSettings::*field;
};
constexpr std::array<QolRow, 2> ROWS = {{
    {"Add health and energy rechargers in Underworld",
     "Places a health and an energy recharger in the Underworld (under1). They stay hidden until Vael's scene in "
     "pillars1 shows that area's own.",
     QOL_ID_CHARGERS, &PortSettings::underworldChargers},
    {"Disable respawning enemies in block puzzles", "The Mirrowen of the block puzzle rooms stay dead once killed.",
     QOL_ID_NO_RESPAWN, &PortSettings::noPuzzleRespawn},
}};

struct QolState {
    PortSettings copy;
    GuiWindow window;
    // 0 while the dialog is open, 1 after OK, -1 after Cancel or closing.
    int32_t result = 0;
};
QolState s_qol;

void OnClose(GuiWindow*)
{
    s_qol.result = -1;
}

} // namespace

void Dlg_QolRefresh()
{
    for (const QolRow& row : ROWS)
        Dlg_CheckYesNo(&s_qol.window, row.yesId, s_qol.copy.*row.field);
}

void Dlg_QolWndProc(GuiWindow*, int32_t id, int32_t code)
{
    if (code != GUI_NOTIFY_CLICKED)
        return;
    for (const QolRow& row : ROWS) {
        // The No box has the id after its Yes box: 500 stores 1 in underworldChargers and 501
        // stores 0. Row ids must therefore lie at least two apart.
        if (id == row.yesId || id == row.yesId + 1) {
            s_qol.copy.*row.field = id == row.yesId ? 1 : 0;
            Dlg_QolRefresh();
            return;
        }
    }
    if (id == QOL_ID_OK)
        s_qol.result = 1;
    else if (id == QOL_ID_CANCEL)
        s_qol.result = -1;
}

int Dlg_QolDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi)
{
    s_qol.copy = *settings;
    s_qol.result = 0;
    GuiWindow* w = &s_qol.window;
    Dlg_CreateWindow(w, owner, "QoLs", CLIENT_WIDTH, CLIENT_HEIGHT, dpi);
    w->onCommand = Dlg_QolWndProc;
    w->onClose = OnClose;
    const int32_t group = Dlg_CreateGroup(w, "Quality-of-Life Improvements", {GUI_WINDOW_AREA, 0, 0}, 440, 92, dpi);
    for (size_t k = 0; k < ROWS.size(); ++k)
        Dlg_CreateYesNoRow(w, {group, 0, static_cast<int32_t>(k)}, ROWS[k].label, 300, ROWS[k].yesId, ROWS[k].tooltip,
                           dpi);
    static constexpr DlgButton BUTTONS[] = {{"OK", QOL_ID_OK, 84, true}, {"Cancel", QOL_ID_CANCEL, 84}};
    Dlg_CreateButtonRow(w, {GUI_WINDOW_AREA, 0, 1}, BUTTONS, 0, dpi);
    Dlg_QolRefresh();
    Dlg_RunModal(owner, w, &s_qol.result, true);
    if (s_qol.result != 1)
        return 0;
    // Fields are copied back one by one, so a new row needs its own line here.
    settings->noPuzzleRespawn = s_qol.copy.noPuzzleRespawn;
    settings->underworldChargers = s_qol.copy.underworldChargers;
    settings->forgivingAbbeyJumps = s_qol.copy.forgivingAbbeyJumps;
    return 1;
}

GuiWindow* Dlg_QolWindow()
{
    return s_qol.window.open ? &s_qol.window : nullptr;
}
