#include "launcher/earlier_dialog.h"
#include "launcher/extract_dialog.h"
#include "launcher/joystick_dialog.h"
#include "launcher/keys_dialog.h"
#include "launcher/mods_dialog.h"
#include "launcher/qol_dialog.h"
#include "launcher/updater.h"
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
#include <set>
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

// The top-level window under the pointer (no window manager reparents them).
Window TopLevelUnderPointer(Display* display)
{
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return child;
}

// A press and release of the left button over the middle of the control. Other tests' game
// windows open at the same corner of the shared display and may cover it: the window is raised
// until the pointer's spot shows it.
void ClickControl(GuiWindow* window, int32_t id)
{
    constexpr int RAISE_TRIES = 50;
    GtkWidget* widget = Gui_Control(window, id)->widget;
    GdkWindow* target = gtk_widget_get_window(widget);
    GdkWindow* top = gtk_widget_get_window(window->window);
    Display* display = XDisplay();
    for (int attempt = 0; attempt < RAISE_TRIES; ++attempt) {
        gdk_window_raise(top);
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        gint x = 0, y = 0;
        gdk_window_get_origin(target, &x, &y);
        XTestFakeMotionEvent(display, -1, x + allocation.x + allocation.width / 2,
                             y + allocation.y + allocation.height / 2, CurrentTime);
        XSync(display, False);
        if (TopLevelUnderPointer(display) == gdk_x11_window_get_xid(top))
            break;
        g_usleep(20000);
    }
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

// The layout's faults in a window that is shown: a label whose text does not fit the room it is
// given (its natural size, or for a wrapped text its height at the width it got), or that lies
// outside one of its containers, and two controls that overlap (a group holds its controls).
// Labels of controls meant to cut their text (GUI_STYLE_ELLIPSIZE and GUI_STYLE_PATH: paths,
// status lines, a mod's title) are exempt from the width; every other label, those of buttons,
// check boxes and group titles too, must show its whole text.
class LayoutCheck {
public:
    explicit LayoutCheck(GuiWindow* window) : window_(window)
    {
        for (int32_t i = 0; i < window->count; ++i) {
            const GuiControl& control = window->controls[i];
            if (control.kind == GUI_LABEL && (control.style & (GUI_STYLE_ELLIPSIZE | GUI_STYLE_PATH)))
                cut_.insert(control.widget);
        }
    }

    std::vector<std::string> Faults()
    {
        CheckLabels(window_->window);
        CheckOverlaps();
        return faults_;
    }

private:
    static std::string Rect(const GdkRectangle& r)
    {
        return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
               std::to_string(r.y);
    }

    // The widget's allocation in the window's coordinates.
    GdkRectangle InWindow(GtkWidget* widget) const
    {
        GdkRectangle r;
        gtk_widget_get_allocation(widget, &r);
        gint x = 0, y = 0;
        gtk_widget_translate_coordinates(widget, window_->window, 0, 0, &x, &y);
        r.x = x;
        r.y = y;
        return r;
    }

    void CheckLabel(GtkWidget* widget)
    {
        GtkLabel* label = GTK_LABEL(widget);
        const char* text = gtk_label_get_text(label);
        if (!text[0])
            return;
        const std::string name = "\"" + std::string(text) + "\"";
        GdkRectangle r;
        gtk_widget_get_allocation(widget, &r);
        // The text measured on its own, as the label would lay it out with room enough.
        PangoLayout* layout = gtk_widget_create_pango_layout(widget, text);
        const bool wraps = gtk_label_get_line_wrap(label);
        if (wraps) {
            pango_layout_set_width(layout, r.width * PANGO_SCALE);
            pango_layout_set_wrap(layout, gtk_label_get_line_wrap_mode(label));
        }
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        g_object_unref(layout);
        if (!cut_.count(widget) && (width > r.width || pango_layout_is_ellipsized(gtk_label_get_layout(label))))
            faults_.push_back(name + " needs " + std::to_string(width) + " pixels across, has " +
                              std::to_string(r.width));
        if (height > r.height)
            faults_.push_back(name + " needs " + std::to_string(height) + " pixels down, has " +
                              std::to_string(r.height));
        for (GtkWidget* outer = gtk_widget_get_parent(widget); outer; outer = gtk_widget_get_parent(outer)) {
            gint x = 0, y = 0;
            gtk_widget_translate_coordinates(widget, outer, 0, 0, &x, &y);
            if (x < 0 || y < 0 || x + r.width > gtk_widget_get_allocated_width(outer) ||
                y + r.height > gtk_widget_get_allocated_height(outer))
                faults_.push_back(name + " reaches outside its " + G_OBJECT_TYPE_NAME(outer));
        }
    }

    void CheckLabels(GtkWidget* widget)
    {
        if (!gtk_widget_get_mapped(widget))
            return;
        if (GTK_IS_LABEL(widget))
            CheckLabel(widget);
        if (GTK_IS_CONTAINER(widget))
            gtk_container_forall(
                GTK_CONTAINER(widget),
                [](GtkWidget* child, gpointer self) { static_cast<LayoutCheck*>(self)->CheckLabels(child); }, this);
    }

    static bool Holds(const GdkRectangle& outer, const GdkRectangle& inner)
    {
        return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
               inner.y + inner.height <= outer.y + outer.height;
    }

    void CheckOverlaps()
    {
        for (int32_t i = 0; i < window_->count; ++i) {
            const GuiControl& a = window_->controls[i];
            if (!a.widget || !gtk_widget_get_mapped(a.widget))
                continue;
            for (int32_t j = i + 1; j < window_->count; ++j) {
                const GuiControl& b = window_->controls[j];
                if (!b.widget || !gtk_widget_get_mapped(b.widget))
                    continue;
                const GdkRectangle ra = InWindow(a.widget), rb = InWindow(b.widget);
                if (!gdk_rectangle_intersect(&ra, &rb, nullptr) || (a.kind == GUI_GROUP && Holds(ra, rb)) ||
                    (b.kind == GUI_GROUP && Holds(rb, ra)))
                    continue;
                faults_.push_back("\"" + a.text + "\" (" + Rect(ra) + ") overlaps \"" + b.text + "\" (" + Rect(rb) +
                                  ")");
            }
        }
    }

    GuiWindow* window_;
    std::set<GtkWidget*> cut_;
    std::vector<std::string> faults_;
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

// The check itself, on a window laid out the old way: controls at fixed places whose labels cut
// their texts to the widths they were given.
TEST_F(LauncherWindow, TheLayoutCheckFindsCutAndOverlappingLabels)
{
    GuiWindow window;
    window.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window.window), fixed);
    const struct {
        const char* text;
        int x, width;
        uint32_t style;
    } labels[] = {{"Parameters", 0, 20, GUI_STYLE_NONE},             // cut: a fault
                  {"/a/long/path/to/a/mod", 10, 20, GUI_STYLE_PATH}, // cut as meant, but overlaps the first
                  {"Fits", 200, 0, GUI_STYLE_NONE}};
    for (const auto& l : labels) {
        GtkWidget* label = gtk_label_new(l.text);
        if (l.width > 0) {
            gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
            gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
            gtk_widget_set_size_request(label, l.width, -1);
        }
        gtk_fixed_put(GTK_FIXED(fixed), label, l.x, 0);
        GuiControl& control = window.controls[window.count++];
        control.widget = label;
        control.text = l.text;
        control.style = l.style;
    }
    gtk_widget_show_all(window.window);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(window.controls[2].widget); }));
    const std::vector<std::string> faults = LayoutCheck(&window).Faults();
    gtk_widget_destroy(window.window);
    ASSERT_EQ(faults.size(), 2u) << Joined(faults);
    EXPECT_EQ(faults[0].rfind("\"Parameters\" needs ", 0), 0u) << faults[0];
    EXPECT_EQ(faults[1].rfind("\"Parameters\" (", 0), 0u) << faults[1];
    EXPECT_NE(faults[1].find("overlaps \"/a/long/path/to/a/mod\""), std::string::npos) << faults[1];
}

