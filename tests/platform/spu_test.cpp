// The sound processor: ADPCM decoding, voices, pitch, envelopes, volumes, the mix, transfers and
// reverb. Expected samples are worked out here from the console's rules, not by the code under test.
#include "platform/spu.h"
#include "platform/spu_adpcm.h"
#include "platform/spu_envelope.h"
#include "platform/spu_reverb.h"
#include "tests/support/adpcm_encoder.h"
#include "tests/support/spu_session.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A block whose 28 nibbles come from nibble(i), with the given header byte and flags.
template <typename F> std::vector<uint8_t> Block(uint8_t header, uint8_t flags, F nibble)
{
    // The buffer must start as zeros, because the loop ORs two nibbles into each of the 14 data
    // bytes that follow the header and flags.
    std::vector<uint8_t> b(ADPCM_BLOCK_BYTES, 0);
    b[0] = header;
    b[1] = flags;
    // Even samples fill the low half of a byte and odd ones the high half. Masking with 0xF stores
    // a negative nibble as 4-bit two's complement, so callers may pass -8 to 7: -8 becomes 8 and
    // -1 becomes 15.
    for (int i = 0; i < ADPCM_BLOCK_SAMPLES; ++i)
        b[2 + i / 2] |= static_cast<uint8_t>((nibble(i) & 0xF) << (i & 1 ? 4 : 0));
    return b;
}

