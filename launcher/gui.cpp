/*
 * Builds the launcher's windows on GTK 3 while keeping a plain model of every control, so the same
 * program also runs with no display. Program calls change the model first and then copy the change
 * to the widget under a Mirroring guard, which stops the widget's signal from coming back as a
 * command. A user's act takes the other road: a GTK signal handler calls a Gui_User function,
 * which checks that window and control accept it, updates the model and reports through the
 * window's callbacks. Other threads use Gui_Post and Gui_PostText, whose queue is emptied on the
 * main loop. Gui_Init comes before the first window, and Gui_RunOnce is called repeatedly until
 * Gui_QuitRequested.
 */
#include "launcher/gui.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace {

// Without a display a text is measured at this many pixels a character.
constexpr int32_t HEADLESS_CHARACTER_WIDTH = 7;
// Returned by Gui_ScrollBarWidth when there is no scroll bar to measure.
constexpr int32_t HEADLESS_SCROLL_BAR_WIDTH = 16;
constexpr int32_t DEFAULT_DPI = 96;
// Spaces of the layout at 96 dpi: around the client area, inside a group box, between cells.
constexpr int32_t WINDOW_MARGIN = 12;
// Left, right and bottom of a group's grid; the top has its own smaller space because the title
// already stands there.
constexpr int32_t GROUP_MARGIN = 10;
constexpr int32_t GROUP_TOP_MARGIN = 4; // below the group's title
constexpr int32_t CELL_SPACING = 8;
// The windows keep the compact look of the sizes they were drawn at: the theme's padding is cut.
constexpr const char* COMPACT_CSS = "button { padding: 1px 4px; min-height: 0; }\n"
                                    "combobox button { padding: 1px 4px; min-height: 0; }\n"
                                    "entry { padding: 1px 4px; min-height: 0; }\n";

// A command or a text posted from another thread.
struct GuiPost {
    // Kept as a bare pointer, so the GuiWindow object must still exist when the post is delivered,
    // even if its window has been closed by then.
    GuiWindow* window;
    int32_t id;
    // Used by commands alone; Gui_PostText leaves it 0.
    int32_t code;
    bool isText;
    std::string text;
};

// State shared by the whole module. Only posts, under postLock, and the atomic display are touched
// by posting threads; the other fields have no lock and belong to the thread that runs the
// windows.
struct GuiState {
    bool opened = false;               // GTK is open on a display
    std::atomic<bool> display = false; // the windows are made on it (read by posting threads)
    bool quit = false;
    bool mirroring = false; // set while the program's change is copied to a widget
    // Stands in for the user: Gui_RunOnce calls it when no post is waiting, and a false result
    // ends the run.
    std::function<bool()> headlessScript;
    // Result of every Gui_MessageBox without a display.
    int headlessAnswer = 0;
    std::vector<std::string> headlessMessages;
    // Path Gui_ChooseFile returns without a display; empty acts as a cancelled dialog.
    std::string headlessChoice;
    std::mutex postLock; // guards posts, which other threads append to
    std::deque<GuiPost> posts;
};
GuiState s_gui;

// Hands over what other threads posted; true when there was anything.
bool DeliverPosts()
{
    std::deque<GuiPost> posts;
    {
        // The queue is swapped out under the lock and delivered after it is released. A handler
        // may therefore post again without locking the same mutex twice, and what it posts waits
        // for the next delivery.
        std::lock_guard<std::mutex> lock(s_gui.postLock);
        posts.swap(s_gui.posts);
    }
    for (GuiPost& post : posts) {
        // Checked for each post, not once, because the command just delivered may have closed the
        // window that the next one names.
        if (!post.window->open)
            continue;
        if (post.isText)
            Gui_SetText(post.window, post.id, post.text.c_str());
        else if (post.window->onCommand)
            post.window->onCommand(post.window, post.id, post.code);
    }
    // The loop removes nothing from the local queue, so this is true even when every post was
    // dropped for a closed window.
    return !posts.empty();
}

// Runs once per scheduled post. The first call hands over everything queued so far, so the later
// ones may find nothing, which is harmless.
gboolean OnPosted(gpointer)
{
    DeliverPosts();
    return G_SOURCE_REMOVE;
}

// Callable from any thread. The post is queued before the idle call is scheduled, so OnPosted
// finds it; g_idle_add may itself be called from any thread. Without a display nothing is
// scheduled and Gui_RunOnce picks the post up.
void Post(GuiPost post)
{
    {
        std::lock_guard<std::mutex> lock(s_gui.postLock);
        s_gui.posts.push_back(std::move(post));
    }
    if (s_gui.display)
        g_idle_add(OnPosted, nullptr);
}

// Copies the program's change to the widgets without it coming back as a command.
class Mirroring {
public:
    // The former value is kept so that guards can nest. Gui_AddItem holds one while MirrorRow
    // makes another: the inner one puts back true, and signals stay ignored until the outer one
    // ends.
    Mirroring() : previous_(std::exchange(s_gui.mirroring, true)) {}
    ~Mirroring() { s_gui.mirroring = previous_; }
    Mirroring(const Mirroring&) = delete;
    Mirroring& operator=(const Mirroring&) = delete;

private:
    bool previous_;
};

// The control id that Gui_AddControl stored on the outermost widget. For a list that is the
// scrolled window, so handlers that get the tree view must ask its parent.
int32_t WidgetId(GtkWidget* widget)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "gui-id"));
}

void OnButtonClicked(GtkWidget* widget, gpointer window)
{
    if (!s_gui.mirroring)
        Gui_UserClick(static_cast<GuiWindow*>(window), WidgetId(widget));
}

