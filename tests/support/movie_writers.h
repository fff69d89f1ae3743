// Writers of the other editions' movie formats, from their stored form: MPEG-1/MPEG-2 video made
// with libavcodec's encoders and put into program streams of our own (the Dreamcast's MPEG-1
// system packs with ADX sound, the PlayStation 2's MPEG-2 packs with SShd/SSbd sound), an ADX
// encoder, an ARMovie (.rpl) writer with an Escape 130 block coder and a 4-bit ADPCM encoder, a
// Dreamcast .gdi disc with its track files, and a PlayStation 2 disc image holding the intro.
//
// Example:
//   const auto video = MovieWriter_EncodeMpeg(MPEG_VIDEO_1, 64, 48, {{pictureA}, {pictureB}});
//   const auto adx = MovieWriter_Adx(samples, 2, 22050);
//   const auto sfd = MovieWriter_ProgramStream(false, video, MovieWriter_Split(adx, 2000), 0xC0);
#pragma once

#include "platform/api/mpeg_video.h"
#include "tests/support/disc_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using MovieBytes = std::vector<uint8_t>;

struct MovieRgb {
    uint8_t r, g, b;
    bool operator==(const MovieRgb&) const = default;
};

// A picture of four solid quarters: top left, top right, bottom left, bottom right.
using MovieQuarters = std::array<MovieRgb, 4>;

// The pictures as an MPEG-1 or MPEG-2 elementary stream (sequence header first, no B pictures),
// at 25 pictures a second for MPEG-1 and 30000/1001 for MPEG-2.
MovieBytes MovieWriter_EncodeMpeg(MpegVideoKind kind, int width, int height,
                                  const std::vector<MovieQuarters>& pictures);
// Pieces of at most size bytes.
std::vector<MovieBytes> MovieWriter_Split(const MovieBytes& bytes, size_t size);
// A program stream: a pack header before every packet, the video in 0xE0 packets of 2000 bytes
// and one packet of the sound stream for each payload: the first soundLead sound packets, then
// sound and video alternating; MPEG-2 headers when mpeg2, else MPEG-1's; the end code last.
MovieBytes MovieWriter_ProgramStream(bool mpeg2, const MovieBytes& video, const std::vector<MovieBytes>& sound,
                                     uint8_t soundStream, size_t soundLead = 0);

// ADX sound of interleaved 16-bit samples: the 20-byte header (encoding 3, 18-byte blocks, 4
// bits, high-pass cut-off 500 Hz), the blocks, and the end marker block.
MovieBytes MovieWriter_Adx(const std::vector<int16_t>& samples, int channels, int rate);

// The PlayStation 2 sound payloads: the first holds SShd (format, rate, channels, interleave) and
// SSbd, then the data; each behind the 4-byte sub-header; blocks of interleave bytes per channel.
std::vector<MovieBytes> MovieWriter_PssSound(const std::vector<int16_t>& samples, int channels, int rate,
                                             uint32_t interleave, uint32_t format = 1);

// Escape 130: a frame's bit stream is written block by block.
class Escape130Frame {
public:
    // A coded block whose four pixels take the 6-bit luma a (as "a 6-bit value"); chroma as
    // 5-bit values when given (cb, cr >= 0), else kept.
    void FlatBlock(int luma, int cb = -1, int cr = -1);
    // A coded block of sign row, difference index and 5-bit half-average; chroma kept.
    void PatternBlock(int signRow, int difference, int halfAverage);
    // count blocks (1 to 7) copied from the previous frame; a coded block must follow unless
    // the frame ends.
    void Skip(int count);
    MovieBytes Bytes() const; // with the 16-byte header
private:
    void Put(uint32_t value, int bits);
    void Coded(); // the skip count 0, unless a skip run has just ended
    MovieBytes bits_;
    int bitCount_ = 0;
    bool afterSkip_ = false;
};

// 4-bit ADPCM codes for the samples as the PC movies' decoder reads them (per channel: the code
// whose decoded sample lies nearest), high nibble first; stereo samples interleaved.
MovieBytes MovieWriter_RplAdpcm(const std::vector<int16_t>& samples, int channels);

struct RplChunkData {
    MovieBytes video; // a frame (Escape130Frame::Bytes) or fewer than 17 bytes
    MovieBytes sound;
};
struct RplMovieForm {
    int width = 8, height = 8;
    std::string rate = "25";
    int soundFormat = 101, soundRate = 22050, channels = 2, bits = 4;
    int videoFormat = 130;
};
// An ARMovie file: the 21 header lines, then the catalogue, then the chunks.
MovieBytes MovieWriter_Rpl(const RplMovieForm& form, const std::vector<RplChunkData>& chunks);

// What a Dreamcast disc holds in its high-density area.
struct GdiDiscContent {
    std::vector<std::pair<std::string, MovieBytes>> files; // in the root, by name
    // BIGFILE.DAT, a flat archive: u32 count, 16-byte rows {path hash, size, offset, checksum 0},
    // each file at the next multiple of 2048. Empty: one row of 4 bytes.
    std::vector<std::pair<uint32_t, MovieBytes>> archive;
    MovieBytes textures; // TEXTURES.VQ; empty: one record of zeros
    bool raw = true;     // track 3 in 2352-byte Mode 1 sectors, else 2048-byte ones
};
// A Dreamcast disc: "disc.gdi" in the folder with a small data track 1, an audio track 2 and the
// high-density data track 3 at sector 45000 holding BIGFILE.DAT, TEXTURES.VQ and the files.
void MovieWriter_GdiDisc(const std::string& folder, const GdiDiscContent& content);
void MovieWriter_GdiDisc(const std::string& folder, const std::vector<std::pair<std::string, MovieBytes>>& files,
                         bool raw = true);
// A PlayStation 2 disc image (2048-byte sectors) with \PSS\GM1INTRO.PSS.
MovieBytes MovieWriter_Ps2Image(const MovieBytes& intro);
