// CD-XA audio: sector decoding, the reader of the image's sectors and the resampler into the mix.
#include "platform/cd_image.h"
#include "platform/spu.h"
#include "platform/spu_xa.h"
#include "tests/support/adpcm_encoder.h"
#include "tests/support/spu_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using RawSector = DiscRawSector;

// Returns one value a frame for mono and left, right pairs for stereo. The right channel has its
// own amplitude, phase and pitch, so swapped or merged channels cannot pass for the right ones.
// The peaks of 10000 and 7000 stay well inside 16 bits.
std::vector<int16_t> Tone(int frames, bool stereo, double step)
{
    std::vector<int16_t> pcm;
    for (int n = 0; n < frames; ++n) {
        pcm.push_back(static_cast<int16_t>(10000 * std::sin(n * step)));
        if (stereo)
            pcm.push_back(static_cast<int16_t>(7000 * std::cos(n * step * 1.7)));
    }
    return pcm;
}

// For mono the right value is ignored and the result holds one sample a frame.
std::vector<int16_t> Dc(int frames, bool stereo, int16_t left, int16_t right)
{
    std::vector<int16_t> pcm;
    for (int n = 0; n < frames; ++n) {
        pcm.push_back(left);
        if (stereo)
            pcm.push_back(right);
    }
    return pcm;
}

// Ring frames [first, first + count) as left, right pairs.
std::vector<int16_t> RingFrames(const SpuCdAudio& cd, uint32_t first, uint32_t count)
{
    std::vector<int16_t> out;
    for (uint32_t i = first; i < first + count; ++i) {
        // The positions are running counts that are masked on access, so a range may cross the end
        // of the ring.
        out.push_back(cd.ring[i & SPU_CD_RING_MASK][0]);
        out.push_back(cd.ring[i & SPU_CD_RING_MASK][1]);
    }
    return out;
}

// Hands out one shared object, so a second call resets what the first caller still refers to. Ring
// contents, input rate and the filter's file and channel keep their old values: a test that
// depends on them sets them itself or checks writeCount before it reads the ring.
SpuCdAudio& FreshCdAudio()
{
    static SpuCdAudio cd;
    cd.writeCount = cd.readCount = 0;
    cd.filterOn = 0;
    cd.historyLeft[0] = cd.historyLeft[1] = cd.historyRight[0] = cd.historyRight[1] = 0;
    return cd;
}

TEST(SpuXaDecode, StereoAndMonoSectorsDecodeAsEncodedAcrossSectors)
{
    for (const bool stereo : {true, false}) {
        SpuCdAudio& cd = FreshCdAudio();
        XaEncoder encoder;
        XaStreamFormat format;
        format.stereo = stereo;
        const int frames = stereo ? XA_STEREO_FRAMES : XA_MONO_SAMPLES;
        const std::vector<int16_t> pcm = Tone(2 * frames, stereo, 0.05);
        // Counted in samples, not frames: for stereo this is 2 * frames, which still splits
        // between two whole frames.
        const size_t half = pcm.size() / 2;
        std::vector<int16_t> first, second;
        const RawSector a = Xa_EncodeSector(&encoder, 100, format, {pcm.data(), half}, &first);
        // The same encoder goes on from the first sector's history, so this sector decodes to the
        // expected samples only if the decoder also keeps its history between calls.
        const RawSector b = Xa_EncodeSector(&encoder, 101, format, {pcm.data() + half, half}, &second);
        EXPECT_EQ(Spu_DecodeXaSector(&cd, a.data()), 1);
        EXPECT_EQ(Spu_DecodeXaSector(&cd, b.data()), 1);
        // Fatal on failure, because the comparisons below would otherwise read ring frames this
        // pass did not write. They also need the encoder's expected output as pairs for mono,
        // since RingFrames gives both channels.
        ASSERT_EQ(cd.writeCount, 2u * frames);
        EXPECT_EQ(RingFrames(cd, 0, frames), first) << "stereo " << stereo;
        EXPECT_EQ(RingFrames(cd, frames, frames), second) << "stereo " << stereo;
        EXPECT_EQ(cd.inputRate, 37800);
    }
}