// GTK has already turned the box when this runs, so it is first put back to the model's state.
// With an unchecked GUI_AUTO_CHECK the click shows it checked, the guard block unchecks it, and
// Gui_UserClick then checks model and widget together. A GUI_CHECK stays unchecked unless the
// handler calls Gui_SetCheck.
void OnCheckToggled(GtkWidget* widget, gpointer data)
{
    if (s_gui.mirroring)
        return;
    auto* window = static_cast<GuiWindow*>(data);
    const int32_t id = WidgetId(widget);
    GuiControl* control = Gui_Control(window, id);
    if (!control)
        return;
    // The model decides: the click itself changes nothing until the program sets the check (or,
    // for a box that checks itself, until the click below turns it).
    {
        Mirroring mirroring;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), control->checked);
    }
    Gui_UserClick(window, id);
}

// GTK gives -1 when no item is active; Gui_UserSelect drops that as out of range.
void OnComboChanged(GtkWidget* widget, gpointer window)
{
    if (!s_gui.mirroring)
        Gui_UserSelect(static_cast<GuiWindow*>(window), WidgetId(widget),
                       gtk_combo_box_get_active(GTK_COMBO_BOX(widget)));
}

void OnEntryChanged(GtkWidget* widget, gpointer window)
{
    if (!s_gui.mirroring)
        Gui_UserType(static_cast<GuiWindow*>(window), WidgetId(widget), gtk_entry_get_text(GTK_ENTRY(widget)));
}

// Columns of a list's store, not of its view: LIST_CHECK has a view column only with
// GUI_STYLE_CHECKS, and the text ones appear through Gui_AddColumn. LIST_COLUMNS is their number
// and must stay last.
enum ListColumn : int32_t { LIST_CHECK, LIST_TEXT, LIST_SECOND, LIST_COLUMNS };

// Works only for a GUI_LIST that has a widget. It relies on MakeList putting the tree view
// straight into the scrolled window, with no container between them.
GtkTreeView* ListView(GuiControl* control)
{
    return GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(control->widget)));
}

GtkListStore* ListStore(GuiControl* control)
{
    return GTK_LIST_STORE(gtk_tree_view_get_model(ListView(control)));
}

// The lists are flat, so the first index is the row. A missing path gives -1, which AcceptingItem
// refuses.
int32_t PathRow(GtkTreePath* path)
{
    const gint* indices = path ? gtk_tree_path_get_indices(path) : nullptr;
    return indices ? indices[0] : -1;
}

void OnListSelection(GtkTreeSelection* selection, gpointer window)
{
    if (s_gui.mirroring)
        return;
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    // Nothing selected is not reported: the user's acts can move a selection, while clearing it in
    // the model is left to the program.
    if (!gtk_tree_selection_get_selected(selection, &model, &iter))
        return;
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    const int32_t row = PathRow(path);
    gtk_tree_path_free(path);
    GtkWidget* view = GTK_WIDGET(gtk_tree_selection_get_tree_view(selection));
    Gui_UserSelect(static_cast<GuiWindow*>(window), WidgetId(gtk_widget_get_parent(view)), row);
}

// A toggle renderer changes nothing by itself; the tick moves when Gui_UserCheckItem updates the
// model and MirrorRow writes the store. The path is text such as "3", which for a flat list is the
// row number.
void OnListToggled(GtkCellRendererToggle* renderer, gchar* path, gpointer window)
{
    if (s_gui.mirroring)
        return;
    GtkWidget* list = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(renderer), "gui-list"));
    Gui_UserCheckItem(static_cast<GuiWindow*>(window), WidgetId(list), static_cast<int32_t>(std::atoi(path)));
}

void OnListActivated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer window)
{
    Gui_UserActivate(static_cast<GuiWindow*>(window), WidgetId(gtk_widget_get_parent(GTK_WIDGET(view))), PathRow(path));
}

// Makes the tree view inside a scrolled window and returns the latter, which becomes the control's
// widget. It starts with no text column and hidden headers, so item texts show only after
// Gui_AddColumn.
GtkWidget* MakeList(GuiWindow* window, uint32_t style)
{
    GtkListStore* store = gtk_list_store_new(LIST_COLUMNS, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference to the store; dropping this one lets the store go with the
    // view.
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    if (style & GUI_STYLE_CHECKS) {
        GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
        // A cell renderer is no widget and has no parent to ask, so it carries the list whose id
        // OnListToggled needs.
        g_object_set_data(G_OBJECT(toggle), "gui-list", scrolled);
        g_signal_connect(toggle, "toggled", G_CALLBACK(OnListToggled), window);
        gtk_tree_view_append_column(
            GTK_TREE_VIEW(view), gtk_tree_view_column_new_with_attributes("", toggle, "active", LIST_CHECK, nullptr));
    }
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), "changed", G_CALLBACK(OnListSelection), window);
    g_signal_connect(view, "row-activated", G_CALLBACK(OnListActivated), window);
    return scrolled;
}

// Rewrites a whole store row from the three item vectors. The index must be valid in them, so
// callers change the vectors first; a row the store does not have is skipped.
void MirrorRow(GuiControl* control, int32_t index)
{
    if (!control->widget || control->kind != GUI_LIST)
        return;
    Mirroring mirroring;
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(ListStore(control)), &iter, nullptr, index))
        return;
    gtk_list_store_set(ListStore(control), &iter, LIST_CHECK, static_cast<gboolean>(control->itemChecks[index]),
                       LIST_TEXT, control->items[index].c_str(), LIST_SECOND, control->secondColumn[index].c_str(), -1);
}

// Runs before GTK's own key handling, so the window's onKey sees a key ahead of the focused
// widget. TRUE keeps the key from GTK; FALSE lets it go on, for instance to an entry. If the
// translation fails, the key value of the event is used as it came.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer window)
{
    // The key as it is without Shift, so that a key has one name whatever is held; Num Lock
    // decides what the numeric pad's keys are.
    guint key = event->keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    guint base = 0;
    if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                            static_cast<GdkModifierType>(event->state & GDK_MOD2_MASK), event->group,
                                            &base, nullptr, nullptr, nullptr))
        key = base;
    return Gui_UserKey(static_cast<GuiWindow*>(window), key) ? TRUE : FALSE;
}