// Header 0 means shift 0 and filter 0, so the samples decode to the constant nibble x 4096
// whatever the decoder's history holds: 7 gives 28672 and -8 (or 8) gives -32768.
std::vector<uint8_t> DcBlock(int nibble, uint8_t flags)
{
    return Block(0x00, flags, [&](int) { return nibble; });
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Fast linear attack, then a hold just below full level until key off; linear release.
// Levels seen by frames 0, 1, 2, 3, 4...: 0, 14336, 28672, 32767, 32759, 32759...
void HoldEnvelope(int voice)
{
    Spu_SetVoiceEnvelope(voice, 0, 11, 0x7F, 0, 15, 1, 1, 3);
}
constexpr int HOLD_LEVELS[] = {0, 14336, 28672, 32767};
constexpr int HOLD_LEVEL = 32759;

// Gives the level that scales the given frame, counted from key on. Frame 0 is silent because the
// first attack step only shows in frame 1.
int HoldLevel(int frame)
{
    return frame < 4 ? HOLD_LEVELS[frame] : HOLD_LEVEL;
}

// Key on comes last, so that the voice starts with its address, pitch, volumes and envelope
// already set. The default volume 0x3FFF is the largest positive volume word, just under unity in
// the mix's >> 14 scaling.
void StartVoice(int voice, uint32_t address, uint16_t pitch, int16_t left = 0x3FFF, int16_t right = 0x3FFF)
{
    Spu_SetVoiceAddress(voice, address);
    Spu_SetVoicePitch(voice, pitch);
    Spu_SetVoiceVolume(voice, left, right);
    HoldEnvelope(voice);
    Spu_KeyOnOff(1, 1u << voice);
}

// The tests below rely on four values: 1 is keyed on and sounding, 2 is keyed off but still
// releasing, 3 is keyed on with the envelope already off, and 0 is off.
uint8_t VoiceState(int voice)
{
    uint8_t states[SPU_VOICES];
    Spu_GetVoiceStates(states);
    return states[voice];
}

// Tests that touch the running sound processor use this fixture, so each begins from a new
// Test_StartSpu. The plain TEST cases call functions that work only on the data passed to them.
class SpuTest : public ::testing::Test {
protected:
    void SetUp() override { Test_StartSpu(); }
};

TEST(SpuAdpcm, EncodedToneDecodesAsTheEncoderPredictsAndCloseToTheOriginal)
{
    std::vector<int16_t> tone(28 * 40);
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = static_cast<int16_t>(12000 * std::sin(n * 0.07) + 3000 * std::sin(n * 0.9));
    std::vector<int16_t> predicted;
    const std::vector<uint8_t> blocks = Adpcm_EncodeBlocks(tone, &predicted);

    // The history carries the last decoded samples from one block into the next, so it is set once
    // before the loop. Resetting it per block would break the prediction filters at each block
    // boundary.
    int32_t history[2] = {0, 0};
    std::vector<int16_t> decoded(tone.size());
    for (size_t b = 0; b < blocks.size() / ADPCM_BLOCK_BYTES; ++b)
        Spu_DecodeBlock(&blocks[b * ADPCM_BLOCK_BYTES], &decoded[b * ADPCM_BLOCK_SAMPLES], history);
    EXPECT_EQ(decoded, predicted);

    // Compares energies: 30 dB means the squared error must stay below a thousandth of the squared
    // signal. The exact match above only ties decoder and encoder together; this check also ties
    // both to the source tone.
    double signal = 0, noise = 0;
    for (size_t n = 0; n < tone.size(); ++n) {
        signal += double(tone[n]) * tone[n];
        noise += double(decoded[n] - tone[n]) * (decoded[n] - tone[n]);
    }
    EXPECT_GT(10 * std::log10(signal / noise), 30.0);
}

// The header's low half is the shift and its high half the filter. Nibble 1 contributes 4096 >>
// shift, so shift 12 gives 1 and shift 9 gives 8. The non-zero history makes an active filter
// visible: filter 1 adds 60032 / 64 = 938, and filter 4 adds 62032 / 64 = 969 after truncation.
TEST(SpuAdpcm, ReservedShiftsAndFiltersDecodeAsTheHardwareDoes)
{
    struct Case {
        uint8_t header;
        int32_t firstSample; // nibble 1 everywhere, history 1000, 1000 before the block
    } cases[] = {
        {0x00, 4096},                      // shift 0, filter 0
        {0x0C, 1},                         // shift 12
        {0x0D, 8},                         // shift 13 acts as 9
        {0x0F, 8},                         // shift 15 acts as 9
        {0x1C, 1 + (60 * 1000 + 32) / 64}, // filter 1
        {0x5C, 1},                         // filter 5 acts as 0
        {0x7C, 1},                         // filter 7 acts as 0
        {0x4C, 1 + (122 * 1000 - 60 * 1000 + 32) / 64},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = Block(c.header, 0, [](int) { return 1; });
        // Made anew for each case, because decoding a block updates the history.
        int32_t history[2] = {1000, 1000};
        int16_t samples[ADPCM_BLOCK_SAMPLES];
        Spu_DecodeBlock(b.data(), samples, history);
        EXPECT_EQ(samples[0], c.firstSample) << "header " << int(c.header);
    }
}

// The four indices are the ones a voice uses at fraction i, so the sum is the gain of the
// interpolation. It must stay within one of 0x7F80 at all 256 fractions; at fraction 0 it is -1 +
// 4807 + 4871 + 22963 = 32640, exactly 0x7F80. An uneven sum would make a steady signal ripple
// with the playing position.
TEST(SpuAdpcm, InterpolationTableKeepsItsFourTapSum)
{
    EXPECT_EQ(g_SpuGaussTable[0], -1);
    EXPECT_EQ(g_SpuGaussTable[0x1FF], 22963);
    for (int i = 0; i < 256; ++i) {
        const int sum =
            g_SpuGaussTable[i] + g_SpuGaussTable[0xFF - i] + g_SpuGaussTable[0x100 + i] + g_SpuGaussTable[0x1FF - i];
        EXPECT_GE(sum, 0x7F7F) << i;
        EXPECT_LE(sum, 0x7F81) << i;
    }
}

// In word 1 the attack rate sits in bits 8 to 14: its low two bits choose a step of 7 down to 4
// and the rest is a shift. Rate 0 steps by 7 << 11 = 14336. 0x3400 has shift 13, two above 11, so
// it adds 7 only every fourth frame. An exponential attack waits four times longer above 0x6000,
// hence 8 frames instead of 2 for 0xB000.
TEST(SpuEnvelope, StepsFollowRatesModesAndPhases)
{
    struct Case {
        const char* what;
        // For word 1 = 0x0007 the sustain level is (7 + 1) x 2048 = 16384. The fastest decay takes
        // 16384 from 0x7FFF, and the resulting 16383 is at or below that level, so the phase moves
        // on in the same step.
        uint16_t word1, word2;
        // The starting phase and level, then the number of steps to run before checking. Starting
        // in mid-phase lets a case test one rule without playing through the earlier phases.
        int phase, level, frames;
        // Sustain clamps at 0 and stays in sustain, while release that reaches 0 switches to off.
        // Exponential falls scale the step by the level: 20000 loses 10000, then 10000 loses 5000.
        int expectLevel, expectPhase;
    } cases[] = {
        {"linear attack, fastest", 0x0000, 0, SPU_PHASE_ATTACK, 0, 1, 14336, SPU_PHASE_ATTACK},
        {"linear attack, second", 0x0000, 0, SPU_PHASE_ATTACK, 0, 2, 28672, SPU_PHASE_ATTACK},
        {"linear attack reaches full on the third", 0x0000, 0, SPU_PHASE_ATTACK, 0, 3, 0x7FFF, SPU_PHASE_DECAY},
        {"rate 13 waits four frames", 0x3400, 0, SPU_PHASE_ATTACK, 0, 3, 0, SPU_PHASE_ATTACK},
        {"rate 13 steps on the fourth", 0x3400, 0, SPU_PHASE_ATTACK, 0, 4, 7, SPU_PHASE_ATTACK},
        {"exponential attack low", 0xB000, 0, SPU_PHASE_ATTACK, 0x5000, 2, 0x5007, SPU_PHASE_ATTACK},
        {"exponential attack high waits 8", 0xB000, 0, SPU_PHASE_ATTACK, 0x6001, 7, 0x6001, SPU_PHASE_ATTACK},
        {"exponential attack high steps", 0xB000, 0, SPU_PHASE_ATTACK, 0x6001, 8, 0x6008, SPU_PHASE_ATTACK},
        {"decay stops at the sustain level", 0x0007, 0, SPU_PHASE_DECAY, 0x7FFF, 1, 16383, SPU_PHASE_SUSTAIN},
        {"sustain decreasing", 0, 0x4000, SPU_PHASE_SUSTAIN, 20000, 1, 3616, SPU_PHASE_SUSTAIN},
        {"sustain bottoms out", 0, 0x4000, SPU_PHASE_SUSTAIN, 20000, 2, 0, SPU_PHASE_SUSTAIN},
        {"sustain increasing, step 6", 0, 0x0B40, SPU_PHASE_SUSTAIN, 100, 1, 106, SPU_PHASE_SUSTAIN},
        {"linear release", 0, 0x0000, SPU_PHASE_RELEASE, 20000, 1, 3616, SPU_PHASE_RELEASE},
        {"release ends off", 0, 0x0000, SPU_PHASE_RELEASE, 20000, 2, 0, SPU_PHASE_OFF},
        {"exponential release halves", 0, 0x0020, SPU_PHASE_RELEASE, 20000, 2, 5000, SPU_PHASE_RELEASE},
        {"off stays off", 0, 0, SPU_PHASE_OFF, 1234, 5, 1234, SPU_PHASE_OFF},
    };
    for (const Case& c : cases) {
        // The last member starts at zero, so the slow rates wait their full count from the first
        // step.
        SpuEnvelope e{c.word1, c.word2, c.phase, c.level, 0};
        for (int f = 0; f < c.frames; ++f)
            Spu_StepEnvelope(&e);
        EXPECT_EQ(e.level, c.expectLevel) << c.what;
        EXPECT_EQ(e.phase, c.expectPhase) << c.what;
    }
}

// Word 1 holds the attack mode bit, attack << 8, decay << 4 and the sustain level; word 2 holds
// two sustain mode bits, sustain << 6, the release mode bit and release. In the third case 0x8000
// + 0x1200 + 0x30 + 2 = 0x9232 and 0x4000 + 0x940 + 7 = 0x4947. Oversized values are cut to their
// field and must not spill into a neighbour: attack 0x100 becomes 0.
TEST(SpuEnvelope, PackingMasksEveryFieldIntoItsBits)
{
    struct Case {
        int attack, decay, sustain, release, level, attackMode, sustainMode, releaseMode;
        uint16_t word1, word2;
    } cases[] = {
        {0x7F, 0xF, 0x7F, 0x1F, 0xF, 5, 7, 7, 0xFFFF, 0xDFFF},
        {0x100, 0x1F, 0, 0, 0x13, 1, 1, 3, 0x00F3, 0x0000},
        {0x12, 0x3, 0x25, 0x07, 0x2, 6, 3, 3, 0x9232, 0x4947},
        {0, 0, 0, 0, 0, 2, 5, 3, 0x0000, 0x8000},
    };
    for (const Case& c : cases) {
        SpuEnvelope e{};
        Spu_PackEnvelope(&e, c.attack, c.decay, c.sustain, c.release, c.level, c.attackMode, c.sustainMode,
                         c.releaseMode);
        EXPECT_EQ(e.word1, c.word1);
        EXPECT_EQ(e.word2, c.word2);
    }
}

// With bit 15 clear, bit 14 is the sign, so 0x7000 means 0x7000 - 0x8000 = -4096. With bit 15 set
// the other bits are ignored and the volume reads as 0x3FFF.
TEST(Spu, VolumeWordsAreSigned15BitOrFullForTheSweepBit)
{
    const std::pair<uint16_t, int32_t> cases[] = {{0x0000, 0},       {0x1234, 0x1234}, {0x3FFF, 0x3FFF},
                                                  {0x4000, -0x4000}, {0x7000, -4096},  {0x7FFF, -1},
                                                  {0x8000, 0x3FFF},  {0xFFFF, 0x3FFF}};
    for (const auto& [word, value] : cases)
        EXPECT_EQ(Spu_VolumeValue(static_cast<int16_t>(word)), value) << word;
}

// Interpolation taps at fraction 0 and 128: g[0xFF-i], g[0x1FF-i], g[0x100+i], g[i].
struct Taps {
    int32_t oldest, older, old, newest;
};
// Valid only for fractions 0 and 128, as any other non-zero index would also get the taps for 128.
// That covers the scripted voices, whose pitches 0x1000 and 0x800 advance by whole and half
// samples.
Taps TapsAt(int i)
{
    return i == 0 ? Taps{4807, 22963, 4871, -1} : Taps{412, 15855, 15948, 424};
}

// Rebuilds the mix from the scripted nibbles and compares it bit for bit. Filter 0 in the blocks
// makes a sample depend on its own nibble alone, so the expected values need no decoder history,
// even across a loop.
TEST_F(SpuTest, ScriptedVoicesMixToTheExpectedSamples)
{
    // Voice 0: three blocks looping from the first, shift 3 (nibble x 512), native pitch.
    // Voice 1: one looping block, shift 2 (nibble x 1024), half pitch.
    auto pattern0 = [](int n) { return (n * 5) % 16 - 8; };
    auto pattern1 = [](int n) { return (n * 3 + 1) % 16 - 8; };
    Test_LoadSoundRam(0x1000, Join({Block(0x03, SPU_BLOCK_LOOP_START, [&](int i) { return pattern0(i); }),
                                    Block(0x03, 0, [&](int i) { return pattern0(28 + i); }),
                                    Block(0x03, SPU_BLOCK_LOOP_END | SPU_BLOCK_LOOP_REPEAT,
                                          [&](int i) { return pattern0(56 + i); })}));
    Test_LoadSoundRam(0x2000, Block(0x02, SPU_BLOCK_LOOP_START | SPU_BLOCK_LOOP_END | SPU_BLOCK_LOOP_REPEAT,
                                    [&](int i) { return pattern1(i); }));
    Spu_SetMasterVolume(0x3FFF, 0x2000);
    StartVoice(0, 0x1000, 0x1000, 0x3FFF, 0x2000);
    StartVoice(1, 0x2000, 0x0800, 0x1000, 0x7000); // right: -4096, phase inverted

    // Mixing in two calls checks that position, envelope and interpolation history carry over from
    // one call to the next; frame 200 must continue where frame 199 ended.
    std::vector<int16_t> mixed = Test_Mix(200);
    const std::vector<int16_t> more = Test_Mix(150);
    mixed.insert(mixed.end(), more.begin(), more.end());

    // Samples before the start count as zero, since the first three frames interpolate over an
    // empty history. After that the index wraps at the loop, 84 samples for three blocks.
    auto sample0 = [&](int n) { return n < 0 ? 0 : pattern0(n % 84) * 512; };
    auto sample1 = [&](int n) { return n < 0 ? 0 : pattern1(n % 28) * 1024; };
    // The position has 12 fraction bits, of which the top 8 pick the taps: 0x800 >> 4 = 128. Each
    // product is shifted down before the sum, then the level and the volume are applied in turn.
    // The right shifts round towards minus infinity, so merging or reordering them would change
    // the low bits and fail the exact comparison.
    auto voice = [](auto sample, uint32_t position, int level, int32_t volume) {
        const int n = static_cast<int>(position >> 12);
        const Taps t = TapsAt((position >> 4) & 0xFF);
        int32_t s = ((t.oldest * sample(n - 3)) >> 15) + ((t.older * sample(n - 2)) >> 15) +
                    ((t.old * sample(n - 1)) >> 15) + ((t.newest * sample(n)) >> 15);
        s = (s * level) >> 15;
        return (s * volume) >> 14;
    };
    for (int f = 0; f < 350; ++f) {
        const int level = HoldLevel(f);
        const int32_t left = voice(sample0, f * 0x1000u, level, 0x3FFF) + voice(sample1, f * 0x800u, level, 0x1000);
        const int32_t right = voice(sample0, f * 0x1000u, level, 0x2000) + voice(sample1, f * 0x800u, level, -4096);
        // The master volume scales the sum of both voices, and the clamp comes after it. Clamping
        // single voices first would give other results when the sum is loud.
        ASSERT_EQ(mixed[2 * f], std::clamp((left * 0x3FFF) >> 14, -32768, 32767)) << "frame " << f;
        ASSERT_EQ(mixed[2 * f + 1], std::clamp((right * 0x2000) >> 14, -32768, 32767)) << "frame " << f;
    }
}

// Eight voices near full scale in phase at master volume 0x3FFF: far beyond 32 bits before the
// master stage, the output saturates with the mix's sign.
TEST_F(SpuTest, LoudMixSaturatesAtTheMasterStage)
{
    const uint8_t loop = SPU_BLOCK_LOOP_START | SPU_BLOCK_LOOP_END | SPU_BLOCK_LOOP_REPEAT;
    Test_LoadSoundRam(0x1000, DcBlock(7, loop)); // 28672
    Test_LoadSoundRam(0x2000, DcBlock(8, loop)); // -32768
    Spu_SetMasterVolume(0x3FFF, 0x3FFF);
    // Voices 0 to 7 play only on the left and 8 to 15 only on the right, so each output side shows
    // saturation of one sign. Eight voices sum to about 228,000 on the left, and 228,000 x 0x3FFF
    // is about 3.7 billion, past the signed 32-bit limit.
    for (int v = 0; v < 8; ++v)
        StartVoice(v, 0x1000, 0x1000, 0x3FFF, 0);
    for (int v = 8; v < 16; ++v)
        StartVoice(v, 0x2000, 0x1000, 0, 0x3FFF);
    const std::vector<int16_t> mixed = Test_Mix(60);
    // The first frames are skipped while the attack climbs and the interpolation taps fill with
    // the block's value.
    for (int f = 10; f < 60; ++f) {
        ASSERT_EQ(mixed[2 * f], 32767) << "frame " << f;
        ASSERT_EQ(mixed[2 * f + 1], -32768) << "frame " << f;
    }
}

// A block has 28 samples and pitch 0x1000 plays one per frame, so it lasts 28 x 0x1000 / pitch
// frames: 14 at 0x2000. At 0x4000 it lasts 7, and higher pitches, read as unsigned, last no less.
TEST_F(SpuTest, PitchSetsTheFramesPerBlockUpToFourTimesNative)
{
    // A one-shot block: frames until its end, then one more frame for the silent release.
    const std::pair<uint16_t, int> cases[] = {{0x1000, 28}, {0x2000, 14}, {0x0800, 56},
                                              {0x4000, 7},  {0x5000, 7},  {0xFFFF, 7}};
    Test_LoadSoundRam(0x3000, DcBlock(3, SPU_BLOCK_LOOP_END));
    for (const auto& [pitch, frames] : cases) {
        // No key off between cases: key on must restart a voice that has run out but still counts
        // as keyed on.
        StartVoice(0, 0x3000, pitch);
        Test_Mix(frames);
        EXPECT_EQ(VoiceState(0), 1) << pitch;
        Test_Mix(1);
        EXPECT_EQ(VoiceState(0), 3) << pitch;
    }
    int16_t pitch = 0;
    Spu_GetVoicePitch(0, &pitch);
    EXPECT_EQ(pitch, static_cast<int16_t>(0xFFFF)); // stored as given, capped only when playing
    // Voice 24 is one past the last. The variable still holds -1 from the call before, so the zero
    // shows that the getter writes it for an invalid voice too.
    Spu_GetVoicePitch(24, &pitch);
    EXPECT_EQ(pitch, 0);
}

// A sine is used because a constant signal would sound the same at any speed. At four samples per
// frame, 300 frames read 1200 samples, so the 224-sample loop also wraps several times.
TEST_F(SpuTest, PitchAboveTheCapPlaysLikeTheCap)
{
    std::vector<int16_t> tone(28 * 8);
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = static_cast<int16_t>(9000 * std::sin(n * 0.3));
    std::vector<uint8_t> blocks = Adpcm_EncodeBlocks(tone);
    Adpcm_SetBlockFlags(blocks, 0, SPU_BLOCK_LOOP_START);
    Adpcm_SetBlockFlags(blocks, 7, SPU_BLOCK_LOOP_END | SPU_BLOCK_LOOP_REPEAT);
    Test_LoadSoundRam(0x4000, blocks);
    StartVoice(0, 0x4000, 0x4000);
    const std::vector<int16_t> capped = Test_Mix(300);
    // Equality with the first run also needs key on to reset position, interpolation history and
    // envelope, since the voice is still playing when it is started again.
    StartVoice(0, 0x4000, 0x5000);
    EXPECT_EQ(Test_Mix(300), capped);
}

// A block without flags simply runs on to the next, and the loop start flag in B sets where C
// jumps back to. A itself must be heard only once.
TEST_F(SpuTest, LoopFlagsChooseTheNextBlock)
{
    // A (no flags), B (loop start), C (loop end, repeat): A B C B C B C...
    Test_LoadSoundRam(0x5000, Join({DcBlock(7, 0), DcBlock(1, SPU_BLOCK_LOOP_START),
                                    DcBlock(-8, SPU_BLOCK_LOOP_END | SPU_BLOCK_LOOP_REPEAT)}));
    StartVoice(0, 0x5000, 0x1000);
    const std::vector<int16_t> out = Test_Mix(28 * 7);
    const int expectedBlock[] = {0, 1, 2, 1, 2, 1, 2};
    // Mid-block the four taps all see the block's value (7, 1 and -8 x 4096), which comes out
    // at 0.9957 of it: the taps' 0x7F80/0x8000, the hold level, the voice and master volumes.
    const int value[] = {28548, 4076, -32630};
    // Sampling 14 frames into a block keeps the taps away from both edges, where they would mix
    // two blocks. The margin of 4 allows for the truncation at each scaling stage.
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(out[2 * (28 * k + 14)], value[expectedBlock[k]], 4) << "block " << k;
    EXPECT_EQ(VoiceState(0), 1);
}

TEST_F(SpuTest, OneShotGoesSilentAndReportsKeyOnWithEnvelopeOffUntilKeyOff)
{
    // The third block is louder and lies directly after the end block. It would be heard if the
    // voice ran on past the end flag.
    Test_LoadSoundRam(0x6000, Join({DcBlock(5, 0), DcBlock(5, SPU_BLOCK_LOOP_END), DcBlock(7, 0)}));
    StartVoice(2, 0x6000, 0x1000);
    const std::vector<int16_t> out = Test_Mix(100);
    EXPECT_NE(out[2 * 40], 0);
    // The two blocks cover frames 0 to 55, and frame 56 is left unchecked as the one in which the
    // voice goes silent.
    for (int f = 57; f < 100; ++f)
        ASSERT_EQ(out[2 * f], 0) << f;
    EXPECT_EQ(VoiceState(2), 3);
    // The envelope is already off, so key off leads straight to 0 without a releasing state and
    // without mixing a frame.
    Spu_KeyOnOff(0, 1u << 2);
    EXPECT_EQ(VoiceState(2), 0);
}

TEST_F(SpuTest, KeyOffReleasesAndAllKeysOffSilencesAtOnce)
{
    Test_LoadSoundRam(0x7000, DcBlock(4, SPU_BLOCK_LOOP_START | SPU_BLOCK_LOOP_END | SPU_BLOCK_LOOP_REPEAT));
    for (int v : {0, 5, 23})
        StartVoice(v, 0x7000, 0x1000);
    Test_Mix(10);
    uint8_t states[SPU_VOICES];
    Spu_GetVoiceStates(states);
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[5], 1);
    EXPECT_EQ(states[23], 1);
    EXPECT_EQ(states[1], 0);

    // Linear release at the fastest rate: 32759 - 16384, then off.
    Spu_KeyOnOff(0, (1u << 5) | (1u << 24));
    Test_Mix(1);
    EXPECT_EQ(VoiceState(5), 2);
    Test_Mix(1);
    EXPECT_EQ(VoiceState(5), 0);
    EXPECT_EQ(VoiceState(0), 1);

    // Unlike a key off, this must take effect before another frame is mixed, so the states are
    // read straight away and the output is zero from the first frame on.
    Spu_AllKeysOff();
    Spu_GetVoiceStates(states);
    EXPECT_TRUE(std::all_of(states, states + SPU_VOICES, [](uint8_t s) { return s == 0; }));
    const std::vector<int16_t> out = Test_Mix(16);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

// The first run plays at the master volume the fixture leaves, so the comparison holds only if
// that is also 0x3FFF. 0xC123 shows that the bits below the sweep bit do not matter.
TEST_F(SpuTest, MasterSweepWordPlaysAtFullLevel)
{
    Test_LoadSoundRam(0x7000, DcBlock(4, SPU_BLOCK_LOOP_START | SPU_BLOCK_LOOP_END | SPU_BLOCK_LOOP_REPEAT));
    StartVoice(0, 0x7000, 0x1000);
    const std::vector<int16_t> full = Test_Mix(64);
    Spu_SetMasterVolume(static_cast<int16_t>(0x8000), static_cast<int16_t>(0xC123));
    StartVoice(0, 0x7000, 0x1000);
    EXPECT_EQ(Test_Mix(64), full);
}

TEST_F(SpuTest, MixAttributesFollowTheirMask)
{
    SpuMixAttributes a{};
    a.masterLeft = 0x1000;
    a.masterRight = 0x2000;
    a.cdVolumeLeft = 0x3000;
    a.cdVolumeRight = 0x4000;
    a.cdReverb = 1;
    a.cdMix = 1;
    Spu_SetMixAttributes(&a); // mask 0: everything
    // Fields outside the mask hold zeros that must not be taken over: masterRight has to stay
    // 0x2000 and cdMix has to stay 1.
    SpuMixAttributes b{};
    b.mask = SPU_MIX_CD_VOLUME_RIGHT | SPU_MIX_MASTER_LEFT;
    b.masterLeft = 0x0111;
    b.cdVolumeRight = 0x0222;
    b.cdMix = 0; // not in the mask
    Spu_SetMixAttributes(&b);

    SpuMixAttributes got;
    // Filled with a marker first, so that a field the getter leaves unwritten shows up as 0xCC
    // bytes instead of passing as zero.
    std::memset(&got, 0xCC, sizeof(got));
    Spu_GetMixAttributes(&got);
    EXPECT_EQ(got.mask, 0u);
    EXPECT_EQ(got.masterLeft, 0x0111);
    EXPECT_EQ(got.currentMasterLeft, 0x0111);
    EXPECT_EQ(got.masterRight, 0x2000);
    EXPECT_EQ(got.currentMasterRight, 0x2000);
    EXPECT_EQ(got.masterModeLeft, 0);
    EXPECT_EQ(got.masterModeRight, 0);
    EXPECT_EQ(got.cdVolumeLeft, 0x3000);
    EXPECT_EQ(got.cdVolumeRight, 0x0222);
    EXPECT_EQ(got.cdReverb, 1);
    EXPECT_EQ(got.cdMix, 1);
    EXPECT_TRUE(std::all_of(got.reserved, got.reserved + 12, [](uint8_t c) { return c == 0; }));
}

// Addresses are rounded down to 8 bytes and wrap at the end of sound RAM: 0x7FFFF becomes 0x7FFF8
// with 8 bytes left, and 0x80008 becomes 8. A transfer itself does not wrap, yet it returns the
// size asked for, so the return value does not tell how much was copied.
TEST_F(SpuTest, TransfersStopAtTheEndOfSoundRamAndReturnTheSizeAsked)
{
    struct Case {
        uint32_t address;
        uint32_t copied;
    } cases[] = {{0x7F000, 4096}, {0x7FC00, 1024}, {0x7FFFF, 8}, {0x80008, 4096}}; // the last wraps to 8
    std::vector<uint8_t> pattern(4096);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7 + 1);
    for (const Case& c : cases) {
        Spu_SetTransferAddress(c.address);
        EXPECT_EQ(Spu_Write(pattern.data(), 4096), 4096u);
        std::vector<uint8_t> back(4096, 0xEE);
        // The address is not set again, so this also checks that the write left the transfer
        // address where it was.
        EXPECT_EQ(Spu_Read(back.data(), 4096), 4096u);
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + c.copied, pattern.begin())) << c.address;
        // Bytes past the end of sound RAM must be left as they were in the caller's buffer, not
        // zeroed.
        EXPECT_TRUE(std::all_of(back.begin() + c.copied, back.end(), [](uint8_t b) { return b == 0xEE; })) << c.address;
    }
}