// One encoded sector serves the whole table: a case changes two of its bytes and the decoder's
// filter. The matching case shows that the sector carries file 1, the format's default, and
// channel 3.
TEST(SpuXaDecode, OnlyFourBitAudioOfTheChosenStreamIsTaken)
{
    struct Case {
        const char* what;
        int filterOn, file, channel;
        uint8_t submode, coding; // written over the sector's first subheader
        int taken, rate;
    } cases[] = {
        {"audio, no filter", 0, 9, 9, 0x64, 0x01, 1, 37800},
        {"audio, matching filter", 1, 1, 3, 0x64, 0x01, 1, 37800},
        {"other channel", 1, 1, 2, 0x64, 0x01, 0, 0},
        {"other file", 1, 2, 3, 0x64, 0x01, 0, 0},
        {"data sector", 0, 0, 0, 0x08, 0x01, 0, 0},
        {"8-bit samples", 0, 0, 0, 0x64, 0x11, 0, 0},
        {"18900 Hz", 0, 0, 0, 0x64, 0x05, 1, 18900},
        {"18900 Hz, reserved rate bit", 0, 0, 0, 0x64, 0x09, 1, 18900},
    };
    XaEncoder encoder;
    XaStreamFormat format;
    format.channel = 3;
    format.stereo = true;
    RawSector sector = Xa_EncodeSector(&encoder, 0, format, Tone(XA_STEREO_FRAMES, true, 0.1));
    for (const Case& c : cases) {
        SpuCdAudio& cd = FreshCdAudio();
        // Cleared by hand since FreshCdAudio leaves it alone. A refused sector must then leave the
        // 0 in place, which is what the table's rate of 0 checks.
        cd.inputRate = 0;
        cd.filterOn = c.filterOn;
        cd.file = c.file;
        cd.channel = c.channel;
        // A raw sector starts with 12 bytes of sync and 4 of header, then file and channel at 16
        // and 17, so submode and coding are bytes 18 and 19. The subheader's second copy, from
        // byte 20, keeps its encoded values.
        sector[18] = c.submode;
        sector[19] = c.coding;
        EXPECT_EQ(Spu_DecodeXaSector(&cd, sector.data()), c.taken) << c.what;
        EXPECT_EQ(cd.writeCount, c.taken ? uint32_t(XA_STEREO_FRAMES) : 0u) << c.what;
        EXPECT_EQ(cd.inputRate, c.rate) << c.what;
    }
}

// The sound processor with a CD image of the given sectors, CD audio mixed at full volume.
class SpuCdTest : public ::testing::Test {
protected:
    TempFolder folder;

    void SetUp() override
    {
        Test_StartSpu();
        // The reader follows the drive's head: at sector 0 (00:02:00), wherever earlier tests left it.
        const uint8_t start[4] = {0x00, 0x02, 0x00, 0};
        // The location must be set before the seek, which takes no argument of its own. Disc time
        // starts two seconds, or 150 sectors, ahead of sector 0.
        CdImage_CommandNoResult(CD_COMMAND_SET_LOCATION, start);
        CdImage_CommandNoResult(CD_COMMAND_SEEK_DATA, nullptr);
    }

    // Opens the image and turns the CD mix on but starts nothing; the test calls Spu_StartCdAudio
    // itself. A second call in the same test writes over the same file and opens it again.
    void UseImage(const std::vector<RawSector>& sectors)
    {
        const std::string path = folder / "disc.bin";
        Xa_WriteImage(path.c_str(), sectors);
        Spu_OpenCdAudioImage(path.c_str());
        SpuMixAttributes a{};
        a.mask = SPU_MIX_CD_VOLUME_LEFT | SPU_MIX_CD_VOLUME_RIGHT | SPU_MIX_CD_MIX;
        a.cdVolumeLeft = a.cdVolumeRight = 0x7FFF;
        a.cdMix = 1;
        Spu_SetMixAttributes(&a);
    }

    static SpuTraceFacts Facts()
    {
        SpuTraceFacts f;
        Spu_GetTraceFacts(&f);
        return f;
    }
};