// Returning TRUE stops GTK from destroying the window itself. A disabled window, or one without
// onClose, therefore stays open.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer window)
{
    Gui_UserClose(static_cast<GuiWindow*>(window));
    return TRUE; // the window's own handler destroys it
}

// Makes the widget for a kind and connects the handler that reports the user's acts. The result
// still has GTK's floating reference, which Attach passes to a grid or releases.
GtkWidget* MakeWidget(GuiWindow* window, GuiKind kind, const char* text, uint32_t style)
{
    GtkWidget* widget = nullptr;
    switch (kind) {
    case GUI_LABEL:
        widget = gtk_label_new(text);
        // Right wins when both alignment styles are set. A wrapped text starts at the top of its
        // cell, since Attach gives it the full height; others are centred on their line.
        gtk_label_set_xalign(GTK_LABEL(widget), (style & GUI_STYLE_RIGHT)    ? 1.0f
                                                : (style & GUI_STYLE_CENTRE) ? 0.5f
                                                                             : 0.0f);
        gtk_label_set_yalign(GTK_LABEL(widget), (style & GUI_STYLE_WRAP) ? 0.0f : 0.5f);
        // A plain label is as wide as its text. A wrapped or cut one keeps the width it is given
        // (its text flows within it, or a long line loses its end or middle) instead of widening
        // the window; a word longer than the width is broken too.
        if (style & (GUI_STYLE_WRAP | GUI_STYLE_ELLIPSIZE | GUI_STYLE_PATH))
            gtk_label_set_max_width_chars(GTK_LABEL(widget), 1);
        // Wrapping wins over cutting when both are asked for, and a path is cut in its middle so
        // that its beginning and file name remain visible.
        if (style & GUI_STYLE_WRAP) {
            gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
            gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
        } else if (style & (GUI_STYLE_ELLIPSIZE | GUI_STYLE_PATH)) {
            gtk_label_set_ellipsize(GTK_LABEL(widget),
                                    (style & GUI_STYLE_PATH) ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END);
        }
        break;
    case GUI_GROUP:
        widget = gtk_frame_new(text);
        break;
    case GUI_BUTTON:
    case GUI_DEFAULT_BUTTON:
        widget = gtk_button_new_with_label(text);
        g_signal_connect(widget, "clicked", G_CALLBACK(OnButtonClicked), window);
        break;
    case GUI_CHECK:
    case GUI_AUTO_CHECK:
        widget = gtk_check_button_new_with_label(text);
        g_signal_connect(widget, "toggled", G_CALLBACK(OnCheckToggled), window);
        break;
    case GUI_COMBO: {
        widget = gtk_combo_box_text_new();
        // Long items are cut with an ellipsis, so that a list keeps the width it is given.
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(widget));
        if (cells)
            g_object_set(cells->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        g_list_free(cells);
        g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), window);
        break;
    }
    case GUI_LIST:
        widget = MakeList(window, style);
        break;
    case GUI_EDIT:
        widget = gtk_entry_new();
        // Lowers the entry's natural width to one character, so that the width passed to
        // Gui_AddControl or the cell decides its size.
        gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
        // Enter in the entry presses the button chosen with Gui_SetDefaultButton.
        gtk_entry_set_activates_default(GTK_ENTRY(widget), TRUE);
        // Set before the handler is connected, so the initial text is not reported as typed.
        gtk_entry_set_text(GTK_ENTRY(widget), text);
        g_signal_connect(widget, "changed", G_CALLBACK(OnEntryChanged), window);
        break;
    }
    if (style & GUI_STYLE_DISABLED)
        gtk_widget_set_sensitive(widget, FALSE);
    return widget;
}

// Converts a space given at 96 dpi to the screen's. At 144 dpi 12 becomes 18; at 120 dpi 10 gives
// 12.5, which rounds to 13.
int32_t ScaleSpace(int32_t value)
{
    return static_cast<int32_t>(std::lround(value * Gui_ScreenDpi() / static_cast<double>(DEFAULT_DPI)));
}

GtkWidget* MakeGrid()
{
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), ScaleSpace(CELL_SPACING));
    gtk_grid_set_row_spacing(GTK_GRID(grid), ScaleSpace(CELL_SPACING));
    return grid;
}

// The bottom takes the same space as the sides; only the top can differ, as a group needs below
// its title.
void SetMargins(GtkWidget* widget, int32_t top, int32_t sides)
{
    gtk_widget_set_margin_top(widget, top);
    gtk_widget_set_margin_bottom(widget, sides);
    gtk_widget_set_margin_start(widget, sides);
    gtk_widget_set_margin_end(widget, sides);
}

// Puts a widget in its cell: across the room its row leaves with FILL, at the row's end with
// TRAIL; lists, groups and wrapped texts take their cell's height, the rest sit in its middle.
// A cell of no area (a full window) gets nothing: the widget is dropped and false returned.
bool Attach(GuiWindow* window, GtkWidget* widget, const GuiCell& cell, GuiKind kind, uint32_t style)
{
    if (cell.area < 0 || cell.area >= window->areaCount || !window->areas[cell.area]) {
        // A new widget has only a floating reference. Sinking it and then releasing it frees the
        // widget, which no container will ever own.
        g_object_ref_sink(widget);
        g_object_unref(widget);
        return false;
    }
    if (style & (GUI_STYLE_FILL | GUI_STYLE_TRAIL))
        gtk_widget_set_hexpand(widget, TRUE);
    // TRAIL is tested first and so wins over FILL. A check box without FILL keeps its own width at
    // the cell's start; everything else stretches across the cell.
    gtk_widget_set_halign(widget, (style & GUI_STYLE_TRAIL) ? GTK_ALIGN_END
                                  : (kind == GUI_CHECK || kind == GUI_AUTO_CHECK) && !(style & GUI_STYLE_FILL)
                                      ? GTK_ALIGN_START
                                      : GTK_ALIGN_FILL);
    const bool tall = kind == GUI_LIST || kind == GUI_GROUP || (kind == GUI_LABEL && (style & GUI_STYLE_WRAP));
    gtk_widget_set_valign(widget, tall ? GTK_ALIGN_FILL : GTK_ALIGN_CENTER);
    // Spans below one count as one, so a cell that leaves them at 0 is still valid.
    gtk_grid_attach(GTK_GRID(window->areas[cell.area]), widget, cell.column, cell.row, std::max(cell.columns, 1),
                    std::max(cell.rows, 1));
    return true;
}

