#include "tests/engine/sound/seq_fixture.h"

#include "platform/irq.h"

#include <cmath>

namespace {

// What the sequences report through controller 11 and the end event.
struct Cue {
    int32_t slot, channel, value;
    bool operator==(const Cue&) const = default;
};
std::vector<Cue> s_cues;
void RecordCue(int32_t, int32_t slot, int32_t channel, int32_t value)
{
    s_cues.push_back({slot, channel, value});
}

int CountCues(int value)
{
    int n = 0;
    for (const Cue& c : s_cues)
        n += c.value == value;
    return n;
}

class Sequencer : public SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        s_cues.clear();
        Seq_SetEventCallback(RecordCue, 0);
    }
    // Bank 0 with one sample and the given tones and tracks of sequence 0, in slot 0, playing.
    void Play(std::vector<std::vector<uint8_t>> tracks, std::vector<SeqTone> tones = {Test_Tone({})},
              std::vector<uint32_t> labels = {})
    {
        SndBank bank = OneProgramBank(std::move(tones), {std::move(tracks)});
        bank.labels = std::move(labels);
        ASSERT_EQ(LoadMusic(0, bank, LoopingSample(4)), SEQ_OK);
        ASSERT_EQ(Seq_LoadSequence(0, 0, 0), SEQ_OK);
        Seq_PlaySlot(0);
    }
    uint32_t OnVoices()
    {
        uint8_t states[SPU_VOICES];
        Spu_GetVoiceStates(states);
        uint32_t mask = 0;
        for (int n = 0; n < SPU_VOICES; ++n)
            if (states[n] == 1)
                mask |= 1u << n;
        return mask;
    }
};

TEST_F(Sequencer, TempoGivesTickLengthAndSteps)
{
    Play({TrackAssembler().End(100000).Bytes()});
    const SeqSlot& s = e->slots[0];
    EXPECT_EQ(s.tickLength, 68266666u);
    EXPECT_EQ(s.wholeStep, 8);
    EXPECT_EQ(s.fractionStep, 5u);
    // The remainder adds up: 68266666 / 5 ticks later one more sequence tick.
    Seq_LoadSequence(0, 0, 0);
    Seq_PlaySlot(0);
    const uint32_t start = e->slots[0].now;
    Ticks(1000);
    EXPECT_EQ(e->slots[0].now - start, 8000u);
}

TEST_F(Sequencer, InitRefusesMissingPieces)
{
    SeqParams p = m_params;
    EXPECT_EQ(Seq_Init(&p, nullptr), SEQ_ERR_NO_STATE);
    p.bankReader = nullptr;
    EXPECT_EQ(Seq_Init(&p, m_state), SEQ_ERR_NO_READER);
    p = m_params;
    p.allocate = nullptr;
    EXPECT_EQ(Seq_Init(&p, m_state), SEQ_ERR_NO_READER);
    EXPECT_EQ(Seq_StateSize(&m_params), sizeof(SoundEngine));
    p = m_params;
    p.slotCount = 2;
    EXPECT_EQ(Seq_StateSize(&p), sizeof(SoundEngine) - 2 * sizeof(SeqSlot));
}

TEST_F(Sequencer, NotesStartVoicesAtTheirPitch)
{
    // Root 60: an octave up doubles the pitch word, an octave down halves it.
    Play({TrackAssembler()
              .Program(0, 0, 0)
              .Note(0, 0, 60, 100)
              .Note(0, 0, 72, 100)
              .Note(0, 0, 48, 100)
              .End(100)
              .Bytes()});
    Ticks(1);
    EXPECT_EQ(OnVoices(), 0x7u);
    int16_t pitch[3];
    for (int n = 0; n < 3; ++n)
        Spu_GetVoicePitch(n, &pitch[n]);
    EXPECT_EQ(pitch[0], 4096);
    EXPECT_EQ(pitch[1], 8192);
    EXPECT_EQ(pitch[2], 2048);
    EXPECT_EQ(e->voices[1].owner.load(), 0x00);
    EXPECT_EQ(e->voices[1].note, 72);
}

TEST_F(Sequencer, RunningStatusReadsLikeFullStatus)
{
    const auto track = [](bool running) {
        return TrackAssembler(running)
            .Program(0, 0, 0)
            .Note(0, 0, 60, 90)
            .Note(0, 0, 64, 90)
            .Note(0, 0, 67, 90)
            .End(100);
    };
    EXPECT_LT(track(true).Bytes().size(), track(false).Bytes().size());
    Play({track(true).Bytes()});
    Ticks(1);
    EXPECT_EQ(OnVoices(), 0x7u);
    EXPECT_EQ(e->voices[2].note, 67);
}