// The completion handlers are plain functions without a context argument, so they count here. A
// test must reset the counter before using it.
int s_completions;
void CountCompletion()
{
    ++s_completions;
}
// Starts a new transfer from inside the handler, so each completion leaves another one pending.
void RestartTransfer()
{
    ++s_completions;
    static const uint8_t byte = 0;
    Spu_Write(&byte, 1);
}

TEST_F(SpuTest, TransferCompletesNoSoonerThanItsTimeAndOnlyOnce)
{
    s_completions = 0;
    EXPECT_EQ(Spu_SetTransferDoneHandler(CountCompletion), nullptr);
    EXPECT_EQ(Spu_IsTransferDone(), 1); // nothing pending
    static std::vector<uint8_t> data(SPU_RAM_SIZE, 0);
    Spu_SetTransferAddress(0);
    // Taken before the write, so the measured time cannot come out shorter than the transfer's own
    // wait.
    const uint64_t start = SDL_GetPerformanceCounter();
    Spu_Write(data.data(), SPU_RAM_SIZE); // 131 ms at 4 MB/s, plus 1 ms
    const double due = 0.001 + SPU_RAM_SIZE / 4000000.0;
    auto elapsed = [&] { return double(SDL_GetPerformanceCounter() - start) / SDL_GetPerformanceFrequency(); };
    // Argument 0 completes the transfer only once its time has passed, so it is polled here. The
    // 10 second bound keeps a transfer that never completes from hanging the test.
    while (s_completions == 0 && elapsed() < 10.0) {
        Spu_CompleteTransfer(0);
        SDL_Delay(1);
    }
    EXPECT_GE(elapsed(), due);
    EXPECT_EQ(Spu_IsTransferDone(), 1);
    Spu_CompleteTransfer(0);
    EXPECT_EQ(s_completions, 1);
    EXPECT_EQ(Spu_SetTransferDoneHandler(nullptr), CountCompletion);
}