// A new area's index, its grid made when there is a display; -1 when the window has none left.
int32_t NewArea(GuiWindow* window)
{
    // The index is taken even without a display, where the grid stays null, so area numbers are
    // the same in both modes.
    if (window->areaCount >= GUI_MAX_AREAS) {
        std::fprintf(stderr, "[brenmoriat] launcher: a window holds at most %d areas\n", GUI_MAX_AREAS);
        return -1;
    }
    const int32_t area = window->areaCount++;
    if (window->window)
        window->areas[area] = MakeGrid();
    return area;
}

// The first control with the id that a command or a change can name.
GuiControl* Find(GuiWindow* window, int32_t id)
{
    // GUI_NO_ID is refused because several controls, such as every group, may carry it. With any
    // other repeated id the earliest added control answers.
    if (!window || id == GUI_NO_ID)
        return nullptr;
    for (int32_t i = 0; i < window->count; ++i)
        if (window->controls[i].id == id)
            return &window->controls[i];
    return nullptr;
}

void Dispatch(GuiWindow* window, int32_t id, int32_t code)
{
    if (window->onCommand)
        window->onCommand(window, id, code);
}

// The gate for the user's acts, used by the Gui_User functions for controls. Program calls such as
// Gui_SetText skip it, so a disabled control can still be changed by code.
bool Accepts(GuiWindow* window, const GuiControl* control)
{
    return control && window->open && window->enabled && control->enabled;
}

// The list control when it takes the user's act on one of its items, else null.
GuiControl* AcceptingItem(GuiWindow* window, int32_t id, int32_t index)
{
    GuiControl* control = Find(window, id);
    return Accepts(window, control) && index >= 0 && index < static_cast<int32_t>(control->items.size()) ? control
                                                                                                         : nullptr;
}

// The text cut to a number of UTF-8 characters.
std::string CutCharacters(const char* text, int32_t characters)
{
    std::string out(text);
    if (characters <= 0)
        return out;
    int32_t seen = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. Cutting "aéb" (61
        // C3 A9 62) to 2: 61 and C3 raise seen to 2, A9 is passed over, and at 62 seen equals 2,
        // so the text is resized to 3 bytes, "aé".
        if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80 && seen++ == characters) {
            out.resize(i);
            break;
        }
    }
    return out;
}

// Brings the widget's selection in line with control->selected, where -1 clears it. Any kind but
// GUI_LIST is treated as a drop-down list, so callers pass only those two kinds.
void MirrorSelection(GuiControl* control)
{
    if (!control->widget)
        return;
    Mirroring mirroring;
    if (control->kind != GUI_LIST) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(control->widget), control->selected);
        return;
    }
    GtkTreeSelection* selection = gtk_tree_view_get_selection(ListView(control));
    if (control->selected < 0) {
        gtk_tree_selection_unselect_all(selection);
        return;
    }
    // The -1 ends the index list, it is not a row.
    GtkTreePath* path = gtk_tree_path_new_from_indices(control->selected, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_view_scroll_to_cell(ListView(control), path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
}

void MirrorText(GuiControl* control)
{
    if (!control->widget)
        return;
    Mirroring mirroring;
    switch (control->kind) {
    case GUI_LABEL:
        gtk_label_set_text(GTK_LABEL(control->widget), control->text.c_str());
        break;
    case GUI_GROUP:
        gtk_frame_set_label(GTK_FRAME(control->widget), control->text.c_str());
        break;
    case GUI_EDIT:
        // Written only when it differs. Gui_UserType comes here after each keystroke, and
        // replacing an equal text could disturb the cursor of the user who is typing.
        if (control->text != gtk_entry_get_text(GTK_ENTRY(control->widget)))
            gtk_entry_set_text(GTK_ENTRY(control->widget), control->text.c_str());
        break;
    // These show their items; their text lives in the model alone.
    case GUI_COMBO:
    case GUI_LIST:
        break;
    // Buttons and both kinds of check box, since a GTK check box is a button too.
    default:
        gtk_button_set_label(GTK_BUTTON(control->widget), control->text.c_str());
        break;
    }
}

} // namespace

// Returns 1 when GTK could open a display; without one gtk_init_check fails instead of ending the
// program. GTK and the style sheet are set up once, but each call sets display again, so a later
// call also undoes Gui_UseDisplay(false).
int Gui_Init(int* argc, char*** argv)
{
    if (!s_gui.opened && gtk_init_check(argc, argv)) {
        s_gui.opened = true;
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, COMPACT_CSS, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The screen keeps its own reference to the provider.
        g_object_unref(css);
    }
    s_gui.display = s_gui.opened;
    return s_gui.display ? 1 : 0;
}

// GDK reports a negative resolution when none is set; that falls back to 96, as does running
// without a display.
int32_t Gui_ScreenDpi()
{
    if (!s_gui.display)
        return DEFAULT_DPI;
    const double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
    return resolution > 0 ? static_cast<int32_t>(std::lround(resolution)) : DEFAULT_DPI;
}

