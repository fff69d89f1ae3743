/*
 * Runs a stack of menu pages in immediate mode: the item list and its text arena are emptied and
 * filled again by the top page's function every frame. Menu_Run then lays the items out, draws
 * them and passes one pad action to the selected item's callback, falling back to moving the
 * selection or going back a page. Only the stack, with each page's selection and layout, lasts
 * from frame to frame. Page functions and callbacks may change the stack while they run, so the
 * top entry is looked up again after each such call.
 */
#include "game/front_end/menu.h"
#include "engine/core/engine_log.h"

#include "engine/core/font.h"
#include "engine/core/game_tracker.h"
#include "engine/sound/sound.h"
#include "render/effects/primitives.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t PAD_UP = 0x1, PAD_DOWN = 0x2, PAD_LEFT = 0x4, PAD_RIGHT = 0x8, PAD_TRIANGLE = 0x10;
constexpr uint32_t PAD_CROSS = 0x80, PAD_L1 = 0x100, PAD_R1 = 0x200, PAD_START = 0x4000;
constexpr int32_t COLOUR_SELECTED = 0, COLOUR_ITEM = 1, COLOUR_HEADING = 3;
constexpr int32_t LINE_SIZE = 128; // one laid-out line of an item

// The interface sound of each menu sound; every one plays sound 5.
constexpr std::array<std::array<int32_t, 2>, MENU_SOUNDS> MENU_SOUND_TABLE = {
    {{5, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}}};

// How far the pointed cap at each end of a box reaches beyond its side.
constexpr int32_t BOX_CAP = 14;
constexpr int32_t FRAME_COLUMNS = 12;
// How much a one-pixel side column is shortened at its top and at its bottom, from the outermost
// column inwards; this rounds the frame's corners.
constexpr std::array<int32_t, 16> FRAME_INSETS = {40, 30, 20, 15, 10, 8, 6, 5, 4, 3, 2, 2, 1, 1, 1, 0};
constexpr int32_t DARK_BLEND = 0; // half the picture and half black
constexpr int32_t BOX_ENTRY = 1;  // drawn just before the text at the table's head

// A translucent black quad under the frame's text.
void DarkQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3)
{
    GameTracker* tracker = Game_GetTracker();
    if (!tracker->primPool || !tracker->orderingTable)
        return;
    Draw_FadeQuad(x0, y0, x1, y1, x2, y2, x3, y3, 0, 0, 0, DARK_BLEND, tracker->primPool,
                  &tracker->orderingTable[BOX_ENTRY]);
}

// Null for both an empty stack (0) and a cleared one (-1). The pointer is stale as soon as a page
// or callback pushes or pops.
MenuPageEntry* TopPage(FrontEndMenu* menu)
{
    return menu->depth > 0 ? &menu->pages[menu->depth - 1] : nullptr;
}

MenuCallback* CallbackOf(const MenuItem& item)
{
    return FunctionFromWord<MenuCallback>(item.callback);
}

int32_t AddItemV(FrontEndMenu* menu, MenuCallback* callback, int32_t argument, uint32_t flags, const char* format,
                 va_list arguments)
{
    if (menu->itemCount >= MENU_MAX_ITEMS)
        return 0;
    // The slot is filled before the text is known to fit, but it counts only once itemCount goes
    // up. A refusal below therefore leaves the list and the arena fill as they were.
    MenuItem& item = menu->items[menu->itemCount];
    item = {nullptr, callback ? FunctionWordOf(callback) : 0, argument, flags};
    int32_t length = 0;
    if (format) {
        const int32_t room = MENU_ARENA_SIZE - menu->arenaFill;
        char* text = menu->arena + menu->arenaFill;
        length = room > 0 ? std::vsnprintf(text, size_t(room), format, arguments) : -1;
        // vsnprintf returns the full length without the NUL, so the text must be shorter than the
        // room: with 10 bytes left, 9 characters fit and 10 are refused.
        if (length < 0 || length >= room)
            return 0;
        item.text = text;
        menu->arenaFill += length + 1;
    }
    menu->itemCount++;
    return length + 1;
}

// Bounds of everything drawn this frame.
struct Bounds {
    // Reversed extremes, so that the first Add sets all four. If nothing is drawn, left stays
    // greater than right, which Menu_Run tests before drawing a frame.
    int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    void Add(int32_t l, int32_t r, int32_t t, int32_t b)
    {
        left = std::min(left, l);
        right = std::max(right, r);
        top = std::min(top, t);
        bottom = std::max(bottom, b);
    }
};

