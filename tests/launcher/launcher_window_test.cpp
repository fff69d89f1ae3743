#include "launcher/keys_dialog.h"
#include "launcher/mods_dialog.h"
#include "tests/support/mods_folder.h"
#include "tests/launcher/launcher_fixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <climits>
#include <filesystem>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int WAIT_SECONDS = 15;

// The real windows on the X server (run under xvfb-run); input comes through the server as a
// user's would. The server has no window manager and may show other tests' windows: the window
// to click is raised first, and the window to type in takes the focus.
class LauncherWindow : public LauncherModel {
protected:
    void SetUp() override
    {
        LauncherModel::SetUp();
        ASSERT_EQ(Gui_Init(nullptr, nullptr), 1) << "the window tests need an X display (xvfb-run)";
        Gui_UseDisplay(true);
    }
    void TearDown() override
    {
        if (W()->open)
            Gui_DestroyWindow(W());
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        LauncherModel::TearDown();
    }
};

Display* XDisplay()
{
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// Runs the events until done() holds; false when it still does not after the bound.
bool PumpUntil(const std::function<bool()>& done, int seconds = WAIT_SECONDS)
{
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds) * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (done())
            return true;
        g_usleep(10000);
    }
    return false;
}

bool Viewable(GuiWindow* window)
{
    if (!window || !window->window || !gtk_widget_get_realized(window->window))
        return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(XDisplay(), gdk_x11_window_get_xid(gtk_widget_get_window(window->window)),
                                &attributes) &&
           attributes.map_state == IsViewable;
}

// A press and release of the left button over the middle of the control.
void ClickControl(GuiWindow* window, int32_t id)
{
    GtkWidget* widget = Gui_Control(window, id)->widget;
    GdkWindow* target = gtk_widget_get_window(widget);
    gdk_window_raise(gtk_widget_get_window(window->window));
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    gint x = 0, y = 0;
    gdk_window_get_origin(target, &x, &y);
    Display* display = XDisplay();
    XTestFakeMotionEvent(display, -1, x + allocation.x + allocation.width / 2, y + allocation.y + allocation.height / 2,
                         CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

void PressKey(GuiWindow* window, KeySym key)
{
    Display* display = XDisplay();
    XSetInputFocus(display, gdk_x11_window_get_xid(gtk_widget_get_window(window->window)), RevertToPointerRoot,
                   CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
    XFlush(display);
}

void ShowMainWindow()
{
    Launcher_Start();
    Gui_ShowWindow(Launcher_Window());
    ASSERT_TRUE(PumpUntil([] { return Viewable(Launcher_Window()); }));
}

TEST_F(LauncherWindow, AClickOnAControlRewritesTheFile)
{
    ShowMainWindow();
    ClickControl(W(), LAUNCHER_ID_DEBUG_MENU + 1);
    ASSERT_TRUE(PumpUntil([this] { return FileHas("DebugMenu=No"); }));
    EXPECT_TRUE(Gui_IsChecked(W(), LAUNCHER_ID_DEBUG_MENU + 1));
    EXPECT_FALSE(Gui_IsChecked(W(), LAUNCHER_ID_DEBUG_MENU));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Gui_Control(W(), LAUNCHER_ID_DEBUG_MENU + 1)->widget)));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Gui_Control(W(), LAUNCHER_ID_DEBUG_MENU)->widget)));

    // A plain box clicked again stays checked: the program sets the pair.
    ClickControl(W(), LAUNCHER_ID_DEBUG_MENU + 1);
    ClickControl(W(), LAUNCHER_ID_PGXP);
    ASSERT_TRUE(PumpUntil([this] { return FileHas("PGXP=Yes"); }));
    EXPECT_TRUE(FileHas("DebugMenu=No"));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Gui_Control(W(), LAUNCHER_ID_DEBUG_MENU + 1)->widget)));
}