// Resets the whole GuiWindow, so callbacks and controls must be set after this call, not before.
// An owner with a widget makes it a modal dialog placed relative to the owner: owner at 100,80
// with offsets 20,30 opens at 120,110. Area 0 is the client area in both modes. The window's
// address is handed to the signal handlers, so the object must not move while it is open.
void Gui_OpenWindow(GuiWindow* window, GuiWindow* owner, const char* title, int32_t width, int32_t height,
                    int32_t offsetX, int32_t offsetY)
{
    *window = GuiWindow{};
    window->open = true;
    if (!s_gui.display) {
        NewArea(window);
        return;
    }
    window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtkWindow = GTK_WINDOW(window->window);
    gtk_window_set_title(gtkWindow, title);
    gtk_window_set_resizable(gtkWindow, FALSE);
    if (owner && owner->window) {
        gtk_window_set_transient_for(gtkWindow, GTK_WINDOW(owner->window));
        gtk_window_set_modal(gtkWindow, TRUE);
        gtk_window_set_type_hint(gtkWindow, GDK_WINDOW_TYPE_HINT_DIALOG);
        gtk_window_set_skip_taskbar_hint(gtkWindow, TRUE);
        int32_t x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(owner->window), &x, &y);
        gtk_window_move(gtkWindow, x + offsetX, y + offsetY);
    }
    // The client area's grid, inside the window's margin; the size given is its least.
    const int32_t area = NewArea(window);
    GtkWidget* grid = window->areas[area];
    const int32_t margin = ScaleSpace(WINDOW_MARGIN);
    SetMargins(grid, margin, margin);
    // The margins lie outside the grid's own size and are taken off first. At 96 dpi a width of
    // 400 asks for a 376 pixel grid, which with 12 on both sides is 400 again.
    gtk_widget_set_size_request(grid, std::max(width - 2 * margin, 0), std::max(height - 2 * margin, 0));
    gtk_container_add(GTK_CONTAINER(window->window), grid);
    g_signal_connect(window->window, "key-press-event", G_CALLBACK(OnKeyPress), window);
    g_signal_connect(window->window, "delete-event", G_CALLBACK(OnDelete), window);
}

void Gui_ShowWindow(GuiWindow* window)
{
    if (window->window)
        gtk_widget_show_all(window->window);
}

// The widget goes before the reset, which would lose the pointer to it. The reset also drops
// controls and callbacks, so the GuiWindow can be opened again.
void Gui_DestroyWindow(GuiWindow* window)
{
    if (window->window)
        gtk_widget_destroy(window->window);
    *window = GuiWindow{};
}

// A disabled window refuses clicks, typing, item acts, keys and closing, with or without a
// display.
void Gui_EnableWindow(GuiWindow* window, bool enabled)
{
    // The owner of a modal GTK dialog takes no input already; the flag keeps the model the same.
    window->enabled = enabled;
}

void Gui_PresentWindow(GuiWindow* window)
{
    if (window->window)
        gtk_window_present(GTK_WINDOW(window->window));
}

void Gui_SetBusyCursor(GuiWindow* window, bool busy)
{
    // A window that is not yet realized has no GDK window to carry a cursor.
    if (!window->window || !gtk_widget_get_window(window->window))
        return;
    GdkDisplay* display = gtk_widget_get_display(window->window);
    // A null cursor gives the window back the usual one.
    GdkCursor* cursor = busy ? gdk_cursor_new_for_display(display, GDK_WATCH) : nullptr;
    gdk_window_set_cursor(gtk_widget_get_window(window->window), cursor);
    if (cursor)
        g_object_unref(cursor);
    // Sends the change at once: a caller that now works without returning to the main loop would
    // otherwise leave the old cursor on screen.
    gdk_display_flush(display);
}

// Adds the control to the model and, when the window has a widget, to its cell. If the cell has no
// usable area the control stays in the model with a null widget, and later calls on it still work.
// Returns null only when the window is full. Width and height are least sizes in pixels; 0 or less
// leaves them to GTK.
GuiControl* Gui_AddControl(GuiWindow* window, GuiKind kind, const char* text, GuiCell cell, int32_t width,
                           int32_t height, int32_t id, uint32_t style)
{
    if (window->count >= GUI_MAX_CONTROLS) {
        std::fprintf(stderr, "[brenmoriat] launcher: a window holds at most %d controls\n", GUI_MAX_CONTROLS);
        return nullptr;
    }
    GuiControl& control = window->controls[window->count++];
    control.id = id;
    control.kind = kind;
    control.text = text;
    control.enabled = (style & GUI_STYLE_DISABLED) == 0;
    control.style = style;
    if (!window->window)
        return &control;
    GtkWidget* widget = MakeWidget(window, kind, text, style);
    // Stored before the widget can be shown, since handlers find the control through it.
    g_object_set_data(G_OBJECT(widget), "gui-id", GINT_TO_POINTER(id));
    // A drop-down list's height is that of its open list; closed it keeps the height GTK gives it.
    gtk_widget_set_size_request(widget, width > 0 ? width : -1, kind == GUI_COMBO || height <= 0 ? -1 : height);
    control.widget = Attach(window, widget, cell, kind, style) ? widget : nullptr;
    return &control;
}

// Returns the new area's index, or -1 when none is left. If the parent cell is unusable the index
// is still returned but its grid is null, so widgets later put there are dropped by Attach while
// their controls remain. GUI_LABEL is passed for its placement: centred in height, filling the
// width.
int32_t Gui_AddArea(GuiWindow* window, GuiCell cell, uint32_t style)
{
    const int32_t area = NewArea(window);
    if (area >= 0 && window->areas[area] && !Attach(window, window->areas[area], cell, GUI_LABEL, style))
        window->areas[area] = nullptr;
    return area;
}

