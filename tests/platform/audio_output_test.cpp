// Audio output: the shared SDL device (dummy driver), the WAV capture, the trace line, and the
// exclusive device's format choice, resampler and fallback.
#include "platform/audio_output.h"
#include "platform/spu.h"
#include "tests/support/spu_session.h"
#include "tests/support/test_files.h"
#include "tests/support/text_pattern.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

uint32_t Word32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

uintmax_t FileSize(const std::string& path)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Polls until the file has grown past size, for at most 10 seconds.
bool WaitForFileSize(const std::string& path, uintmax_t size)
{
    for (int i = 0; i < 1000 && FileSize(path) <= size; ++i)
        SDL_Delay(10);
    return FileSize(path) > size;
}

void MixSilence(uint32_t bytes)
{
    static int16_t buffer[2 * 4096];
    while (bytes > 0) {
        const uint32_t n = std::min<uint32_t>(bytes, sizeof(buffer));
        Spu_AudioCallback(nullptr, reinterpret_cast<uint8_t*>(buffer), static_cast<int>(n));
        bytes -= n;
    }
}

void ExpectWavHeader(const std::string& file, uint32_t total)
{
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(Word32(file, 4), total + 36);
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Word32(file, 16), 16u);
    EXPECT_EQ(Word32(file, 20), 1u | 2u << 16); // PCM, 2 channels
    EXPECT_EQ(Word32(file, 24), 44100u);
    EXPECT_EQ(Word32(file, 28), 176400u);
    EXPECT_EQ(Word32(file, 32), 4u | 16u << 16); // block 4, 16 bits
    EXPECT_EQ(file.substr(36, 4), "data");
    EXPECT_EQ(Word32(file, 40), total);
}

// The output as before its first open after each test: no device, no capture, no fallback.
struct AudioOutputTest : testing::Test {
    void TearDown() override { AudioOut_Close(); }
};
using AudioCapture = AudioOutputTest;
using AudioTrace = AudioOutputTest;
using AudioShared = AudioOutputTest;
using AudioExclusive = AudioOutputTest;

TEST_F(AudioCapture, HeaderIsCurrentAtEvery64KilobytesCrossed)
{
    TempFolder folder;
    const std::string path = folder / "capture.wav";
    AudioOut_OpenCapture(path.c_str());
    ExpectWavHeader(ReadBytes(path), 0);
    MixSilence(65536);
    std::string file = ReadBytes(path);
    ExpectWavHeader(file, 65536);
    EXPECT_EQ(file.size(), 44u + 65536);
    MixSilence(70000 - 65536);
    ExpectWavHeader(ReadBytes(path), 65536); // until the next crossing
    MixSilence(131072 - 70000);
    ExpectWavHeader(ReadBytes(path), 131072);

    AudioOut_OpenCapture((folder / "no/such/folder.wav").c_str()); // no capture, no complaint
    MixSilence(65536);
}

