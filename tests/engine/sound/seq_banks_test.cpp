/*
 * Tests how sound banks get into sound RAM and out again, using in-memory files and a queue that
 * moves on only when a test pumps it. Effects banks are queued, checked, uploaded in chunks into a
 * heap of blocks and cached by sound id; unloading frees the blocks, and a fragmented heap is
 * compacted step by step. Music banks load through a callback into a separate area, and their
 * track pointers must follow when the memory pool moves them. The tests read engine state through
 * the fixture's e, and compare sound RAM with the bytes that were loaded.
 */
#include "tests/engine/sound/seq_fixture.h"

#include "engine/sound/seq_local.h"
#include "common/byte_order.h"

#include <string>

namespace {

// The .snf and .smf of one bank must carry the same serial. The malformed cases break this with
// SERIAL + 1.
constexpr uint16_t SERIAL = 77;

// Builds the key under which a fake file must be stored for the loader to find it: "bad" with
// ".snf" gives \vael2\sfx\object\bad\bad.snf.
std::string ObjectPath(const std::string& name, const char* extension)
{
    return "\\vael2\\sfx\\object\\" + name + "\\" + name + extension;
}

// Each seed gives its own byte run, such as 3, 10, 17 for seed 3, so a sample read back from the
// wrong block does not compare equal.
std::vector<uint8_t> Filled(size_t size, uint8_t seed)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(seed + i * 7);
    return data;
}

// The address has to be set before the read, and the transfer completed before the buffer is
// returned. The call also leaves the transfer address changed.
std::vector<uint8_t> SoundRam(uint32_t address, uint32_t size)
{
    std::vector<uint8_t> out(size);
    Spu_SetTransferAddress(address);
    Spu_Read(out.data(), size);
    Spu_CompleteTransfer(1);
    return out;
}

class Banks : public SeqTest {
protected:
    // A sound that is not found fails the test but does not stop it; the caller then goes on with
    // address 0.
    uint32_t Address(uint16_t soundId)
    {
        const SeqTone* tone;
        uint32_t address = 0;
        EXPECT_TRUE(SeqRam_FindSound(e, soundId, &tone, &address));
        return address;
    }
};

TEST_F(Banks, SmallSampleTakesA128ByteHoleAndOccupies80Bytes)
{
    const int32_t a = SeqRam_AllocBlock(e, 1, 112);
    const int32_t b = SeqRam_AllocBlock(e, 2, 64);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Blocks hold address and size in units of 8 bytes, hence the factors of 8 throughout this
    // test.
    EXPECT_EQ(e->blocks[b].address * 8u, SEQ_HEAP_START + 112);
    SeqRam_FreeBlock(e, a); // a 112-byte hole: too small for 80 bytes, which need 128
    const int32_t c = SeqRam_AllocBlock(e, 3, 80);
    // The first 112 bytes are free but refused, so c lands behind b at 112 + 64 = 176.
    EXPECT_EQ(e->blocks[c].address * 8u, SEQ_HEAP_START + 176);
    EXPECT_EQ(e->blocks[c].size * 8u, 80u);
    const int32_t d = SeqRam_AllocBlock(e, 4, 48); // 64 after rounding: fits the hole
    EXPECT_EQ(e->blocks[d].address * 8u, SEQ_HEAP_START);
    // The statistics are taken on request, so they must be refreshed after each change before they
    // are read.
    SeqRam_TakeStats(e);
    EXPECT_EQ(e->stats.usedBytes, 64u + 48 + 80);
    EXPECT_EQ(e->stats.freeBlocks, 2u); // 64 bytes left of the hole, and the rest of the heap
    EXPECT_EQ(e->stats.freeBytes, SEQ_HEAP_SIZE - 192);
    // Freeing merges with free neighbours on both sides.
    SeqRam_FreeBlock(e, d);
    SeqRam_FreeBlock(e, b);
    // This last block has free space on both sides, the joined front hole and the rest of the
    // heap, so freeing it must join three pieces into one.
    SeqRam_FreeBlock(e, c);
    SeqRam_TakeStats(e);
    EXPECT_EQ(e->stats.freeBlocks, 1u);
    EXPECT_EQ(e->stats.largestFree, SEQ_HEAP_SIZE);
}

