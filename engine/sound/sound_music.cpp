// The music machine: loads and changes the area music as the player moves between areas and
// planes. A change of music while music plays goes through the transition bank "uwtr", whose
// sequence cues the swap. Odd states wait for a callback that moves the machine on.
#include "engine/sound/sound.h"
#include "engine/core/engine_log.h"

#include "engine/files/archive.h"
#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/sound/seq_engine.h"

#include <atomic>
#include <cstdio>
#include <strings.h>

namespace {

// Keeps the area's music matched to the level code and plane, one step per frame from
// Sound_UpdateMusic. Work that takes time is started together with a wait state and the state to
// follow, and a callback makes the move. The first music loads straight into bank 0. A change
// loads the transition into bank 1, swaps to it on a cue, loads the new music into bank 0 and
// swaps back on a second cue. Slot 0 plays throughout.
constexpr int32_t MUSIC_CHECK_FRAMES = 30;
constexpr int32_t MUSIC_CUE_VARIABLE = 127;
// Sound_UnloadMusic pumps the load queue until the load in hand ends; a queue that never
// finishes would otherwise hold the game.
constexpr int MUSIC_UNLOAD_PUMPS = 100000;

// The numbers matter: Cue takes the state just before its target as the wait, so 5 must precede 6
// and 9 precede 10. State 13 is a step that Sound_UpdateMusic runs, not a wait.
enum MusicState : int32_t {
    MUSIC_IDLE = 0,
    MUSIC_LOADING = 1,
    MUSIC_START = 2,
    MUSIC_LOADING_TRANSITION = 3,
    MUSIC_TRANSITION_LOADED = 4,
    MUSIC_WAIT_TRANSITION_CUE = 5,
    MUSIC_LOAD_NEW = 6,
    MUSIC_LOADING_NEW = 7,
    MUSIC_NEW_LOADED = 8,
    MUSIC_WAIT_NEW_CUE = 9,
    MUSIC_DROP_TRANSITION = 10,
    MUSIC_FADING_OUT = 11,
    MUSIC_STOP = 12,
    MUSIC_STOP_FOR_PLANE = 13,
};

struct PlaneChange {
    int32_t pending;
    int32_t plane;
};

struct MusicMachine {
    std::atomic<int32_t> state; // the callbacks run on the IRQ thread (cue) or in the load queue
    // Where the callback of the work in hand will move the state.
    std::atomic<int32_t> next;
    std::atomic<int32_t> failure;
    int32_t cueBank;
    int32_t countdown;
    int32_t plane; // -1: not yet known
    // Four characters at most, such as a code plus "ma"; empty means no music is wanted or
    // playing.
    char name[8];
    PlaneChange ring[SOUND_PLANE_RING];
    uint8_t ringWrite, ringRead, ringCount;
};
MusicMachine s_music;

struct Flag {
    int32_t variable, value;
};
// By music flag code; variable -1: the code does nothing.
constexpr Flag MUSIC_FLAGS[] = {{0, 0},  {0, 1},   {0, 3},   {0, 4},   {0, 2},  {1, 1},   {2, 1}, {-1, 0},
                                {-1, 0}, {125, 1}, {126, 1}, {124, 1}, {-1, 0}, {120, 1}, {3, 1}, {119, 1}};

void Advance()
{
    s_music.state = s_music.next.load();
}

void LoadDone(int32_t, int32_t result)
{
    // Stored before the move, because the state that follows reads it.
    s_music.failure = result;
    Advance();
}

void FadeDone()
{
    Advance();
}

void CueDone(int32_t, int32_t slot, int32_t, int32_t)
{
    // Only the music slot's cue counts. The callback is then removed, so one request gives one
    // swap.
    if (slot != 0)
        return;
    Seq_SetEventCallback(nullptr, 0);
    if (Seq_LoadSequence(s_music.cueBank, 0, 0) != SEQ_OK) {
        s_music.state = MUSIC_IDLE;
        return;
    }
    Seq_PlaySlot(0);
    Advance();
}

void Go(int32_t state, int32_t next)
{
    // The target goes in first: once the wait state shows, a callback may fire and read it. For
    // the same reason Go comes before the load or fade it waits for.
    s_music.next = next;
    s_music.state = state;
}

void MusicPaths(const char* name, char* snd, char* smp, size_t size)
{
    std::snprintf(snd, size, "\\vael2\\music\\%s\\%s.snd", name, name);
    std::snprintf(smp, size, "\\vael2\\music\\%s\\%s.smp", name, name);
}

void LoadNamed(const char* name, int32_t bank, int32_t placement)
{
    char snd[64], smp[64];
    MusicPaths(name, snd, smp, sizeof snd);
    // A refused load gets no callback, so it is reported here; otherwise the machine would wait
    // forever.
    if (Seq_LoadMusic(snd, smp, bank, placement, LoadDone) != SEQ_OK)
        LoadDone(bank, SEQ_ERR_NOT_LOADED);
}

void Cue(int32_t bank, int32_t next)
{
    Go(next - 1, next);
    s_music.cueBank = bank;
    Seq_SetEventCallback(CueDone, 0);
    // Set last, since the running sequence may answer at once and the callback needs its bank and
    // state ready.
    Seq_SetMusicVariable(MUSIC_CUE_VARIABLE, 1);
}

void StopMusic()
{
    Seq_StopAllSlots();
    Seq_UnloadMusic(0);
    // The fade before this left the music at 0, so the player's setting is restored for the next
    // piece.
    Seq_FadeMusic(Game_GetTracker()->musicVolume, 1, nullptr);
}

void Check()
{
    const char* code = g_SoundListener.musicCode;
    if (!code) {
        if (s_music.name[0]) {
            s_music.name[0] = 0;
            Go(MUSIC_FADING_OUT, MUSIC_STOP);
            Seq_FadeMusic(0, -1, FadeDone);
        }
        return;
    }
    const int32_t plane = s_music.plane == -1 ? Game_GetTracker()->plane : s_music.plane;
    char wanted[8];
    // A code "ab" gives "abma" on plane 0 and "absp" on any other.
    std::snprintf(wanted, sizeof wanted, "%.2s%s", code, plane == 0 ? "ma" : "sp");
    if (strcasecmp(wanted, s_music.name) == 0)
        return;
    char snd[64], smp[64];
    MusicPaths(wanted, snd, smp, sizeof snd);
    // An area without a music file keeps what is playing.
    if (!Bigfile_Exists(snd))
        return;
    const bool playing = s_music.name[0] != 0;
    // Taken before the load, since MUSIC_LOAD_NEW later loads the music by this name.
    std::snprintf(s_music.name, sizeof s_music.name, "%s", wanted);
    if (!playing) {
        Go(MUSIC_LOADING, MUSIC_START);
        LoadNamed(s_music.name, 0, 1);
    } else {
        Go(MUSIC_LOADING_TRANSITION, MUSIC_TRANSITION_LOADED);
        LoadNamed("uwtr", 1, 0);
    }
}

} // namespace

