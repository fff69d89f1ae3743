// The other editions' movie containers and codecs read from the writers' data: ADX sound, the
// program-stream scanner, Escape 130 pictures and the ARMovie header, the PC movies' ADPCM
// sound, and the NV12 conversion.
#include "extras/adx.h"
#include "extras/mpeg2_decoder.h"
#include "extras/program_stream.h"
#include "extras/rpl_movie.h"
#include "tests/support/movie_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

std::vector<int16_t> Tone(size_t frames, int channels)
{
    std::vector<int16_t> samples;
    for (size_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            samples.push_back(static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * (ch + 1) * i / 64.0)));
    return samples;
}

// Reads every packet of a stream held in memory.
struct MemorySource {
    const MovieBytes* bytes;
    size_t at = 0;
};
int32_t ReadMemory(void* source, uint8_t* destination, int32_t length)
{
    auto* memory = static_cast<MemorySource*>(source);
    const size_t n = std::min<size_t>(static_cast<size_t>(length), memory->bytes->size() - memory->at);
    std::memcpy(destination, memory->bytes->data() + memory->at, n);
    memory->at += n;
    return static_cast<int32_t>(n);
}

std::vector<std::pair<uint8_t, MovieBytes>> Packets(const MovieBytes& stream)
{
    MemorySource source{&stream};
    PssReader reader;
    reader.read = ReadMemory;
    reader.source = &source;
    reader.remaining = static_cast<int64_t>(stream.size());
    std::vector<std::pair<uint8_t, MovieBytes>> packets;
    PsPacket packet{};
    while (Pss_NextPacket(&reader, &packet))
        packets.push_back({packet.stream, MovieBytes(packet.payload, packet.payload + packet.length)});
    return packets;
}

// Decoded ADX against the samples it was made from: within what 4-bit steps of the block's scale
// can hold; a mono stream is on both channels; the end marker ends it.
TEST(Adx, DecodesStereoAndMonoStreamsWithinTheCodecsLossAndStopsAtTheEnd)
{
    for (int channels : {1, 2}) {
        const std::vector<int16_t> input = Tone(640, channels);
        const MovieBytes adx = MovieWriter_Adx(input, channels, 22050);
        AdxStream stream;
        // Split across appends, as the packets bring it.
        for (const MovieBytes& piece : MovieWriter_Split(adx, 7))
            ASSERT_EQ(Adx_Append(&stream, piece.data(), static_cast<int32_t>(piece.size())), 1);
        ASSERT_EQ(Adx_ParseHeader(&stream), 1);
        EXPECT_EQ(stream.rate, 22050);
        EXPECT_EQ(stream.channels, channels);
        std::vector<int16_t> frames(2 * 2048);
        const int32_t decoded = Adx_DecodeFrames(&stream, frames.data(), 2048);
        ASSERT_EQ(decoded, 640);
        EXPECT_TRUE(stream.ended);
        for (int32_t i = 0; i < decoded; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                const int32_t wanted = input[static_cast<size_t>(i) * channels + (channels == 2 ? ch : 0)];
                EXPECT_NEAR(frames[2 * i + ch], wanted, 700) << channels << " " << i;
            }
    }
}

TEST(Adx, AHeaderOfAnotherFormEndsTheSoundAndAPartOneWaits)
{
    MovieBytes adx = MovieWriter_Adx(Tone(64, 1), 1, 22050);
    AdxStream early;
    Adx_Append(&early, adx.data(), 19);
    EXPECT_EQ(Adx_ParseHeader(&early), 0);
    EXPECT_FALSE(early.ended);
    for (const size_t at : {size_t(4), size_t(6), size_t(7)}) {
        MovieBytes broken = adx;
        broken[at] = at == 7 ? 3 : 2; // encoding 2, 2 bits, 3 channels
        AdxStream stream;
        Adx_Append(&stream, broken.data(), static_cast<int32_t>(broken.size()));
        EXPECT_EQ(Adx_ParseHeader(&stream), 0) << at;
        EXPECT_TRUE(stream.ended) << at;
    }
}

