/*
 * Keeps the list of killed monsters waiting to return, stored as raw bytes in the saved global
 * record. Monster_RevivalAdd appends an entry stamped with a due time on the monster's own clock,
 * and Monster_RevivalDrop takes one out by id. Monster_RevivalProcess walks the list, works out
 * again which clock each entry was stamped in, and gives birth to the due ones from their intros.
 * Entries lie packed from the front, and the count is read through CountOf.
 */
#include "characters/monsters/core/monster_revival.h"

#include "characters/monsters/core/monster_birth.h"
#include "characters/monsters/core/monster_family.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/level/instances.h"
#include "engine/level/intro_data.h"
#include "engine/level/level.h"
#include "engine/level/object_tracker.h"
#include "engine/level/save_data.h"
#include "engine/level/stream_units.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t REVIVAL_SUSPENDED = 0x1;

// The revival bytes: the flag word, then the entries.
constexpr uint32_t ENTRIES_AT = 4;
// Keeps the list inside the saved bytes: n entries of 8 bytes need 4 + 8n.
static_assert(ENTRIES_AT + SAVE_REVIVAL_ENTRIES * sizeof(RevivalEntry) <= sizeof(SaveGlobal::revival));

RevivalEntry* Entries(SaveGlobal* global)
{
    return reinterpret_cast<RevivalEntry*>(global->revival + ENTRIES_AT);
}

bool Suspended(const SaveGlobal* global)
{
    uint32_t flags;
    // Copied out, since a byte array promises no alignment for a 32-bit read.
    std::memcpy(&flags, global->revival, sizeof(flags));
    return flags & REVIVAL_SUSPENDED;
}

int32_t CountOf(const SaveGlobal* global)
{
    // The count byte comes from saved data and may exceed the array, so it is capped before it is
    // used as a bound.
    return global->revivalCount > SAVE_REVIVAL_ENTRIES ? SAVE_REVIVAL_ENTRIES : global->revivalCount;
}

// The index must be below the count. At or past it the length of the move would go negative and
// turn into a huge size.
void RemoveAt(SaveGlobal* global, int32_t index)
{
    const int32_t count = CountOf(global);
    RevivalEntry* entries = Entries(global);
    // Closes the gap and keeps the order: with 5 entries and index 1, the 3 entries from 2 to 4
    // move down by one. The ranges overlap, hence memmove.
    std::memmove(entries + index, entries + index + 1, sizeof(RevivalEntry) * size_t(count - index - 1));
    global->revivalCount = uint8_t(count - 1);
}

Intro* FindIntro(Level* level, int32_t id)
{
    if (!level || level->introCount <= 0 || !level->intros)
        return nullptr;
    for (int32_t i = 0; i < level->introCount; ++i)
        if (level->intros.get()[i].id == id)
            return &level->intros.get()[i];
    return nullptr;
}

// The loaded object of the intro's name (the tracker's rows keep names as intros give them).
const Object* LoadedObjectOf(const Intro* intro)
{
    for (int32_t i = 0; i < MAX_OBJECTS; ++i)
        if (const TrackedObject* row = Tracker_Row(i); row && row->state == TRACKED_LOADED && row->object &&
                                                       strncasecmp(row->name, intro->name, sizeof(row->name)) == 0)
            return row->object;
    return nullptr;
}

// Whether a monster of this intro lives in the spectral plane, as its set-up decides it: born
// there, or its default behaviour's plane, then turned over by the plane tag.
bool LivesSpectral(const Intro* intro, const Object* object)
{
    bool spectral = intro->plane == INTRO_PLANE_SPECTRAL;
    const auto* a = reinterpret_cast<const MonsterAttributes*>(object->data.get());
    if (a && a->magic == MONSTER_ATTRIBUTE_MAGIC) {
        // An index past the list takes the last behaviour: 5 of 3 becomes 2.
        const int32_t index = a->behaviourIndex < a->behaviourCount ? a->behaviourIndex : a->behaviourCount - 1;
        spectral = spectral || a->behaviours.get()[index]->spectral;
    }
    const StreamUnit* row = Stream_FindRowOfAddress(intro->data.address);
    // The walk is bounded by the end of the level's memory block that holds the intro data; the
    // bound is null when no unit row owns the address.
    const uint8_t* end =
        row ? reinterpret_cast<const uint8_t*>(row->level.get()) + Mem_BlockSize(row->level.get()) : nullptr;
    const uint8_t* cursor = intro->data;
    IntroDataEntry entry;
    // Each plane tag flips the result, so two of them cancel out. The guard ends the walk even if
    // the data has no end.
    for (int32_t guard = 0; guard < INTRO_DATA_MAX_ENTRIES && IntroData_Next(&cursor, end, &entry); ++guard)
        if (entry.tag == MONSTER_TAG_PLANE)
            spectral = !spectral;
    return spectral;
}