// Lays one column of text out in lines no wider than width (a single word may be wider),
// broken at newlines and spaces; returns the lines drawn.
int32_t DrawColumn(const char* text, size_t length, int32_t left, int32_t width, bool centred, int32_t y,
                   int32_t lineHeight, int32_t colour, Bounds& bounds)
{
    char line[LINE_SIZE];
    const auto take = [&line, text](size_t from, size_t to) {
        // Both measuring and drawing use this copy, so a line longer than 127 characters is cut
        // the same way for each.
        const size_t n = std::min(to - from, size_t(LINE_SIZE - 1));
        std::memcpy(line, text + from, n);
        line[n] = '\0';
    };
    int32_t lines = 0;
    size_t start = 0;
    while (true) {
        // The first word always; then words while the line stays within the width.
        size_t lineEnd = start;
        size_t scan = start;
        while (true) {
            size_t wordEnd = scan;
            while (wordEnd < length && text[wordEnd] != ' ' && text[wordEnd] != '\n')
                wordEnd++;
            // The first word is not measured, which guarantees progress even when it is wider than
            // the column.
            if (scan > start) {
                take(start, wordEnd);
                // Leaves lineEnd at the previous word. If "NEW GAME" is too wide, lineEnd stays 3,
                // "NEW" is drawn and the next line starts at 4.
                if (Font_StringWidth(line) > width)
                    break;
            }
            lineEnd = wordEnd;
            if (wordEnd >= length || text[wordEnd] == '\n')
                break;
            scan = wordEnd + 1;
        }
        take(start, lineEnd);
        const int32_t lineWidth = Font_StringWidth(line);
        const int32_t x = centred ? left + width / 2 - lineWidth / 2 : left;
        const int32_t top = y + lines * lineHeight;
        Menu_DrawText(x, top, line, colour);
        bounds.Add(x, x + lineWidth, top, top + lineHeight);
        lines++;
        // Tested after drawing, so an empty column still counts as one line, and a newline at the
        // very end adds a blank one.
        if (lineEnd >= length)
            return lines;
        start = lineEnd + 1; // past the space or newline that ended the line
    }
}

// Draws the item's columns from y; returns the lines of its tallest column.
int32_t DrawItem(const MenuItem& item, const MenuLayout& layout, int32_t y, int32_t colour, Bounds& bounds)
{
    const char* text = item.text;
    if (!text)
        return 0;
    // The item's centred flag wins over its left flag, and the page's setting decides only when
    // neither is set.
    const bool centred = (item.flags & MENU_ITEM_CENTRED) || (!(item.flags & MENU_ITEM_LEFT) && layout.centred != 0);
    const int32_t tabs = int32_t(std::count(text, text + std::strlen(text), '\t'));
    // Tabs split the item into equal columns: two tabs in a width of 300 give three columns of
    // 100. Each column wraps on its own.
    const int32_t columnWidth = layout.width / (tabs + 1);
    // This depends on the page alone: x is the centre of a centred page even for an item that is
    // itself aligned left.
    const int32_t left = layout.centred ? layout.x - layout.width / 2 : layout.x;
    int32_t tallest = 0;
    for (int32_t column = 0; column <= tabs; ++column) {
        const char* tab = std::strchr(text, '\t');
        const size_t length = tab ? size_t(tab - text) : std::strlen(text);
        tallest = std::max(tallest, DrawColumn(text, length, left + column * columnWidth, columnWidth, centred, y,
                                               layout.lineHeight, colour, bounds));
        text += length + (tab ? 1 : 0);
    }
    return tallest;
}

// The range test matters because the selection may be -1, or may point past the end when a page
// adds fewer items than the frame before.
bool Selectable(const FrontEndMenu* menu, int32_t index)
{
    return index >= 0 && index < menu->itemCount && menu->items[index].callback != 0;
}

// The next item with a callback in the direction, wrapping; one lap at most. From a selection
// outside the items the search starts at the first (down) or the last (up) item.
int32_t StepSelection(const FrontEndMenu* menu, int32_t selected, int32_t step)
{
    const int32_t count = menu->itemCount;
    if (count == 0)
        return selected;
    int32_t index = selected;
    // Start one place outside the list, so that the first step lands on item 0 going down or on
    // the last item going up.
    if (index < 0 || index >= count)
        index = step > 0 ? -1 : count;
    for (int32_t i = 0; i < count; ++i) {
        // Adding count keeps the remainder from going negative: from item 0 of 4, a step of -1
        // gives 3.
        index = ((index + step) % count + count) % count;
        if (Selectable(menu, index))
            return index;
    }
    return selected;
}

} // namespace

int32_t Menu_RecordSize()
{
    return MENU_RECORD_SIZE;
}

void Menu_Reset(FrontEndMenu* menu, GameTracker* tracker)
{
    *menu = FrontEndMenu{};
    menu->depth = -1;
    menu->tracker = tracker;
    Menu_ResetPages();
}

