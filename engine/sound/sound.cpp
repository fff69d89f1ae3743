// The game's sound settings, the sound engine's start and end, sounds at world positions, the
// pauses and stops of the game, and the frame's sound update.
#include "engine/sound/sound.h"

#include "engine/core/fixed_math.h"
#include "engine/core/font.h"
#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/sound/seq_engine.h"
#include "platform/api/gte.h"

// Connects the game to the sound engine: it keeps the settings in the game tracker, passes them
// on, and turns world positions into a volume and pan relative to this listener. Sound_Init must
// run before the rest, and Sound_Update once a frame drives the bank queue and the music. Sounds
// are known by handles, where 0 means that nothing plays. Effects start only while the tracker's
// effects switch is on.
SoundListener g_SoundListener;

namespace {

constexpr int32_t SOUND_DEFAULT_VOICE_VOLUME = 80;
constexpr int32_t SOUND_FULL_LINE_FRAMES = 60;

alignas(16) uint8_t s_engineBlock[sizeof(SoundEngine)];
// Frames the memory line has left; it outlasts the full state so that a short shortage can still
// be read.
int32_t s_fullLineFrames;

// Volume and pan of a sound at a position; false when it is out of range.
bool VolumeAndPan(SoundPosition position, int32_t volume, int32_t maxDistance, int32_t* outVolume, int32_t* outPan)
{
    const SoundPosition& l = g_SoundListener.position;
    const int32_t dx = position.x - l.x, dy = position.y - l.y, dz = position.z - l.z;
    const int32_t d = Math_Isqrt(dx * dx + dy * dy + dz * dz);
    if (d > maxDistance)
        return false;
    const int32_t a = Gte_Atan2(dy, dx);
    // Angles have 4096 steps per turn, so 1024 is a quarter turn.
    const int32_t r = g_SoundListener.cameraYaw - (a + 1024);
    // A maximum distance below the volume would divide by zero.
    const int32_t unit = maxDistance / volume;
    // Volume falls in a straight line with distance: volume 100 and range 1000 give a unit of 10,
    // so distance 250 yields 75. The unit rounds down, so near sounds can come out above 127 and
    // need the cap.
    const int32_t v = (maxDistance - d) / (unit < 1 ? 1 : unit);
    *outVolume = v < 127 ? v : 127;
    // The quarter turn picks the side and direction of the sweep, and u runs 0-63 within it. An r
    // of 512 gives quarter 0, u 32 and pan 31; 1024 gives 0 and 3072 gives 127.
    const int32_t q = (r >> 10) & 3, u = (r & 0x3FF) >> 4;
    int32_t pan = q == 0 ? 63 - u : q == 1 ? u : q == 2 ? u + 64 : 127 - u;
    // Nearness pulls the pan to the middle: at half the range f is 128, and a pan of 0 becomes 63
    // - 31 = 32. At distance 0 it is 63 or 64.
    const int32_t f = d * 256 / maxDistance;
    pan = pan < 64 ? 63 - ((63 - pan) * f >> 8) : ((pan - 64) * f >> 8) + 64;
    *outPan = pan;
    return true;
}

bool EffectsOn()
{
    return Game_GetTracker()->effectsOn;
}

} // namespace

void Sound_Init()
{
    GameTracker* t = Game_GetTracker();
    const SeqParams params = {1, SEQ_MAX_SLOTS, Load_QueueReadForSound, Load_QueueReadCallback, Mem_Alloc, Mem_Free};
    // The engine must exist before the volume calls below, which reach into it.
    Seq_Init(&params, s_engineBlock);
    Seq_FadeMaster(SOUND_MASTER_TARGET, 0, nullptr);
    Sound_SetMusicVolume(127);
    Sound_SetEffectsVolume(127);
    Sound_SetVoiceVolume(SOUND_DEFAULT_VOICE_VOLUME);
    t->effectsOn = t->musicOn = t->voiceOn = 1;
    t->soundActive = 0;
    Sound_ResetMusic();
    s_fullLineFrames = 0;
    Seq_ResetSpu();
}

void Sound_Shutdown()
{
    // Cleared first, so that Sound_PauseAll, Sound_ResumeAll and Sound_StopAllSound do nothing
    // from here on.
    Game_GetTracker()->soundActive = 0;
    Seq_Shutdown();
}

void Sound_FinishBankLoads()
{
    // Both queues are needed: the engine's bank reads go through the load queue, so pumping one
    // alone could wait forever.
    while (Seq_PendingLoads()) {
        Seq_PumpBankQueue();
        Load_Pump();
    }
}

