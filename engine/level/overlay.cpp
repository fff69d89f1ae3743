/*
 * Builds one constant block of words for each overlay module, lists the blocks by name in a table,
 * and copies the matching block over the head of a loaded module. Control runs in two steps joined
 * by one static name buffer: a load path records the module's name, then Overlay_Bind looks that
 * name up, copies the words and empties the buffer. A name must therefore be recorded before each
 * bind, and a later record replaces an earlier one. The blocks themselves stay constant, so a
 * module can be bound again after each load.
 */
#include "engine/level/overlay.h"
#include "engine/core/engine_log.h"

#include "engine/level/overlay_modules.h"
#include "engine/files/load_queue.h"
#include "engine/core/front_end_calls.h"
#include "engine/level/object_tracker.h"
#include "platform/console_ptr.h"

#include <cstring>
#include <strings.h>

namespace {

// Must stay above the tables: initialisers in one source file run from top to bottom, and the
// tables copy this pointer.
const char* const VERSION_TEXT = Overlay_VersionText();
const char SECOND_DATE_TEXT[] = "Jul 14 1999";

// The plain word arrays need an address as a 32-bit word, where MonsterKindTable's ConsolePtr
// fields take the pointer itself.
uint32_t Data(const void* pointer)
{
    return ConsoleAddressOf(pointer);
}

// The monster and boss modules' heads. A slot left out is 0: the monster's default.
const MonsterKindTable ALUKA = {
    .init = FunctionWordOf(Aluka_Init),
    .cleanup = FunctionWordOf(Aluka_CleanUp),
    .message = FunctionWordOf(Aluka_Message),
    .overrides = Aluka_StateOverrides,
    .version = VERSION_TEXT,
};
const MonsterKindTable ALUKABSS = {
    .init = FunctionWordOf(AlukaBoss_Init),
    .cleanup = FunctionWordOf(AlukaBoss_CleanUp),
    .effect = FunctionWordOf(AlukaBoss_Effect),
    .query = FunctionWordOf(AlukaBoss_Query),
    .message = FunctionWordOf(AlukaBoss_Message),
    .overrides = AlukaBoss_StateOverrides,
    .version = VERSION_TEXT,
    .secondDate = SECOND_DATE_TEXT,
};
// Not a kind table: one function word, then the version word at index 1.
const uint32_t CINEMAX[2] = {FunctionWordOf(Cinema_PlayStr), Data(VERSION_TEXT)};
const MonsterKindTable HUNTER = {
    .init = FunctionWordOf(Hunter_Init),
    .cleanup = FunctionWordOf(Hunter_CleanUp),
    .query = FunctionWordOf(Hunter_Query),
    .overrides = Hunter_StateOverrides,
    .version = VERSION_TEXT,
};
const MonsterKindTable VAEL = {
    .init = FunctionWordOf(Vael_Init),
    .cleanup = FunctionWordOf(Vael_CleanUp),
    .effect = FunctionWordOf(Vael_Effect),
    .query = FunctionWordOf(Vael_Query),
    .message = FunctionWordOf(Vael_Message),
    .overrides = Vael_StateOverrides,
    .version = VERSION_TEXT,
    .secondDate = SECOND_DATE_TEXT,
};
// Eight function words, then the version word at index 8, so 36 bytes against the 32 of a kind
// table.
const uint32_t MCARDX[9] = {
    FunctionWordOf(McMenu_WorkSize), FunctionWordOf(McMenu_Init),     FunctionWordOf(McMenu_SetReadJob),
    FunctionWordOf(McMenu_Open),     FunctionWordOf(McMenu_Shut),     FunctionWordOf(McMenu_MakeHeader),
    FunctionWordOf(McMenu_LoadPage), FunctionWordOf(McMenu_SavePage), Data(VERSION_TEXT)};
const MonsterKindTable RONINBSS = {
    .init = FunctionWordOf(RoninBoss_Init),
    .cleanup = FunctionWordOf(RoninBoss_CleanUp),
    .effect = FunctionWordOf(RoninBoss_Effect),
    .query = FunctionWordOf(RoninBoss_Query),
    .message = FunctionWordOf(RoninBoss_Message),
    .overrides = RoninBoss_StateOverrides,
    .version = VERSION_TEXT,
    .secondDate = SECOND_DATE_TEXT,
};
const MonsterKindTable SKINBOS = {
    .init = FunctionWordOf(SkinnerBoss_Init),
    .cleanup = FunctionWordOf(SkinnerBoss_CleanUp),
    .effect = FunctionWordOf(SkinnerBoss_Effect),
    .query = FunctionWordOf(SkinnerBoss_Query),
    .message = FunctionWordOf(SkinnerBoss_Message),
    .overrides = SkinnerBoss_StateOverrides,
    .version = VERSION_TEXT,
    .secondDate = SECOND_DATE_TEXT,
};
// All five function words stay 0, so this monster differs from the default through its state rows
// alone.
const MonsterKindTable SKINNER = {
    .overrides = Skinner_StateOverrides,
    .version = VERSION_TEXT,
};
const MonsterKindTable WALBOSB = {
    .init = FunctionWordOf(WallBossB_Init),
    .cleanup = FunctionWordOf(WallBossB_CleanUp),
    .query = FunctionWordOf(WallBossB_Query),
    .message = FunctionWordOf(WallBossB_Message),
    .overrides = WallBossB_StateOverrides,
    .version = VERSION_TEXT,
    .secondDate = SECOND_DATE_TEXT,
};
const MonsterKindTable WALBOSS = {
    .init = FunctionWordOf(WallBoss_Init),
    .cleanup = FunctionWordOf(WallBoss_CleanUp),
    .effect = FunctionWordOf(WallBoss_Effect),
    .query = FunctionWordOf(WallBoss_Query),
    .message = FunctionWordOf(WallBoss_Message),
    .overrides = WallBoss_StateOverrides,
    .version = VERSION_TEXT,
    .secondDate = SECOND_DATE_TEXT,
};
const MonsterKindTable WALLCR = {
    .init = FunctionWordOf(WallCrawler_Init),
    .cleanup = FunctionWordOf(WallCrawler_CleanUp),
    .query = FunctionWordOf(WallCrawler_Query),
    .message = FunctionWordOf(WallCrawler_Message),
    .overrides = WallCrawler_StateOverrides,
    .version = VERSION_TEXT,
};

// Overlay_Bind searches by name, so the order of rows is free, but the empty row must stay last
// because it ends the search. A row added without raising OVERLAY_ROW_COUNT does not compile.
const OverlayBinding ROWS[OVERLAY_ROW_COUNT + 1] = {
    {"aluka", &ALUKA, sizeof(ALUKA)},
    {"alukabss", &ALUKABSS, sizeof(ALUKABSS)},
    {"cinemax", CINEMAX, sizeof(CINEMAX)},
    {"hunter", &HUNTER, sizeof(HUNTER)},
    {"vael", &VAEL, sizeof(VAEL)},
    {"mcardx", MCARDX, sizeof(MCARDX)},
    {"roninbss", &RONINBSS, sizeof(RONINBSS)},
    {"skinbos", &SKINBOS, sizeof(SKINBOS)},
    {"skinner", &SKINNER, sizeof(SKINNER)},
    {"walbosb", &WALBOSB, sizeof(WALBOSB)},
    {"walboss", &WALBOSS, sizeof(WALBOSS)},
    {"wallcr", &WALLCR, sizeof(WALLCR)},
    {nullptr, nullptr, 0},
};

struct OverlayState {
    char name[OVERLAY_NAME_SIZE];
};
// Starts zeroed, which reads as an empty name.
OverlayState s_overlay;

void Record(const char* text, size_t length)
{
    // Longer names are cut, not refused: a length of 40 keeps 31 characters and puts the
    // terminator at index 31.
    const size_t kept = length < OVERLAY_NAME_SIZE - 1 ? length : OVERLAY_NAME_SIZE - 1;
    std::memcpy(s_overlay.name, text, kept);
    s_overlay.name[kept] = '\0';
}

} // namespace

