// The sequencer's tempo tick with 4 slots of 16 tracks playing: every track plays notes on its
// own channel (note on, note off 24 sequence ticks later), a controller and a pitch bend, in a
// loop for ever, so that each tick reads, decodes and dispatches events and allocates voices.
// The game ticks about 120 times a second: below 2% of one core is 167 microseconds a tick.
#include "engine/core/memory_pool.h"
#include "engine/sound/seq_engine.h"
#include "tests/support/adpcm_encoder.h"
#include "tests/support/sequence_assembler.h"
#include "tests/support/sound_banks.h"
#include "tests/support/spu_session.h"
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

alignas(16) uint8_t s_state[sizeof(SoundEngine)];

LoadRequest* NoWholeFile(const char*, LoadCallback, void*, void*, uint32_t*, uint32_t)
{
    return nullptr;
}

LoadRequest* NoChunks(const char*, BigfileChunkCallback, void*, void*)
{
    return nullptr;
}

std::vector<uint8_t> BusyTrack(int channel)
{
    TrackAssembler t;
    t.Program(0, channel, 0).Event(0, 73, {}).LoopStart(0, 0);
    for (int n = 0; n < 4; ++n)
        t.Note(6, channel, 48 + 3 * n + channel, 100)
            .Controller(6, channel, 7, 100 - n)
            .Bend(6, channel, 8192 + 512 * n)
            .NoteOff(6, channel, 48 + 3 * n + channel);
    t.LoopEnd(0).End(0);
    return t.Bytes();
}

void BM_SeqTick4Slots16Tracks(benchmark::State& state)
{
    Test_MapConsoleMemory();
    Mem_Init();
    Test_StartSpu();
    const SeqParams params = {1, 4, NoWholeFile, NoChunks, Mem_Alloc, Mem_Free};
    Seq_Init(&params, s_state);
    SoundEngine* e = g_SoundEngine.load();

    SndBank bank;
    bank.programs = {{1, 0}};
    bank.tones = {Test_Tone({.bendRange = 2})};
    bank.sampleOffsets = {0};
    SndSequence sequence;
    for (int t = 0; t < SEQ_TRACKS; ++t)
        sequence.tracks.push_back(BusyTrack(t));
    bank.sequences = {sequence};
    const std::vector<uint8_t> file = Snd_Write(bank);
    auto* block = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint32_t>(file.size()), MEM_TYPE_MUSIC));
    std::memcpy(block, file.data(), file.size());
    Seq_ParseMusicHeader(block, static_cast<uint32_t>(file.size()), &e->music[0]);
    e->music[0].state = SEQ_BANK_LOADED;
    std::vector<int16_t> pcm(28 * 64, 4000);
    Test_LoadSoundRam(SEQ_MUSIC_START, Adpcm_EncodeBlocks(pcm));
    for (int slot = 0; slot < 4; ++slot) {
        Seq_LoadSequence(0, 0, slot);
        Seq_PlaySlot(slot);
    }
    uint32_t notes = 0;
    for (auto _ : state) {
        Seq_Tick();
        notes += e->voices[0].note;
    }
    benchmark::DoNotOptimize(notes);
    state.counters["playing"] = Seq_SlotFlags(0) & Seq_SlotFlags(3) & SEQ_SLOT_PLAYING;
    Seq_Shutdown();
    Mem_SetMoveHooks(MEM_TYPE_MUSIC, {});
    Mem_SetMoveHooks(MEM_TYPE_SOUND_BANK, {});
}
BENCHMARK(BM_SeqTick4Slots16Tracks);

} // namespace