// The handler restarts the transfer every time, so immediate completion would loop forever without
// a limit. It stops after 4096 handler calls and leaves the last restart pending, which the second
// half then completes exactly once with a handler that starts nothing.
TEST_F(SpuTest, ImmediateCompletionFollowsChainedTransfersUpToItsLimit)
{
    s_completions = 0;
    Spu_SetTransferDoneHandler(RestartTransfer);
    Spu_SetTransferAddress(0x100);
    const uint8_t byte = 0;
    Spu_Write(&byte, 1);
    Spu_CompleteTransfer(1);
    EXPECT_EQ(s_completions, 4096);
    Spu_SetTransferDoneHandler(CountCompletion);
    s_completions = 0;
    Spu_CompleteTransfer(1); // the last restart is still pending
    EXPECT_EQ(s_completions, 1);
    Spu_CompleteTransfer(1);
    EXPECT_EQ(s_completions, 1);
}

// 0x1FF is mode 0xFF with the clear bit 0x100, so the range check must look at the mode without
// that bit. A refused call leaves the current mode as it was.
TEST_F(SpuTest, ReverbModesOutsideTheTableAreRefused)
{
    EXPECT_EQ(Spu_SetReverbMode(10), -1);
    EXPECT_EQ(Spu_SetReverbMode(0x1FF), -1);
    EXPECT_EQ(Spu_ClearReverbArea(10), -1);
    SpuTraceFacts f;
    Spu_GetTraceFacts(&f);
    EXPECT_EQ(f.reverbMode, 0);
}

