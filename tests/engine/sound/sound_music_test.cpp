/*
 * Runs the music state machine against an archive of small made-up banks on a written disc, with
 * the real load queue and sequence engine underneath. Each test changes what the machine reads
 * (the tracker's plane or the listener's music code), then steps whole game frames until the
 * machine's state, the bank name and the sounding note show the result. Listener, tracker and
 * engine are globals shared with the code under test, so what a test sets there must be put back.
 */
#include "engine/sound/sound.h"

#include "engine/files/archive.h"
#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/sound/seq_engine.h"
#include "game/main/game_states.h"
#include "engine/level/instances.h"
#include "engine/level/stream_units.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/sequence_assembler.h"
#include "tests/support/sound_banks.h"
#include "tests/support/spu_session.h"
#include "world/camera.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Music banks whose one sequence plays one note (by which the test tells them apart) and cues
// through controller 11 every 40 sequence ticks.
void AddMusic(ArchiveWriter& archive, const std::string& name, int note)
{
    SndBank bank;
    bank.programs = {{1, 0}};
    bank.tones = {Test_Tone({})};
    bank.sampleOffsets = {0};
    TrackAssembler t;
    // The note stands before the loop and sounds once. A loop count of 0 repeats for ever, so the
    // end event is never reached and the slot keeps playing until the machine stops it.
    t.Program(0, 0, 0).Note(0, 0, note, 100).LoopStart(0, 0).Controller(40, 0, 11, 1).LoopEnd(0).End(0);
    bank.sequences = {{500000, 480, {t.Bytes()}}};
    const std::string base = "\\vael2\\music\\" + name + "\\" + name;
    archive.AddFile(base + ".snd", Snd_Write(bank));
    archive.AddFile(base + ".smp", Smp_Write(std::vector<uint8_t>(4096, 0)));
}

class MusicMachine : public testing::Test {
protected:
    void SetUp() override
    {
        ArchiveWriter archive;
        AddMusic(archive, "abma", 60);
        AddMusic(archive, "absp", 64);
        AddMusic(archive, "cdma", 67);
        AddMusic(archive, "uwtr", 72);
        archive.WriteTo(disc_);
        session_ = std::make_unique<ArchiveSession>(disc_);
        Test_StartSpu();
        Sound_Init();
        GameTracker* t = Game_GetTracker();
        t->plane = 0;
        t->musicOn = 1;
        // Code "ab" on plane 0 selects "abma"; plane 1 selects "absp".
        g_SoundListener = {{0, 0, 0}, 0, "ab"};
        e = g_SoundEngine.load();
    }
    void TearDown() override
    {
        Sound_Shutdown();
        Mem_SetMoveHooks(MEM_TYPE_MUSIC, {});
        Mem_SetMoveHooks(MEM_TYPE_SOUND_BANK, {});
        g_SoundListener = {};
    }
    // One game frame: the sound update, the load queue, and the two ticks of a 60 Hz frame.
    void Frame()
    {
        // The update comes first so that reads it queues can finish in the same frame, before the
        // ticks. The bound of 1000 keeps a queue that never empties from hanging the test.
        Sound_Update();
        for (int i = 0; i < 1000 && Load_Pump() != 0; ++i) {
        }
        Seq_Tick();
        Seq_Tick();
    }
    void FramesUntil(const std::function<bool()>& done, int limit = 600)
    {
        // The condition is tested before each frame, so one that already holds runs none. A failed
        // assertion here leaves only this helper; the calling test goes on.
        for (int i = 0; i < limit && !done(); ++i)
            Frame();
        ASSERT_TRUE(done());
    }
    // The note slot 0 started last.
    int SlotZeroNote()
    {
        for (const SeqVoice& v : e->voices)
            if (v.owner.load() == 0x00)
                return v.note;
        return -1;
    }
    bool Playing(const char* name, int note)
    {
        // State 0 alone proves nothing, as the machine also rests there without music; the slot
        // flag and the note show that the named bank really sounds.
        return std::string(Sound_MusicName()) == name && Sound_MusicState() == 0 &&
               (Seq_SlotFlags(0) & SEQ_SLOT_PLAYING) && SlotZeroNote() == note;
    }