void Sound_Update()
{
    Seq_PumpBankQueue();
    const GameTracker* t = Game_GetTracker();
    if (!(t->debugFlags & DEBUG_NO_SOUND_MEMORY_LINE)) {
        if (Seq_IsRamFull())
            s_fullLineFrames = SOUND_FULL_LINE_FRAMES;
        else if (s_fullLineFrames > 0)
            --s_fullLineFrames;
        // After the last full frame the line shows for 59 more, as the count drops from 60 before
        // this test.
        if (s_fullLineFrames > 0) {
            const SeqRamStats s = Seq_RamStats();
            Font_Print("$\n\n\n\n\n\n\n\n\n\nsound memory full!\nu=%d %d f=%d %d lf=%d\n",
                       static_cast<int>(s.usedBytes), static_cast<int>(s.usedBlocks), static_cast<int>(s.freeBytes),
                       static_cast<int>(s.freeBlocks), static_cast<int>(s.largestFree));
        }
    }
    if (t->musicOn)
        Sound_UpdateMusic();
}

void Sound_SetMusicVolume(int32_t volume)
{
    // -1 means leave the setting as it is.
    if (volume == -1)
        return;
    Game_GetTracker()->musicVolume = volume;
    Seq_SetMusicMaster(volume);
}

void Sound_SetEffectsVolume(int32_t volume)
{
    if (volume == -1)
        return;
    Game_GetTracker()->effectsVolume = volume;
    Seq_SetEffectsMaster(volume);
}

void Sound_SetVoiceVolume(int32_t volume)
{
    if (volume != -1)
        Game_GetTracker()->voiceVolume = volume;
}

int32_t Sound_PlayAt(SoundPosition position, int32_t soundId, int32_t pitchOffset, int32_t volume, int32_t maxDistance)
{
    // This also keeps a zero volume away from the division in VolumeAndPan.
    if (volume == 0)
        return 0;
    // A maximum distance of 0 means a sound without a place: the given volume, centred at pan 64.
    if (maxDistance == 0)
        return EffectsOn() ? Seq_PlaySound(soundId, volume, 64, pitchOffset) : 0;
    int32_t v, pan;
    if (!VolumeAndPan(position, volume, maxDistance, &v, &pan) || !EffectsOn())
        return 0;
    return Seq_PlaySound(soundId, v, pan, pitchOffset);
}

// Returns the handle while the sound should go on, and 0 when it is out of range, silent or
// switched off. It doesn't stop the sound on 0; that is left to the caller.
int32_t Sound_UpdateAt(SoundPosition position, int32_t handle, int32_t pitchOffset, int32_t volume, int32_t maxDistance)
{
    if (volume == 0)
        return 0;
    if (maxDistance == 0)
        return handle;
    int32_t v, pan;
    if (!VolumeAndPan(position, volume, maxDistance, &v, &pan) || !handle || !EffectsOn())
        return 0;
    Seq_SetSoundParams(handle, v, pan, pitchOffset);
    return handle;
}

int32_t Sound_Play(int32_t soundId, int32_t volume, int32_t pan, int32_t pitchOffset)
{
    return EffectsOn() ? Seq_PlaySound(soundId, volume, pan, pitchOffset) : 0;
}

int32_t Sound_PlayUi(int32_t soundId)
{
    return Sound_Play(soundId, 90, 64, 0);
}

void Sound_Stop(int32_t handle)
{
    Seq_StopSound(handle);
}

int32_t Sound_IsPlaying(int32_t handle)
{
    return Seq_IsHandleSounding(handle);
}

int32_t Sound_IsIdPlaying(int32_t soundId)
{
    return Seq_IsSoundIdActive(soundId);
}

void Sound_PauseAll()
{
    if (!Game_GetTracker()->soundActive)
        return;
    Seq_WaitSpuIdle();
    Seq_PauseVoices();
}

void Sound_ResumeAll()
{
    if (Game_GetTracker()->soundActive)
        Seq_ResumeVoices();
}

void Sound_PauseSequences()
{
    // Slot 0 is left out because the music machine plays there.
    for (int32_t slot = 1; slot < SEQ_MAX_SLOTS; ++slot) {
        // Read ahead of the pause, so that it tells what the slot was doing before.
        const bool playing = Seq_SlotFlags(slot) & SEQ_SLOT_PLAYING;
        Seq_PauseSlot(slot);
        if (playing) {
            Seq_StopSlot(slot);
            Seq_PlaySlot(slot);
        }
    }
}

void Sound_ResumeSequences()
{
    for (int32_t slot = 1; slot < SEQ_MAX_SLOTS; ++slot)
        Seq_UnpauseSlot(slot);
}

void Sound_StopAllEffects()
{
    Seq_StopAllSounds();
}

void Sound_StopAllSound()
{
    if (!Game_GetTracker()->soundActive)
        return;
    Seq_StopAllSounds();
    Seq_StopAllSlots();
    Seq_WaitSpuIdle();
    Seq_ClearPauseFlags();
}

void Sound_StopEverything()
{
    Sound_StopAllSound();
    // Runs even when soundActive is 0, where Sound_StopAllSound returns at once.
    Seq_ResetSpu();
}