TEST_F(Sequencer, NoteOffReleasesOnlyItsSlotChannelAndNote)
{
    Play({TrackAssembler()
              .Program(0, 0, 0)
              .Program(0, 1, 0)
              .Note(0, 0, 60, 90)
              .Note(0, 0, 62, 90)
              .Note(0, 1, 60, 90)
              .NoteOff(10, 0, 60)
              .End(100)
              .Bytes()});
    Ticks(1);
    EXPECT_EQ(OnVoices(), 0x7u);
    Ticks(2);
    EXPECT_EQ(OnVoices(), 0x6u);
}

TEST_F(Sequencer, LoopCounts)
{
    // Count 3 plays its section three times; count 0 for ever.
    Play({TrackAssembler().LoopStart(0, 3).Controller(1, 0, 11, 7).LoopEnd(1).Controller(0, 0, 11, 9).End(1).Bytes()});
    Ticks(20);
    EXPECT_EQ(CountCues(7), 3);
    EXPECT_EQ(CountCues(9), 1);

    s_cues.clear();
    Play({TrackAssembler().LoopStart(0, 0).Controller(8, 0, 11, 7).LoopEnd(0).End(1).Bytes()});
    // The first read sets the track's time to the clock after the tick's advance: the first
    // pass comes one tick later.
    Ticks(100);
    EXPECT_EQ(CountCues(7), 99);
}

TEST_F(Sequencer, LoopsNestFourDeep)
{
    // A fifth level is not pushed: its end closes the fourth, and the last end finds none.
    TrackAssembler t;
    for (int i = 0; i < 5; ++i)
        t.LoopStart(0, 2);
    t.Controller(1, 0, 11, 7);
    for (int i = 0; i < 5; ++i)
        t.LoopEnd(0);
    t.End(1);
    Play({t.Bytes()});
    Ticks(100);
    EXPECT_EQ(CountCues(7), 16);
    EXPECT_EQ(e->slots[0].tracks[0].loopDepth, 0);
}