TEST_F(Banks, EffectsBankStreamsIntoSoundRam)
{
    const std::vector<uint8_t> data = Filled(5000, 3); // crosses several 2048-byte chunks
    // Sound 10 plays sample 100. Its 5000 bytes go up as 2048, 2048 and 904, so the last chunk is
    // a partial one.
    const int32_t id = QueueObjectBank("door", {{10, 100, Test_Tone({.priority = 3}), data}});
    EXPECT_EQ(id, 0x4000);
    EXPECT_EQ(Seq_PendingLoads(), 1);
    Pump();
    EXPECT_EQ(Seq_PendingLoads(), 0);
    EXPECT_EQ(Seq_BankState(10), 1);
    EXPECT_EQ(SoundRam(Address(10), 5000), data);
    // The cached sound plays on a voice.
    const int32_t handle = Seq_PlaySound(10, 100, 64, 0);
    // Starting and stopping take effect in the tick, not in the call, so the handle is checked
    // only after ticking.
    Seq_Tick();
    EXPECT_EQ(Seq_IsHandleSounding(handle), 1);
    EXPECT_EQ(e->voices[0].owner.load(), SEQ_OWNER_EFFECT);
    Seq_StopSound(handle);
    Seq_Tick();
    Seq_Tick();
    EXPECT_EQ(Seq_IsHandleSounding(handle), 0);
}

TEST_F(Banks, SharedSampleIsUploadedOnceAndOutlivesOneBank)
{
    const std::vector<uint8_t> data = Filled(1024, 9);
    SpuTraceFacts facts;
    Spu_GetTraceFacts(&facts);
    // The counter is a running total, so only its growth from here on tells how much was uploaded.
    const uint32_t before = facts.bytesWritten;
    const int32_t first = QueueObjectBank("first", {{20, 200, Test_Tone({}), data}});
    // A different sound id with the same sample id 200. The sample must be found in sound RAM and
    // not written a second time, which keeps the growth at 1024 and not 2048.
    QueueObjectBank("second", {{21, 200, Test_Tone({}), data}});
    Pump(2);
    Spu_GetTraceFacts(&facts);
    EXPECT_EQ(facts.bytesWritten - before, 1024u);
    EXPECT_EQ(Address(20), Address(21));
    EXPECT_EQ(Seq_UnloadBank(first), SEQ_OK);
    Pump();
    EXPECT_EQ(Seq_BankState(20), 0);
    EXPECT_EQ(Seq_BankState(21), 1);
    // Sound 21 still uses the sample, so unloading the first bank may drop sound 20 but must not
    // free the block.
    EXPECT_EQ(SoundRam(Address(21), 1024), data);
}

TEST_F(Banks, FullCacheMarksTheSoundFailed)
{
    // One sound more than the cache holds, spread over only two sample ids. Sample memory stays
    // almost empty, so what runs out is the table of sounds.
    std::vector<SmfSample> samples;
    for (uint16_t i = 0; i <= SEQ_CACHED_SOUNDS; ++i)
        samples.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(i % 2), Test_Tone({}), Filled(32, 1)});
    QueueObjectBank("crowd", samples);
    Pump();
    EXPECT_EQ(Seq_BankState(SEQ_CACHED_SOUNDS - 1), 1);
    EXPECT_EQ(Seq_BankState(SEQ_CACHED_SOUNDS), -1);
    // The flag reports the full sound table too, although only 64 bytes of samples are in use.
    EXPECT_TRUE(Seq_IsRamFull());
    EXPECT_EQ(Seq_RamStats().usedBlocks, 2u); // the sounds share two samples
    EXPECT_EQ(Seq_RamStats().usedBytes, 2 * 32u);
}

TEST_F(Banks, UnloadOfAQueuedLoadCancelsIt)
{
    const int32_t id = QueueObjectBank("late", {{30, 300, Test_Tone({}), Filled(64, 2)}});
    EXPECT_EQ(Seq_UnloadBank(id), SEQ_OK);
    // The cancelled entry keeps its place in the queue until the next pump, which drops it without
    // asking for a file.
    EXPECT_EQ(Seq_PendingLoads(), 1);
    Seq_PumpBankQueue();
    EXPECT_TRUE(g_fakeLoads.empty());
    EXPECT_EQ(Seq_PendingLoads(), 0);
    EXPECT_EQ(Seq_BankState(30), 0);
}