// Adds the frame as a control without an id and returns the area inside it, or -1 when controls or
// areas have run out. The group cannot be found again by id, so its title is fixed here.
int32_t Gui_AddGroup(GuiWindow* window, const char* text, GuiCell cell, int32_t width, int32_t height)
{
    GuiControl* group = Gui_AddControl(window, GUI_GROUP, text, cell, width, height, GUI_NO_ID);
    const int32_t area = group ? NewArea(window) : -1;
    if (area < 0 || !window->areas[area])
        return area;
    GtkWidget* grid = window->areas[area];
    if (group->widget) {
        SetMargins(grid, ScaleSpace(GROUP_TOP_MARGIN), ScaleSpace(GROUP_MARGIN));
        gtk_container_add(GTK_CONTAINER(group->widget), grid);
    } else {
        // The frame was dropped, so its grid would have no owner: it is freed and the slot
        // cleared, and later widgets for this area are dropped as well.
        g_object_ref_sink(grid);
        g_object_unref(grid);
        window->areas[area] = nullptr;
    }
    return area;
}

GuiControl* Gui_Control(GuiWindow* window, int32_t id)
{
    return Find(window, id);
}

void Gui_SetTooltip(GuiControl* control, const char* text)
{
    if (!control)
        return;
    control->tooltip = text;
    if (control->widget)
        gtk_widget_set_tooltip_text(control->widget, text);
}

// GTK accepts a default widget only once it can be a default, hence the order. Without a widget
// nothing is recorded in the model.
void Gui_SetDefaultButton(GuiWindow* window, int32_t id)
{
    GuiControl* control = Find(window, id);
    if (!control || !control->widget || !window->window)
        return;
    gtk_widget_set_can_default(control->widget, TRUE);
    gtk_window_set_default(GTK_WINDOW(window->window), control->widget);
}

// Sets the text without reporting GUI_NOTIFY_TEXT. Entries are cut to their maximum length here,
// so the model holds what the widget can show; an unknown id is ignored.
void Gui_SetText(GuiWindow* window, int32_t id, const char* text)
{
    if (GuiControl* control = Find(window, id)) {
        control->text = control->kind == GUI_EDIT ? CutCharacters(text, control->maxLength) : std::string(text);
        MirrorText(control);
    }
}

// Meant for the two check box kinds, whose widgets are toggle buttons. The window's onCommand is
// not called.
void Gui_SetCheck(GuiWindow* window, int32_t id, bool checked)
{
    GuiControl* control = Find(window, id);
    if (!control)
        return;
    control->checked = checked;
    if (control->widget) {
        Mirroring mirroring;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control->widget), checked);
    }
}

void Gui_Enable(GuiWindow* window, int32_t id, bool enabled)
{
    GuiControl* control = Find(window, id);
    if (!control)
        return;
    control->enabled = enabled;
    if (control->widget)
        gtk_widget_set_sensitive(control->widget, enabled);
}

// A limit of 0 means none, both for the GTK entry and for CutCharacters, which applies it to the
// model's text.
void Gui_SetMaxLength(GuiWindow* window, int32_t id, int32_t characters)
{
    GuiControl* control = Find(window, id);
    if (!control)
        return;
    control->maxLength = characters;
    if (control->widget && control->kind == GUI_EDIT)
        gtk_entry_set_max_length(GTK_ENTRY(control->widget), characters);
}

// Adds one entry to all three item vectors, which must keep the same length because one index is
// used for them all.
void Gui_AddItem(GuiWindow* window, int32_t id, const char* text)
{
    GuiControl* control = Find(window, id);
    if (!control)
        return;
    control->items.emplace_back(text);
    control->secondColumn.emplace_back();
    control->itemChecks.push_back(false);
    if (!control->widget)
        return;
    Mirroring mirroring;
    if (control->kind == GUI_LIST) {
        GtkTreeIter iter;
        // The new row is empty and last in the store, so it matches the last index of the vectors,
        // from which MirrorRow fills it.
        gtk_list_store_append(ListStore(control), &iter);
        MirrorRow(control, static_cast<int32_t>(control->items.size()) - 1);
        return;
    }
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(control->widget), text);
}

void Gui_ClearItems(GuiWindow* window, int32_t id)
{
    GuiControl* control = Find(window, id);
    if (!control)
        return;
    control->items.clear();
    control->secondColumn.clear();
    control->itemChecks.clear();
    control->selected = -1;
    if (!control->widget)
        return;
    // Emptying the widget can change its selection; the guard keeps that from being reported, as
    // selected is already -1.
    Mirroring mirroring;
    if (control->kind == GUI_LIST)
        gtk_list_store_clear(ListStore(control));
    else
        gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(control->widget));
}

// The first call shows the item text, the second the second column, and further calls do nothing.
// The latest title decides whether the headers show, so an empty one hides them for both columns.
void Gui_AddColumn(GuiWindow* window, int32_t id, const char* title, int32_t width)
{
    GuiControl* control = Find(window, id);
    if (!control || control->kind != GUI_LIST || !control->widget)
        return;
    GtkTreeView* view = ListView(control);
    // The check column counts as a view column but shows no text. With checks, a new list has 1
    // column and 0 text columns, so the next one added shows LIST_TEXT.
    const int32_t textColumns =
        static_cast<int32_t>(gtk_tree_view_get_n_columns(view)) - ((control->style & GUI_STYLE_CHECKS) ? 1 : 0);
    if (textColumns >= 2)
        return;
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    g_object_set(text, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
        title, text, "text", textColumns == 0 ? LIST_TEXT : LIST_SECOND, nullptr);
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(column, width);
    gtk_tree_view_append_column(view, column);
    gtk_tree_view_set_headers_visible(view, title[0] != '\0');
}

void Gui_SetSecondColumn(GuiWindow* window, int32_t id, int32_t index, const char* text)
{
    GuiControl* control = Find(window, id);
    if (!control || index < 0 || index >= static_cast<int32_t>(control->items.size()))
        return;
    control->secondColumn[index] = text;
    MirrorRow(control, index);
}

