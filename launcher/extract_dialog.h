// The Extract Earlier Areas window: the extraction runs on a worker thread while the window shows
// its progress, then one message tells what was found. The window cannot be closed before the
// worker has ended.
#pragma once

#include "launcher/extraction.h"
#include "launcher/gui.h"

#include <array>

constexpr int32_t EXTRACT_ID_STATUS = 900;
constexpr int32_t EXTRACT_MSG_DONE = 0x8014; // the worker's end

struct ExtractBlock {
    GuiWindow window;
    int32_t result = 0;
    int32_t count = 0; // prototypes with an index after the run
    std::array<char, EXTRACT_REPORT_SIZE> report{};
};

void Dlg_ExtractDialog(GuiWindow* owner, int32_t dpi);
void Dlg_ExtractWndProc(GuiWindow* window, int32_t id, int32_t code);
void Dlg_ExtractThread(ExtractBlock* block);
// Sets the status text, from the worker thread.
void Dlg_ExtractProgress(void* block, const char* text);
// The open window (for tests), or null.
GuiWindow* Dlg_ExtractWindow();
