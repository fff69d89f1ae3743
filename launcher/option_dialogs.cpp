/*
 * Placeholders for four launcher dialogs, plus the formatter of prototype dates. Each dialog
 * passes its own flag from s_optionDialogs to SayNotBuilt, so one dialog's message does not
 * silence another's. Those that return a value answer 0, which callers read as nothing changed.
 */
#include "launcher/option_dialogs.h"

#include <cstdio>

namespace {

constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void SayNotBuilt(bool* told, const char* dialog)
{
    if (*told)
        return;
    *told = true;
    std::fprintf(stderr, "[brenmoriat] launcher: the %s dialog is not built yet\n", dialog);
}

struct OptionDialogsState {
    bool qolTold = false;
    bool modsTold = false;
    bool extractTold = false;
    bool earlierTold = false;
};
OptionDialogsState s_optionDialogs;

} // namespace

int Dlg_QolDialog(GuiWindow*, PortSettings*, int32_t)
{
    SayNotBuilt(&s_optionDialogs.qolTold, "QoLs");
    return 0;
}

int Dlg_ModsDialog(GuiWindow*, PortSettings*, int32_t)
{
    SayNotBuilt(&s_optionDialogs.modsTold, "Mods");
    return 0;
}

void Dlg_ExtractDialog(GuiWindow*, int32_t)
{
    SayNotBuilt(&s_optionDialogs.extractTold, "Extract Earlier Areas");
}

int Dlg_EarlierDialog(GuiWindow*, PortSettings*, int32_t)
{
    SayNotBuilt(&s_optionDialogs.earlierTold, "Load Earlier Areas");
    return 0;
}

void Dlg_FormatProtoDate(const char* name, char* out, int size)
{
    int year = 0, month = 0, day = 0;
    // The month is checked before it indexes MONTHS. 1999-04-05 becomes "Apr 5, 1999", as %d drops
    // the leading zero; 1999-13-05 has no month 13 and is copied unchanged.
    if (std::sscanf(name, "%d-%d-%d", &year, &month, &day) == 3 && month >= 1 && month <= 12)
        std::snprintf(out, size, "%s %d, %d", MONTHS[month - 1], day, year);
    else
        std::snprintf(out, size, "%s", name);
}