void Gui_SetItemCheck(GuiWindow* window, int32_t id, int32_t index, bool checked)
{
    GuiControl* control = Find(window, id);
    if (!control || index < 0 || index >= static_cast<int32_t>(control->items.size()))
        return;
    control->itemChecks[index] = checked;
    MirrorRow(control, index);
}

bool Gui_IsItemChecked(GuiWindow* window, int32_t id, int32_t index)
{
    const GuiControl* control = Find(window, id);
    return control && index >= 0 && index < static_cast<int32_t>(control->itemChecks.size()) &&
           control->itemChecks[index];
}

// Turns the item's check, and records the item in changedItem before the callback runs, so that
// the handler can tell which one it was.
void Gui_UserCheckItem(GuiWindow* window, int32_t id, int32_t index)
{
    GuiControl* control = AcceptingItem(window, id, index);
    if (!control)
        return;
    Gui_SetItemCheck(window, id, index, !control->itemChecks[index]);
    control->changedItem = index;
    Dispatch(window, id, GUI_NOTIFY_CHECK);
}

void Gui_UserActivate(GuiWindow* window, int32_t id, int32_t index)
{
    GuiControl* control = AcceptingItem(window, id, index);
    if (!control)
        return;
    control->changedItem = index;
    Dispatch(window, id, GUI_NOTIFY_ACTIVATE);
}

// Removes the item from the three vectors and keeps the selection on the same item. With 3
// selected, deleting 1 moves the selection to 2, while deleting 3 leaves none.
void Gui_DeleteItem(GuiWindow* window, int32_t id, int32_t index)
{
    GuiControl* control = Find(window, id);
    if (!control || index < 0 || index >= static_cast<int32_t>(control->items.size()))
        return;
    control->items.erase(control->items.begin() + index);
    control->secondColumn.erase(control->secondColumn.begin() + index);
    control->itemChecks.erase(control->itemChecks.begin() + index);
    if (control->selected == index)
        control->selected = -1;
    else if (control->selected > index)
        --control->selected;
    if (control->widget) {
        Mirroring mirroring;
        GtkTreeIter iter;
        if (control->kind != GUI_LIST)
            gtk_combo_box_text_remove(GTK_COMBO_BOX_TEXT(control->widget), index);
        else if (gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(ListStore(control)), &iter, nullptr, index))
            gtk_list_store_remove(ListStore(control), &iter);
    }
    // Removing a row can make GTK change the selection on its own, so the model's is written back
    // afterwards.
    MirrorSelection(control);
}

// An index out of range clears the selection. Nothing is reported to the window, unlike
// Gui_UserSelect.
void Gui_Select(GuiWindow* window, int32_t id, int32_t index)
{
    GuiControl* control = Find(window, id);
    if (!control)
        return;
    control->selected = index >= 0 && index < static_cast<int32_t>(control->items.size()) ? index : -1;
    MirrorSelection(control);
}

// The pointer belongs to the control and holds until its text changes or the window is destroyed;
// copy it to keep it longer. An unknown id gives an empty string, not null.
const char* Gui_Text(GuiWindow* window, int32_t id)
{
    const GuiControl* control = Find(window, id);
    return control ? control->text.c_str() : "";
}

bool Gui_IsChecked(GuiWindow* window, int32_t id)
{
    const GuiControl* control = Find(window, id);
    return control && control->checked;
}

int32_t Gui_Selected(GuiWindow* window, int32_t id)
{
    const GuiControl* control = Find(window, id);
    return control ? control->selected : -1;
}

int32_t Gui_ItemCount(GuiWindow* window, int32_t id)
{
    const GuiControl* control = Find(window, id);
    return control ? static_cast<int32_t>(control->items.size()) : 0;
}

// The pointer refers to the stored item, so it must not be used after items are added, deleted or
// cleared.
const char* Gui_ItemText(GuiWindow* window, int32_t id, int32_t index)
{
    const GuiControl* control = Find(window, id);
    if (!control || index < 0 || index >= static_cast<int32_t>(control->items.size()))
        return "";
    return control->items[index].c_str();
}

// Called by the GTK handlers, and usable directly to act as the user without a display. A box that
// checks itself turns before the callback, so the handler reads the new state.
void Gui_UserClick(GuiWindow* window, int32_t id)
{
    GuiControl* control = Find(window, id);
    if (!Accepts(window, control))
        return;
    if (control->kind == GUI_AUTO_CHECK)
        Gui_SetCheck(window, id, !control->checked);
    Dispatch(window, id, GUI_NOTIFY_CLICKED);
}

// Reports the selection even when the item was selected already; an index out of range is ignored,
// so this cannot clear a selection.
void Gui_UserSelect(GuiWindow* window, int32_t id, int32_t index)
{
    GuiControl* control = AcceptingItem(window, id, index);
    if (!control)
        return;
    control->selected = index;
    MirrorSelection(control);
    Dispatch(window, id, GUI_NOTIFY_SELECTION);
}

void Gui_UserType(GuiWindow* window, int32_t id, const char* text)
{
    GuiControl* control = Find(window, id);
    if (!Accepts(window, control))
        return;
    // The limit is applied here as well, since without a display no GTK entry enforces it.
    control->text = CutCharacters(text, control->maxLength);
    MirrorText(control);
    Dispatch(window, id, GUI_NOTIFY_TEXT);
}

// The window's own onKey has first choice, so it can take Escape for itself. Otherwise Escape
// stores -1 where escapeResult points; the window is not closed here, that is left to the code
// that reads the result.
bool Gui_UserKey(GuiWindow* window, uint32_t key)
{
    if (!window->open || !window->enabled)
        return false;
    if (window->onKey && window->onKey(window, key))
        return true;
    if (window->escapeResult && key == GDK_KEY_Escape) {
        *window->escapeResult = -1;
        return true;
    }
    return false;
}