void Sound_ResetMusic()
{
    s_music.state = MUSIC_IDLE;
    s_music.next = MUSIC_IDLE;
    s_music.failure = 0;
    s_music.countdown = 0;
    s_music.plane = -1;
    s_music.name[0] = 0;
    s_music.ringWrite = s_music.ringRead = s_music.ringCount = 0;
    EngineLog_Forget(ONCE_MUSIC_QUEUE_FULL);
}

void Sound_UpdateMusic()
{
    switch (s_music.state.load()) {
    case MUSIC_IDLE:
        // Plane changes are taken only when idle, one at a time, and go ahead of the regular
        // check.
        if (s_music.ringCount) {
            const PlaneChange change = s_music.ring[s_music.ringRead];
            s_music.ringRead = (s_music.ringRead + 1) % SOUND_PLANE_RING;
            --s_music.ringCount;
            Go(MUSIC_FADING_OUT, MUSIC_STOP_FOR_PLANE);
            s_music.plane = change.plane;
            Seq_FadeMusic(0, -3, FadeDone);
            return;
        }
        if (s_music.countdown > 0) {
            --s_music.countdown;
            return;
        }
        // The countdown stays at 0, so the check is tried again each frame until compaction ends.
        if (Seq_IsCompacting())
            return;
        s_music.countdown = MUSIC_CHECK_FRAMES;
        Check();
        return;
    case MUSIC_START:
        if (Seq_LoadSequence(0, 0, 0) == SEQ_OK)
            Seq_PlaySlot(0);
        s_music.state = MUSIC_IDLE;
        return;
    case MUSIC_TRANSITION_LOADED:
        if (s_music.failure != SEQ_OK) {
            s_music.state = MUSIC_IDLE;
            return;
        }
        Cue(1, MUSIC_LOAD_NEW);
        return;
    case MUSIC_LOAD_NEW:
        if (Seq_IsCompacting())
            return;
        Go(MUSIC_LOADING_NEW, MUSIC_NEW_LOADED);
        LoadNamed(s_music.name, 0, 1);
        return;
    case MUSIC_NEW_LOADED:
        if (s_music.failure != SEQ_OK) {
            s_music.state = MUSIC_IDLE;
            return;
        }
        Cue(0, MUSIC_DROP_TRANSITION);
        return;
    case MUSIC_DROP_TRANSITION:
        // Bank 1 can go now: CueDone has already moved slot 0 to bank 0.
        Seq_UnloadMusic(1);
        s_music.state = MUSIC_IDLE;
        return;
    case MUSIC_STOP:
        StopMusic();
        s_music.state = MUSIC_IDLE;
        return;
    case MUSIC_STOP_FOR_PLANE:
        StopMusic();
        // An empty name and no countdown make the next idle frame load the new plane's music
        // directly, without the transition.
        s_music.name[0] = 0;
        s_music.countdown = 0;
        s_music.state = MUSIC_IDLE;
        return;
    default:
        return; // waiting for a callback
    }
}