// The switch is read when the output opens, never by the mix on the audio thread; in a child,
// so that the output opened here stays out of the other tests.
TEST_F(AudioTrace, LineEvery172ndMixWithTheSwitchReadAtOpen)
{
    const ProcessResult r = RunInChildProcess([] {
        int16_t buffer[2 * 512];
        unsetenv("BRENMORIAT_SPUTRACE");
        Test_StartSpu();
        setenv("BRENMORIAT_SPUTRACE", "1", 1);
        for (int call = 0; call < 344; ++call)
            Spu_AudioCallback(nullptr, reinterpret_cast<uint8_t*>(buffer), sizeof(buffer));
        std::printf("opened again\n");
        Test_StartSpu();
        Spu_SetMasterVolume(0x1234, 0x0567);
        for (int call = 0; call < 344; ++call)
            Spu_AudioCallback(nullptr, reinterpret_cast<uint8_t*>(buffer), sizeof(buffer));
        return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.find("opened again\n"), 0u) << r.out;
    const std::string out = r.out.substr(std::strlen("opened again\n"));
    const TextPattern line(
        R"(\[spu\] written \d+ ticks \d+ keyons \d+ active \d+ mvol 4660,1383 cd \d+ vol -?\d+,-?\d+ )"
        R"(xa \d lba -?\d+ buffered \d+ reverb \d mode \d depth -?\d+,-?\d+\n)");
    const size_t first = out.find('\n') + 1;
    EXPECT_TRUE(line.Match(out.substr(0, first))) << out;
    EXPECT_EQ(out.substr(first), out.substr(0, first));
}

TEST_F(AudioShared, DummyDriverPullsTheMixerIntoTheCapture)
{
    TempFolder folder;
    const std::string path = folder / "shared.wav";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("BRENMORIAT_WAV", path.c_str(), 1);
    Spu_Init();
    unsetenv("BRENMORIAT_WAV");
    ASSERT_TRUE(WaitForFileSize(path, 44 + 65536));
    Spu_PauseOutput(1);
    const std::string file = ReadBytes(path);
    const uint32_t total = Word32(file, 40);
    EXPECT_GE(total, 65536u);
    EXPECT_LE(44 + total, file.size());
    ExpectWavHeader(file, total);
}

#ifdef BRENMORIAT_HAVE_ALSA

// Points ALSA's "hw" device of this test process at the given definition, on top of the
// system's configuration.
void DefineAlsaHardware(const TempFolder& folder, const std::string& definition)
{
    const std::string path = folder / "asound.conf";
    WriteTextFile(path, "pcm.!hw { " + definition + " }\n");
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + path).c_str(), 1);
}

TEST_F(AudioExclusive, RefusedDeviceFallsBackToTheSharedDeviceForGood)
{
    TempFolder folder;
    DefineAlsaHardware(folder, "type hw card 99"); // a card that is not there
    const std::string path = folder / "fallback.wav";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("BRENMORIAT_WAV", path.c_str(), 1);
    Spu_Init();
    unsetenv("BRENMORIAT_WAV");
    ASSERT_TRUE(WaitForFileSize(path, 44));

    testing::internal::CaptureStdout();
    AudioOut_SetExclusive(1);
    const uintmax_t atFallback = FileSize(path);
    AudioOut_SetExclusive(1); // not tried again
    AudioOut_SetExclusive(0);
    AudioOut_SetExclusive(1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[brenmoriat] exclusive audio: device refused (0xffffffea)\n"); // -EINVAL
    EXPECT_EQ(AudioOut_DeviceLost(), 0);
    // The shared device took over: the mix keeps flowing into the capture.
    EXPECT_TRUE(WaitForFileSize(path, atFallback + 16384));
}

// Waits until voice 0 has played its one-shot block, which only a running output makes it do.
bool VoicePlayedThrough()
{
    for (int i = 0; i < 500; ++i) {
        uint8_t states[SPU_VOICES];
        Spu_GetVoiceStates(states);
        if (states[0] == 3)
            return true;
        SDL_Delay(10);
    }
    return false;
}

void KeyOnOneShot()
{
    Spu_SetVoiceAddress(0, 0x1000);
    Spu_SetVoicePitch(0, 0x1000);
    Spu_SetVoiceEnvelope(0, 0, 11, 0x7F, 0, 15, 1, 1, 3);
    Spu_KeyOnOff(1, 1);
}

TEST_F(AudioExclusive, HardwareDeviceTakesTheMixAndHandsItBack)
{
    TempFolder folder;
    DefineAlsaHardware(folder, "type null"); // takes any format, at once
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Spu_Init();
    Spu_PauseOutput(1);
    const uint8_t oneShot[16] = {0x00, 0x01, 0x77, 0x77}; // loop end without repeat
    Spu_SetTransferAddress(0x1000);
    Spu_Write(oneShot, sizeof(oneShot));

    testing::internal::CaptureStdout();
    AudioOut_SetExclusive(1); // the shared device, paused, is closed: only the render thread mixes
    KeyOnOneShot();
    const bool exclusivePlayed = VoicePlayedThrough();
    AudioOut_SetExclusive(0);
    KeyOnOneShot();
    const bool sharedPlayed = VoicePlayedThrough();
    AudioOut_SetExclusive(1); // nothing failed, so it is tried again
    AudioOut_SetExclusive(0);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(exclusivePlayed);
    EXPECT_TRUE(sharedPlayed);
    const std::string started = R"(\[brenmoriat\] exclusive audio: 44100 Hz, 16-bit, \d+ frames\n)";
    EXPECT_TRUE(TextPattern(started + started).Match(out)) << out;
    EXPECT_EQ(AudioOut_DeviceLost(), 0);
}

#endif

TEST_F(AudioExclusive, FormatIsTheFirstTheDeviceTakesInRateThenKindOrder)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, int>> accepted;
        int found;
        uint32_t rate;
        int kind;
    } cases[] = {
        {"anything", {{44100, 0}, {44100, 1}, {44100, 2}, {48000, 0}, {48000, 1}, {48000, 2}}, 1, 44100, 0},
        {"48 kHz float only", {{48000, 2}}, 1, 48000, AUDIO_SAMPLE_FLOAT},
        {"rate before kind", {{48000, 0}, {44100, 1}}, 1, 44100, AUDIO_SAMPLE_S24_IN_32},
        {"nothing", {{96000, 0}}, 0, 0, -1},
    };
    for (const Case& c : cases) {
        auto accepts = [](void* context, uint32_t rate, int kind) {
            const auto* list = static_cast<const std::vector<std::pair<uint32_t, int>>*>(context);
            return int(std::find(list->begin(), list->end(), std::make_pair(rate, kind)) != list->end());
        };
        uint32_t rate = 0;
        int kind = -1;
        EXPECT_EQ(
            AudioOut_ChooseFormat(accepts, const_cast<void*>(static_cast<const void*>(&c.accepted)), &rate, &kind),
            c.found)
            << c.what;
        EXPECT_EQ(rate, c.rate) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
    }
}