// Sectors of one steady value each, channel by channel, as one stream per channel.
std::vector<RawSector> DcSectors(std::initializer_list<std::pair<uint8_t, int16_t>> channelAndValue, bool stereo)
{
    std::vector<RawSector> sectors;
    // One encoder for even channels and one for odd, so interleaved streams on channels 0 and 1
    // have separate histories, as a decoder filtering on one channel expects.
    XaEncoder encoders[2];
    int32_t n = 0;
    for (const auto& [channel, value] : channelAndValue) {
        XaStreamFormat format;
        format.channel = channel;
        format.stereo = stereo;
        // Sector numbers run on across the channels. The right side gets the negated value, so a
        // stereo test can tell the sides apart by sign; mono drops it.
        sectors.push_back(Xa_EncodeSector(
            &encoders[channel & 1], n++, format,
            Dc(stereo ? XA_STEREO_FRAMES : XA_MONO_SAMPLES, stereo, value, static_cast<int16_t>(-value))));
    }
    return sectors;
}

TEST_F(SpuCdTest, SteadyStereoPlaysOnItsOwnChannelsThroughTheResampler)
{
    UseImage(DcSectors({{0, 8000}, {0, 8000}, {0, 8000}}, true));
    Spu_StartCdAudio(0, 0, 0, 0);
    // 3000 frames out use about 2571 in, more than the 2016 of one stereo sector, so the level
    // must also hold across a sector boundary. 8000 comes out near 7245, inside the limits below.
    const std::vector<int16_t> out = Test_Mix(3000);
    // The resampling tables pass a steady level at about 0.906 (29 675 / 32 768 and its neighbours).
    for (int f = 100; f < 3000; ++f) {
        ASSERT_GE(out[2 * f], 7150) << f;
        ASSERT_LE(out[2 * f], 7300) << f;
        ASSERT_LE(out[2 * f + 1], -7150) << f;
        ASSERT_GE(out[2 * f + 1], -7300) << f;
    }
}

TEST_F(SpuCdTest, SevenFramesOutForSixInAndEachFrameTwiceAtHalfRate)
{
    struct Case {
        bool stereo, halfRate;
        // 100 groups take 6 frames each, so 600 leave the ring; at half rate each frame serves
        // twice and 300 do. A stereo sector thus keeps 2016 - 600 = 1416 frames, or 1716 at half
        // rate.
        uint32_t buffered; // after 700 output frames = 100 groups of 7
    } cases[] = {
        {true, false, XA_STEREO_FRAMES - 600},
        {true, true, XA_STEREO_FRAMES - 300},
        {false, false, XA_MONO_SAMPLES - 600},
    };
    for (const Case& c : cases) {
        XaEncoder encoder;
        XaStreamFormat format;
        format.stereo = c.stereo;
        format.halfRate = c.halfRate;
        // The mono sample count fits stereo too, where the same values are read as half as many
        // pairs. A braced list is evaluated left to right, so the shared encoder makes sector 0
        // before sector 1.
        UseImage({Xa_EncodeSector(&encoder, 0, format, Tone(XA_MONO_SAMPLES, false, 0.01)),
                  Xa_EncodeSector(&encoder, 1, format, Tone(XA_MONO_SAMPLES, false, 0.01))});
        Spu_StartCdAudio(0, 0, 0, 0);
        Test_Mix(700);
        const SpuTraceFacts f = Facts();
        EXPECT_EQ(f.cdActive, 1);
        EXPECT_EQ(f.cdSector, 1); // one sector covers the block and its margin
        EXPECT_EQ(f.cdBuffered, c.buffered) << c.stereo << c.halfRate;
    }
}