// Both forms of pack and packet header give the payloads back; a stream cut inside a packet
// ends at the last whole one.
TEST(ProgramStream, GivesThePayloadsOfBothFormsAndEndsAtACutPacket)
{
    const MovieBytes video(4500, 0x5A);
    const std::vector<MovieBytes> sound = {MovieBytes(100, 1), MovieBytes(50, 2)};
    for (const bool mpeg2 : {false, true}) {
        const auto packets = Packets(MovieWriter_ProgramStream(mpeg2, video, sound, mpeg2 ? 0xBD : 0xC0));
        ASSERT_EQ(packets.size(), 5u) << mpeg2;
        EXPECT_EQ(packets[0].first, mpeg2 ? 0xBD : 0xC0);
        EXPECT_EQ(packets[0].second, sound[0]);
        EXPECT_EQ(packets[1].first, 0xE0);
        EXPECT_EQ(packets[1].second.size(), 2000u);
        EXPECT_EQ(packets[4].second.size(), 500u);
    }
    MovieBytes cut = MovieWriter_ProgramStream(true, video, sound, 0xBD);
    cut.resize(cut.size() - 100);
    EXPECT_EQ(Packets(cut).size(), 4u);
}

constexpr int32_t WIDTH = 4, HEIGHT = 2; // two blocks side by side

std::array<uint8_t, 3> Pixel(const std::vector<uint8_t>& rgb, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * WIDTH + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// Escape 130 blocks: a flat block, a pattern block, a block copied from the previous frame with
// its chroma, and a frame too short to hold any that leaves the picture as it was.
TEST(Escape130, CodedCopiedAndEmptyFramesGiveTheirPixels)
{
    RplDecoder decoder;
    ASSERT_EQ(Rpl_AllocateDecoder(&decoder, WIDTH, HEIGHT), 1);
    std::vector<uint8_t> rgb(WIDTH * HEIGHT * 3);
    Escape130Frame first;
    first.FlatBlock(32, 16, 16);  // luma 128, no colour
    first.PatternBlock(1, 3, 16); // average 32 and offsets -20, +20, 0, 0
    const MovieBytes one = first.Bytes();
    Rpl_DecodeVideoFrame(&decoder, one.data(), static_cast<int64_t>(one.size()), rgb.data());
    EXPECT_EQ(Pixel(rgb, 0, 0), (std::array<uint8_t, 3>{128, 128, 128}));
    EXPECT_EQ(Pixel(rgb, 1, 1), (std::array<uint8_t, 3>{128, 128, 128}));
    EXPECT_EQ(Pixel(rgb, 2, 0), (std::array<uint8_t, 3>{48, 48, 48}));
    EXPECT_EQ(Pixel(rgb, 3, 0), (std::array<uint8_t, 3>{208, 208, 208}));
    EXPECT_EQ(Pixel(rgb, 2, 1), (std::array<uint8_t, 3>{128, 128, 128}));

    Escape130Frame second;
    second.Skip(1);
    second.FlatBlock(63, 31, 16); // luma 252, Cb at the table's top: U 100, V 0
    const MovieBytes two = second.Bytes();
    Rpl_DecodeVideoFrame(&decoder, two.data(), static_cast<int64_t>(two.size()), rgb.data());
    EXPECT_EQ(Pixel(rgb, 0, 0), (std::array<uint8_t, 3>{128, 128, 128}));
    EXPECT_EQ(Pixel(rgb, 3, 1), (std::array<uint8_t, 3>{252, 218, 255}));

    const MovieBytes empty(16, 0xFF);
    std::vector<uint8_t> before = rgb;
    Rpl_DecodeVideoFrame(&decoder, empty.data(), 16, rgb.data());
    EXPECT_EQ(rgb, before);
    Rpl_FreeMovie(&decoder);
}

struct HeaderCase {
    const char* what;
    RplMovieForm form;
    int32_t parsed;
    double rate;
    int32_t soundRate;
};

TEST(RplHeader, ReadsTheRateTheSoundAndRefusesFormsNotPlayed)
{
    auto form = [](auto change) {
        RplMovieForm f;
        change(f);
        return f;
    };
    const HeaderCase cases[] = {
        {"plain", {}, 1, 25.0, 22050},
        {"rate 0", form([](RplMovieForm& f) { f.rate = "0"; }), 1, 15.0, 22050},
        {"rate 1", form([](RplMovieForm& f) { f.rate = "1"; }), 1, 15.0, 22050},
        {"decimal rate", form([](RplMovieForm& f) { f.rate = "12.5"; }), 1, 12.5, 22050},
        {"other sound", form([](RplMovieForm& f) { f.soundFormat = 1; }), 1, 25.0, 0},
        {"8 bits", form([](RplMovieForm& f) { f.bits = 8; }), 1, 25.0, 0},
        {"3 channels", form([](RplMovieForm& f) { f.channels = 3; }), 1, 25.0, 0},
        {"other video", form([](RplMovieForm& f) { f.videoFormat = 124; }), 0, 0, 0},
        {"odd width", form([](RplMovieForm& f) { f.width = 7; }), 0, 0, 0},
        {"too wide", form([](RplMovieForm& f) { f.width = 4098; }), 0, 0, 0},
    };
    const std::vector<RplChunkData> chunks = {{MovieBytes(20, 0), MovieBytes(8, 0)}, {MovieBytes(20, 0), {}}};
    for (const HeaderCase& c : cases) {
        const MovieBytes file = MovieWriter_Rpl(c.form, chunks);
        RplHeader header;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Rpl_ParseHeader(&header, file), c.parsed) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        if (!c.parsed)
            continue;
        EXPECT_EQ(header.rate, c.rate) << c.what;
        EXPECT_EQ(header.soundRate, c.soundRate) << c.what;
        EXPECT_EQ(header.chunks.size(), 2u) << c.what;
    }
    testing::internal::CaptureStdout();
    RplHeader header;
    Rpl_ParseHeader(&header, MovieWriter_Rpl(cases[7].form, chunks));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[brenmoriat] PC movie: video format 124, only Escape 130 is played\n");
    testing::internal::CaptureStdout();
    Rpl_ParseHeader(&header, MovieWriter_Rpl(cases[9].form, chunks));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("4098 x 8"), std::string::npos);
}