TEST_F(LauncherWindow, PlayStartsTheGameProgramWithNoArgumentsInItsFolder)
{
    // The stand-in game notes its argument count, its folder and whether a file the launcher
    // held open reached it.
    WriteTextFile(folder / "brenmoriat", "#!/bin/sh\n"
                                         "if [ -e /proc/$$/fd/$HELD_FD ]; then held=held; else held=closed; fi\n"
                                         "printf '%s\\n' \"$#\" \"$(pwd)\" \"$held\" > started.tmp\n"
                                         "mv started.tmp started.txt\n");
    ASSERT_EQ(chmod((folder / "brenmoriat").c_str(), 0755), 0);
    std::filesystem::create_directories(folder / "disc");
    WriteTextFile(folder / "disc/game.cue", "FILE \"game.bin\" BINARY\n");
    const int held = open("/dev/null", O_RDONLY); // without close-on-exec
    ASSERT_GE(held, 3);
    ScopedEnv heldFd("HELD_FD", std::to_string(held).c_str());

    ShowMainWindow();
    ClickControl(W(), LAUNCHER_ID_PLAY);
    ASSERT_TRUE(PumpUntil([] { return Gui_QuitRequested(); }));
    EXPECT_FALSE(W()->open);
    ASSERT_TRUE(PumpUntil([this] { return FileExists(folder / "started.txt"); }));
    char realFolder[PATH_MAX];
    ASSERT_NE(realpath(folder.path().c_str(), realFolder), nullptr);
    EXPECT_EQ(ReadTextFile(folder / "started.txt"), "0\n" + std::string(realFolder) + "\nclosed\n");
    EXPECT_TRUE(FileHas("Display=Fullscreen"));
    close(held);
}

TEST_F(LauncherWindow, AKeyIsChosenInTheKeysDialogByPressingIt)
{
    ShowMainWindow();
    // The dialog runs its own loop inside the click's handling: a timer drives it from there.
    struct Drive {
        int step = 0;
        gint64 deadline = 0;
    } drive;
    drive.deadline = g_get_monotonic_time() + WAIT_SECONDS * G_USEC_PER_SEC;
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* d = static_cast<Drive*>(data);
            GuiWindow* dialog = Dlg_KeysWindow();
            if (g_get_monotonic_time() > d->deadline) {
                if (dialog)
                    Gui_UserClose(dialog); // ends the dialog; the test then fails on the file
                return G_SOURCE_REMOVE;
            }
            if (d->step == 0 && Viewable(dialog)) {
                ClickControl(dialog, KEYS_ID_FIRST_SLOT + ACTION_UP);
                d->step = 1;
            } else if (d->step == 1 && Dlg_KeysButtonText(ACTION_UP) == "Press a key...") {
                PressKey(dialog, GDK_KEY_q);
                d->step = 2;
            } else if (d->step == 2 && Dlg_KeysButtonText(ACTION_UP) == "Q") {
                ClickControl(dialog, KEYS_ID_OK);
                d->step = 3;
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        &drive);
    ClickControl(W(), LAUNCHER_ID_KEYBOARD);
    ASSERT_TRUE(PumpUntil([&] { return drive.step == 3 && !Dlg_KeysWindow() && FileHas("Up=Q"); }, WAIT_SECONDS + 5));
    // Up took Q from Look Right, which took Up's W.
    EXPECT_NE(File().find("\n[Keys]\nUp=Q\nDown=S\nLeft=A\nRight=D\nCross=Space\nCircle=F\nSquare=V\nTriangle=R\n"
                          "L1=C\nL2=W\n"),
              std::string::npos);
}

// The list control with checks, mirrored into its GTK tree view: the rows, a user's check, and
// OK writing the enabled mod.
TEST_F(LauncherWindow, TheModsDialogMirrorsItsListIntoTheWidgets)
{
    const std::string name = "beta" + std::string(56, 'a');
    ModsFolder_WriteMod(folder.path(), name, "name=Beta\n", {});
    Start();
    Gui_ShowWindow(W());
    struct Probe {
        int32_t rows = -1;
        gboolean checked = FALSE;
        int32_t turns = 0;
        int32_t width = 0;
    } probe;
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto* p = static_cast<Probe*>(data);
            GuiWindow* w = Dlg_ModsWindow();
            if (!w)
                return ++p->turns < 20 * WAIT_SECONDS ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
            Gui_UserCheckItem(w, MODS_ID_LIST, 1);
            // The About panel shows the mod's long path: the dialog keeps its width.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            gtk_window_get_size(GTK_WINDOW(w->window), &p->width, nullptr);
            GtkWidget* scrolled = Gui_Control(w, MODS_ID_LIST)->widget;
            GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(scrolled))));
            p->rows = gtk_tree_model_iter_n_children(model, nullptr);
            GtkTreeIter iter;
            if (gtk_tree_model_iter_nth_child(model, &iter, nullptr, 1))
                gtk_tree_model_get(model, &iter, 0, &p->checked, -1);
            Gui_UserClick(w, MODS_ID_OK);
            return G_SOURCE_REMOVE;
        },
        &probe);
    Gui_UserClick(W(), LAUNCHER_ID_MODS);
    EXPECT_EQ(probe.width, 640);
    EXPECT_EQ(probe.rows, 2);
    EXPECT_TRUE(probe.checked);
    ASSERT_EQ(Launcher_Settings()->modCount, 1);
    EXPECT_EQ(Launcher_Settings()->mods[0], name);
}

} // namespace