TEST_F(Sequencer, JumpsAndVariables)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> setup; // events before the test
        bool jumps;
    };
    const auto events = [](std::initializer_list<std::pair<int, std::initializer_list<uint8_t>>> list) {
        TrackAssembler t;
        for (const auto& [code, data] : list)
            t.Event(0, code, data);
        return t.Bytes();
    };
    const Case cases[] = {
        {"equal", events({{51, {9, 5}}, {57, {5, 9, 0}}}), true},
        {"not equal", events({{51, {8, 5}}, {57, {5, 9, 0}}}), false},
        {"less", events({{51, {3, 5}}, {59, {5, 9, 0}}}), true},
        {"add then greater-equal", events({{51, {3, 5}}, {53, {6, 5}}, {62, {5, 9, 0}}}), true},
        {"copy then and", events({{51, {4, 6}}, {52, {6, 5}}, {63, {5, 4, 0}}}), true},
        {"clear bits then and-zero", events({{51, {7, 5}}, {56, {4, 5}}, {64, {5, 4, 0}}}), true},
        // After 65 data byte 1 names the variable that holds the index: var[var[5]] == 3.
        {"indirect", events({{51, {9, 5}}, {51, {3, 9}}, {65, {}}, {57, {5, 3, 0}}}), true},
        {"direct without 65", events({{51, {9, 5}}, {51, {3, 9}}, {57, {5, 3, 0}}}), false},
        // Indexes of 128 and up are ignored, reading and writing.
        {"compare beyond the variables", events({{57, {200, 0, 0}}}), false},
        {"write beyond the variables", events({{51, {1, 200}}, {53, {1, 200}}, {57, {72, 1, 0}}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_cues.clear();
        e->variables.fill(0);
        TrackAssembler t;
        std::vector<uint8_t> bytes = c.setup;
        TrackAssembler tail;
        tail.Controller(1, 0, 11, 1).End(1).Label(0).Controller(1, 0, 11, 2).End(1);
        const uint32_t label = static_cast<uint32_t>(bytes.size()) + tail.LabelOffset(0);
        bytes.insert(bytes.end(), tail.Bytes().begin(), tail.Bytes().end());
        Play({bytes}, {Test_Tone({})}, {label});
        Ticks(10);
        EXPECT_EQ(CountCues(2), c.jumps ? 1 : 0);
        EXPECT_EQ(CountCues(1), c.jumps ? 0 : 1);
    }
}

TEST_F(Sequencer, TempoEventsAndZeroDivisor)
{
    Play({TrackAssembler().Tempo(0, 250000).Event(0, 7, {0}).Event(0, 7, {50}).End(10).Bytes()});
    Ticks(1);
    EXPECT_EQ(e->slots[0].tempo, 500000u);
    EXPECT_EQ(e->slots[0].wholeStep, 8);
}

TEST_F(Sequencer, EndEventStopsTheSlotAndReports)
{
    Play({TrackAssembler().Program(0, 0, 0).Note(0, 0, 60, 90).End(20).Bytes()});
    Ticks(1);
    EXPECT_EQ(OnVoices(), 0x1u);
    Ticks(3);
    EXPECT_EQ(Seq_SlotFlags(0) & SEQ_SLOT_PLAYING, 0);
    EXPECT_EQ(s_cues, (std::vector<Cue>{{0, 0, 0}}));
    EXPECT_EQ(OnVoices(), 0u);
}

// A restart stops and silences the slot and puts it back at its start: it stays stopped, and the
// next play runs the sequence from its beginning. (A tick is 8 sequence ticks at this tempo.)
TEST_F(Sequencer, ARestartedSlotStaysStoppedAndPlaysFromItsStartAgain)
{
    Play({TrackAssembler()
              .Program(0, 0, 0)
              .Note(0, 0, 60, 90)
              .Controller(40, 0, 11, 7)
              .Note(0, 0, 64, 90)
              .End(800)
              .Bytes()});
    Ticks(8);
    EXPECT_EQ(CountCues(7), 1);
    EXPECT_EQ(__builtin_popcount(OnVoices()), 2);

    Seq_RestartSlot(0);
    EXPECT_EQ(Seq_SlotFlags(0) & SEQ_SLOT_PLAYING, 0);
    Ticks(20);
    EXPECT_EQ(OnVoices(), 0u) << "its voices are silenced";
    EXPECT_EQ(CountCues(7), 1) << "a restarted slot stays stopped";

    Seq_PlaySlot(0);
    Ticks(2);
    EXPECT_EQ(__builtin_popcount(OnVoices()), 1) << "only the first note: the sequence starts again";
    Ticks(6);
    EXPECT_EQ(CountCues(7), 2);

    // Slots out of range and a slot without a sequence are left alone.
    for (int32_t slot : {-1, 99, 1})
        Seq_RestartSlot(slot);
    EXPECT_EQ(Seq_SlotFlags(0) & SEQ_SLOT_PLAYING, SEQ_SLOT_PLAYING);
    EXPECT_EQ(Seq_SlotFlags(1), 0);
}

TEST_F(Sequencer, PriorityAllocation)
{
    // Program 0 plays at priority 5, program 1 at 4, program 2 at 6.
    SndBank bank =
        OneProgramBank({Test_Tone({.priority = 5}), Test_Tone({.priority = 4}), Test_Tone({.priority = 6})}, {{}});
    bank.programs = {{1, 0}, {1, 1}, {1, 2}};
    TrackAssembler t;
    t.Program(0, 0, 0).Program(0, 1, 1).Program(0, 2, 2);
    for (int n = 0; n < SEQ_VOICES; ++n)
        t.Note(0, 0, 30 + n, 90);
    t.Note(1, 1, 90, 90).Note(1, 2, 91, 90).End(10);
    bank.sequences[0].tracks = {t.Bytes()};
    ASSERT_EQ(LoadMusic(0, bank, LoopingSample(4)), SEQ_OK);
    Seq_LoadSequence(0, 0, 0);
    Seq_PlaySlot(0);
    Ticks(1);
    EXPECT_EQ(OnVoices(), 0xFFFFFFu);
    Ticks(1);
    // The priority-4 note finds nothing; the priority-6 note takes the lowest-numbered voice.
    EXPECT_EQ(e->voices[0].note, 91);
    EXPECT_EQ(e->voices[0].priority, 6);
    for (int n = 1; n < SEQ_VOICES; ++n)
        EXPECT_EQ(e->voices[n].note, 30 + n);
}

TEST_F(Sequencer, CommandRingEndsWithStopAll)
{
    for (int i = 0; i < 32; ++i)
        Seq_PutCommand(SEQ_CMD_KEY_ON, 0, 0, 1 << (i % 24), 0);
    EXPECT_EQ(e->ringCount, 31);
    EXPECT_EQ(e->ring[29].command, SEQ_CMD_KEY_ON);
    EXPECT_EQ(e->ring[30].command, SEQ_CMD_STOP_ALL);
    EXPECT_EQ(e->ring[31].command, 0); // never written
    Ticks(1);
    EXPECT_EQ(e->ringCount, 0);
    EXPECT_EQ(e->ringRead, 31);
}

TEST_F(Sequencer, HandlesWrapPastZero)
{
    EXPECT_EQ(Seq_PlaySound(5, 100, 64, 0), (12346 << 16) | 5);
    e->serial = 0xFFFE;
    EXPECT_EQ(static_cast<uint32_t>(Seq_PlaySound(7, 100, 64, 0)), 0xFFFF0007u);
    EXPECT_EQ(Seq_PlaySound(7, 100, 64, 0), (1 << 16) | 7);
    // Queued plays are active until the tick runs them (nothing cached: they never sound).
    EXPECT_TRUE(Seq_IsHandleActive((1 << 16) | 7));
    EXPECT_TRUE(Seq_IsSoundIdActive(5));
    EXPECT_FALSE(Seq_IsSoundIdActive(6));
    Ticks(1);
    EXPECT_FALSE(Seq_IsHandleActive((1 << 16) | 7));
}

TEST_F(Sequencer, MasterAndMusicFades)
{
    static int done;
    done = 0;
    Seq_FadeMaster(0x3FFF, 0x1000, [] { ++done; });
    Ticks(3);
    EXPECT_EQ(e->masterVolume, 0x3000);
    Ticks(1);
    EXPECT_EQ(e->masterVolume, 0x3FFF);
    EXPECT_EQ(done, 1);
    // The music fade steps on even ticks only.
    Seq_FadeMusic(120, -2, [] { ++done; });
    Ticks(4);
    EXPECT_EQ(e->musicMaster, 123);
    Ticks(4);
    EXPECT_EQ(e->musicMaster, 120);
    EXPECT_EQ(done, 2);
}

TEST_F(Sequencer, PauseHoldsVoicesAndResumeGivesPitchBack)
{
    Play({TrackAssembler().Program(0, 0, 0).Note(0, 0, 72, 90).End(1000).Bytes()});
    Ticks(1);
    Seq_PauseVoices();
    int16_t pitch;
    Spu_GetVoicePitch(0, &pitch);
    EXPECT_EQ(pitch, 0);
    const uint32_t now = e->slots[0].now;
    Ticks(5);
    EXPECT_EQ(e->slots[0].now, now);
    Seq_ResumeVoices();
    Spu_GetVoicePitch(0, &pitch);
    EXPECT_EQ(pitch, 8192);
}

TEST_F(Sequencer, MuteAndHoldMasks)
{
    Play({TrackAssembler()
              .Program(0, 0, 0)
              .Program(0, 1, 0)
              .Event(0, 76, {0x02, 0}) // hold channel 1
              .Event(0, 20, {0x03, 0}) // mute 0 and 1: 1 only recorded
              .Note(0, 0, 60, 90)
              .Note(0, 1, 61, 90)
              .Event(10, 77, {0x02, 0}) // release: the held mute of 1 happens
              .Note(0, 1, 62, 90)
              .End(10)
              .Bytes()});
    Ticks(1);
    EXPECT_EQ(OnVoices(), 0x1u);
    EXPECT_EQ(e->voices[0].note, 61);
    Ticks(2);
    EXPECT_EQ(e->slots[0].muteMask, 0x3);
    EXPECT_EQ(OnVoices(), 0x0u);
}

// A one-track sequence played by the IRQ thread's pass on counter 1, mixed by the processor, against
// the same voice set up by hand with the registers worked out for it.
TEST_F(Sequencer, PlaysThroughTheMixerOnTheIrqTick)
{
    const std::vector<uint8_t> sample = LoopingSample(4); // what Play loads
    Play({TrackAssembler().Program(0, 0, 0).Note(0, 0, 60, 127).End(100).Bytes()});
    Seq_SetMute(0);
    Spu_SetMasterVolume(0x3FFF, 0x3FFF);
    IrqSchedule schedule{};
    const uint64_t frequency = 1000000;
    const uint64_t period = Irq_Period(frequency);
    uint64_t now = 1;
    Irq_RunPass(&schedule, now, frequency); // sets the schedule
    now += period;
    ASSERT_EQ(Irq_RunPass(&schedule, now, frequency), 1);
    ASSERT_EQ(e->tickCounter.load(), 1u);
    const std::vector<int16_t> played = Test_Mix(2000);

    // By hand: velocity, volumes 127, pans centred: 16378 a side; root note: 4096; the tone's words.
    Test_StartSpu();
    Test_LoadSoundRam(SEQ_MUSIC_START, sample);
    Spu_SetVoiceVolume(0, 16378, 16378);
    Spu_SetVoicePitch(0, 4096);
    Spu_SetVoiceAddress(0, SEQ_MUSIC_START);
    Spu_SetVoiceEnvelope(0, 0, 15, 0x7F, 0, 15, 1, 1, 3);
    Spu_KeyOnOff(1, 1);
    const std::vector<int16_t> expected = Test_Mix(2000);
    ASSERT_EQ(played.size(), expected.size());
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], expected[i]) << "at " << i;
    int64_t energy = 0;
    for (int16_t v : played)
        energy += std::abs(v);
    EXPECT_GT(energy, 0);
}

} // namespace
