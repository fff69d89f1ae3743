/*
 * Brings in the movie player module, checks that it belongs to this engine and runs movies through
 * it. Cinema_Load must succeed before Cinema_Play: it records the tracked object and the module's
 * two head words in s_cinema, which Cinema_Play reads and Cinema_Unload clears. Cinema_PlayChrono
 * wraps load, playback and unload around one numbered movie.
 */
#include "game/front_end/cinema.h"
#include "engine/core/engine_log.h"

#include "engine/files/archive.h"
#include "engine/core/gamepad.h"
#include "engine/files/load_queue.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/core/game_requests.h"
#include "platform/api/display.h"
#include "platform/console_ptr.h"

#include <cstdio>
#include <cstring>

namespace {

// The module's head words as the overlay binding left them: the play entry, the version text.
struct CinemaModule {
    TrackedObject* row = nullptr;
    uint32_t playWord = 0;
    uint32_t versionWord = 0;
};

CinemaModule s_cinema;

using PlayEntry = int32_t(const char* path, int32_t argument, int32_t argument2);

bool VersionIsOurs(uint32_t versionWord)
{
    if (!versionWord)
        return false;
    // The compared length includes the terminator, so the whole text must match: "Jun 30 1999" is
    // 11 characters and 12 bytes are compared, which refuses a longer text with the same
    // beginning.
    const char* text = HostPointerOf<const char>(versionWord);
    return std::strncmp(text, CINEMA_VERSION_TEXT, std::strlen(CINEMA_VERSION_TEXT) + 1) == 0;
}

} // namespace

int32_t Cinema_Load()
{
    for (int32_t tries = 0; tries < CINEMA_LOAD_TRIES; ++tries) {
        TrackedObject* row = Tracker_GetObject("cinemax");
        if (row && row->state == TRACKED_LOADED && row->object) {
            const Object* object = row->object.get();
            // Both head words are read below, so the module needs at least 8 bytes. A loaded
            // object without them ends the wait at once, as more tries would not change it.
            if (!(object->flags & OBJECT_HAS_MODULE) || !object->moduleHead || object->moduleSize < 8)
                break;
            s_cinema = {row, object->moduleHead.get()[0], object->moduleHead.get()[1]};
            return 1;
        }
        Load_Pump();
        Display_WaitVBlank(0);
    }
    EngineLog_Trace("cinema timeout\n");
    return 0;
}

int32_t Cinema_IsLoaded()
{
    return s_cinema.row != nullptr;
}

void Cinema_Unload()
{
    // The movie took the vertical blank for itself: the engine's counters and display hand-off
    // run again from here.
    Display_SetVBlankHandler(Game_VsyncCallback);
    if (s_cinema.row)
        Tracker_UnloadObject(s_cinema.row);
    s_cinema = {};
}

int32_t Cinema_Play(const char* path, int16_t argument, int32_t argument2)
{
    if (!s_cinema.row || !VersionIsOurs(s_cinema.versionWord)) {
        EngineLog_Trace("CINEMA : Version number is wrong. Not playing the cinematics.\n");
        return 0;
    }
    const int32_t result = FunctionFromWord<PlayEntry>(s_cinema.playWord)(path, argument, argument2);
    Bigfile_ResetCd();
    return result;
}

void Cinema_PlayChrono(int32_t number)
{
    char path[32];
    // Number 3 gives \CHRONO3.STR;1; even the longest int32_t leaves the path at 24 characters and
    // its terminator.
    std::snprintf(path, sizeof(path), "\\CHRONO%d.STR;1", number);
    if (!Cinema_Load())
        return;
    Port_PlayBootMovie(path, 0, 2);
    Cinema_Unload();
}

uint16_t Cinema_GetPadWord(int32_t port)
{
    return Gamepad_Buffer(port)->buttons;
}