TEST_F(SpuTest, ReverbModeBit0x100AndTheClearZeroTheWorkAreaOnly)
{
    const std::vector<uint8_t> filled(SPU_RAM_SIZE - 0x70000, 0x55);
    // Transfers begin on a multiple of 8, so this reads the aligned group and picks one byte from
    // it: 0x7521F is byte 7 of the group at 0x75218.
    auto byteAt = [](uint32_t address) {
        uint8_t b = 0;
        Spu_SetTransferAddress(address & ~7u);
        uint8_t eight[8];
        Spu_Read(eight, 8);
        b = eight[address & 7];
        return b;
    };
    Test_LoadSoundRam(0x70000, filled);
    EXPECT_EQ(Spu_SetReverbMode(5), 0); // Hall, from 0x75220, without the clear
    EXPECT_EQ(byteAt(0x75220), 0x55);
    EXPECT_EQ(Spu_SetReverbMode(0x105), 0);
    EXPECT_EQ(byteAt(0x7521F), 0x55);
    EXPECT_EQ(byteAt(0x75220), 0);
    EXPECT_EQ(byteAt(0x7FFFF), 0);

    // Refilled because 0x7D940 lies inside the area just cleared for mode 5. The clear takes its
    // area from its own argument, not from the mode in use.
    Test_LoadSoundRam(0x70000, filled);
    EXPECT_EQ(Spu_ClearReverbArea(1), 0); // Room, from 0x7D940
    EXPECT_EQ(byteAt(0x7D93F), 0x55);
    EXPECT_EQ(byteAt(0x7D940), 0);
}

