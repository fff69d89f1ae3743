/*
 * Builds the load and save pages of the memory card and carries out what the player picks.
 * McMenu_RunModule goes first: it sets up s_work and writes the save header into the caller's
 * buffer, which later jobs read and write. After that PageEntry loads and opens the module on
 * first use and calls its page slot. RunPage steps the card machine, follows its status to a page
 * and rebuilds that page's items. The load, save and select callbacks leave their choice in s_work
 * for the next frame to act on. Cancelling, loading or starting a game shuts the module.
 */
#include "game/front_end/memcard_menus.h"
#include "engine/core/engine_log.h"

#include "engine/files/archive.h"
#include "engine/core/flags4.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/core/locale.h"
#include "engine/core/memory_pool.h"
#include "game/front_end/menu_faces.h"
#include "engine/level/objects.h"
#include "engine/level/overlay.h"
#include "engine/level/save_data.h"
#include "extras/mods.h"
#include "platform/api/pads.h"
#include "platform/console_ptr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using InitSlot = int32_t(McMenuWork*, McModuleHandle*, int32_t);
using WorkSlot = int32_t(McMenuWork*);
using HeaderSlot = int32_t(McMenuWork*, uint8_t*, int32_t);
using PageSlot = int32_t(McMenuWork*, int32_t);

enum : int32_t {
    SLOT_INIT = 1,
    SLOT_OPEN = 3,
    SLOT_SHUT = 4,
    SLOT_HEADER = 5,
    SLOT_LOAD_PAGE = 6,
    SLOT_SAVE_PAGE = 7,
    SLOT_BUILD_DATE = 8,
};

constexpr int32_t SOUND_HANDLED = 1;
constexpr int32_t CARD_BLOCKS_FREE = 16; // a new save needs fewer used blocks than this
constexpr int32_t NO_SELECTION = -1;
constexpr int32_t SAVED_PAGE_ITEM = 1; // the saved page's item, after its line
constexpr uint32_t HEADER_ICON_FLAG = 0x11;
// Layout of the header: after the title come 16 two-byte colours at 96 to 127, then the 16 by 16
// icon at 128 to 255, half a byte a pixel.
constexpr size_t HEADER_TITLE_AT = 4;
constexpr size_t HEADER_PALETTE_AT = 96;
constexpr size_t HEADER_ICON_AT = 128;

// Item callbacks get no work pointer and use this one directly; it also outlives the module's
// block, so a page can finish its frame after the module is shut.
McMenuWork s_work;
McModuleHandle s_handle = {nullptr, nullptr, &s_work, 0, 0};

template <typename F> F* Slot(const McModuleHandle* handle, int32_t slot)
{
    return FunctionFromWord<F>(handle->table[slot]);
}

void DrawPageDecor(GameTracker* tracker, bool loadPage)
{
    if (loadPage)
        Menu_FacesUpdate();
    Menu_DrawPauseMessage(tracker);
}

void FreeModule(McModuleHandle* handle)
{
    // A block in a primitive pool is the pool's; only a block of our own goes back.
    if (handle->block && Mem_IsValidBlock(handle->block))
        Mem_Free(handle->block);
    // Cleared so that a second call frees nothing and the next page call loads the module again.
    handle->block = nullptr;
    handle->table = nullptr;
}

void ShutModule(McModuleHandle* handle)
{
    // The shut function is found through the table, which lies in the block, so it is called
    // before the block goes.
    if (handle->table)
        Slot<WorkSlot>(handle, SLOT_SHUT)(handle->work);
    FreeModule(handle);
    handle->opened = 0;
}

// The module's head, when it lies within the block it was loaded into.
uint32_t* ModuleHead(uint8_t* block, uint32_t room)
{
    const auto* object = reinterpret_cast<const Object*>(block);
    const uint32_t base = ConsoleAddressOf(block);
    const uint32_t head = object->moduleHead.address;
    // The tests go in this order so that no unsigned subtraction wraps: head - base is taken once
    // head is at least base, and room less that offset once the offset fits. With a room of 1000
    // and a head at offset 900, a module of 100 bytes passes and one of 101 does not.
    if (!(object->flags & OBJECT_HAS_MODULE) || head < base || head % 4 != 0 || head - base > room ||
        object->moduleSize > room - (head - base))
        return nullptr;
    return object->moduleHead.get();
}

