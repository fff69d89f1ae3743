/*
 * Runs sound blocks and direct plays against the sequencer and checks what comes out: the volume
 * and pan of the queued command, and the state and slot of a block entry after each frame. The
 * set-up loads one sound, DRIP, and resets the global tracker, listener and slots; the tests own
 * the blocks and entry states and pass them in on every run. Ticks carry queued commands out, so
 * whether a sound is active can be asked only after one.
 */
#include "engine/sound.h"

#include "engine/game_tracker.h"
#include "engine/random.h"
#include "tests/engine/seq_fixture.h"

namespace {

constexpr uint16_t DRIP = 60; // a cached sound
constexpr uint16_t GONE = 61; // never loaded

class GameSound : public SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        GameTracker* t = Game_GetTracker();
        t->effectsOn = t->musicOn = 1;
        t->gameMode = 0;
        t->plane = 0;
        t->dayPhase = 0;
        g_SoundListener = {{0, 0, 0}, 1024, nullptr};
        Random_Seed(0);
        // The slots are global, so those a previous test left in use are freed here.
        for (int i = 0; i < SOUND_SLOTS; ++i)
            Sound_Slot(i)->inUse = 0;
        QueueObjectBank("drip", {{DRIP, 100, Test_Tone({}), LoopingSample(4)}});
        Pump();
        ASSERT_EQ(Seq_BankState(DRIP), 1);
    }
    // The last command queued.
    const SoundCommand& Last() const { return e->ring[(e->ringWrite + SEQ_COMMAND_RING - 1) % SEQ_COMMAND_RING]; }
    // One call is one frame of the block. The states persist between calls and belong to the
    // caller, and flags is needed only where an entry waits for a trigger bit.
    void Run(const std::vector<uint8_t>& block, SoundEntryState* states, uint32_t* flags = nullptr,
             SoundPosition at = {0, 0, 0})
    {
        Sound_RunObjectBlock(block.data(), static_cast<uint32_t>(block.size()), states, at, 0, 0, 0, 0, flags);
    }
};