// A short burst into the reverb, then silence; the voice is keyed off after its burst.
std::vector<int16_t> ReverbImpulse(int mode, int frames)
{
    // One loud block leads into a silent block that loops on itself. The voice keeps playing
    // zeros, so what follows the burst comes from the reverb alone.
    Test_LoadSoundRam(
        0x1000, Join({DcBlock(7, 0), DcBlock(0, SPU_BLOCK_LOOP_START | SPU_BLOCK_LOOP_END | SPU_BLOCK_LOOP_REPEAT)}));
    // Bit 0x100 clears the work area, so echoes of an earlier run cannot leak into this one.
    Spu_SetReverbMode(0x100 | mode);
    Spu_SetReverbDepth(0x3FFF, 0x3FFF);
    Spu_SetReverbVoices(1, 1);
    Spu_SetReverb(1);
    StartVoice(0, 0x1000, 0x1000);
    return Test_Mix(frames);
}

TEST_F(SpuTest, ReverbImpulseResponseIsDeterministicHeldAndDies)
{
    const int frames = 44000; // even, so the second run starts on the same half-rate phase
    const std::vector<int16_t> first = ReverbImpulse(1, frames);
    const std::vector<int16_t> second = ReverbImpulse(1, frames);
    EXPECT_EQ(first, second);

    // After the burst only the reverb sounds, and it changes once every two frames.
    int32_t early = 0, late = 0;
    bool heard = false;
    int changes[2] = {0, 0}; // by the parity of the frame where the output changed
    // The burst is 28 samples and the taps reach 3 further back, so by frame 40 the dry signal is
    // gone.
    for (int f = 40; f < frames; ++f) {
        const int16_t l = first[2 * f];
        changes[f % 2] += l != first[2 * (f - 1)] || first[2 * f + 1] != first[2 * f - 1];
        heard |= l != 0;
        if (f < 11025)
            early = std::max<int32_t>(early, std::abs(l));
        if (f >= frames - 11025)
            late = std::max<int32_t>(late, std::abs(l));
    }
    EXPECT_TRUE(heard);
    // The reverb runs at half the frame rate and holds its output for two frames, so the changes
    // must all fall on frames of one parity. The count below makes sure that this is not met
    // merely by a constant output.
    EXPECT_TRUE(changes[0] == 0 || changes[1] == 0) << changes[0] << " " << changes[1];
    EXPECT_GT(changes[0] + changes[1], 1000);
    // Compares the peaks of the first and last 11025 frames: the tail must have fallen below a
    // quarter of the early level.
    EXPECT_LT(late, early / 4);
}

