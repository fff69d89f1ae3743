// The dialogs of the quality-of-life options, the mods, the extraction of prototypes and the
// earlier areas. Not built yet, but for the prototype date's display form: each dialog says once
// that it is not built and changes nothing.
#pragma once

#include "launcher/gui.h"
#include "platform/settings.h"

int Dlg_QolDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi);
int Dlg_ModsDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi);
void Dlg_ExtractDialog(GuiWindow* owner, int32_t dpi);
// 1 when a map was chosen (EarlierAreas and Area changed).
int Dlg_EarlierDialog(GuiWindow* owner, PortSettings* settings, int32_t dpi);

// A prototype's date folder "YYYY-MM-DD" as "Apr 14, 1999"; any other name as it is.
void Dlg_FormatProtoDate(const char* name, char* out, int size);
