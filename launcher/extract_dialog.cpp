/*
 * Runs the extraction on a worker thread behind a modal progress window. The worker calls
 * Extract_Run, whose progress texts are posted to the status label, and posts EXTRACT_MSG_DONE at
 * its end. The window's handler turns that message into a nonzero result, which ends the modal
 * loop. Dlg_ExtractDialog then joins the worker and shows a summary from the count and the report
 * in the shared static block.
 */
#include "launcher/extract_dialog.h"

#include "launcher/dialog_frame.h"
#include "common/files.h"

#include <cstdio>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {

constexpr int32_t CLIENT_WIDTH = 420;
constexpr int32_t CLIENT_HEIGHT = 96;
// The report's full size, and 4500 bytes for the sentences around it and the proto folder's path.
constexpr int MESSAGE_SIZE = 4500 + EXTRACT_REPORT_SIZE;
constexpr const char* TITLE = "Extract Earlier Areas";
constexpr const char* EXAMPLE_ARCHIVE = "Gravenmark - Brenmoriat (Jun 18, 1999 prototype).7z";

ExtractBlock s_extract;

} // namespace

void Dlg_ExtractProgress(void* block, const char* text)
{
    Gui_PostText(&static_cast<ExtractBlock*>(block)->window, EXTRACT_ID_STATUS, text);
}

void Dlg_ExtractThread(ExtractBlock* block)
{
    // The count is stored before the message is posted, and the window's thread reads it only
    // after the join.
    block->count = Extract_Run(Dlg_ExtractProgress, block, block->report.data(), EXTRACT_REPORT_SIZE);
    Gui_Post(&block->window, EXTRACT_MSG_DONE, 0);
}

void Dlg_ExtractWndProc(GuiWindow*, int32_t id, int32_t)
{
    if (id == EXTRACT_MSG_DONE)
        s_extract.result = 1;
}

void Dlg_ExtractDialog(GuiWindow* owner, int32_t dpi)
{
    // The block is reused by each run, so it is reset before the worker starts and can write to
    // it.
    s_extract.result = 0;
    s_extract.count = 0;
    s_extract.report.fill('\0');
    GuiWindow* w = &s_extract.window;
    Dlg_CreateWindow(w, owner, TITLE, CLIENT_WIDTH, CLIENT_HEIGHT, dpi);
    w->onCommand = Dlg_ExtractWndProc; // no close handler: the window stays until the run has ended
    Dlg_CreateChild(w, GUI_LABEL,
                    "This can take some minutes the first time: each prototype's disc is unpacked, then its maps "
                    "are copied out.",
                    {GUI_WINDOW_AREA, 0, 0}, 388, 36, GUI_NO_ID, dpi, GUI_STYLE_WRAP | GUI_STYLE_FILL);
    Dlg_CreateChild(w, GUI_LABEL, "Looking at the proto folder...", {GUI_WINDOW_AREA, 0, 1}, 388, 24, EXTRACT_ID_STATUS,
                    dpi, GUI_STYLE_ELLIPSIZE | GUI_STYLE_FILL);
    std::thread worker;
    try {
        // Starting a thread can throw. The owner is not disabled yet at this point, so destroying
        // the window is all there is to undo.
        worker = std::thread(Dlg_ExtractThread, &s_extract);
    } catch (const std::system_error&) {
        Gui_DestroyWindow(w);
        return;
    }
    Dlg_RunModal(owner, w, &s_extract.result, false);
    // A quit request can end the modal loop before the worker is done; the join then waits for the
    // run, so that count and report are final below.
    worker.join();
    char text[MESSAGE_SIZE];
    const char* report = s_extract.report.data();
    // The count includes prototypes extracted by earlier runs. A run with nothing new to do
    // therefore has a count and an empty report, and gets the short message at the end.
    if (s_extract.count == 0) {
        char proto[PORT_PATH_SIZE];
        Earlier_ProtoFolder(proto, sizeof(proto));
        mkdir(proto, 0755); // the folder the message names; an existing one is what is wanted
        std::snprintf(text, sizeof(text),
                      "No prototype maps were found.\n\nPut the prototypes' archives (.7z or .zip, with the date in "
                      "their names, like \"%s\"), or their disc images in folders named by date (like 1999-06-18), "
                      "in:\n%s\n\n%s",
                      EXAMPLE_ARCHIVE, proto, report);
    } else if (report[0]) {
        std::snprintf(text, sizeof(text),
                      "The maps of %d prototypes are ready. Choose one with Load Earlier Areas.\n\n%s",
                      static_cast<int>(s_extract.count), report);
    } else {
        std::snprintf(text, sizeof(text), "The maps of %d prototypes are ready. Choose one with Load Earlier Areas.",
                      static_cast<int>(s_extract.count));
    }
    Gui_MessageBox(owner, text, TITLE, GUI_MESSAGE_INFO);
}

GuiWindow* Dlg_ExtractWindow()
{
    return s_extract.window.open ? &s_extract.window : nullptr;
}
