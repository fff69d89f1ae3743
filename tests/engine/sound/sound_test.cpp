/*
 * Checks game sound from the request down to the command queued for the sequencer: volume and pan
 * by distance, and the states a sound block entry passes through from frame to frame. A test
 * writes a block, runs it once per frame and reads the outcome from the entry states, the sound
 * slots or the last queued command. A play is only queued at first, so the sequencer must tick
 * before the sound can be heard. The second fixture takes the states from instances and level
 * units and checks that these owners give their slots back. Tracker, listener and slots are
 * global.
 */
#include "engine/sound/sound.h"

#include "engine/level/game_sound.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "engine/core/random.h"
#include "tests/engine/sound/seq_fixture.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/object_writer.h"

#include <cstring>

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
        // Slots outlive a test. One left in use would change which slot the next test is given,
        // and some tests look at slot 0 by number.
        for (int i = 0; i < SOUND_SLOTS; ++i)
            Sound_Slot(i)->inUse = 0;
        QueueObjectBank("drip", {{DRIP, 100, Test_Tone({}), LoopingSample(4)}});
        // Queueing only asks for the bank; Pump carries out the load. The assert then stops a test
        // here rather than later at a play that finds no sound.
        Pump();
        ASSERT_EQ(Seq_BankState(DRIP), 1);
    }
    // The last command queued.
    const SoundCommand& Last() const { return e->ring[(e->ringWrite + SEQ_COMMAND_RING - 1) % SEQ_COMMAND_RING]; }
    // Runs a block for one frame with states the caller owns, one for each entry, since entry n
    // keeps its state in states[n]. The flags pointer may stay null for types 0 and 1, which wait
    // for no trigger bit; a type 3 entry reads its bit there and clears it when done.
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
    // The volumes follow (range - distance) / step, where step = range / volume. For 4000 and 100
    // the step is 40, so 1000 away gives 3000 / 40 = 75 and 2000 away gives 50. At exactly 4000
    // the volume is 0 but the sound still starts; at 4001 it does not. With range 50 and volume
    // 100 the step is raised from 0 to 1: (50 - 10) / 1 = 40. A range of 0 switches distance off,
    // and the pan is then 64 instead of the 63 of a centred positional sound.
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
        // The pan depends on the yaw as well as the place: a sound on the +x side comes out at 63
        // for yaw 1024, 32 for 2048 and 127 for 4096.
        g_SoundListener.cameraYaw = c.yaw;
        const int32_t handle = Sound_PlayAt(c.at, DRIP, 0, c.volume, c.maxDistance);
        EXPECT_EQ(handle != 0, c.plays);
        // Nothing was queued for a refused play, so Last() would still show the command of the
        // case before.
        if (!c.plays)
            continue;
        // Last() reads the element before ringWrite. Adding the ring's size less one ahead of the
        // modulo makes this work at ringWrite 0 too, where it gives the ring's last element.
        EXPECT_EQ(Last().handle, handle);
        EXPECT_EQ(Last().volume, c.expectVolume);
        EXPECT_EQ(Last().pan, c.expectPan);
    }
    // A requested volume of 0 is refused with handle 0, unlike the edge case above, where the
    // volume falls to 0 through distance and a handle is still given.
    EXPECT_EQ(Sound_PlayAt({0, 0, 0}, DRIP, 0, 0, 4000), 0);
    Game_GetTracker()->effectsOn = 0;
    EXPECT_EQ(Sound_PlayAt({0, 0, 0}, DRIP, 0, 100, 4000), 0);
    EXPECT_EQ(Sound_PlayUi(DRIP), 0);
}