// The built-in icon: a framed gem on a dark ground.
void WriteIcon(uint8_t* header)
{
    for (int32_t i = 0; i < 16; ++i) {
        // Five bits a channel, red lowest, stored low byte first. Entry 10 is 20, 20, 30; from
        // entry 11 on blue is held at 31, since 33 would spill out of its field.
        const uint16_t colour = uint16_t((i * 2) | (i * 2) << 5 | (std::min(31, i * 3)) << 10);
        header[HEADER_PALETTE_AT + 2 * i] = uint8_t(colour);
        header[HEADER_PALETTE_AT + 2 * i + 1] = uint8_t(colour >> 8);
    }
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Doubling keeps the centre between the pixels in whole numbers. The four middle
            // pixels have distance 2 and take colour 12, distance 12 takes colour 2, and from 14
            // on it is the ground, colour 1.
            const int32_t distance = std::abs(2 * x - 15) + std::abs(2 * y - 15);
            const uint8_t pixel = (x == 0 || y == 0 || x == 15 || y == 15) ? 15
                                  : distance < 14                          ? uint8_t(14 - distance)
                                                                           : 1;
            // Two pixels share a byte, the left one in the low half: x 5, y 2 goes to the high
            // half of byte 128 + 16 + 2 = 146.
            uint8_t& byte = header[HEADER_ICON_AT + y * 8 + x / 2];
            byte = (x % 2) ? uint8_t((byte & 0x0F) | pixel << 4) : uint8_t((byte & 0xF0) | pixel);
        }
}

void WriteTitle(McMenuWork* work, const char* title)
{
    if (work->buffer && work->bufferSize >= int32_t(SAVE_CARD_HEADER_SIZE))
        McName_TitleField(title, std::span<uint8_t, MC_TITLE_BYTES>(work->buffer + HEADER_TITLE_AT, MC_TITLE_BYTES));
}

McMenuItem* AddEntry(MenuCallback* callback, int32_t argument, uint32_t flags, int32_t entry)
{
    // McMenu_AddText drops items past the limit silently; an unchanged count tells that there is
    // no new row to number.
    const int32_t before = s_work.itemCount;
    McMenu_AddText(callback, argument, flags, Locale_GetString(entry));
    if (s_work.itemCount == before)
        return nullptr;
    s_work.items[before].entry = entry;
    return &s_work.items[before];
}

void Line(int32_t entry)
{
    AddEntry(nullptr, 0, MENU_ITEM_HEADING, entry);
}

void Item(int32_t entry, MenuCallback* callback, int32_t argument = 0)
{
    AddEntry(callback, argument, 0, entry);
}

bool WritesSave(int32_t page)
{
    // Relies on the numbering of the pages: a page numbered between these two counts as writing,
    // and RunPage does not lift the hold on streaming while moving among them.
    return page >= MC_PAGE_OVERWRITE && page <= MC_PAGE_NEW_SAVE;
}

// Names the card file and the title after the slot and points the job at the saved info.
void PrepareSave(McMenuWork* work, int32_t slot)
{
    McName_CardFile(Locale_GetLanguage(), slot, work->name, sizeof(work->name));
    char title[32];
    McName_Title(slot, title, sizeof(title));
    WriteTitle(work, title);
    // The job keeps pointers, not copies, so the name and buffer must stay as they are until the
    // card has finished.
    work->job.name = work->name;
    work->job.buffer = work->buffer;
    work->job.bytes = work->bufferSize;
    work->job.blocks = work->blockCount;
}

// The message pages' default: their cancel item, after two lines (and a new game on the load page).
int32_t MessageSelection(bool load)
{
    return load ? 3 : 2;
}