// A source whose left channel counts up by 16 a frame and whose right channel counts down.
int32_t s_sourceFrame;
int32_t s_pulls;
void RampSource(int16_t* buffer, uint32_t frames)
{
    ++s_pulls;
    for (uint32_t f = 0; f < frames; ++f, ++s_sourceFrame) {
        buffer[2 * f] = static_cast<int16_t>(s_sourceFrame * 16);
        buffer[2 * f + 1] = static_cast<int16_t>(-s_sourceFrame * 16);
    }
}

TEST_F(AudioExclusive, ResamplerInterpolatesAcrossPullsInEveryKind)
{
    constexpr uint32_t frames = 3000; // more than two pulls of 1024 source frames
    auto ramp = [](int64_t n, int channel) { return int32_t(int16_t(channel ? -n * 16 : n * 16)); };
    for (int kind = 0; kind < AUDIO_SAMPLE_KINDS; ++kind) {
        s_sourceFrame = 0;
        s_pulls = 0;
        AudioOut_ResetResampler(RampSource, 44100, 48000);
        ASSERT_EQ(AudioOut_ResamplerStep(), 60211u); // (44100 << 16) / 48000
        std::vector<uint8_t> out(frames * 8);
        AudioOut_Resample(out.data(), frames, kind);
        EXPECT_EQ(s_pulls, 3);
        for (uint32_t f = 0; f < frames; ++f) {
            const uint64_t position = uint64_t(f) * 60211;
            const int64_t n = int64_t(position >> 16);
            const int32_t fraction = int32_t(position & 0xFFFF) >> 4;
            for (int c = 0; c < 2; ++c) {
                const int32_t a = ramp(n, c);
                const int32_t expected = a + (((ramp(n + 1, c) - a) * fraction) >> 12);
                const size_t i = 2 * f + c;
                if (kind == AUDIO_SAMPLE_S16)
                    ASSERT_EQ(reinterpret_cast<int16_t*>(out.data())[i], expected) << f;
                else if (kind == AUDIO_SAMPLE_S24_IN_32)
                    ASSERT_EQ(reinterpret_cast<int32_t*>(out.data())[i], expected * 65536) << f;
                else
                    ASSERT_EQ(reinterpret_cast<float*>(out.data())[i], float(expected) / 32768.0f) << f;
            }
        }
    }
}

} // namespace