TEST_F(GameSound, LoopEntryStartsFollowsItsRampAndStops)
{
    const SoundBlockEntry loop{.type = 1, .volume = 100, .ids = {DRIP}};
    const std::vector<uint8_t> block = SoundBlock_Write(std::vector{loop});
    // The first field is the slot, 255 for none. The low four bits of the second are the state: 0
    // before the first run, 1 when idle.
    SoundEntryState state{255, 0, 0};
    Run(block, &state);
    EXPECT_EQ(state.state & 0xF, 1); // idle until the script starts it
    Run(block, &state);
    EXPECT_EQ(state.slot, 255);
    Sound_EntryStart(&state);
    Run(block, &state);
    ASSERT_NE(state.slot, 255);
    // Kept in a local because the stop takes the slot away from the entry, and the handle is still
    // needed to ask the sequencer.
    const int32_t handle = Sound_Slot(state.slot)->handle;
    // Stopped while its play is still queued: back to idle.
    Sound_EntryStop(&state);
    EXPECT_EQ(state.slot, 255);
    EXPECT_EQ(state.state & 0xF, 1);
    Ticks(1);
    EXPECT_EQ(Seq_IsHandleActive(handle), 0);

    // An entry stopped this way can be started again. This time a tick follows the run, so the
    // sound is really playing when the ramp begins.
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
    // Starting from 100, 10 / 4 is 2 with 2 left over, and the two spare units fall on the second
    // and fourth frames. The fifth run shows that the ramp is over.
    EXPECT_EQ(values, (std::vector<int>{98, 95, 93, 90, 90}));
    // The cut keeps the volume inside 0-127.
    Sound_RampVolume(&state, 100, 0);
    // A ramp of 0 frames takes effect at once, with no run in between: 90 + 100 = 190 is held at
    // 127.
    EXPECT_EQ(Sound_Slot(state.slot)->volume.value, 127);
    Sound_StopObjectSounds(block.data(), static_cast<uint32_t>(block.size()), &state);
    EXPECT_EQ(state.slot, 255);
    // The entry loses its slot at once, but the sound itself ends only when the sequencer ticks.
    Ticks(2);
    EXPECT_EQ(Sound_IsIdPlaying(DRIP), 0);
}

TEST_F(GameSound, PeriodicEntryPlaysAndPauses)
{
    const SoundBlockEntry periodic{.type = 0, .volume = 100, .delay = 2, .play = 3, .pause = 2, .ids = {DRIP}};
    const std::vector<uint8_t> block = SoundBlock_Write(std::vector{periodic});
    SoundEntryState state{255, 0, 0};
    std::vector<int> states;
    // The 14 frames cover the delay of 2, two full rounds of 3 + 2, and the first 2 frames of a
    // third play. The delay comes once, not between rounds.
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
    // Starts in state 1, already idle, so the first run without the bit shows the waiting itself.
    SoundEntryState state{255, 1, 0};
    uint32_t flags = 0;
    Run(block, &state, &flags);
    EXPECT_EQ(state.state & 0xF, 1);
    // Type 3 waits for bit 0x2000. The next run sees it and moves to state 2 for the delay, the
    // run after that has used up the delay of 1 and moves to 3, and the third takes a slot.
    flags = 0x2000;
    Run(block, &state, &flags);
    EXPECT_EQ(state.state & 0xF, 2);
    Run(block, &state, &flags);
    EXPECT_EQ(state.state & 0xF, 3);
    Run(block, &state, &flags);
    ASSERT_NE(state.slot, 255);
    // The queued play has to reach the sequencer before the stop, so that the entry's next run
    // finds a sound that has played and ended.
    Ticks(1);
    Seq_StopAllSounds();
    Ticks(2);
    Run(block, &state, &flags);
    EXPECT_EQ(state.slot, 255);
    // Clearing the bit is what makes the entry run once for a trigger.
    EXPECT_EQ(flags, 0u);
}