int32_t ListPage(McMenuWork* work, GameTracker*, bool load)
{
    // Counts the blocks that would be used with the new save added. Sizes round up, so one byte
    // over a block costs two; the 64-bit sum keeps a huge size from wrapping.
    int32_t used = work->blockCount;
    for (int32_t i = 0; i < work->entryCount; ++i)
        used += int32_t((uint64_t(work->entries[i].size) + MEMCARD_BLOCK_SIZE - 1) / MEMCARD_BLOCK_SIZE);
    bool taken[MC_SLOT_COUNT] = {};
    int32_t saves = 0;
    for (int32_t i = 0; i < work->entryCount; ++i) {
        const int32_t slot = McName_Slot(work->entries[i].name);
        if (slot < 0)
            continue;
        if (saves == 0)
            Line(load ? 5 : 6);
        McName_DisplayName(slot, work->displayNames[i], sizeof(work->displayNames[i]));
        // The argument is the entry's row, not its slot: the callbacks index entries with it.
        McMenu_AddText(load ? McMenu_ItemLoad : McMenu_ItemSave, i, 0, work->displayNames[i]);
        taken[slot] = true;
        ++saves;
    }
    // With a one-block save, 14 blocks in use make 15 and leave room; 15 make 16 and do not.
    const bool room = used < CARD_BLOCKS_FREE;
    // The item after the heading and the saves: new game on the load page; on the save page the
    // new save or, when none is offered, cancel.
    int32_t selection = saves + 1;
    if (saves > 0) {
        if (load) {
            Item(46, McMenu_ItemSelect, MC_PAGE_NEW_GAME);
        } else if (room && work->entryCount < MC_DIRECTORY_SIZE && saves < 3) {
            Item(10, McMenu_ItemSelect, MC_PAGE_NEW_SAVE);
            // The lowest free slot: with 0 and 2 taken it is 1.
            work->freeSlot = int32_t(std::find(taken, taken + MC_SLOT_COUNT, false) - taken);
        }
    } else if (room && used != work->blockCount + MC_DIRECTORY_SIZE) {
        if (load) {
            // No save to load, yet room for one later: the load page goes straight on to a new
            // game in the next frame.
            work->page = MC_PAGE_NEW_GAME;
            return NO_SELECTION;
        }
        Line(6);
        Item(10, McMenu_ItemSelect, MC_PAGE_NEW_SAVE);
        work->freeSlot = 0;
        selection = 1;
    } else {
        Line(used == work->blockCount + MC_DIRECTORY_SIZE ? 28 : 29);
        Line(19);
        if (load)
            Item(45, McMenu_ItemSelect, MC_PAGE_NEW_GAME);
        // Laid out as a message page, and selected as one: the saves + 1 would select the second
        // line, where Return does nothing.
        selection = MessageSelection(load);
    }
    Item(17, McMenu_ItemCancel);
    return selection;
}

