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

const char* const VERSION_TEXT = Overlay_VersionText();
const char SECOND_DATE_TEXT[] = "Jul 14 1999";

uint32_t Data(const void* pointer)
{
    return ConsoleAddressOf(pointer);
}

#define BOSS_HEAD(Module)                                                                                              \
    {                                                                                                                  \
        FunctionWordOf(Module##_Init), FunctionWordOf(Module##_CleanUp), FunctionWordOf(Module##_Effect),              \
            FunctionWordOf(Module##_Query), FunctionWordOf(Module##_Message), Data(Module##_StateOverrides),           \
            Data(VERSION_TEXT), Data(SECOND_DATE_TEXT)                                                                 \
    }

const uint32_t ALUKA[8] = {FunctionWordOf(Aluka_Init),
                           FunctionWordOf(Aluka_CleanUp),
                           0,
                           0,
                           FunctionWordOf(Aluka_Message),
                           Data(Aluka_StateOverrides),
                           Data(VERSION_TEXT),
                           0};
const uint32_t ALUKABSS[8] = BOSS_HEAD(AlukaBoss);
const uint32_t CINEMAX[2] = {FunctionWordOf(Cinema_PlayStr), Data(VERSION_TEXT)};
const uint32_t HUNTER[8] = {FunctionWordOf(Hunter_Init),
                            FunctionWordOf(Hunter_CleanUp),
                            0,
                            FunctionWordOf(Hunter_Query),
                            0,
                            Data(Hunter_StateOverrides),
                            Data(VERSION_TEXT),
                            0};
const uint32_t VAEL[8] = BOSS_HEAD(Vael);
const uint32_t MCARDX[9] = {
    FunctionWordOf(McMenu_WorkSize), FunctionWordOf(McMenu_Init),     FunctionWordOf(McMenu_SetReadJob),
    FunctionWordOf(McMenu_Open),     FunctionWordOf(McMenu_Shut),     FunctionWordOf(McMenu_MakeHeader),
    FunctionWordOf(McMenu_LoadPage), FunctionWordOf(McMenu_SavePage), Data(VERSION_TEXT)};
const uint32_t RONINBSS[8] = BOSS_HEAD(RoninBoss);
const uint32_t SKINBOS[8] = BOSS_HEAD(SkinnerBoss);
const uint32_t SKINNER[8] = {0, 0, 0, 0, 0, Data(Skinner_StateOverrides), Data(VERSION_TEXT), 0};
const uint32_t WALBOSB[8] = {FunctionWordOf(WallBossB_Init),
                             FunctionWordOf(WallBossB_CleanUp),
                             0,
                             FunctionWordOf(WallBossB_Query),
                             FunctionWordOf(WallBossB_Message),
                             Data(WallBossB_StateOverrides),
                             Data(VERSION_TEXT),
                             Data(SECOND_DATE_TEXT)};
const uint32_t WALBOSS[8] = BOSS_HEAD(WallBoss);
const uint32_t WALLCR[8] = {FunctionWordOf(WallCrawler_Init),
                            FunctionWordOf(WallCrawler_CleanUp),
                            0,
                            FunctionWordOf(WallCrawler_Query),
                            FunctionWordOf(WallCrawler_Message),
                            Data(WallCrawler_StateOverrides),
                            Data(VERSION_TEXT),
                            0};

#undef BOSS_HEAD

const OverlayBinding ROWS[OVERLAY_ROW_COUNT + 1] = {
    {"aluka", ALUKA, sizeof(ALUKA)},
    {"alukabss", ALUKABSS, sizeof(ALUKABSS)},
    {"cinemax", CINEMAX, sizeof(CINEMAX)},
    {"hunter", HUNTER, sizeof(HUNTER)},
    {"vael", VAEL, sizeof(VAEL)},
    {"mcardx", MCARDX, sizeof(MCARDX)},
    {"roninbss", RONINBSS, sizeof(RONINBSS)},
    {"skinbos", SKINBOS, sizeof(SKINBOS)},
    {"skinner", SKINNER, sizeof(SKINNER)},
    {"walbosb", WALBOSB, sizeof(WALBOSB)},
    {"walboss", WALBOSS, sizeof(WALBOSS)},
    {"wallcr", WALLCR, sizeof(WALLCR)},
    {nullptr, nullptr, 0},
};

struct OverlayState {
    char name[OVERLAY_NAME_SIZE];
};
OverlayState s_overlay;

void Record(const char* text, size_t length)
{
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
    Record(name, strnlen(name, OVERLAY_NAME_SIZE));
}

const char* Overlay_RecordedName()
{
    return s_overlay.name;
}

void Overlay_LoadNamed(const char* path, void* buffer, int32_t relocate)
{
    const char* file = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/')
            file = c + 1;
    const char* dot = std::strchr(file, '.');
    Record(file, dot ? size_t(dot - file) : std::strlen(file));
    Load_ReadIntoSync(path, buffer, relocate);
}

void Overlay_ObjectLoaded(void* object, void* row, void*)
{
    // The row's first field is the object's name.
    Overlay_SetName(static_cast<const char*>(row));
    Tracker_LoadedCallback(static_cast<Object*>(object), static_cast<TrackedObject*>(row));
}

int32_t Overlay_Bind(uint32_t* head, uint32_t roomBytes)
{
    int32_t copied = 0;
    const OverlayBinding* row = ROWS;
    while (row->name && strcasecmp(row->name, s_overlay.name) != 0)
        ++row;
    if (!row->name) {
        EngineLog_Print(LOG_GENERAL, "overlay '%s' not available on PC yet", s_overlay.name);
    } else if (roomBytes < row->byteCount) {
        EngineLog_Print(LOG_GENERAL, "overlay '%s': its head holds %u bytes of the %u it needs: not bound",
                        s_overlay.name, roomBytes, row->byteCount);
    } else {
        std::memcpy(head, row->table, row->byteCount);
        copied = int32_t(row->byteCount);
        EngineLog_Print(LOG_GENERAL, "overlay '%s' bound", s_overlay.name);
    }
    s_overlay.name[0] = '\0';
    return copied;
}