// The clock a monster of this intro stamps its times in, as Monster_Clock chooses it.
uint32_t ClockOf(const Intro* intro)
{
    // Entries do not record their clock, so it is derived anew for each comparison. Without an
    // intro or a loaded object the material clock stands in.
    const Object* object = intro ? LoadedObjectOf(intro) : nullptr;
    if (!object)
        return Monster_ClockOfKind(MONSTER_CLOCK_MATERIAL);
    if (object->flags & OBJECT_GLOBAL_CLOCK)
        return Monster_ClockOfKind(MONSTER_CLOCK_GLOBAL);
    return Monster_ClockOfKind(LivesSpectral(intro, object) ? MONSTER_CLOCK_SPECTRAL : MONSTER_CLOCK_MATERIAL);
}

} // namespace

int32_t Monster_RevivalCount()
{
    const SaveGlobal* global = Save_GlobalRecord();
    return global ? CountOf(global) : 0;
}

const RevivalEntry* Monster_RevivalEntries()
{
    SaveGlobal* global = Save_GlobalRecord();
    return global ? Entries(global) : nullptr;
}

void Monster_RevivalAdd(Instance* instance)
{
    SaveGlobal* global = Save_GlobalRecord();
    const MonsterData* data = Monster_Data(instance);
    if (!global || !data || data->revivalDelay <= 0 || CountOf(global) >= SAVE_REVIVAL_ENTRIES)
        return;
    const int32_t count = CountOf(global);
    // The delay counts seconds and the clock milliseconds: a delay of 30 at clock 5000 is due at
    // 35000. The id is cut to 16 bits, and Monster_RevivalDrop makes the same cut before
    // comparing.
    Entries(global)[count] = {Monster_Clock(instance) + uint32_t(data->revivalDelay) * 1000, int16_t(instance->id),
                              int16_t(instance->birthUnit)};
    global->revivalCount = uint8_t(count + 1);
}

void Monster_RevivalDrop(Instance* instance)
{
    SaveGlobal* global = Save_GlobalRecord();
    if (!global)
        return;
    for (int32_t i = 0; i < CountOf(global); ++i)
        if (Entries(global)[i].id == int16_t(instance->id)) {
            RemoveAt(global, i);
            return;
        }
}

void Monster_RevivalProcess()
{
    SaveGlobal* global = Save_GlobalRecord();
    if (!global || Suspended(global))
        return;
    int32_t i = 0;
    // The count is read again on each round, because removals here and births may change the list
    // during the walk.
    while (i < CountOf(global)) {
        // Taken by value: RemoveAt moves another entry into this slot while id and unit are still
        // needed for the birth.
        const RevivalEntry entry = Entries(global)[i];
        Level* level = Stream_GetLevelOfUnit(entry.birthUnit);
        Intro* intro = FindIntro(level, entry.id);
        // Signed: a due time just stamped is ahead, one passed long ago is behind.
        if (int32_t(entry.due - ClockOf(intro)) >= 0) {
            // An entry due at 5000 still waits at clock 5000 and goes at 5001, when the difference
            // is -1.
            ++i;
            continue;
        }
        // Removed before the birth, and also when no intro is found or the intro forbids revival,
        // so a due entry gets one try. The index stays put because the next entry has slid into
        // this place.
        RemoveAt(global, i);
        if (intro && !(intro->flags & INTRO_NOT_REVIVED))
            Instance_BirthFromIntro(intro, entry.birthUnit);
    }
}
