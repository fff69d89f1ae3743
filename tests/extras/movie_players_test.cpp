// The three movie players on the test display with a fake clock and a fake audio device: each
// movie found where its edition keeps it, its pictures shown at their due times and read back
// from the window against the encoded ones, its sound queued ahead, the skip button, the end by
// itself, and the forms that pass the movie on.
#include "extras/gm2_intro.h"
#include "extras/movie_pacing.h"
#include "extras/rpl_player.h"
#include "extras/sfd_player.h"
#include "engine/core/gamepad.h"
#include "common/files.h"
#include "platform/api/movie_output.h"
#include "common/settings.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/movie_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

namespace {

constexpr uint64_t TICKS = 1000000; // the fake clock counts microseconds

// The clock moves only when the player sleeps (a sleep of 0 passes 100 us); the device plays its
// queue at its rate from the moment it is started.
struct FakeMovieOutput {
    uint64_t now = 0;
    int32_t sleeps = 0;
    int32_t rate = 0;
    int32_t opened = 0;
    int32_t closed = 0;
    uint64_t startedAt = 0;
    bool started = false;
    uint64_t queuedFrames = 0;
    uint64_t queuedAtStart = 0;
};
FakeMovieOutput g_fake;

uint64_t PlayedFrames()
{
    return g_fake.started ? (g_fake.now - g_fake.startedAt) * static_cast<uint64_t>(g_fake.rate) / TICKS : 0;
}

constexpr MovieServices FAKE_SERVICES = {
    [] { return g_fake.now; },
    [] { return TICKS; },
    [](uint32_t ms) {
        ++g_fake.sleeps;
        g_fake.now += ms ? ms * 1000ull : 100;
    },
    [](int32_t rate) {
        g_fake.rate = rate;
        ++g_fake.opened;
        return 7u;
    },
    [](uint32_t, const int16_t*, uint32_t count) { g_fake.queuedFrames += count; },
    [](uint32_t) {
        const uint64_t played = std::min(PlayedFrames(), g_fake.queuedFrames);
        return static_cast<uint32_t>((g_fake.queuedFrames - played) * MOVIE_AUDIO_FRAME_BYTES);
    },
    [](uint32_t) {
        g_fake.started = true;
        g_fake.startedAt = g_fake.now;
        g_fake.queuedAtStart = g_fake.queuedFrames;
    },
    [](uint32_t) { ++g_fake.closed; },
};

std::vector<int16_t> Tone(size_t frames, int channels)
{
    std::vector<int16_t> samples;
    for (size_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            samples.push_back(static_cast<int16_t>(6000 * std::sin(2 * std::numbers::pi * i / 50.0)));
    return samples;
}

const std::vector<MovieQuarters> PICTURES = {
    {{{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 220}}},
    {{{30, 30, 200}, {220, 220, 220}, {200, 30, 30}, {30, 200, 30}}},
    {{{120, 120, 40}, {40, 120, 120}, {120, 40, 120}, {60, 60, 60}}},
    {{{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 220}}},
    {{{30, 30, 200}, {220, 220, 220}, {200, 30, 30}, {30, 200, 30}}},
    {{{120, 120, 40}, {40, 120, 120}, {120, 40, 120}, {60, 60, 60}}},
};

class MoviePlayers : public CaptureTest {
protected:
    PortSettings saved = g_PortSettings;

    void SetUp() override
    {
        Settings_SetDefaults(&g_PortSettings, nullptr);
        g_PortSettings.displayMode = DISPLAY_WINDOWED;
        setenv("BRENMORIAT_KEYS", keys, 1);
        OpenCapturing("1,2,4", 640, 480);
        Gamepad_Init();
        Port_OverrideProgramFolder(folder.path().c_str());
        g_fake = {};
        MovieOut_SetServices(&FAKE_SERVICES);
    }
    void TearDown() override
    {
        MovieOut_SetServices(nullptr);
        Port_OverrideProgramFolder(nullptr);
        Gamepad_Reset();
        unsetenv("BRENMORIAT_KEYS");
        CaptureTest::TearDown();
        g_PortSettings = saved;
    }
    // The four quarters of a captured picture against the encoded colours.
    void ExpectQuarters(int frame, const MovieQuarters& quarters)
    {
        const Shot shot = LoadShot(frame);
        ASSERT_FALSE(shot.pixels.empty());
        const int points[4][2] = {{160, 120}, {480, 120}, {160, 360}, {480, 360}};
        for (int q = 0; q < 4; ++q) {
            const uint32_t pixel = shot.at(points[q][0], points[q][1]);
            const int channels[3] = {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
            const int wanted[3] = {quarters[q].r, quarters[q].g, quarters[q].b};
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(channels[c], wanted[c], 10) << "frame " << frame << " quarter " << q << " channel " << c;
        }
    }
    void MakeFolder(const char* name) { std::filesystem::create_directories(folder / name); }

    const char* keys = "";
};

class DreamcastMovie : public MoviePlayers {
protected:
    void SetUp() override
    {
        MoviePlayers::SetUp();
        MakeFolder("dreamcast");
        const MovieBytes video = MovieWriter_EncodeMpeg(MPEG_VIDEO_1, 64, 48, PICTURES);
        const MovieBytes adx = MovieWriter_Adx(Tone(22050, 2), 2, 22050);
        const MovieBytes silent = MovieWriter_ProgramStream(false, video, {}, PS_AUDIO_STREAM);
        MovieWriter_GdiDisc(
            folder / "dreamcast",
            {{"INTRO.SFD", MovieWriter_ProgramStream(false, video, MovieWriter_Split(adx, 2000), 0xC0, 8)},
             {"CHRONO1.SFD", silent},
             {"BROKEN.SFD", MovieBytes(5000, 0x47)}});
        g_PortSettings.gameMovies = GAME_MOVIES_DC;
    }
};

TEST_F(DreamcastMovie, PlaysTheIntroOnTimeWithItsSoundAheadAndEndsByItself)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Sfd_PlayMovie("\\VAELINT.STR;1", 0x4000), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[brenmoriat] DC movie INTRO.SFD: 64 x 48 at 25.000 a second\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[brenmoriat] DC movie INTRO.SFD: 6 pictures shown, "), std::string::npos) << out;
    // The last picture was due at 5 / 25 s; the wait sleeps towards it, never a busy loop.
    EXPECT_GE(g_fake.now, 200000u);
    EXPECT_LT(g_fake.now, 203000u);
    EXPECT_LT(g_fake.sleeps, 60);
    // Sound: its own device at the stream's rate, about 0.3 s ahead from the start on.
    EXPECT_EQ(g_fake.opened, 1);
    EXPECT_EQ(g_fake.closed, 1);
    EXPECT_EQ(g_fake.rate, 22050);
    EXPECT_GE(g_fake.queuedAtStart, 6615u);
    EXPECT_GE(g_fake.queuedFrames, PlayedFrames() + 6615u);
    ExpectQuarters(1, PICTURES[0]);
    ExpectQuarters(2, PICTURES[1]);
    ExpectQuarters(4, PICTURES[3]);
}

TEST_F(DreamcastMovie, AMovieWithoutSoundPlaysSilentAndOthersPassTheRequestOn)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Sfd_PlayMovie("/CHRONO1.STR;1", 0), 1);
    EXPECT_EQ(Sfd_PlayMovie("\\NOTHERE.STR;1", 0), 0);
    EXPECT_EQ(Sfd_PlayMovie("\\BROKEN.STR;1", 0), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CHRONO1.SFD: 6 pictures shown, 0.0 s of sound\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("NOTHERE"), std::string::npos) << out;
    EXPECT_NE(out.find("[brenmoriat] DC movie BROKEN.SFD: not playable, the PlayStation one plays\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(g_fake.opened, 0);
    g_PortSettings.gameMovies = GAME_MOVIES_PC;
    EXPECT_EQ(Sfd_PlayMovie("\\VAELINT.STR;1", 0), 0);
}

// The scripted key lives in SDL's keyboard state, which SDL clears when its window loses the
// focus, as it does on a display shared with other programs' windows: an X server of its own.
class DreamcastMovieSkipped : public DreamcastMovie {
protected:
    VirtualDisplay display;
    const bool hadDisplay = std::getenv("DISPLAY") != nullptr;
    const std::string sharedDisplay = hadDisplay ? std::getenv("DISPLAY") : "";

    void SetUp() override
    {
        keys = "2:C:3";
        EXPECT_FALSE(display.name().empty()) << "no X server of its own";
        setenv("DISPLAY", display.name().c_str(), 1);
        DreamcastMovie::SetUp();
    }
    void TearDown() override
    {
        DreamcastMovie::TearDown();
        if (hadDisplay)
            setenv("DISPLAY", sharedDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
};

// C is cross (0x4000 in the pad word): pressed at the second picture it ends the movie there.
TEST_F(DreamcastMovieSkipped, ANewlyPressedButtonOfTheMaskEndsIt)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(Sfd_PlayMovie("\\VAELINT.STR;1", 0x4000), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("INTRO.SFD: 2 pictures shown"), std::string::npos) << out;
}

RplChunkData Chunk(const Escape130Frame& frame, const MovieBytes& sound)
{
    return {frame.Bytes(), sound};
}

class PcMovie : public MoviePlayers {
protected:
    void SetUp() override
    {
        MoviePlayers::SetUp();
        MakeFolder("movies");
        g_PortSettings.gameMovies = GAME_MOVIES_PC;
    }
    // A 16 x 16 movie of flat frames, each with 0.1 s of mono sound.
    MovieBytes Movie(int frames, int luma)
    {
        std::vector<RplChunkData> chunks;
        const MovieBytes sound = MovieWriter_RplAdpcm(Tone(2205, 1), 1);
        for (int i = 0; i < frames; ++i) {
            Escape130Frame frame;
            for (int b = 0; b < 64; ++b)
                frame.FlatBlock(luma, 31, 16);
            chunks.push_back(Chunk(frame, sound));
        }
        RplMovieForm form;
        form.width = form.height = 16;
        form.channels = 1;
        return MovieWriter_Rpl(form, chunks);
    }
};

TEST_F(PcMovie, TheLooseFileWinsAndPlaysOnTimeWithItsSoundThreeChunksAhead)
{
    Disc_WriteFile(folder / "movies/intro.rpl", Movie(5, 63));
    DiscWriter image;
    image.AddFile("\\INTRO.RPL;1", Movie(3, 63));
    Disc_WriteFile(folder / "movies/pc.iso", Disc_ImageInForm(image.Build(), 0));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Rpl_PlayMovie("\\VAELINT.STR;1", 0x4000), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[brenmoriat] PC movie intro.rpl: 16 x 16, 5 frames at 25.000 a second\n"), std::string::npos)
        << out;
    EXPECT_GE(g_fake.now, 160000u);
    EXPECT_LT(g_fake.now, 163000u);
    // Mono codes give two frames a byte: 2205 frames a chunk, three chunks before the start.
    EXPECT_EQ(g_fake.rate, 22050);
    EXPECT_EQ(g_fake.queuedAtStart, 3u * 2206u);
    EXPECT_EQ(g_fake.queuedFrames, 5u * 2206u);
    // Luma 252 with Cb at the table's top.
    EXPECT_EQ(ShotPixel(2, 320, 240), 0xFCDAFFu);
}

TEST_F(PcMovie, AMovieInsideAnImageIsFoundAndAMissingOnePassesSilently)
{
    DiscWriter image;
    image.AddFile("\\CHRONO2.RPL;1", Movie(2, 32));
    Disc_WriteFile(folder / "movies/pc.bin", Disc_ImageInForm(image.Build(), 24));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Rpl_PlayMovie("\\CHRONO2.STR;1", 0), 1);
    EXPECT_EQ(Rpl_PlayMovie("\\CHRONO3.STR;1", 0), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("chrono2.rpl: 16 x 16, 2 frames"), std::string::npos) << out;
    EXPECT_EQ(out.find("chrono3"), std::string::npos) << out;
    EXPECT_EQ(ShotPixel(1, 320, 240), 0x805EFFu);
}

class Gm2Intro : public MoviePlayers {
protected:
    void SetUp() override
    {
        MoviePlayers::SetUp();
        MakeFolder("gm2");
        g_PortSettings.gm2Intro = 1;
    }
    MovieBytes Intro(uint32_t format)
    {
        const std::vector<MovieQuarters> pictures(PICTURES.begin(), PICTURES.begin() + 5);
        const MovieBytes video = MovieWriter_EncodeMpeg(MPEG_VIDEO_2, PSS_WIDTH, PSS_HEIGHT, pictures);
        return MovieWriter_ProgramStream(true, video, MovieWriter_PssSound(Tone(4410, 2), 2, 44100, 512, format),
                                         PS_PRIVATE_STREAM_1);
    }
};

TEST_F(Gm2Intro, PlaysTheIntroFromTheDiscImageWithItsSound)
{
    Disc_WriteFile(folder / "gm2/gm2.iso", MovieWriter_Ps2Image(Intro(1)));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Pss_PlayGm2Intro("\\VAELINT.STR;1", 0x4000), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[brenmoriat] GM2 intro: " + (folder / "gm2/gm2.iso") + " ("), std::string::npos) << out;
    EXPECT_NE(out.find("[brenmoriat] GM2 intro: 5 pictures shown\n"), std::string::npos) << out;
    // Picture 4 is due 4 x 1001 / 30000 s after the first.
    EXPECT_GE(g_fake.now, 133466u);
    EXPECT_LT(g_fake.now, 136500u);
    EXPECT_EQ(g_fake.rate, 44100);
    EXPECT_EQ(g_fake.queuedFrames, 4608u); // whole 256-frame block pairs of 4410 frames
    ExpectQuarters(1, PICTURES[0]);
    ExpectQuarters(4, PICTURES[3]);
}

TEST_F(Gm2Intro, SoundOfAnotherFormPlaysSilentAndOnlyTheNewGameIntroIsTaken)
{
    Disc_WriteFile(folder / "gm2/GM1INTRO.PSS", Intro(2));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Pss_PlayGm2Intro("\\PUBLOGO.STR;1", 0), 0);
    EXPECT_EQ(Pss_PlayGm2Intro("/vaelint.str;1", 0), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[brenmoriat] GM2 intro: sound in a form this doesn't play (format 2), no sound\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(g_fake.opened, 0);
    g_PortSettings.gm2Intro = 0;
    EXPECT_EQ(Pss_PlayGm2Intro("\\VAELINT.STR;1", 0), 0);
}

} // namespace

namespace {

// The fixed step's clock for these players: each wait ends at its picture's time exactly, however
// long the picture took to decode.
TEST(MovieStepClock, EachWaitEndsAtItsPicturesTime)
{
    MovieOut_UseStepClock();
    MoviePacing pacing;
    pacing.start = MovieOut_Counter();
    pacing.frequency = MovieOut_Frequency();
    for (int64_t n = 0; n < 30; ++n) {
        const uint64_t due = MoviePace_Due(&pacing, n, 29.97);
        MoviePace_WaitUntil(due, pacing.frequency);
        EXPECT_EQ(MovieOut_Counter(), due) << "picture " << n;
    }
    MovieOut_SetServices(nullptr);
}

} // namespace