bool Sound_IsMusicBusy()
{
    const int32_t state = s_music.state.load();
    // Only waits on a load count; waits for a cue or a fade don't.
    return state == MUSIC_LOADING || state == MUSIC_LOADING_TRANSITION || state == MUSIC_LOADING_NEW;
}

void Sound_SetMusicFlag(int32_t code)
{
    if (code >= 0 && code < static_cast<int32_t>(std::size(MUSIC_FLAGS)) && MUSIC_FLAGS[code].variable >= 0)
        Seq_SetMusicVariable(MUSIC_FLAGS[code].variable, MUSIC_FLAGS[code].value);
}

void Sound_ClearMusicFlag(int32_t code)
{
    if (code >= 0 && code < static_cast<int32_t>(std::size(MUSIC_FLAGS)) && MUSIC_FLAGS[code].variable >= 0)
        Seq_SetMusicVariable(MUSIC_FLAGS[code].variable, 0);
}

void Sound_QueueMusicPlane(int32_t plane)
{
    if (!Game_GetTracker()->musicOn) {
        // With music off the plane is forgotten, and the next check reads it from the tracker.
        s_music.plane = -1;
        return;
    }
    // A full ring drops the change: overwriting a row uncounted would leave later reads stale.
    if (s_music.ringCount >= SOUND_PLANE_RING - 1) {
        EngineLog_ErrorOnce(ONCE_MUSIC_QUEUE_FULL, 0, LOG_SOUND, "music plane changes queue full, change dropped");
        return;
    }
    s_music.ring[s_music.ringWrite] = {1, plane};
    s_music.ringWrite = (s_music.ringWrite + 1) % SOUND_PLANE_RING;
    ++s_music.ringCount;
}

void Sound_UnloadMusic()
{
    Seq_StopAllSlots();
    if (Sound_IsMusicBusy()) {
        // The load in hand can't be recalled, so its callback is pointed at idle and the queue
        // pumped until it arrives.
        s_music.next = MUSIC_IDLE;
        for (int i = 0; i < MUSIC_UNLOAD_PUMPS && s_music.state.load() != MUSIC_IDLE; ++i)
            Load_Pump();
    }
    s_music.name[0] = 0;
    Seq_UnloadMusic(0);
    Seq_UnloadMusic(1);
    // Also ends a wait for a cue or fade, which the loop above doesn't cover.
    s_music.state = MUSIC_IDLE;
    Seq_FadeMusic(Game_GetTracker()->musicVolume, 1, nullptr);
}

int32_t Sound_MusicState()
{
    return s_music.state.load();
}

const char* Sound_MusicName()
{
    return s_music.name;
}

int32_t Sound_PendingPlaneChanges()
{
    return s_music.ringCount;
}