TEST_F(GameSound, BlockChecksAndMalformedBlocks)
{
    const std::vector<uint8_t> block =
        SoundBlock_Write(std::vector{SoundBlockEntry{.ids = {DRIP}}, SoundBlockEntry{.ids = {DRIP, GONE}}});
    const auto check = [&](const std::vector<uint8_t>& b, int entry) {
        return Sound_CheckObjectBlock(b.data(), static_cast<uint32_t>(b.size()), entry);
    };
    // 1 means that the entry's sounds are loaded, 0 that one is not (here GONE), and -1 that there
    // is no such entry or no usable block. This block has entries 0 and 1, so 2 is out of range.
    EXPECT_EQ(check(block, 0), 1);
    EXPECT_EQ(check(block, 1), 0);
    EXPECT_EQ(check(block, 2), -1);
    std::vector<uint8_t> notBlock = block;
    notBlock[1] = 0xEE;
    EXPECT_EQ(check(notBlock, 0), -1);
    // An entry that runs past the block's end is not read at all.
    const std::vector<uint8_t> cut(block.begin(), block.end() - 1);
    // Losing the block's last byte spoils the answer for entry 0 as well: the block is judged as a
    // whole before an entry is looked at.
    EXPECT_EQ(check(cut, 0), -1);
    SoundEntryState states[2] = {{255, 2, 0}, {255, 2, 0}};
    Run(cut, states);
    EXPECT_EQ(states[0].slot, 255);
    // A block of no entries run after one of two runs no entry at all.
    const std::vector<uint8_t> empty = SoundBlock_Write(std::vector<SoundBlockEntry>{});
    EXPECT_EQ(Sound_BlockEntryCount(block.data(), static_cast<uint32_t>(block.size())), 2);
    EXPECT_EQ(Sound_BlockEntryCount(empty.data(), static_cast<uint32_t>(empty.size())), 0);
    // -1 for a damaged block is kept apart from 0, the count of a sound block that has no entries.
    EXPECT_EQ(Sound_BlockEntryCount(cut.data(), static_cast<uint32_t>(cut.size())), -1);
    Run(block, states);
    // A first run turns state 0 into 1, as the loop test shows, so a state still 0 afterwards
    // means that its entry was not visited.
    SoundEntryState untouched[2] = {{255, 0, 0}, {255, 0, 0}};
    Run(empty, untouched);
    EXPECT_EQ(untouched[0].state, 0);
    EXPECT_EQ(untouched[1].state, 0);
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
    // Four changes, with planes 0, 1, 0, 1 and no tick in between, leave three pending.
    for (int i = 0; i < 4; ++i)
        Sound_QueueMusicPlane(i & 1);
    EXPECT_EQ(Sound_PendingPlaneChanges(), 3);
    Sound_ResetMusic();
}

// Game sound at its owners: instances of objects with sound blocks, and a unit's sound sources.
class OwnerSound : public GameSound {
protected:
    void SetUp() override
    {
        GameSound::SetUp();
        list = InstanceWorld_Start(true);
    }
    // The block is asked for even when the list is empty, so the object then carries a sound block
    // of no entries.
    Object* PlaceObject(const std::vector<SoundBlockEntry>& entries, uint32_t flags2 = 0)
    {
        ObjectDescription description;
        description.name = "bell";
        description.flags2 = flags2;
        description.soundBlock = true;
        description.soundEntries = entries;
        return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    }
    // Takes a free instance from the world's list, fills it from the object and sets its position
    // by hand. Its sound states stay as birth left them, all zero, which is not the same as slot
    // 255.
    Instance* Born(Object* object, MathVector position)
    {
        Instance* instance = Instance_TakeFree(list);
        Instance_InitFromObject(instance, object, 0);
        instance->position = position;
        return instance;
    }
    // Reads the instance's raw state bytes as an array of entry states; entry must stay below
    // INSTANCE_SOUND_ENTRIES.
    static const SoundEntryState& State(const Instance* instance, int entry)
    {
        return reinterpret_cast<const SoundEntryState*>(instance->soundState)[entry];
    }
    InstanceList* list = nullptr;
};

TEST_F(OwnerSound, AnInstancePlaysItsObjectsBlockAtItsPositionWithItsOwnStates)
{
    // A death sound (flag 0x1000) and a loop: the instance starts with every state byte zero.
    Object* object = PlaceObject({{.type = 2, .maxDistance = 4000, .volume = 100, .ids = {DRIP}},
                                  {.type = 1, .maxDistance = 4000, .volume = 100, .ids = {DRIP}}});
    Instance* near = Born(object, {1000, 0, 0});
    Instance* far = Born(object, {5000, 0, 0});
    // The far instance never gets this trigger bit, so its death sound stays idle. Both share one
    // object, which shows that the states belong to the instance and not to the block.
    near->flags2 |= INSTANCE2_SOUNDS_STOPPING;
    // As a kill runs it: twice in one frame, and the sound starts on the second run.
    Sound_RunObjectBlock(near, 0);
    Sound_RunObjectBlock(far, 0);
    EXPECT_EQ(State(near, 0).slot, 255); // its zero slot byte was no slot of its own
    Sound_RunObjectBlock(near, 0);
    ASSERT_NE(State(near, 0).slot, 255);
    EXPECT_EQ(Last().volume, 75); // 1000 of 4000 away from the listener
    EXPECT_EQ(Last().handle, Sound_Slot(State(near, 0).slot)->handle);
    EXPECT_EQ(State(near, 1).state & 0xF, 1); // the loop idles until a script starts it
    EXPECT_EQ(State(far, 0).slot, 255);
    EXPECT_EQ(State(far, 0).state & 0xF, 1);
    // Once the sound is over, its trigger bit in the instance's flags 2 is cleared.
    Ticks(1);
    Seq_StopAllSounds();
    Ticks(2);
    Sound_RunObjectBlock(near, 0);
    EXPECT_EQ(State(near, 0).slot, 255);
    EXPECT_EQ(near->flags2 & INSTANCE2_SOUNDS_STOPPING, 0u);
}