TEST_F(Banks, QueueLimits)
{
    for (int i = 0; i < SEQ_BANK_QUEUE; ++i)
        EXPECT_NE(Seq_QueueBank("x", 0, 0), 0);
    EXPECT_EQ(Seq_QueueBank("x", 0, 0), 0);
    // An unload needs a queue entry as well, so with the queue full it is refused, even for an id
    // that was never handed out.
    EXPECT_EQ(Seq_UnloadBank(0x1234), SEQ_ERR_QUEUE_FULL);
    EXPECT_EQ(Seq_QueueBank("a-name-too-long", 0, 0), 0);
}

TEST_F(Banks, MalformedEffectsFilesAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> snf, smf;
    };
    const std::vector<SmfSample> one = {{40, 400, Test_Tone({}), Filled(64, 5)}};
    const std::vector<uint16_t> ids = {40};
    std::vector<uint8_t> shortSnf = Snf_Write(SERIAL, 0, ids);
    ByteOrder_WriteLe16(shortSnf, 10, 500); // more ids than the file holds
    // Only the version field is changed, so the refusal cannot come from another part of the file.
    std::vector<uint8_t> badVersion = Smf_Write(SERIAL, one);
    ByteOrder_WriteLe16(badVersion, 4, 255);
    const std::vector<uint8_t> full = Smf_Write(SERIAL, one);
    const Case cases[] = {
        {"snf count beyond the file", shortSnf, Smf_Write(SERIAL, one)},
        {"smf of another serial", Snf_Write(SERIAL, 0, ids), Smf_Write(SERIAL + 1, one)},
        {"smf version", Snf_Write(SERIAL, 0, ids), badVersion},
        {"smf cut short", Snf_Write(SERIAL, 0, ids), std::vector<uint8_t>(full.begin(), full.begin() + 50)},
    };
    // All cases use the same path and the same bank name, so a load left hanging by one case would
    // disturb the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_fakeFiles[ObjectPath("bad", ".snf")] = c.snf;
        g_fakeFiles[ObjectPath("bad", ".smf")] = c.smf;
        Seq_QueueBank("bad", 0, 0);
        Pump();
        EXPECT_FALSE(e->sfxLoad.progress.load() & SEQ_LOAD_LOADING);
        Pump(); // the queue goes on
    }
}

TEST_F(Banks, CompactionMovesOneBlockStepByStep)
{
    // Five banks of one sample each; unloading the first and third leaves three holes.
    std::vector<int32_t> ids;
    std::vector<std::vector<uint8_t>> data;
    for (uint16_t i = 0; i < 5; ++i) {
        data.push_back(Filled(6000, static_cast<uint8_t>(i)));
        ids.push_back(QueueObjectBank(
            "b" + std::to_string(i),
            {{static_cast<uint16_t>(50 + i), static_cast<uint16_t>(50 + i), Test_Tone({}), data.back()}}));
    }
    Pump(5);
    Seq_UnloadBank(ids[0]);
    Seq_UnloadBank(ids[2]);
    Pump(2);
    // The second unload leaves the heap fragmented: the move of the sample after the first hole
    // starts, and effects of it wait.
    EXPECT_TRUE(Seq_IsCompacting());
    EXPECT_EQ(e->compactState, SEQ_COMPACT_READ);
    const SeqTone* tone;
    uint32_t address;
    // While its sample is being moved, a sound counts as not found, so no voice can start on a
    // half-copied block.
    EXPECT_FALSE(SeqRam_FindSound(e, 51, &tone, &address));
    int steps = 0;
    // The bound of 100 keeps a compaction that never finishes from hanging the test.
    while (Seq_IsCompacting() && steps < 100) {
        Seq_PumpBankQueue();
        // Finishes the transfer that the pump started, so that the next pump can go on to the next
        // step.
        Spu_CompleteTransfer(1);
        ++steps;
    }
    EXPECT_FALSE(Seq_IsCompacting());
    // 6000 bytes move in two chunks, each read and written by a step of its own; then the heap
    // holds two free blocks, which is no longer fragmented.
    EXPECT_EQ(steps, 4);
    // The sample moved from 6000 down to the heap start. The space it left joins the hole behind
    // it, so free space now lies at 6000..18000 and above the last bank.
    EXPECT_EQ(Address(51), SEQ_HEAP_START);
    EXPECT_EQ(SoundRam(Address(51), 6000), data[1]);
    EXPECT_EQ(SoundRam(Address(53), 6000), data[3]);
    EXPECT_EQ(SoundRam(Address(54), 6000), data[4]);
    SeqRam_TakeStats(e);
    EXPECT_EQ(e->stats.freeBlocks, 2u);
    // Banks 3 and 4 did not move and still end at 5 * 6000, so the largest free block begins
    // there.
    EXPECT_EQ(e->stats.largestFree, SEQ_HEAP_SIZE - 5 * 6000);
}

