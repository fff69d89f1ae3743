/*
 * Wraps the allocation, freeing and compaction of video memory and traces them as text lines. Each
 * line goes through LogFile, which decides on its first call whether a log is written and opens
 * it. The wrappers leave the real work to the VRAM manager and, after a failed request or an
 * object-area compaction, dump the used blocks. All state is in s_vramLog, including the name
 * buffer that VramLog_CurrentUnitName returns.
 */
#include "render/vram_log.h"

#include "engine/core/game_tracker.h"
#include "engine/level/level.h"
#include "engine/level/object_tracker.h"
#include "common/files.h"
#include "common/settings_record.h"
#include "platform/api/start_options.h"
#include "render/vram.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int32_t VRAM_LOG_NAME_SIZE = 16;
constexpr int32_t VRAM_LOG_LINE_SIZE = 512; // longer lines are cut

struct VramLogState {
    bool decided;
    std::FILE* file;    // null while the log is off
    bool ownsFile;      // opened here (kept open for the run)
    int32_t compacting; // free lines are muted while above 0
    char unitName[VRAM_LOG_NAME_SIZE];
};
VramLogState s_vramLog;

std::FILE* LogFile()
{
    if (!s_vramLog.decided) {
        // Set before the open, so a failed open is not tried again for each line.
        s_vramLog.decided = true;
        if (Port_HasOption("-vramlog") || g_PortSettings.logging) {
            char path[PORT_PATH_SIZE];
            Port_ProgramFilePath(path, sizeof(path), "vram.log");
            s_vramLog.file = std::fopen(path, "w");
            s_vramLog.ownsFile = s_vramLog.file != nullptr;
        }
    }
    return s_vramLog.file;
}

void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* format, ...)
{
    std::FILE* file = LogFile();
    if (!file)
        return;
    // The trace has its own file: formatted here and written whole.
    char line[VRAM_LOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    std::fputs(line, file);
    // Flushed for each line, so the log is complete up to the last call even if the program stops
    // abruptly.
    std::fflush(file);
}

const char* RowName(const TrackedObject* row)
{
    return row && row->name[0] ? row->name : "(object)";
}

} // namespace

void VramLog_Free(VramNode* node)
{
    // The line comes before the free, because Vram_Free may merge the node away and clear its
    // fields.
    if (node && s_vramLog.compacting == 0 && node->y >= VRAM_OBJECT_AREA_Y)
        Line("[vram] %s free %s %d,%d %dx%d\n", VramLog_CurrentUnitName(), VramLog_BlockName(node), node->x, node->y,
             node->w, node->h);
    Vram_Free(node);
}

int32_t VramLog_Get(const GpuRect* textureRect, TrackedObject* owner)
{
    const int32_t result = Vram_AllocForObject(textureRect, owner);
    if (result) {
        const auto* node = static_cast<const VramNode*>(owner->vramBlock.get());
        Line("[vram] %s get  %s %dx%d -> %d,%d\n", VramLog_CurrentUnitName(), RowName(owner), textureRect->w,
             textureRect->h, node->x, node->y);
    } else {
        Line("[vram] %s get  %s %dx%d -> FAILED, its textures will be wrong\n", VramLog_CurrentUnitName(),
             RowName(owner), textureRect->w, textureRect->h);
        VramLog_DumpMap();
    }
    return result;
}

void VramLog_Rearrange(int32_t objectArea)
{
    // Raised before the call, because Vram_Rearrange frees each block it moves through
    // VramLog_Free, which looks at this count.
    s_vramLog.compacting++;
    Vram_Rearrange(objectArea);
    s_vramLog.compacting--;
    if (objectArea) {
        Line("[vram] %s rearrange (object area compacted)\n", VramLog_CurrentUnitName());
        VramLog_DumpMap();
    }
}

int32_t VramLog_IsOn()
{
    return LogFile() != nullptr;
}

const char* VramLog_BlockName(const VramNode* node)
{
    switch (node->kind) {
    case VRAM_KIND_OBJECT:
        return RowName(static_cast<const TrackedObject*>(node->owner.get()));
    case VRAM_KIND_FONT:
        return "(font)";
    case VRAM_KIND_PICTURE:
        return "(button)";
    default:
        return "(other)";
    }
}

const char* VramLog_CurrentUnitName()
{
    const GameTracker* tracker = Game_GetTracker();
    const Level* level = tracker ? tracker->currentLevel : nullptr;
    if (!level || !level->name)
        return "?";
    // The name comes from the unit's file: copy it within a bound.
    std::snprintf(s_vramLog.unitName, sizeof(s_vramLog.unitName), "%.15s", level->name.get());
    // Points into shared state that the next call overwrites. At most 15 characters and the
    // terminator fit.
    return s_vramLog.unitName;
}

void VramLog_DumpMap()
{
    if (!LogFile())
        return;
    int32_t count = 0;
    int32_t units = 0;
    for (const VramNode* n = Vram_UsedList(); n; n = n->next) {
        if (n->y < VRAM_OBJECT_AREA_Y)
            continue;
        Line("[vram]     %-8s %d,%d %dx%d\n", VramLog_BlockName(n), n->x, n->y, n->w, n->h);
        count++;
        units += n->w * n->h;
    }
    // The sum is in 16-bit units, so dividing by the 256 rows gives full columns: two 64x128
    // blocks are 16384 units, or 64 columns.
    Line("[vram]     %d blocks, %ld of 512 columns used\n", count, long(units / 256));
}

void VramLog_SetStream(std::FILE* stream)
{
    if (s_vramLog.ownsFile && s_vramLog.file)
        std::fclose(s_vramLog.file);
    // Also resets the compaction count. ownsFile stays false for a stream given here, so a later
    // call does not close it.
    s_vramLog = {};
    s_vramLog.file = stream;
    s_vramLog.decided = stream != nullptr;
}
