// A sound engine on the real sound processor, its tick driven by the test, its files read by a
// stand-in of the load queue that the test pumps: whole files into pool blocks, chunked files in
// 2048-byte chunks with each transfer completed before the next chunk, as the CD pump does.
#pragma once

#include "engine/core/memory_pool.h"
#include "engine/sound/seq_engine.h"
#include "platform/spu.h"
#include "tests/support/adpcm_encoder.h"
#include "tests/support/sequence_assembler.h"
#include "tests/support/sound_banks.h"
#include "tests/support/spu_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct FakeLoad {
    std::string path;
    LoadDoneCallback whole;
    BigfileChunkCallback chunk;
    void* argument1;
    void* argument2;
    uint32_t type;
};

inline std::map<std::string, std::vector<uint8_t>> g_fakeFiles;
inline std::deque<FakeLoad> g_fakeLoads;

inline LoadRequest* FakeReadWhole(const char* path, LoadCallback callback, void* a1, void* a2, uint32_t* out,
                                  uint32_t word)
{
    g_fakeLoads.push_back({path, callback.done, nullptr, a1, a2, word & 0xFF});
    if (out)
        *out = LOAD_UNSET_WORD;
    return nullptr;
}

inline LoadRequest* FakeReadChunks(const char* path, BigfileChunkCallback chunk, void* a1, void* a2)
{
    g_fakeLoads.push_back({path, nullptr, chunk, a1, a2, 0});
    return nullptr;
}

// Delivers every queued read, including those the callbacks queue.
inline void DeliverLoads()
{
    while (!g_fakeLoads.empty()) {
        const FakeLoad load = g_fakeLoads.front();
        g_fakeLoads.pop_front();
        const auto found = g_fakeFiles.find(load.path);
        if (load.whole) {
            if (found == g_fakeFiles.end()) {
                load.whole(nullptr, load.argument1, load.argument2);
                continue;
            }
            void* block = Mem_Alloc(static_cast<uint32_t>(found->second.size()), static_cast<int32_t>(load.type));
            std::memcpy(block, found->second.data(), found->second.size());
            load.whole(block, load.argument1, load.argument2);
            continue;
        }
        const std::vector<uint8_t> file = found == g_fakeFiles.end() ? std::vector<uint8_t>{} : found->second;
        size_t at = 0;
        do {
            const size_t n = file.size() - at < 2048 ? file.size() - at : 2048;
            load.chunk(const_cast<uint8_t*>(file.data()) + at, static_cast<int32_t>(n), at + n >= file.size(),
                       load.argument1, load.argument2);
            Spu_CompleteTransfer(1);
            at += n;
        } while (at < file.size());
    }
}

// A sample of `blocks` ADPCM blocks of a steady level, looping on itself.
inline std::vector<uint8_t> LoopingSample(int blocks, int16_t level = 8000)
{
    std::vector<int16_t> pcm(static_cast<size_t>(blocks) * ADPCM_BLOCK_SAMPLES, level);
    std::vector<uint8_t> data = Adpcm_EncodeBlocks(pcm);
    Adpcm_SetBlockFlags(data, 0, 0x04);
    Adpcm_SetBlockFlags(data, blocks - 1, 0x03);
    return data;
}

class SeqTest : public testing::Test {
protected:
    void SetUp() override
    {
        Test_MapConsoleMemory();
        Mem_Init();
        Test_StartSpu();
        g_fakeFiles.clear();
        g_fakeLoads.clear();
        m_params = {1, 4, FakeReadWhole, FakeReadChunks, Mem_Alloc, Mem_Free};
        ASSERT_EQ(Seq_Init(&m_params, m_state), SEQ_OK);
        e = g_SoundEngine.load();
    }
    void TearDown() override
    {
        Seq_Shutdown();
        Mem_SetMoveHooks(MEM_TYPE_MUSIC, {});
        Mem_SetMoveHooks(MEM_TYPE_SOUND_BANK, {});
    }

    // Loads a music bank through the engine's own path; the result its callback gave.
    int32_t LoadMusic(int bank, const SndBank& snd, const std::vector<uint8_t>& samples, int placement = 0)
    {
        const std::string sndPath = "\\m" + std::to_string(bank) + ".snd";
        const std::string smpPath = "\\m" + std::to_string(bank) + ".smp";
        g_fakeFiles[sndPath] = Snd_Write(snd);
        g_fakeFiles[smpPath] = Smp_Write(samples);
        s_result = -1;
        EXPECT_EQ(Seq_LoadMusic(sndPath.c_str(), smpPath.c_str(), bank, placement,
                                [](int32_t, int32_t result) { s_result = result; }),
                  SEQ_OK);
        DeliverLoads();
        return s_result;
    }

    // A bank of one looping sample, program 0 (tones `tones`), one sequence per track list.
    static SndBank OneProgramBank(std::vector<SeqTone> tones, std::vector<std::vector<std::vector<uint8_t>>> sequences)
    {
        SndBank b;
        b.programs.push_back({static_cast<uint16_t>(tones.size()), 0});
        b.tones = std::move(tones);
        b.sampleOffsets = {0};
        for (auto& tracks : sequences)
            b.sequences.push_back({500000, 480, std::move(tracks)});
        return b;
    }

    // Writes an object bank's files and queues it; the bank id the queue gave.
    static int32_t QueueObjectBank(const std::string& name, const std::vector<SmfSample>& samples, uint16_t serial = 77)
    {
        std::vector<uint16_t> ids;
        for (const SmfSample& s : samples)
            ids.push_back(s.soundId);
        g_fakeFiles["\\vael2\\sfx\\object\\" + name + "\\" + name + ".snf"] = Snf_Write(serial, 0, ids);
        g_fakeFiles["\\vael2\\sfx\\object\\" + name + "\\" + name + ".smf"] = Smf_Write(serial, samples);
        return Seq_QueueBank(name.c_str(), 0, 0);
    }
    static void Pump(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            Seq_PumpBankQueue();
            DeliverLoads();
            Spu_CompleteTransfer(1);
        }
    }

    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            Seq_Tick();
    }

    static inline int32_t s_result;
    SeqParams m_params;
    alignas(16) static inline uint8_t m_state[sizeof(SoundEngine)];
    SoundEngine* e = nullptr;
};