// Builds this frame's items of the page; returns its default selection.
int32_t BuildPage(McMenuWork* work, GameTracker* tracker, bool load)
{
    const int32_t message = MessageSelection(load);
    const int32_t status = work->card.status;
    // Pages do not wait: each call lays out the page again, looks at the card's status and may set
    // the page or card state for the next frame.
    switch (work->page) {
    case MC_PAGE_NO_CARD:
        Line(27);
        Line(load ? 52 : 18);
        if (load)
            Item(45, McMenu_ItemSelect, MC_PAGE_NEW_GAME);
        Item(17, McMenu_ItemCancel);
        return message;
    case 1:
        Line(20);
        Line(47);
        if (load)
            Item(45, McMenu_ItemSelect, MC_PAGE_NEW_GAME);
        Item(17, McMenu_ItemCancel);
        return message;
    case MC_PAGE_UNFORMATTED:
        Line(48);
        if (load) {
            Line(52);
            Item(45, McMenu_ItemSelect, MC_PAGE_NEW_GAME);
        } else {
            Item(1, McMenu_ItemSelect, MC_PAGE_FORMATTING);
        }
        Item(17, McMenu_ItemCancel);
        return message;
    case MC_PAGE_CHECKING:
        Line(2);
        if (status == MC_STATUS_READY)
            work->page = MC_PAGE_LIST;
        return NO_SELECTION;
    case MC_PAGE_LIST:
        return ListPage(work, tracker, load);
    case MC_PAGE_FORMATTING:
        Line(16);
        Line(13);
        if (status == MC_STATUS_UNFORMATTED) {
            work->card.state = MC_CARD_FORMAT;
        } else if (status == MC_STATUS_READY) {
            work->freeSlot = 0;
            work->page = MC_PAGE_NEW_SAVE;
        }
        return message;
    case MC_PAGE_NEW_GAME:
        McMenu_AddText(nullptr, 0, MENU_ITEM_HEADING, "");
        McMenu_FinishNewGame();
        return message;
    case MC_PAGE_LOADING:
        Line(23);
        Line(13);
        // The read was requested before this frame's McCard_Step, which made the status busy, so
        // ready here means that the read is done and is not left over from the list.
        if (status == MC_STATUS_READY) {
            tracker->gameFlags &= ~GAME_FLAG_KEEP_MENU;
            McMenu_FinishLoad();
        }
        return message;
    case MC_PAGE_CONFIRM: {
        const int32_t slot = McName_Slot(work->entries[work->chosen].name);
        McName_DisplayName(std::max(slot, 0), work->displayNames[work->chosen], MC_DISPLAY_NAME_SIZE);
        McMenu_AddText(nullptr, 0, MENU_ITEM_HEADING, work->displayNames[work->chosen]);
        Line(36);
        Item(32, McMenu_ItemSelect, MC_PAGE_OVERWRITE);
        Item(17, McMenu_ItemSelect, MC_PAGE_LIST);
        return message;
    }
    case MC_PAGE_OVERWRITE:
        // Name and title are set and the globals written before the card state is changed, since
        // the job takes the buffer as it finds it. The file exists, so the machine starts at write
        // and skips create.
        PrepareSave(work, std::max(McName_Slot(work->entries[work->chosen].name), 0));
        Line(43);
        Line(13);
        McMenu_WriteGlobal();
        tracker->gameFlags |= (GAME_FLAG_KEEP_MENU | GAME_FLAG_HOLD_LOADS);
        work->card.state = MC_CARD_WRITE;
        work->page = MC_PAGE_SAVING;
        return message;
    case MC_PAGE_SAVING:
        Line(43);
        Line(13);
        if (status == MC_STATUS_READY)
            work->page = MC_PAGE_SAVED;
        return message;
    case MC_PAGE_NEW_SAVE:
        PrepareSave(work, work->freeSlot);
        McMenu_WriteGlobal();
        // Create leads on to write by itself, so this page too only has to wait on MC_PAGE_SAVING.
        work->card.state = MC_CARD_CREATE;
        Line(43);
        Line(13);
        tracker->gameFlags |= (GAME_FLAG_KEEP_MENU | GAME_FLAG_HOLD_LOADS);
        work->page = MC_PAGE_SAVING;
        return message;
    case MC_PAGE_SAVED:
        Line(42);
        Item(8, McMenu_ItemCancel);
        tracker->gameFlags &= ~GAME_FLAG_HOLD_LOADS;
        // One line and its one item: the shared default would select past the item and leave
        // Return with nothing to close.
        return SAVED_PAGE_ITEM;
    default:
        tracker->gameFlags |= GAME_FLAG_KEEP_MENU;
        work->page = MC_PAGE_CHECKING;
        return message;
    }
}