// One step through a small hand-made room: every line has its own address, and the values are
// worked out by hand (all volumes 0x4000, one half).
TEST(SpuReverbStep, ReflectionsCombsAndFiltersWriteWhereTheirRegistersSay)
{
    // On the heap: the test program's static data must stay within the 16 MB of 24-bit links.
    static std::array<uint8_t, SPU_RAM_SIZE>& ram = *new std::array<uint8_t, SPU_RAM_SIZE>{};
    // Static storage lets the captureless lambdas below use the object directly. The registers are
    // cleared so that only those set here take part.
    static SpuReverb r;
    r.registers = {};
    r.start = r.current = 0x7F000;
    r.depthLeft = r.depthRight = 0x4000;
    auto reg = [](SpuReverbRegister n, uint16_t v) { r.registers[n] = v; };
    for (auto n : {REVERB_IIR_VOLUME, REVERB_WALL_VOLUME, REVERB_COMB1_VOLUME, REVERB_INPUT_VOLUME_LEFT,
                   REVERB_INPUT_VOLUME_RIGHT})
        reg(n, 0x4000);
    // Line registers count in units of 8 bytes from the current position: 0x10 is byte offset
    // 0x80, where the result is checked.
    reg(REVERB_SAME_LEFT, 0x10);
    reg(REVERB_SAME_RIGHT, 0x20);
    reg(REVERB_DIFF_LEFT, 0x30);
    reg(REVERB_DIFF_RIGHT, 0x40);
    reg(REVERB_COMB1_LEFT, 0x10);  // reads the same-side left line
    reg(REVERB_COMB1_RIGHT, 0x40); // reads the different-side right line
    reg(REVERB_SAME_SOURCE_LEFT, 0x60);
    reg(REVERB_SAME_SOURCE_RIGHT, 0x68);
    reg(REVERB_DIFF_SOURCE_LEFT, 0x60);
    reg(REVERB_DIFF_SOURCE_RIGHT, 0x68);
    reg(REVERB_APF1_LEFT, 0x70);
    reg(REVERB_APF1_RIGHT, 0x78);
    reg(REVERB_APF2_LEFT, 0x80);
    reg(REVERB_APF2_RIGHT, 0x88);
    auto at = [](uint32_t offset) -> int16_t& { return *reinterpret_cast<int16_t*>(&ram[0x7F000 + offset]); };
    at(0x7E) = 200; // the sample before the same-side left line
    at(0x300) = 1000;
    at(0x340) = 600;
    at(0x400) = 300;
    at(0x440) = -300;

    // Input volume one half turns 2000 into 1000 and the wall volume turns the source 1000 into
    // 500, which gives the 850 below. The comb reads that 850 in the same step, so reflections
    // must be written before the combs run.
    Spu_ReverbStep(&r, ram.data(), 2000, -2000);
    EXPECT_EQ(at(0x80), 850);   // 200 + (500 + 1000 - 200) / 2
    EXPECT_EQ(at(0x100), -350); // (300 - 1000) / 2
    EXPECT_EQ(at(0x180), 650);  // (300 + 1000) / 2, from the right source
    EXPECT_EQ(at(0x200), -250); // (500 - 1000) / 2, from the left source
    EXPECT_EQ(at(0x380), 425);  // comb: 850 / 2
    EXPECT_EQ(at(0x3C0), -125);
    EXPECT_EQ(at(0x400), 0); // the first all-pass output, as no all-pass volume is set
    // The second all-pass reads its old sample, 300, before overwriting it with 0; depth one half
    // makes that 150.
    EXPECT_EQ(r.heldLeft, 150);
    EXPECT_EQ(r.heldRight, -150);
    EXPECT_EQ(r.current, 0x7F002u);

    // The last sample of sound RAM: advancing by 2 must wrap to the start of the work area, not to
    // address 0.
    r.current = 0x7FFFE;
    Spu_ReverbStep(&r, ram.data(), 0, 0);
    EXPECT_EQ(r.current, 0x7F000u);
}