TEST_F(SpuCdTest, FilterSkipsOtherChannelsAndNoFilterTakesThemAll)
{
    UseImage(DcSectors({{0, 8000}, {1, -8000}, {0, 8000}, {1, -8000}}, false));
    // Starts at sector 0 with the filter on for file 1, channel 1, so the positive sectors of
    // channel 0 must not be heard.
    Spu_StartCdAudio(0, 1, 1, 1);
    std::vector<int16_t> out = Test_Mix(4000);
    for (int f = 100; f < 4000; ++f)
        ASSERT_LT(out[2 * f], -7000) << f;

    Spu_StartCdAudio(0, 0, 0, 0);
    // A mono sector of 4032 frames lasts 4704 output frames, so 8000 reach from the positive
    // sector 0 into the negative sector 1.
    out = Test_Mix(8000);
    bool positive = false, negative = false;
    for (int f = 100; f < 8000; ++f) {
        positive |= out[2 * f] > 7000;
        negative |= out[2 * f] < -7000;
    }
    EXPECT_TRUE(positive);
    EXPECT_TRUE(negative);
}

TEST_F(SpuCdTest, StartWhilePlayingRestartsAtTheNewSectorWithNothingOfTheOld)
{
    // Two streams, each encoded from empty histories as a decoder that restarts has them.
    std::vector<RawSector> sectors = DcSectors({{0, 9000}, {0, 9000}}, true);
    for (const RawSector& s : DcSectors({{0, -9000}, {0, -9000}}, true))
        sectors.push_back(s);
    UseImage(sectors);
    Spu_StartCdAudio(0, 0, 0, 0);
    std::vector<int16_t> out = Test_Mix(1000);
    EXPECT_GT(out[2 * 999], 8000);
    // No stop comes first: the start itself has to discard the positive frames still in the ring.
    Spu_StartCdAudio(2, 0, 0, 0);
    out = Test_Mix(1000);
    for (int f = 0; f < 1000; ++f)
        ASSERT_LE(out[2 * f], 2000) << f; // at most the resampler ringing before the new start
    EXPECT_LT(out[2 * 999], -8000);
    // The sector to be read next: 1000 output frames need about 857 input frames, which sector 2
    // alone supplies.
    EXPECT_EQ(Facts().cdSector, 3);
}

TEST_F(SpuCdTest, ReaderStaysWithinFourSectorsOfTheHead)
{
    // The head rests at sector 0, so sectors 0-3 are all the reader may take.
    UseImage(DcSectors({{0, 8000}, {0, 8000}, {0, 8000}, {0, 8000}, {0, 8000}, {0, 8000}}, true));
    Spu_StartCdAudio(0, 0, 0, 0);
    // Four sectors hold 8064 frames, which last 9408 output frames; the six in the image would
    // last 14112. At 12000 the output is silent only if the reader stopped at the head's limit.
    const std::vector<int16_t> out = Test_Mix(12000);
    const SpuTraceFacts f = Facts();
    EXPECT_EQ(f.cdSector, 4);
    // Waiting for the head is not the end of the image, so the stream stays active.
    EXPECT_EQ(f.cdActive, 1);
    EXPECT_EQ(f.cdBuffered, 0u);
    EXPECT_EQ(out[2 * 11999], 0); // the ring ran dry: silence, not stale frames
}