// Only asks: onClose decides whether the window is destroyed.
void Gui_UserClose(GuiWindow* window)
{
    if (window->open && window->enabled && window->onClose)
        window->onClose(window);
}

// Returns 1 for OK or Yes, and 0 for No or a closed box. The dialog runs its own main loop, so
// posted commands can reach handlers before this returns. Without a display the text is printed
// and recorded, and the prepared answer is returned at once.
int Gui_MessageBox(GuiWindow* owner, const char* text, const char* title, GuiMessageKind kind)
{
    if (!s_gui.display) {
        std::fprintf(stderr, "[brenmoriat] launcher: %s: %s\n", title, text);
        s_gui.headlessMessages.emplace_back(text);
        return s_gui.headlessAnswer;
    }
    // Indexed by the message kind, so its order has to follow GuiMessageKind.
    constexpr GtkMessageType TYPES[] = {GTK_MESSAGE_ERROR, GTK_MESSAGE_INFO, GTK_MESSAGE_WARNING};
    GtkWidget* box = gtk_message_dialog_new(
        owner && owner->window ? GTK_WINDOW(owner->window) : nullptr, GTK_DIALOG_MODAL, TYPES[kind],
        kind == GUI_MESSAGE_QUESTION ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), title);
    // Enter on a question answers No unless the user moves to Yes.
    if (kind == GUI_MESSAGE_QUESTION)
        gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
    const gint response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES ? 1 : 0;
}

// Returns 1 with the path copied, or 0 with path untouched when the user cancels or the name does
// not fit. The patterns array must end with a null pointer.
int Gui_ChooseFile(GuiWindow* owner, const char* title, const char* folder, const char* const* patterns, char* path,
                   int size)
{
    std::string chosen = s_gui.headlessChoice;
    if (s_gui.display) {
        GtkWidget* chooser = gtk_file_chooser_dialog_new(
            title, owner && owner->window ? GTK_WINDOW(owner->window) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
            "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
        GtkFileFilter* filter = gtk_file_filter_new();
        for (const char* const* pattern = patterns; *pattern; ++pattern)
            gtk_file_filter_add_pattern(filter, *pattern);
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
        chosen.clear();
        if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
            gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
            if (name)
                chosen = name;
            g_free(name);
        }
        gtk_widget_destroy(chooser);
    }
    // The ending zero needs a byte too: with a size of 260 a name of 259 bytes fits and one of 260
    // is refused.
    if (chosen.empty() || chosen.size() >= static_cast<size_t>(size))
        return 0;
    std::memcpy(path, chosen.c_str(), chosen.size() + 1);
    return 1;
}

// Pixels the text takes in the window's font. Without a widget characters are counted, not bytes,
// at 7 pixels each, so "Play" is 28.
int32_t Gui_TextWidth(GuiWindow* window, const char* text)
{
    if (!window->window)
        return static_cast<int32_t>(g_utf8_strlen(text, -1)) * HEADLESS_CHARACTER_WIDTH;
    PangoLayout* layout = gtk_widget_create_pango_layout(window->window, text);
    int32_t width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    return width;
}

int32_t Gui_ScrollBarWidth()
{
    if (!s_gui.display)
        return HEADLESS_SCROLL_BAR_WIDTH;
    GtkWidget* bar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, nullptr);
    // The bar is made only to be measured and never gets a parent, so this function takes the
    // reference and frees it below.
    g_object_ref_sink(bar);
    gint minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(bar, &minimum, &natural);
    g_object_unref(bar);
    return natural;
}

// Lets another thread send a command; it runs later on the thread of the main loop, and is dropped
// if the window is closed by then.
void Gui_Post(GuiWindow* window, int32_t id, int32_t code)
{
    Post({window, id, code, false, {}});
}

// The text is copied into the post, so the caller's buffer may be reused at once.
void Gui_PostText(GuiWindow* window, int32_t id, const char* text)
{
    Post({window, id, 0, true, text});
}

// One step of the main loop. With a display it waits for an event and handles it. Without one it
// delivers waiting posts first, and runs a script step only when there were none, so the script
// sees the results of earlier work. A missing script, or one returning false, requests the quit
// that ends the loop.
void Gui_RunOnce()
{
    if (s_gui.display) {
        g_main_context_iteration(nullptr, TRUE);
        return;
    }
    if (DeliverPosts())
        return;
    if (!s_gui.headlessScript || !s_gui.headlessScript())
        s_gui.quit = true;
}

// Sets a flag and interrupts nothing; the loop around Gui_RunOnce has to ask Gui_QuitRequested.
void Gui_RequestQuit()
{
    s_gui.quit = true;
}

bool Gui_QuitRequested()
{
    return s_gui.quit;
}

void Gui_SetHeadlessScript(std::function<bool()> step)
{
    s_gui.headlessScript = std::move(step);
}

void Gui_SetHeadlessAnswer(int answer)
{
    s_gui.headlessAnswer = answer;
}

void Gui_SetHeadlessChoice(const std::string& path)
{
    s_gui.headlessChoice = path;
}

const std::vector<std::string>& Gui_HeadlessMessages()
{
    return s_gui.headlessMessages;
}

// Puts the scripted state back to its start, so one headless run leaves nothing for the next. The
// display flag is not changed, and the queue is cleared under its lock because other threads may
// still post.
void Gui_ResetHeadless()
{
    s_gui.quit = false;
    s_gui.headlessScript = nullptr;
    s_gui.headlessAnswer = 0;
    s_gui.headlessMessages.clear();
    s_gui.headlessChoice.clear();
    std::lock_guard<std::mutex> lock(s_gui.postLock);
    s_gui.posts.clear();
}

// Switches between widgets and the bare model. It cannot turn a display on that Gui_Init did not
// open, and windows opened earlier keep what they were made with, so it belongs before
// Gui_OpenWindow.
void Gui_UseDisplay(bool use)
{
    s_gui.display = use && s_gui.opened;
}