int32_t RunPage(McMenuWork* work, int32_t, bool load)
{
    GameTracker* tracker = Game_GetTracker();
    work->loadPage = load;
    work->itemCount = 0;
    if (work->page != work->previousPage)
        work->keepSelection = 0;
    DrawPageDecor(tracker, load);
    tracker->gameFlags |= GAME_FLAG_KEEP_MENU;
    const int32_t entered = work->page;
    const int32_t status = McCard_Step(&work->card);
    // Only a change of status moves the page. Status values 0 to 3 serve as page numbers too;
    // ready and busy leave the page to decide. Because an unchanged status is ignored, the
    // formatting page can stay up while the card still counts as unformatted. A write that ends in
    // failure drops from busy to checking and so leaves the saving page.
    if (status != work->lastStatus) {
        work->lastStatus = status;
        if (status < MC_STATUS_READY) {
            work->page = status;
            work->keepSelection = 0;
        }
    }
    const int32_t built = work->page;
    const int32_t selection = BuildPage(work, tracker, load);
    // Streaming is held only while the buffer is being written; any way out of the writing
    // pages lets it go again, and only the way to the saved page means the card took it.
    if (WritesSave(entered) && !WritesSave(work->page)) {
        tracker->gameFlags &= ~GAME_FLAG_HOLD_LOADS;
        Save_LogCardSave(work->page == MC_PAGE_SAVED);
    }
    work->previousPage = work->page;
    // A frame that moved on to another page gives no default: the next page gives its own.
    if (work->page != built) {
        work->keepSelection = 0;
        return NO_SELECTION;
    }
    if (work->keepSelection || selection < 0)
        return NO_SELECTION;
    // The default is given once; later frames return none, so the player's own choice stays.
    work->keepSelection = 1;
    return selection;
}

int32_t PageEntry(int32_t slot, int32_t selected)
{
    McModuleHandle* handle = &s_handle;
    // The module stays loaded from the first page call until ShutModule. A failed load leaves
    // opened at 0, so the next call tries again.
    if (!handle->opened) {
        if (!handle->table)
            McMenu_LoadModule(handle);
        if (!handle->table) {
            handle->missing = 1;
            return NO_SELECTION;
        }
        handle->opened = 1;
        Slot<WorkSlot>(handle, SLOT_OPEN)(handle->work);
    }
    return Slot<PageSlot>(handle, slot)(handle->work, selected);
}

bool HandlesEntry(int32_t argument)
{
    return argument >= 0 && argument < s_work.entryCount;
}

} // namespace

McModuleHandle* McMenu_Handle()
{
    return &s_handle;
}

McMenuWork* McMenu_Work()
{
    return &s_work;
}

void McMenu_LoadModule(McModuleHandle* handle)
{
    GameTracker* tracker = Game_GetTracker();
    handle->table = nullptr;
    handle->block = nullptr;
    // In a level the module borrows the current primitive pool's space after its record.
    PrimPool* prims = (tracker->gameFlags & GAME_FLAG_LEVEL_RUNNING) ? tracker->primPool : nullptr;
    uint8_t* poolSpace = prims ? reinterpret_cast<uint8_t*>(prims) + sizeof(PrimPool) : nullptr;
    const bool pool = poolSpace && prims->end.get() > poolSpace;
    const uint32_t room = pool ? uint32_t(prims->end.get() - poolSpace) : MCMENU_BLOCK_SIZE;
    const BigfileEntry* entry = Mods_LookupFile(Bigfile_HashPath(MCMENU_MODULE_PATH));
    if (!entry) {
        EngineLog_Print(LOG_CARD_MENUS, "%s is not in the archive", MCMENU_MODULE_PATH);
        return;
    }
    // Tested before loading, because the file is read straight into the block.
    if (entry->size > room) {
        EngineLog_Print(LOG_CARD_MENUS, "the module file holds %u bytes, more than its block of %u: not loaded",
                        entry->size, room);
        return;
    }
    handle->block = pool ? poolSpace : static_cast<uint8_t*>(Mem_Alloc(room, MEM_TYPE_CARD_MENU));
    Overlay_LoadNamed(MCMENU_MODULE_PATH, handle->block, 1);
    // Checked against the file's size, not the block's room, so the head must lie in bytes that
    // were loaded.
    uint32_t* head = ModuleHead(handle->block, entry->size);
    // A null head gives 0 bound bytes, so the size test below refuses it before head is read.
    const int32_t bound = head ? Overlay_Bind(head, reinterpret_cast<const Object*>(handle->block)->moduleSize) : 0;
    // Only a head we bound holds words of our own; the date word of any other is not followed.
    if (bound < int32_t(MCMENU_SLOT_COUNT * sizeof(uint32_t)) ||
        std::strcmp(HostPointerOf<const char>(head[SLOT_BUILD_DATE]), MCMENU_BUILD_DATE) != 0) {
        EngineLog_Print(LOG_CARD_MENUS, "the module is not this engine's: refused");
        FreeModule(handle);
        return;
    }
    handle->table = head;
}