const char* Overlay_VersionText()
{
    // One definition: a module is accepted only when its head points at this very text.
    static const char text[] = "Jun 30 1999";
    return text;
}

const OverlayBinding* Overlay_Rows()
{
    return ROWS;
}

void Overlay_SetName(const char* name)
{
    // The bounded count reads at most 32 characters, even when no terminator follows; Record then
    // cuts 32 to 31.
    Record(name, strnlen(name, OVERLAY_NAME_SIZE));
}

const char* Overlay_RecordedName()
{
    // Points into the live buffer: the text changes with the next record and is empty after a
    // bind.
    return s_overlay.name;
}

void Overlay_LoadNamed(const char* path, void* buffer, int32_t relocate)
{
    // Stays at the start of the path when it has no separator.
    const char* file = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/')
            file = c + 1;
    // Searched from the file name on, so a dot in a folder name does not count. The first dot ends
    // the name: "data.1\hunter.x.y" records "hunter".
    const char* dot = std::strchr(file, '.');
    Record(file, dot ? size_t(dot - file) : std::strlen(file));
    Load_ReadIntoSync(path, buffer, relocate);
}

void Overlay_ObjectLoaded(void* object, void* row, void*)
{
    // The row's first field is the object's name.
    Overlay_SetName(static_cast<const char*>(row));
    // Runs after the name is recorded, so that a bind from here on finds this object's name and
    // not an earlier one.
    Tracker_LoadedCallback(static_cast<Object*>(object), static_cast<TrackedObject*>(row));
}

int32_t Overlay_Bind(uint32_t* head, uint32_t roomBytes)
{
    int32_t copied = 0;
    const OverlayBinding* row = ROWS;
    // The null test comes first, so strcasecmp never gets the end row's null name.
    while (row->name && strcasecmp(row->name, s_overlay.name) != 0)
        ++row;
    if (!row->name) {
        EngineLog_Print(LOG_GENERAL, "overlay '%s' not available on PC yet", s_overlay.name);
    } else if (roomBytes < row->byteCount) {
        // A head is written whole or not at all: with 32 bytes of room a kind table fits, while
        // mcardx with its 36 is refused and 0 is returned.
        EngineLog_Print(LOG_GENERAL, "overlay '%s': its head holds %u bytes of the %u it needs: not bound",
                        s_overlay.name, roomBytes, row->byteCount);
    } else {
        std::memcpy(head, row->table, row->byteCount);
        copied = int32_t(row->byteCount);
        EngineLog_Print(LOG_GENERAL, "overlay '%s' bound", s_overlay.name);
    }
    // Cleared last, as the log lines still print it, and after a failure too: a second bind
    // without a new record matches no row and returns 0.
    s_overlay.name[0] = '\0';
    return copied;
}