TEST_F(SpuCdTest, EndOfImageOrNoImageEndsQuietlyAfterTheBufferedFrames)
{
    UseImage(DcSectors({{0, 8000}, {0, 8000}}, true));
    Spu_StartCdAudio(0, 0, 0, 0);
    std::vector<int16_t> out;
    // Two sectors last 4704 output frames and 20 calls ask for 10240, so a stream that fails to
    // end is reported below instead of looping forever.
    for (int call = 0; call < 20; ++call) {
        out = Test_Mix(512);
        if (!Facts().cdActive)
            break;
    }
    // The stream turns inactive when the reader meets the end, while decoded frames may still wait
    // in the ring.
    EXPECT_EQ(Facts().cdActive, 0);
    EXPECT_EQ(Facts().cdSector, 2);
    ASSERT_EQ(out.size(), 2 * 512u);
    EXPECT_GT(out[0], 7000); // the frames decoded before the end still play
    out = Test_Mix(2000);
    EXPECT_EQ(out[2 * 1999], 0);
    EXPECT_LT(Facts().cdBuffered, 2u);

    // A failed open must also let go of the earlier image, or the start below would play it again.
    Spu_OpenCdAudioImage((folder / "missing.bin").c_str());
    Spu_StartCdAudio(0, 0, 0, 0);
    out = Test_Mix(500);
    EXPECT_EQ(Facts().cdActive, 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

// At file scope because the source is a plain function with no context argument, and atomic
// because the mixer thread may read it while the test counts up.
std::atomic<int> s_raceVBlanks{0};
int RaceVBlanks()
{
    return s_raceVBlanks;
}

// The mixer on its own thread reads the CD head while the CD's commands move it on this one:
// starts, pauses, seeks and a running clock. The verdict on the head's hand-over is
// ThreadSanitizer's; here the mixer must have played the stream and the reader have stopped
// at the head it last saw.
TEST_F(SpuCdTest, MixerReadsTheHeadWhileCdCommandsRunOnAnotherThread)
{
    std::vector<RawSector> sectors;
    // Each sector comes from its own DcSectors call, so each is encoded from empty histories.
    for (int i = 0; i < 48; ++i)
        for (const RawSector& s : DcSectors({{0, 8000}}, true))
            sectors.push_back(s);
    UseImage(sectors);
    const CdVBlankSource previous = CdImage_SetVBlankSource(RaceVBlanks);
    s_raceVBlanks = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> loudMixes{0};
    std::thread mixer([&] {
        while (!stop) {
            const std::vector<int16_t> out = Test_Mix(256);
            if (std::any_of(out.begin(), out.end(), [](int16_t s) { return s > 7000; }))
                ++loudMixes;
        }
    });
    const uint8_t mode[4] = {CD_MODE_START_AUDIO, 0, 0, 0};
    const uint8_t start[4] = {0x00, 0x02, 0x00, 0};
    // Runs at least 20 rounds, then goes on until one loud mix was heard, with 200 rounds as the
    // bound on a slow machine.
    for (int round = 0; round < 200 && !(round >= 20 && loudMixes > 0); ++round) {
        CdImage_CommandNoResult(CD_COMMAND_SET_MODE, mode);
        // No Spu_StartCdAudio here: with the audio mode set first, the streaming read is what has
        // to start the sound.
        CdImage_CommandNoResult(CD_COMMAND_READ_STREAMING, start);
        for (int blank = 0; blank < 8; ++blank) {
            ++s_raceVBlanks;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        CdImage_CommandNoResult(round % 2 ? CD_COMMAND_PAUSE : CD_COMMAND_STOP, nullptr);
        // Brings the head back to sector 0 for the next round, and after the last one for the
        // check at the end.
        CdImage_CommandNoResult(CD_COMMAND_SET_LOCATION, start);
        CdImage_CommandNoResult(CD_COMMAND_SEEK_DATA, nullptr);
    }
    stop = true;
    // The thread uses this function's locals and may call the vblank source, so it must end before
    // either goes. An ASSERT above this join could return early and destroy a running thread,
    // which terminates the program.
    mixer.join();
    CdImage_SetVBlankSource(previous);
    EXPECT_GT(loudMixes, 0);
    EXPECT_EQ(CdImage_CurrentSector(), 0);
}

TEST_F(SpuCdTest, StopMuteAndMixOffSilenceTheCd)
{
    // Three sectors last 7056 output frames and the five mixes take 1500, so silence here cannot
    // come from the data running out.
    UseImage(DcSectors({{0, 8000}, {0, 8000}, {0, 8000}}, true));
    auto silent = [](const std::vector<int16_t>& out) {
        return std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; });
    };
    Spu_StartCdAudio(0, 0, 0, 0);
    EXPECT_FALSE(silent(Test_Mix(300)));
    Spu_SetCdMute(1);
    EXPECT_TRUE(silent(Test_Mix(300)));
    Spu_SetCdMute(0);
    // The mute is already off, so the next silence is due to the mix switch alone.
    Spu_SetCdMix(0);
    EXPECT_TRUE(silent(Test_Mix(300)));
    Spu_SetCdMix(1);
    EXPECT_FALSE(silent(Test_Mix(300)));
    Spu_StopCdAudio();
    EXPECT_TRUE(silent(Test_Mix(300)));
    EXPECT_EQ(Facts().cdActive, 0);
}

} // namespace