TEST_F(Banks, MusicPlacements)
{
    uint32_t base = 0;
    // Placement 1 puts the samples at the top of the music area and placement 0 at its bottom. The
    // two zeros stand for no other bank to avoid.
    EXPECT_TRUE(Seq_PlaceMusicSamples(100000, 1, 0, 0, &base));
    EXPECT_EQ(base, 0x7FFC0u - 100000 - 18496);
    EXPECT_TRUE(Seq_PlaceMusicSamples(100000, 0, 0, 0, &base));
    EXPECT_EQ(base, 0x49ED0u);
    // Too large for the music area: placement 1 would start below it, placement 0 run into reverb.
    EXPECT_FALSE(Seq_PlaceMusicSamples(SEQ_MUSIC_END - SEQ_MUSIC_START + 16, 1, 0, 0, &base));
    EXPECT_FALSE(Seq_PlaceMusicSamples(SEQ_MUSIC_END - SEQ_MUSIC_START + 16, 0, 0, 0, &base));
    // Over the other bank.
    EXPECT_FALSE(Seq_PlaceMusicSamples(100000, 1, 0x49ED0, 0x49ED0 + 150000, &base));
    EXPECT_TRUE(Seq_PlaceMusicSamples(100000, 1, 0x49ED0, 0x49ED0 + 50000, &base));
}