void Menu_PushPage(FrontEndMenu* menu, MenuPage* page)
{
    // A cleared stack has depth -1, so it is treated as empty and the page goes into entry 0.
    const int32_t depth = std::max(menu->depth, 0);
    if (depth >= MENU_MAX_PAGES) {
        EngineLog_Error(LOG_MENU, "page stack full (%d pages), page not opened", MENU_MAX_PAGES);
        return;
    }
    MenuPageEntry& entry = menu->pages[depth];
    entry.layout = depth > 0 ? menu->pages[depth - 1].layout : MenuLayout{};
    entry.page = FunctionWordOf(page);
    entry.selected = -1;
    menu->depth = depth + 1;
}

void Menu_ReplacePage(FrontEndMenu* menu, MenuPage* page)
{
    // Emptying the stack first means the push cannot be refused, and the page starts with a zeroed
    // layout instead of inheriting one.
    menu->depth = 0;
    Menu_PushPage(menu, page);
}

void Menu_PopPage(FrontEndMenu* menu)
{
    // The page below reappears with the selection and layout it had, since its entry was left
    // alone.
    if (menu->depth > 0)
        menu->depth--;
}

void Menu_ClearPages(FrontEndMenu* menu)
{
    menu->depth = -1;
}

void Menu_SetLayout(FrontEndMenu* menu, int32_t centred, int32_t x, int32_t y, int32_t width, int32_t lineHeight,
                    int32_t spacing, int32_t framed)
{
    // Applies to whichever page is on top at the time of the call; without a page it does nothing.
    if (MenuPageEntry* top = TopPage(menu))
        top->layout = {x, y, width, lineHeight, spacing, centred, framed};
}

int32_t Menu_AddItem(FrontEndMenu* menu, MenuCallback* callback, int32_t argument, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int32_t result = AddItemV(menu, callback, argument, 0, format, arguments);
    va_end(arguments);
    return result;
}

int32_t Menu_AddItemFlags(FrontEndMenu* menu, MenuCallback* callback, int32_t argument, uint32_t flags,
                          const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int32_t result = AddItemV(menu, callback, argument, flags, format, arguments);
    va_end(arguments);
    return result;
}

void Menu_Run(FrontEndMenu* menu)
{
    MenuPageEntry* top = TopPage(menu);
    if (!top)
        return;
    GameTracker* tracker = menu->tracker;
    // Item texts point into the arena, so the two are emptied together, before the page function
    // adds this frame's items.
    menu->itemCount = 0;
    menu->arenaFill = 0;
    const int32_t chosen = FunctionFromWord<MenuPage>(top->page)(tracker, top->selected);
    // The page may have pushed or popped: the frame goes on with the page now on top.
    top = TopPage(menu);
    if (!top)
        return;
    if (chosen >= 0)
        top->selected = chosen;

    const MenuLayout& layout = top->layout;
    Bounds bounds;
    int32_t y = layout.y;
    for (int32_t i = 0; i < menu->itemCount; ++i) {
        const MenuItem& item = menu->items[i];
        const bool heading = (item.flags & MENU_ITEM_HEADING) != 0;
        // Being selected takes precedence over being a heading, and only the first item can get
        // the heading colour.
        const int32_t colour = i == top->selected ? COLOUR_SELECTED : heading && i == 0 ? COLOUR_HEADING : COLOUR_ITEM;
        // Two lines of height 10 with a spacing of 4 move y down by 24, and a heading adds 5 more.
        // An item without text still takes its spacing.
        y += DrawItem(item, layout, y, colour, bounds) * layout.lineHeight + layout.spacing;
        if (heading)
            y += layout.lineHeight / 2;
    }
    // The frame has to wait until the items are laid out, as its size comes from their bounds;
    // BOX_ENTRY still places it under the text.
    if (layout.framed && bounds.left <= bounds.right)
        Menu_DrawFrame(bounds.left, bounds.right, bounds.top, bounds.bottom);

    // A page that has selected nothing takes no input: not even up and down move into it.
    const int32_t action = Menu_ActionFromPad(tracker);
    if (action == MENU_ACTION_NONE || top->selected < 0)
        return;
    Menu_RestartIdleTimer();
    const int32_t selected = top->selected;
    if (Selectable(menu, selected)) {
        const MenuItem& item = menu->items[selected];
        const int32_t sound = CallbackOf(item)(tracker, item.argument, action);
        // Any nonzero result ends the input for this frame, so a callback can take over up, down
        // or back. A number outside the sound table counts as handled but stays silent.
        if (sound != 0) {
            Menu_PlaySound(sound);
            return;
        }
    }
    // The callback may have changed the stack.
    top = TopPage(menu);
    if (!top)
        return;
    int32_t next = top->selected;
    if (action == MENU_ACTION_UP)
        next = StepSelection(menu, top->selected, -1);
    else if (action == MENU_ACTION_DOWN)
        next = StepSelection(menu, top->selected, 1);
    else if (action == MENU_ACTION_BACK && menu->depth > 1) {
        Menu_PlaySound(MENU_SOUND_BACK);
        Menu_PopPage(menu);
        return;
    }
    // With no other item to move to, StepSelection returns the same index and no sound is played.
    if (next != top->selected) {
        top->selected = next;
        Menu_PlaySound(MENU_SOUND_MOVE);
    }
}