int32_t McMenu_ModuleMissing(const McModuleHandle* handle)
{
    return handle ? handle->missing : 1;
}

// Loads the module only to set up s_work and write the header, then frees it; what the pages need
// later (buffer, size, block count) stays in s_work. Returns the header's bytes, 0 when the module
// is missing or the buffer is too small.
int32_t McMenu_RunModule(McModuleHandle* handle, GameTracker*, int32_t blockCount, uint8_t* buffer, int32_t size)
{
    *handle = McModuleHandle{nullptr, nullptr, &s_work, 0, 0};
    McMenu_LoadModule(handle);
    if (!handle->table) {
        handle->missing = 1;
        return 0;
    }
    // Init clears the work, so it must run before the header call stores the buffer there.
    Slot<InitSlot>(handle, SLOT_INIT)(handle->work, handle, blockCount);
    const int32_t result = Slot<HeaderSlot>(handle, SLOT_HEADER)(handle->work, buffer, size);
    FreeModule(handle);
    return result;
}

int32_t McMenu_PageLoadEntry(GameTracker*, int32_t selected)
{
    return PageEntry(SLOT_LOAD_PAGE, selected);
}

int32_t McMenu_PageSaveEntry(GameTracker*, int32_t selected)
{
    return PageEntry(SLOT_SAVE_PAGE, selected);
}

void McMenu_AddText(MenuCallback* callback, int32_t argument, uint32_t flags, const char* text)
{
    if (s_work.itemCount >= MCMENU_MAX_ITEMS)
        return;
    s_work.items[s_work.itemCount++] = {text, -1, callback, argument, flags};
    // Texts from the disc are printed as they are, never used as a format.
    if (FrontEndMenu* menu = Game_GetTracker()->menu) {
        if (flags)
            Menu_AddItemFlags(menu, callback, argument, flags, "%s", text);
        else
            Menu_AddItem(menu, callback, argument, "%s", text);
    }
}

void McMenu_Close()
{
    if (FrontEndMenu* menu = Game_GetTracker()->menu)
        Menu_PopPage(menu);
    ShutModule(&s_handle);
    Game_GetTracker()->gameFlags &= ~GAME_FLAG_HOLD_LOADS;
}

void McMenu_FinishLoad()
{
    Game_GetTracker()->flags4 |= FLAGS4_LOAD_SAVED_GAME;
    Save_ReadGlobal();
    Game_StartNewGame();
    ShutModule(&s_handle);
}

void McMenu_FinishNewGame()
{
    Game_GetTracker()->flags4 |= FLAGS4_INTRO_MOVIE;
    Game_StartNewGame();
    ShutModule(&s_handle);
}

void McMenu_WriteGlobal()
{
    Save_WriteGlobal();
}

int32_t McMenu_WorkSize()
{
    return 512;
}

int32_t McMenu_Init(McMenuWork* work, McModuleHandle* handle, int32_t blockCount)
{
    *work = McMenuWork{};
    work->blockCount = blockCount;
    work->page = work->previousPage = MC_PAGE_CHECKING;
    work->lastStatus = MC_STATUS_CHECKING;
    McJob_Reset(&work->job, 0);
    McCard_Reset(&work->card, &work->job, work->entries, &work->entryCount);
    handle->work = work;
    // The card calls share the serial port with the pads: their reading starts afresh.
    Pad_StopReading();
    Pad_StartReading();
    return 0;
}

int32_t McMenu_SetReadJob(McMenuWork* work)
{
    work->job.type = MC_JOB_READ;
    return 0;
}