// A catalogue row that points past the file's end ends the list there; none left refuses it.
TEST(RplHeader, ACatalogueRowPastTheEndEndsTheChunkList)
{
    MovieBytes file = MovieWriter_Rpl({}, {{MovieBytes(20, 0), {}}, {MovieBytes(20, 0), {}}});
    file.resize(file.size() - 1); // the second chunk now reaches past the end
    RplHeader header;
    ASSERT_EQ(Rpl_ParseHeader(&header, file), 1);
    EXPECT_EQ(header.chunks.size(), 1u);
    file.resize(file.size() - 20);
    EXPECT_EQ(Rpl_ParseHeader(&header, file), 0);
}

TEST(RplSound, DecodesStereoAndMonoCodesAlwaysAsStereo)
{
    for (int channels : {1, 2}) {
        const std::vector<int16_t> input = Tone(400, channels);
        const MovieBytes codes = MovieWriter_RplAdpcm(input, channels);
        RplSoundState state;
        std::vector<int16_t> out(codes.size() * 4);
        const int32_t values =
            Rpl_DecodeSound(&state, channels, codes.data(), static_cast<int64_t>(codes.size()), out.data());
        ASSERT_EQ(values, 800) << channels;
        // The first samples are where the step size grows from its least.
        for (int32_t i = 40; i < values / 2; ++i)
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_NEAR(out[2 * i + ch], input[static_cast<size_t>(i) * channels + (channels == 2 ? ch : 0)], 900)
                    << channels << " " << i;
    }
}

// Video-range BT.601: white, black and full red; a chroma pair serves two rows of two pixels.
TEST(Nv12, ConvertsEachPixelWithItsChromaPair)
{
    const uint8_t luma[8] = {235, 16, 235, 16, 81, 81, 81, 81};
    const uint8_t chroma[4] = {128, 128, 90, 240};
    uint8_t rgb[24] = {};
    Mpeg2_Nv12ToRgb(luma, chroma, 2, 2, 4, rgb, 6);
    const uint8_t expected[24] = {255, 255, 255, 0,   0, 0, 255, 255, 255, 0,   0, 0,
                                  255, 0,   0,   255, 0, 0, 255, 0,   0,   255, 0, 0};
    EXPECT_EQ(std::memcmp(rgb, expected, sizeof(rgb)), 0);
}

} // namespace