int32_t Menu_ActionFromPad(const GameTracker* tracker)
{
    const uint32_t pressed = tracker->pads[0].pressed;
    const uint32_t held = tracker->pads[0].held;
    // One action per frame, in this order: up pressed together with cross counts as up.
    if (pressed & PAD_UP)
        return MENU_ACTION_UP;
    if (pressed & PAD_DOWN)
        return MENU_ACTION_DOWN;
    if (pressed & PAD_LEFT)
        return MENU_ACTION_LEFT;
    if (pressed & PAD_RIGHT)
        return MENU_ACTION_RIGHT;
    // Cross does not select while L1 or R1 is held; the tests below still apply.
    if ((pressed & PAD_CROSS) && !(held & (PAD_L1 | PAD_R1)))
        return MENU_ACTION_SELECT;
    if (pressed & PAD_TRIANGLE)
        return MENU_ACTION_BACK;
    if (pressed & PAD_START)
        return MENU_ACTION_START;
    return MENU_ACTION_NONE;
}

void Menu_DrawText(int32_t x, int32_t y, const char* text, int32_t colour)
{
    Font_SetCursor(x, y);
    Font_SetColour(colour);
    // The text is already formatted, so it is passed as an argument: a percent sign in it must not
    // be read as a format.
    Font_PrintRaw("%s", text);
}

int32_t Menu_TextWidth(const char* text)
{
    return Font_StringWidth(text);
}

void Menu_PlaySound(int32_t sound)
{
    if (sound < 0 || sound >= MENU_SOUNDS)
        return;
    Sound_PlayUi(MENU_SOUND_TABLE[sound][0]);
}

void Menu_SetVolume(int32_t kind, int32_t v)
{
    // Rounds up so that Menu_ShownVolume, which rounds down, gives back the same step: 1 becomes
    // 13 and is shown as 1, whereas 12 would be shown as 0. A v of 10 gives 127.
    const int32_t volume = (v * 127 + 9) / 10;
    if (kind == 0)
        Sound_SetMusicVolume(volume);
    else if (kind == 1)
        Sound_SetEffectsVolume(volume);
    else if (kind == 2)
        Sound_SetVoiceVolume(volume);
}

int32_t Menu_ShownVolume(int32_t volume)
{
    return volume * 10 / 127;
}

void Menu_DrawBox(int32_t width, int32_t y)
{
    // Centred on x 256 with 5 pixels to spare on each side: a width of 100 runs from 201 to 311,
    // before the caps.
    const int32_t left = 251 - width / 2, right = 261 + width / 2, top = y - 1, bottom = y + 13, middle = y + 6;
    // Each pass halves the picture behind, so two passes leave a quarter of its brightness.
    for (int32_t pass = 0; pass < 2; ++pass) {
        // Each quad's two triangles give one pointed cap and half of the middle.
        DarkQuad(left - BOX_CAP, middle, left, top, left, bottom, right, top);
        DarkQuad(right + BOX_CAP, middle, right, bottom, right, top, left, bottom);
    }
}

void Menu_DrawFrame(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    const int32_t x0 = left + 3, x1 = right - 3, y0 = top - 5, y1 = bottom + 5;
    const int32_t height = y1 - y0;
    size_t first = 0;
    // Skips insets that would take more than the whole height from a column. A height of 10 skips
    // down to the inset of 5, at index 7.
    while (first + 1 < FRAME_INSETS.size() && FRAME_INSETS[first] * 2 > height)
        first++;
    // Short frames get fewer side columns, which also keeps the index below inside the table:
    // starting from 7, only 9 are left.
    const int32_t columns = std::min(FRAME_COLUMNS, int32_t(FRAME_INSETS.size() - first));
    for (int32_t pass = 0; pass < 2; ++pass) {
        DarkQuad(x0, y0, x1, y0, x0, y1, x1, y1);
        for (int32_t i = 0; i < columns; ++i) {
            // Column i + 1 out from the rectangle; the outermost takes the first inset.
            const int32_t inset = FRAME_INSETS[first + columns - 1 - i];
            // The columns touch the rectangle and each other without overlapping; an overlap would
            // show as a darker stripe.
            const int32_t a = x0 - 1 - i, b = x1 + i;
            DarkQuad(a, y0 + inset, a + 1, y0 + inset, a, y1 - inset, a + 1, y1 - inset);
            DarkQuad(b, y0 + inset, b + 1, y0 + inset, b, y1 - inset, b + 1, y1 - inset);
        }
    }
}