int32_t McMenu_Open(McMenuWork* work)
{
    MemCard_Open();
    // The state is reset as in McMenu_Init, but the buffer, its size and the block count are kept:
    // the jobs of this session use them.
    McJob_Reset(&work->job, MC_JOB_ACCEPT);
    McCard_Reset(&work->card, &work->job, work->entries, &work->entryCount);
    work->page = work->previousPage = MC_PAGE_CHECKING;
    work->lastStatus = MC_STATUS_CHECKING;
    work->keepSelection = 0;
    return 0;
}

int32_t McMenu_Shut(McMenuWork* work)
{
    int32_t command = 0, result = 0;
    // Mode 1 polls without waiting, here to take a result that is already in; its values are not
    // used.
    MemCard_Sync(1, &command, &result);
    MemCard_Close();
    McJob_Reset(&work->job, MC_JOB_EXIST);
    return 0;
}

int32_t McMenu_MakeHeader(McMenuWork* work, uint8_t* buffer, int32_t size)
{
    // The pointer is kept, so the caller's buffer must live as long as the pages are used.
    work->buffer = buffer;
    work->bufferSize = size;
    if (size < int32_t(SAVE_CARD_HEADER_SIZE))
        return 0;
    std::memset(buffer, 0, SAVE_CARD_HEADER_SIZE);
    buffer[0] = 'S';
    buffer[1] = 'C';
    buffer[2] = HEADER_ICON_FLAG;
    buffer[3] = uint8_t(work->blockCount);
    // A blank title holds the place until PrepareSave writes the slot's own.
    WriteTitle(work, " ");
    WriteIcon(buffer);
    return int32_t(SAVE_CARD_HEADER_SIZE);
}

int32_t McMenu_LoadPage(McMenuWork* work, int32_t selected)
{
    return RunPage(work, selected, true);
}

int32_t McMenu_SavePage(McMenuWork* work, int32_t selected)
{
    return RunPage(work, selected, false);
}

int32_t McMenu_ItemCancel(GameTracker* tracker, int32_t, int32_t action)
{
    if (action != MENU_ACTION_SELECT && action != MENU_ACTION_BACK)
        return 0;
    McMenu_Close();
    tracker->gameFlags &= ~GAME_FLAG_KEEP_MENU;
    return SOUND_HANDLED;
}

int32_t McMenu_ItemSelect(GameTracker* tracker, int32_t argument, int32_t action)
{
    if (action == MENU_ACTION_BACK)
        return McMenu_ItemCancel(tracker, argument, action);
    if (action != MENU_ACTION_SELECT)
        return 0;
    // argument is the page to show; RunPage sees that it differs from the previous one and selects
    // its default.
    s_work.page = argument;
    return SOUND_HANDLED;
}

int32_t McMenu_ItemLoad(GameTracker* tracker, int32_t argument, int32_t action)
{
    if (action != MENU_ACTION_SELECT || !HandlesEntry(argument))
        return 0;
    tracker->gameFlags |= GAME_FLAG_KEEP_MENU;
    // The whole buffer is read, header included, from the start of the file. The machine starts
    // the read once the job in progress, such as a probe, has ended.
    s_work.job.name = s_work.entries[argument].name;
    s_work.job.buffer = s_work.buffer;
    s_work.job.bytes = s_work.bufferSize;
    s_work.card.state = MC_CARD_READ;
    s_work.page = MC_PAGE_LOADING;
    return SOUND_HANDLED;
}

int32_t McMenu_ItemSave(GameTracker* tracker, int32_t argument, int32_t action)
{
    if (action == MENU_ACTION_BACK)
        return McMenu_ItemCancel(tracker, argument, action);
    if (action != MENU_ACTION_SELECT || !HandlesEntry(argument))
        return 0;
    // Nothing is written yet: the confirm page finds the file through chosen.
    s_work.chosen = argument;
    s_work.page = MC_PAGE_CONFIRM;
    return SOUND_HANDLED;
}