// Each window as it first shows, in the toolkit's own font and in a larger one: the main window,
// then each dialog opened from it. A dialog is checked when it is mapped (the extraction's and the
// update check's windows can end before an event of the test's would reach them), then closed;
// the message boxes that follow are answered.
TEST_F(LauncherWindow, EveryWindowShowsEachLabelWholeAndNoControlOverlapsAnother)
{
    // A mod whose name and folder are longer than the About panel: they are cut, not widening it.
    ModsFolder_WriteMod(folder.path(), "a-mod-folder-with-a-name-far-longer-than-the-panel-is-wide",
                        "name=A Mod Whose Title Is Longer Than The Panel Of The Dialog\nauthor=Someone\n"
                        "description=Changes things.\nrequires=needed-file.bin\n",
                        {});
    AreaIndexWriter index;
    index.Unit("under1", 1);
    index.Format(1);
    index.Write(folder.path(), "1999-06-18");

    struct Watch {
        GuiWindow* (*window)() = nullptr;
        void (*prepare)(GuiWindow*) = nullptr; // what the dialog shows when it is checked
        bool checked = false;
        std::vector<std::string> faults;
    } watch;
    const struct {
        const char* name;
        int32_t button;
        GuiWindow* (*window)();
        void (*prepare)(GuiWindow*);
    } dialogs[] = {
        {"Keyboard and Mouse", LAUNCHER_ID_KEYBOARD, Dlg_KeysWindow, nullptr},
        {"Joystick", LAUNCHER_ID_JOYSTICK, Dlg_JoystickWindow, nullptr},
        {"QoLs", LAUNCHER_ID_QOLS, Dlg_QolWindow, nullptr},
        {"Mods", LAUNCHER_ID_MODS, Dlg_ModsWindow, [](GuiWindow* w) { Gui_UserSelect(w, MODS_ID_LIST, 1); }},
        {"Load Earlier Areas", LAUNCHER_ID_EARLIER, Dlg_EarlierWindow, nullptr},
        {"Extract Earlier Areas", LAUNCHER_ID_EXTRACT, Dlg_ExtractWindow, nullptr},
        {"Update", LAUNCHER_ID_UPDATE, Update_ProgressWindow, nullptr},
    };
    const guint mapSignal = g_signal_lookup("map", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(
        mapSignal, 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            GtkWidget* widget = GTK_WIDGET(g_value_get_object(&values[0]));
            if (GTK_IS_MESSAGE_DIALOG(widget)) {
                g_idle_add(
                    [](gpointer box) -> gboolean {
                        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
                        return G_SOURCE_REMOVE;
                    },
                    widget);
                return TRUE;
            }
            GuiWindow* dialog = w->window ? w->window() : nullptr;
            if (!dialog || dialog->window != widget || w->checked)
                return TRUE;
            // A window is mapped once its size is given: its children are laid out.
            if (w->prepare) {
                w->prepare(dialog);
                gtk_container_check_resize(GTK_CONTAINER(dialog->window));
            }
            w->checked = true;
            w->faults = LayoutCheck(dialog).Faults();
            if (dialog->onClose)
                g_idle_add(
                    [](gpointer self) -> gboolean {
                        auto* watched = static_cast<Watch*>(self);
                        if (GuiWindow* open = watched->window())
                            Gui_UserClose(open);
                        return G_SOURCE_REMOVE;
                    },
                    w);
            return TRUE;
        },
        &watch, nullptr);
    GtkSettings* toolkit = gtk_settings_get_default();
    gchar* ownFont = nullptr;
    g_object_get(toolkit, "gtk-font-name", &ownFont, nullptr);
    for (const char* font : {static_cast<const char*>(ownFont), "Sans 15"}) {
        SCOPED_TRACE(font ? font : "no font");
        g_object_set(toolkit, "gtk-font-name", font, nullptr);
        if (W()->open)
            Gui_DestroyWindow(W());
        Update_WaitForCheck(10000); // the first start-up's check, before the next starts
        ShowMainWindow();
        {
            SCOPED_TRACE("main window");
            EXPECT_EQ(Joined(LayoutCheck(W()).Faults()), "");
        }
        for (const auto& dialog : dialogs) {
            SCOPED_TRACE(dialog.name);
            watch = Watch{dialog.window, dialog.prepare, false, {}};
            // A bound: a dialog still open then is closed, and the test fails on it.
            const guint bound = g_timeout_add_seconds(
                WAIT_SECONDS,
                [](gpointer self) -> gboolean {
                    if (GuiWindow* open = static_cast<Watch*>(self)->window())
                        Gui_UserClose(open);
                    return G_SOURCE_CONTINUE;
                },
                &watch);
            Gui_UserClick(W(), dialog.button); // returns when the dialog has closed
            g_source_remove(bound);
            EXPECT_TRUE(watch.checked);
            EXPECT_EQ(Joined(watch.faults), "");
            EXPECT_EQ(dialog.window(), nullptr);
        }
    }
    g_object_set(toolkit, "gtk-font-name", ownFont, nullptr);
    g_free(ownFont);
    g_signal_remove_emission_hook(mapSignal, hook);
}

} // namespace