    // Members are destroyed in reverse order, so the session goes before the disc it was built on.
    DiscWriter disc_;
    std::unique_ptr<ArchiveSession> session_;
    SoundEngine* e = nullptr;
};

TEST_F(MusicMachine, PlaneChangeFadesOutAndPlaysTheSpectralMusic)
{
    FramesUntil([&] { return Playing("abma", 60); });
    // 4096 is the sample size AddMusic writes; change both together.
    EXPECT_EQ(e->music[0].sampleBase, 0x7FFC0u - 4096 - 18496); // placement 1
    Game_GetTracker()->plane = 1;
    Sound_QueueMusicPlane(1);
    // This one frame enters state 11; without it the wait below could succeed before the fade
    // began.
    Frame();
    EXPECT_EQ(Sound_MusicState(), 11);
    FramesUntil([&] { return Sound_MusicState() != 11; });
    EXPECT_EQ(e->musicMaster, 0);
    FramesUntil([&] { return Playing("absp", 64); });
    // The music fades back up once the new bank plays.
    FramesUntil([&] { return e->musicMaster == 127; });
}

TEST_F(MusicMachine, AreaChangeGoesThroughTheTransitionBank)
{
    FramesUntil([&] { return Playing("abma", 60); });
    g_SoundListener.musicCode = "cd";
    // Any of the three states will do, since the check runs only once a frame.
    FramesUntil([&] { return Sound_MusicState() == 5 || Sound_MusicState() == 6 || Sound_MusicState() == 7; });
    FramesUntil([&] { return Playing("cdma", 67); });
    EXPECT_EQ(Seq_SequenceCount(1), 0); // the transition bank is gone
    EXPECT_EQ(e->music[1].state.load(), SEQ_BANK_EMPTY);
}

// The play state sets the listener itself: the music code comes from the level of the player's
// unit, and the listener stands where the camera's target does.
TEST_F(MusicMachine, ThePlayersUnitsLevelStartsItsMusic)
{
    // Drops the "ab" from SetUp, so the music code can come only from the unit's level.
    g_SoundListener = {};
    InstanceWorld_Start(true);
    Stream_ClearUnits();
    LevelDescription unit;
    unit.name = "under1";
    unit.unitId = 1;
    unit.musicCode = "ab";
    InstanceWorld_PlaceUnit(unit, 0);
    static Instance player;
    player = {};
    player.currentUnit = 1;
    player.position = {10, 20, 30};
    GameTracker* tracker = Game_GetTracker();
    tracker->player = &player;
    Camera_GetState()->target = &player;
    Camera_GetState()->mode = CAMERA_MODE_FOLLOW;
    Camera_GetState()->rotation.z = 512;
    // FramesUntil does not fit here: the listener has to be set anew before each frame.
    for (int i = 0; i < 600 && !Playing("abma", 60); ++i) {
        Game_SetSoundListener(tracker);
        Frame();
    }
    EXPECT_TRUE(Playing("abma", 60));
    EXPECT_EQ(g_SoundListener.position.z, 30);
    EXPECT_EQ(g_SoundListener.cameraYaw, 512);
    tracker->player = nullptr;
    Camera_GetState()->target = nullptr;
    Stream_ClearUnits();
}

TEST_F(MusicMachine, LevelWithoutMusicStopsIt)
{
    FramesUntil([&] { return Playing("abma", 60); });
    g_SoundListener.musicCode = nullptr;
    FramesUntil([&] { return Sound_MusicState() == 0 && Sound_MusicName()[0] == 0 && !Seq_SlotFlags(0); });
    EXPECT_EQ(Seq_SequenceCount(0), 0);
}

} // namespace