TEST_F(GameSound, PositionalVolumeAndPan)
{
    struct Case {
        const char* name;
        SoundPosition at;
        int32_t yaw, volume, maxDistance;
        bool plays;
        int32_t expectVolume, expectPan;
    };
    // A volume is (range - distance) / (range / volume): with 4000 and 100, a sound 2000 away gets
    // 2000 / 40 = 50. The last row has 50 / 100 = 0 as its step, which is raised to 1, so (50 -
    // 10) / 1 = 40.
    const Case cases[] = {
        {"1000 of 4000 at volume 100", {1000, 0, 0}, 1024, 100, 4000, true, 75, 63},
        {"at the listener: centred", {0, 0, 0}, 3000, 100, 4000, true, 100, 63},
        {"at the edge, quadrant 3, u 0", {4000, 0, 0}, 4096, 100, 4000, true, 0, 127},
        {"half way, quadrant 1", {2000, 0, 0}, 2048, 100, 4000, true, 50, 32},
        {"beyond the range", {4001, 0, 0}, 1024, 100, 4000, false, 0, 0},
        {"not positional", {9000, 0, 0}, 1024, 90, 0, true, 90, 64},
        // A range below the volume would divide by zero: one unit per step instead.
        {"range below the volume", {10, 0, 0}, 1024, 100, 50, true, 40, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_SoundListener.cameraYaw = c.yaw;
        const int32_t handle = Sound_PlayAt(c.at, DRIP, 0, c.volume, c.maxDistance);
        EXPECT_EQ(handle != 0, c.plays);
        // A refused play queues no command, and Last() would return the one from an earlier case.
        if (!c.plays)
            continue;
        EXPECT_EQ(Last().handle, handle);
        EXPECT_EQ(Last().volume, c.expectVolume);
        EXPECT_EQ(Last().pan, c.expectPan);
    }
    // Asking for volume 0 starts nothing, though a sound that fades to 0 at the edge of its range
    // does start.
    EXPECT_EQ(Sound_PlayAt({0, 0, 0}, DRIP, 0, 0, 4000), 0);
    Game_GetTracker()->effectsOn = 0;
    EXPECT_EQ(Sound_PlayAt({0, 0, 0}, DRIP, 0, 100, 4000), 0);
    EXPECT_EQ(Sound_PlayUi(DRIP), 0);
}

TEST_F(GameSound, LoopEntryStartsFollowsItsRampAndStops)
{
    const SoundBlockEntry loop{.type = 1, .volume = 100, .ids = {DRIP}};
    const std::vector<uint8_t> block = SoundBlock_Write(std::vector{loop});
    // Slot 255 stands for no slot, and state 0 for an entry that has not run yet.
    SoundEntryState state{255, 0, 0};
    Run(block, &state);
    EXPECT_EQ(state.state & 0xF, 1); // idle until the script starts it
    Run(block, &state);
    EXPECT_EQ(state.slot, 255);
    Sound_EntryStart(&state);
    Run(block, &state);
    ASSERT_NE(state.slot, 255);
    // Copied before the stop, which sets the entry's slot back to 255 and with it the way to the
    // handle.
    const int32_t handle = Sound_Slot(state.slot)->handle;
    // Stopped while its play is still queued: back to idle.
    Sound_EntryStop(&state);
    EXPECT_EQ(state.slot, 255);
    EXPECT_EQ(state.state & 0xF, 1);
    Ticks(1);
    EXPECT_EQ(Seq_IsHandleActive(handle), 0);

    Sound_EntryStart(&state);
    Run(block, &state);
    Ticks(1);
    ASSERT_EQ(Sound_IsPlaying(Sound_Slot(state.slot)->handle), 1);
    // A ramp of -10 over 4 frames: 2 a frame with the rest spread, then it holds.
    Sound_RampVolume(&state, -10, 4);
    std::vector<int> values;
    for (int i = 0; i < 5; ++i) {
        Run(block, &state);
        values.push_back(Sound_Slot(state.slot)->volume.value);
    }
    // The ramp takes 2, 3, 2 and 3 from 100, which adds up to 10 in exactly 4 frames; the fifth
    // value repeats the fourth.
    EXPECT_EQ(values, (std::vector<int>{98, 95, 93, 90, 90}));
    // The cut keeps the volume inside 0-127.
    Sound_RampVolume(&state, 100, 0);
    // With 0 frames the change is made by the call itself, and 90 + 100 stops at 127.
    EXPECT_EQ(Sound_Slot(state.slot)->volume.value, 127);
    Sound_StopObjectSounds(block.data(), static_cast<uint32_t>(block.size()), &state);
    EXPECT_EQ(state.slot, 255);
    Ticks(2);
    EXPECT_EQ(Sound_IsIdPlaying(DRIP), 0);
}

TEST_F(GameSound, PeriodicEntryPlaysAndPauses)
{
    const SoundBlockEntry periodic{.type = 0, .volume = 100, .delay = 2, .play = 3, .pause = 2, .ids = {DRIP}};
    const std::vector<uint8_t> block = SoundBlock_Write(std::vector{periodic});
    SoundEntryState state{255, 0, 0};
    std::vector<int> states;
    // Each round is 3 frames in state 2 and 2 in state 3, after a single delay of 2 frames in
    // state 1; the 14 frames end inside the third play.
    for (int frame = 0; frame < 14; ++frame) {
        Run(block, &state);
        Ticks(1);
        states.push_back(state.state & 0xF);
    }
    // A delay of 2 frames; the sound starts on the frame the count reaches 0, and counts its
    // 3 frames of play once it sounds, ending on the third; a pause of 2 frames, and again.
    EXPECT_EQ(states, (std::vector<int>{1, 1, 2, 2, 2, 3, 3, 2, 2, 2, 3, 3, 2, 2}));
}

TEST_F(GameSound, TriggeredEntryRunsOnceOnItsFlag)
{
    const SoundBlockEntry triggered{.type = 3, .volume = 100, .delay = 1, .ids = {DRIP}};
    const std::vector<uint8_t> block = SoundBlock_Write(std::vector{triggered});
    SoundEntryState state{255, 1, 0};
    uint32_t flags = 0;
    Run(block, &state, &flags);
    EXPECT_EQ(state.state & 0xF, 1);
    // The trigger bit of a type 3 entry. It takes three runs from here to a slot: one to see the
    // bit, one for the delay of 1, and one to start.
    flags = 0x2000;
    Run(block, &state, &flags);
    EXPECT_EQ(state.state & 0xF, 2);
    Run(block, &state, &flags);
    EXPECT_EQ(state.state & 0xF, 3);
    Run(block, &state, &flags);
    ASSERT_NE(state.slot, 255);
    Ticks(1);
    Seq_StopAllSounds();
    Ticks(2);
    Run(block, &state, &flags);
    EXPECT_EQ(state.slot, 255);
    // Once its sound has ended the entry clears the bit itself, so the same trigger does not start
    // it twice.
    EXPECT_EQ(flags, 0u);
}

TEST_F(GameSound, BlockChecksAndMalformedBlocks)
{
    const std::vector<uint8_t> block =
        SoundBlock_Write(std::vector{SoundBlockEntry{.ids = {DRIP}}, SoundBlockEntry{.ids = {DRIP, GONE}}});
    const auto check = [&](const std::vector<uint8_t>& b, int entry) {
        return Sound_CheckObjectBlock(b.data(), static_cast<uint32_t>(b.size()), entry);
    };
    // 1 is an entry whose sounds are loaded, 0 one with a sound that is not, and -1 an entry
    // number or block that cannot be used.
    EXPECT_EQ(check(block, 0), 1);
    EXPECT_EQ(check(block, 1), 0);
    EXPECT_EQ(check(block, 2), -1);
    std::vector<uint8_t> notBlock = block;
    notBlock[1] = 0xEE;
    EXPECT_EQ(check(notBlock, 0), -1);
    // An entry that runs past the block's end is not read at all.
    const std::vector<uint8_t> cut(block.begin(), block.end() - 1);
    EXPECT_EQ(check(cut, 0), -1);
    SoundEntryState states[2] = {{255, 2, 0}, {255, 2, 0}};
    Run(cut, states);
    EXPECT_EQ(states[0].slot, 255);
}

TEST_F(GameSound, MusicFlagsAndPlaneRing)
{
    Sound_SetMusicFlag(3);
    EXPECT_EQ(e->variables[0], 4);
    Sound_SetMusicFlag(11);
    EXPECT_EQ(e->variables[124], 1);
    Sound_ClearMusicFlag(11);
    EXPECT_EQ(e->variables[124], 0);
    Sound_SetMusicFlag(7); // does nothing
    Sound_ResetMusic();
    // Four alternating requests without a tick leave three pending; the reset below keeps them
    // from reaching the next test.
    for (int i = 0; i < 4; ++i)
        Sound_QueueMusicPlane(i & 1);
    EXPECT_EQ(Sound_PendingPlaneChanges(), 3);
    Sound_ResetMusic();
}

} // namespace