TEST_F(Banks, MusicBankLoadsAndRefusals)
{
    SndBank bank = OneProgramBank({Test_Tone({})}, {{TrackAssembler().End(10).Bytes()}});
    bank.sampleOffsets = {0, 64};
    ASSERT_EQ(LoadMusic(1, bank, Filled(100000, 4), 1), SEQ_OK);
    const SeqMusicBank& m = e->music[1];
    EXPECT_EQ(m.state.load(), SEQ_BANK_LOADED);
    EXPECT_EQ(m.sampleBase, 0x7FFC0u - 100000 - 18496);
    // The bank's sample offsets have become sound RAM addresses, stored as little-endian words, so
    // the second one is found at byte 4.
    EXPECT_EQ(ByteOrder_ReadLe32(std::span<const uint8_t>(m.sampleAddresses, 8), 4), m.sampleBase + 64);
    EXPECT_EQ(SoundRam(m.sampleBase, 100000), Filled(100000, 4));
    EXPECT_EQ(Seq_SequenceCount(1), 1);
    // There are two music banks, 0 and 1, so index 2 is refused before any file is read.
    EXPECT_EQ(Seq_LoadMusic("\\a", "\\b", 2, 0, nullptr), SEQ_ERR_BANK_INDEX);

    struct Case {
        const char* name;
        std::vector<uint8_t> snd;
        size_t smpSize;
        int32_t result;
    };
    const std::vector<uint8_t> good = Snd_Write(bank);
    const SndLayout layout = Snd_Layout(bank);
    // Each call copies the good file and changes one word, so the cases do not build on each
    // other.
    const auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> s = good;
        ByteOrder_WriteLe32(s, offset, value);
        return s;
    };
    // Bank 1 stays loaded during all cases. The last case uses an undamaged file: its second
    // sample offset is 64, and with only 64 bytes of samples nothing lies there.
    const Case cases[] = {
        {"magic", patched(0, 0x41534E44), 64, SEQ_ERR_MUSIC_MAGIC},
        {"version", patched(8, 261), 64, SEQ_ERR_MUSIC_VERSION},
        {"tone count beyond the file", patched(16, 4000), 64, SEQ_ERR_MUSIC_MAGIC},
        {"program beyond the tones", patched(layout.programs, 0x00010001), 64, SEQ_ERR_MUSIC_MAGIC},
        {"sequence beyond the file", patched(layout.sequenceOffsets, 100000), 64, SEQ_ERR_MUSIC_MAGIC},
        {"17 tracks", patched(layout.sequences[0] + 12, 17), 64, SEQ_ERR_MUSIC_MAGIC},
        {"track beyond the file", patched(layout.sequences[0] + 16, 100000), 64, SEQ_ERR_MUSIC_MAGIC},
        // The samples would reach under the other bank's samples.
        {"samples over the other bank", good, SEQ_MUSIC_END - SEQ_MUSIC_START - 50000, SEQ_ERR_MUSIC_MAGIC},
        {"sample offset beyond the samples", good, 64, SEQ_ERR_MUSIC_MAGIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_fakeFiles["\\x.snd"] = c.snd;
        g_fakeFiles["\\x.smp"] = Smp_Write(Filled(c.smpSize, 1));
        s_result = -1;
        // SEQ_OK only means that the load was accepted. The verdict on the files comes through the
        // callback once the loads are delivered.
        ASSERT_EQ(Seq_LoadMusic("\\x.snd", "\\x.smp", 0, 0, [](int32_t, int32_t r) { s_result = r; }), SEQ_OK);
        // One music load runs at a time, so a second is refused even for the other bank.
        EXPECT_EQ(Seq_LoadMusic("\\x.snd", "\\x.smp", 1, 0, nullptr), SEQ_ERR_MUSIC_LOADING);
        DeliverLoads();
        EXPECT_EQ(s_result, c.result);
        // The state byte keeps the low seven bits of the error beside the failed mark.
        EXPECT_EQ(e->music[0].state.load(), SEQ_BANK_FAILED | (c.result & 0x7F));
        EXPECT_EQ(Seq_LoadSequence(0, 0, 0), SEQ_ERR_NOT_LOADED);
    }
    EXPECT_EQ(Seq_UnloadMusic(0), SEQ_ERR_NOT_LOADED);
    EXPECT_EQ(Seq_UnloadMusic(1), SEQ_OK);
    EXPECT_EQ(Seq_SequenceCount(1), 0);
}

// The pool slides the music bank down while it plays; the tracks read on from the moved block.
TEST_F(Banks, TracksRelocatedWhilePlaying)
{
    // Allocated before the bank so that it lies below it. Freeing it later opens the gap the bank
    // slides into.
    void* before = Mem_Alloc(4096, MEM_TYPE_SOUND_BANK);
    // Static because the callback captures nothing and can reach only static storage.
    static int cues;
    cues = 0;
    Seq_SetEventCallback([](int32_t, int32_t, int32_t, int32_t) { ++cues; }, 0);
    TrackAssembler t;
    t.LoopStart(0, 0).Controller(8, 0, 11, 1).LoopEnd(0).End(0);
    ASSERT_EQ(LoadMusic(0, OneProgramBank({Test_Tone({})}, {{t.Bytes()}}), Filled(64, 0)), SEQ_OK);
    Seq_LoadSequence(0, 0, 0);
    Seq_PlaySlot(0);
    Ticks(10);
    // These point into the bank's block and must all shift by the same distance. A loop pointer
    // left behind would send the track back to the old address at the next loop end.
    const uint8_t* oldHeader = e->music[0].header;
    const uint8_t* oldTrack = e->slots[0].tracks[0].pointer;
    const uint8_t* oldLoop = e->slots[0].tracks[0].loops[0].pointer;
    Mem_Free(before);
    Mem_Compact();
    const intptr_t moved = e->music[0].header - oldHeader;
    EXPECT_LT(moved, 0);
    EXPECT_EQ(e->slots[0].tracks[0].pointer - oldTrack, moved);
    EXPECT_EQ(e->slots[0].tracks[0].loops[0].pointer - oldLoop, moved);
    EXPECT_FALSE(e->flags.load() & SEQ_FLAG_HOLD);
    Ticks(10);
    // The count covers both runs of ticks, so the loop must go on raising events after the move.
    EXPECT_EQ(cues, 19);
}

} // namespace