TEST_F(OwnerSound, TheInstanceGivesThePlaneBlockingAndEnablingConditions)
{
    struct Case {
        const char* name;
        uint8_t type, conditions;
        bool planeBound, spectral, blocked;
        int32_t inWater, plane;
        bool plays;
    };
    // Condition 0x40 makes an entry heed the instance's blocking flag and 0x80 makes it need
    // water. The type 0 rows set neither and test the plane alone.
    const Case cases[] = {
        {"plane-bound, material instance, material plane", 0, 0, true, false, false, 0, 0, true},
        {"plane-bound, spectral instance, material plane", 0, 0, true, true, false, 0, 0, false},
        {"plane-bound, spectral instance, spectral plane", 0, 0, true, true, false, 0, 1, true},
        {"not plane-bound, spectral instance, material plane", 0, 0, false, true, false, 0, 0, true},
        {"blocked by flags 0x800", 2, 0x40, false, false, true, 0, 0, false},
        {"not blocked", 2, 0x40, false, false, false, 0, 0, true},
        {"only in water, out of it", 2, 0x80, false, false, false, 0, 0, false},
        {"only in water, in it", 2, 0x80, false, false, false, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game_GetTracker()->plane = c.plane;
        Object* object = PlaceObject({{.type = c.type, .conditions = c.conditions, .ids = {DRIP}}},
                                     c.planeBound ? OBJECT2_PLANE_BOUND : 0);
        Instance* instance = Born(object, {0, 0, 0});
        if (c.spectral)
            instance->flags2 |= INSTANCE2_SPECTRAL;
        if (c.blocked)
            instance->flags |= INSTANCE_SOUNDS_BLOCKED;
        // The type 2 rows cannot start without this bit; type 0 needs no trigger.
        instance->flags2 |= INSTANCE2_SOUNDS_STOPPING;
        // Three runs give the zeroed states time to settle and the entry time to start, so a slot
        // of 255 afterwards means that a condition held it back.
        for (int frame = 0; frame < 3; ++frame)
            Sound_RunObjectBlock(instance, c.inWater);
        EXPECT_EQ(State(instance, 0).slot != 255, c.plays);
        // The next case uses a new instance, and nothing frees the slot of this one, so sounds and
        // slots are cleared by hand.
        Sound_StopAllEffects();
        for (int i = 0; i < SOUND_SLOTS; ++i)
            Sound_Slot(i)->inUse = 0;
    }
}

TEST_F(OwnerSound, ABlockOfMoreEntriesThanTheInstanceKeepsIsNotRun)
{
    const SoundBlockEntry periodic{.type = 0, .ids = {DRIP}};
    // One entry more than the instance has states for. Running the last would write past the end
    // of soundState, so the whole block is refused and a message logged.
    Instance* instance =
        Born(PlaceObject(std::vector<SoundBlockEntry>(INSTANCE_SOUND_ENTRIES + 1, periodic)), {0, 0, 0});
    const uint32_t after = instance->proximityRadius;
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame)
        Sound_RunObjectBlock(instance, 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(instance->proximityRadius, after);
    EXPECT_EQ(State(instance, 0).state, 0);
    EXPECT_NE(log.find("sound block of 7 entries has states for 6"), std::string::npos) << log;
}

TEST_F(OwnerSound, ASoundAtAnInstanceTakesItsVolumePitchAndDistanceInThatOrder)
{
    Instance* instance = Born(PlaceObject({}), {2000, 0, 0});
    g_SoundListener.cameraYaw = 2048;
    // Here the volume comes third and the pitch fourth, while the overload for a position takes
    // the volume fourth. Swapped arguments would show at once: the volume must be (4000 - 2000) /
    // 40 = 50 and the pitch offset -300.
    const int32_t handle = Sound_PlayAt(instance, DRIP, 100, -300, 4000);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(Last().handle, handle);
    EXPECT_EQ(Last().volume, 50);
    EXPECT_EQ(Last().pan, 32);
    EXPECT_EQ(Last().pitchOffset, -300);
    EXPECT_EQ(Sound_PlayAt(Born(PlaceObject({}), {4001, 0, 0}), DRIP, 100, 0, 4000), 0); // beyond its distance
}

TEST_F(OwnerSound, AFreedInstanceStopsItsObjectsSoundsAndFreesTheirSlots)
{
    // 200 frames of play are far more than the test runs, so the sound cannot end by itself before
    // the instance is freed.
    const SoundBlockEntry periodic{.type = 0, .maxDistance = 4000, .volume = 100, .play = 200, .ids = {DRIP}};
    Instance* bell = Born(PlaceObject({periodic}), {1000, 0, 0});
    Sound_RunObjectBlock(bell, 0); // its fresh all-zero states hold no slot yet
    // The loop ends as soon as the slot is not 255. Without the run before it, the slot byte 0
    // from birth would end it before the block had run at all.
    for (int frame = 0; frame < 3 && State(bell, 0).slot == 255; ++frame)
        Sound_RunObjectBlock(bell, 0);
    ASSERT_NE(State(bell, 0).slot, 255);
    const int32_t slot = State(bell, 0).slot;
    const int32_t handle = Sound_Slot(slot)->handle;
    Ticks(1);
    ASSERT_EQ(Sound_IsPlaying(handle), 1);

    Instance_Kill(bell);
    Instance_FreeDead(list, 0);
    // Looked at before a tick: the slot is free at once, while the sound needs the ticks to fall
    // silent.
    EXPECT_EQ(Sound_Slot(slot)->inUse, 0);
    Ticks(2);
    EXPECT_EQ(Sound_IsPlaying(handle), 0);
}

TEST_F(OwnerSound, AnUnloadingUnitStopsItsSourcesSounds)
{
    LevelDescription description;
    description.name = "under1";
    description.unitId = 1;
    description.soundSources = {4, 5};
    const SoundBlockEntry periodic{.type = 0, .maxDistance = 4000, .volume = 100, .play = 200, .ids = {DRIP}};
    description.soundSourceBlocks = {{periodic}, {}};
    description.soundSourcePositions = {{{1000, 0, 0}}};
    Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
    uint8_t* row = level->soundSources.get();
    uint32_t address;
    // A source's row begins with the 32-bit console address of its block, which has to be turned
    // into a host pointer before use.
    std::memcpy(&address, row, 4);
    const auto* block = HostPointerOf<const uint8_t>(address);
    // The block's own length is not at hand, so the size is what is left of the level's memory
    // from the block to its end, an upper bound.
    const uint32_t size = ConsoleAddressOf(level) + Mem_BlockSize(level) - address;
    auto* states = reinterpret_cast<SoundEntryState*>(row + LEVEL_SOUND_SOURCE_STATES);
    // A source's states start with slot 255, unlike the zero bytes of an instance, so the loop
    // needs no run ahead of it.
    const auto run = [&] {
        for (int frame = 0; frame < 3 && states[0].slot == 255; ++frame)
            Sound_RunObjectBlock(block, size, states, {1000, 0, 0}, 0, 0, 0, 0, nullptr);
    };
    run();
    ASSERT_NE(states[0].slot, 255);
    const int32_t slot = states[0].slot;
    const int32_t handle = Sound_Slot(slot)->handle;
    Ticks(1);
    ASSERT_EQ(Sound_IsPlaying(handle), 1);

    Sound_StopUnitSources(level);
    EXPECT_EQ(states[0].slot, 255);
    // The state goes back to 0, as if never run, and not to the idle 1 that Sound_EntryStop
    // leaves.
    EXPECT_EQ(states[0].state, 0);
    EXPECT_EQ(Sound_Slot(slot)->inUse, 0);
    Ticks(2);
    EXPECT_EQ(Sound_IsPlaying(handle), 0);
    // The source without a block keeps its states.
    EXPECT_EQ(row[LEVEL_SOUND_SOURCE_SIZE + LEVEL_SOUND_SOURCE_STATES], 0xFF);
    Sound_StopUnitSources(nullptr);

    // An owner whose block never ran (all zero) holds no slot: slot 0's sound is another's.
    run();
    ASSERT_EQ(states[0].slot, 0);
    // State 0 marks a block that never ran, so its slot byte of 0 must not be taken for slot 0,
    // which the unit's source holds at this moment. The stop only corrects the byte to 255.
    SoundEntryState fresh{0, 0, 0};
    Sound_StopObjectSounds(block, size, &fresh);
    EXPECT_EQ(Sound_Slot(0)->inUse, 255);
    EXPECT_EQ(fresh.slot, 255);
}

} // namespace