// A reflection from a loud source over a loud previous sample of the other sign: the sum is
// formed in 64 bits and saturated to 16 when written.
TEST(SpuReverbStep, LoudReflectionSaturatesWithItsSign)
{
    // On the heap: the test program's static data must stay within the 16 MB of 24-bit links.
    static std::array<uint8_t, SPU_RAM_SIZE>& ram = *new std::array<uint8_t, SPU_RAM_SIZE>{};
    static SpuReverb r;
    r.registers = {};
    r.start = r.current = 0x7F000;
    for (auto n : {REVERB_IIR_VOLUME, REVERB_WALL_VOLUME, REVERB_INPUT_VOLUME_LEFT, REVERB_INPUT_VOLUME_RIGHT})
        r.registers[n] = 0x7FFF;
    r.registers[REVERB_SAME_LEFT] = 0x10;
    r.registers[REVERB_SAME_RIGHT] = 0x20;
    r.registers[REVERB_SAME_SOURCE_LEFT] = 0x60;
    r.registers[REVERB_SAME_SOURCE_RIGHT] = 0x68;
    auto at = [](uint32_t offset) -> int16_t& { return *reinterpret_cast<int16_t*>(&ram[0x7F000 + offset]); };
    at(0x7E) = -32768; // before the left line
    at(0xFE) = 32767;  // before the right line
    at(0x300) = 32767;
    at(0x340) = -32768;

    // On the left, input and source give about 32766 each, and subtracting the previous -32768
    // makes about 98300. Times 0x7FFF this is about 3.2 billion, too large for signed 32 bits,
    // where it would wrap to the wrong sign. Adding the previous sample back leaves about 65500,
    // which saturates to 32767.
    Spu_ReverbStep(&r, ram.data(), 32767, -32768);
    EXPECT_EQ(at(0x80), 32767);
    EXPECT_EQ(at(0x100), -32768);
}

// Depth, voice mask and the reverb switch are all on in the second run, so only mode 0 keeps the
// output equal to the dry one.
TEST_F(SpuTest, ReverbModeZeroChangesNothing)
{
    Spu_SetReverbMode(0);
    Test_LoadSoundRam(0x1000, DcBlock(5, SPU_BLOCK_LOOP_START | SPU_BLOCK_LOOP_END | SPU_BLOCK_LOOP_REPEAT));
    StartVoice(0, 0x1000, 0x1000);
    const std::vector<int16_t> dry = Test_Mix(500);
    Spu_SetReverbDepth(0x3FFF, 0x3FFF);
    Spu_SetReverbVoices(1, 1);
    Spu_SetReverb(1);
    StartVoice(0, 0x1000, 0x1000);
    EXPECT_EQ(Test_Mix(500), dry);
}

} // namespace
