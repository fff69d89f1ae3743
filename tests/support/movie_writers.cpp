/*
 * Builds small movie files and disc images in memory, so that readers can be tested without real
 * media. Each MovieWriter function lays out one container or codec by hand and returns bytes; only
 * the MPEG pictures come from libavcodec. The sound encoders carry a model of their decoder and
 * pick each code by its decoded result, so encoder and decoder state stay equal. Outputs nest:
 * encoded video and sound payloads go into the program stream, Escape130Frame's blocks can serve
 * as chunk video, and finished files go onto the disc images.
 */
#include "tests/support/movie_writers.h"
#include "tests/support/put_words.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace {

constexpr size_t VIDEO_PACKET_BYTES = 2000;
// Must equal the bytes MovieWriter_Adx writes before its first block: 2 + 2 + 4 + 4 + 4 + 2 + 2.
// The header stores this less 4.
constexpr int ADX_HEADER_BYTES = 20;
constexpr int ADX_CUT_OFF = 500;
constexpr int ADX_SAMPLES = 32;

// Keeps only the low 16 bits of the value; higher bits are dropped without an error.
void PutBe16(MovieBytes& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutBe32(MovieBytes& out, uint32_t value)
{
    PutBe16(out, value >> 16);
    PutBe16(out, value & 0xFFFF);
}

void PutLe32(MovieBytes& out, uint32_t value)
{
    PutGrow32(out, out.size(), value);
}

// The two vectors must be different objects, since inserting a vector's own range into itself is
// undefined.
void Append(MovieBytes& out, const MovieBytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// Video-range BT.601, as the decoders' conversion reads it back.
void ToYuv(const MovieRgb& c, uint8_t* y, uint8_t* u, uint8_t* v)
{
    *y = static_cast<uint8_t>(std::lround(16 + (65.738 * c.r + 129.057 * c.g + 25.064 * c.b) / 256));
    *u = static_cast<uint8_t>(std::lround(128 + (-37.945 * c.r - 74.494 * c.g + 112.439 * c.b) / 256));
    *v = static_cast<uint8_t>(std::lround(128 + (112.439 * c.r - 94.154 * c.g - 18.285 * c.b) / 256));
}

// The pack bytes are fixed, so the clock they hold stays the same from pack to pack.
void PackHeader(MovieBytes& out, bool mpeg2)
{
    const MovieBytes mpeg2Pack = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8};
    const MovieBytes mpeg1Pack = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1};
    Append(out, mpeg2 ? mpeg2Pack : mpeg1Pack);
}

void Packet(MovieBytes& out, bool mpeg2, uint8_t stream, const MovieBytes& payload)
{
    const MovieBytes header = mpeg2 ? MovieBytes{0x81, 0x00, 0x00} : MovieBytes{0x0F};
    // The 16-bit length field counts the header bytes after it as well as the payload: 2000 bytes
    // in an MPEG-2 packet store 2003.
    if (payload.size() + header.size() > 0xFFFF)
        throw std::runtime_error("packet payload too large");
    Append(out, {0, 0, 1, stream});
    PutBe16(out, static_cast<uint32_t>(payload.size() + header.size()));
    Append(out, header);
    Append(out, payload);
}

// The decoder's sample for a nibble.
int32_t AdxDecode(int32_t scale, int32_t n, int32_t c1, int32_t c2, const int32_t* history)
{
    // The coefficients are in units of 1/4096, hence the shift by 12. history[0] is the newest
    // decoded sample and history[1] the one before it.
    return std::clamp(scale * n + ((c1 * history[0] + c2 * history[1]) >> 12), -32768, 32767);
}

} // namespace

// Each picture is four flat quarters, and the result is the bare elementary stream. Chroma is
// stored at half size both ways, so even dimensions are expected.
MovieBytes MovieWriter_EncodeMpeg(MpegVideoKind kind, int width, int height, const std::vector<MovieQuarters>& pictures)
{
    const AVCodec* codec = avcodec_find_encoder(kind == MPEG_VIDEO_1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
    if (!codec)
        throw std::runtime_error("no MPEG video encoder");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = kind == MPEG_VIDEO_1 ? AVRational{1, 25} : AVRational{1001, 30000};
    context->framerate = kind == MPEG_VIDEO_1 ? AVRational{25, 1} : AVRational{30000, 1001};
    context->gop_size = 6;
    // Without B pictures the packets leave the encoder in display order.
    context->max_b_frames = 0;
    // A fixed low quantiser instead of a bit-rate target keeps the flat colours close to the ones
    // asked for.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * 2;
    if (avcodec_open2(context, codec, nullptr) < 0)
        throw std::runtime_error("the MPEG video encoder does not start");
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    MovieBytes stream;
    auto drain = [&] {
        // Stops when the encoder wants another picture or, after the flush, has no more to give.
        while (avcodec_receive_packet(context, packet) == 0) {
            stream.insert(stream.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    for (size_t n = 0; n < pictures.size(); ++n) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own before the pixels change.
        av_frame_make_writable(frame);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Quarters run 0 top left, 1 top right, 2 bottom left, 3 bottom right.
                const MovieRgb& c = pictures[n][(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
                uint8_t yy, u, v;
                ToYuv(c, &yy, &u, &v);
                frame->data[0][y * frame->linesize[0] + x] = yy;
                // Four pixels share each chroma sample and the last one written stays. With width
                // 10 the halves meet at x = 5, so x = 4 and 5 share sample 2 and it takes the
                // right half's colour.
                frame->data[1][y / 2 * frame->linesize[1] + x / 2] = u;
                frame->data[2][y / 2 * frame->linesize[2] + x / 2] = v;
            }
        frame->pts = static_cast<int64_t>(n);
        avcodec_send_frame(context, frame);
        drain();
    }
    // A null frame starts the flush; pictures the encoder still holds come out in the drain that
    // follows.
    avcodec_send_frame(context, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return stream;
}

// The last piece may be shorter: 4500 bytes by 2000 give 2000, 2000 and 500. Empty input gives no
// pieces. The size must be above zero or the loop would not advance.
std::vector<MovieBytes> MovieWriter_Split(const MovieBytes& bytes, size_t size)
{
    std::vector<MovieBytes> pieces;
    for (size_t at = 0; at < bytes.size(); at += size)
        pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + size)));
    return pieces;
}

// Sound packets go in ahead of the video they accompany: soundLead of them first, one before each
// video packet, the rest at the end. With 5 sound packets, a lead of 2 and 2 video pieces the
// order is S S S V S V S. Each packet gets its own pack header.
MovieBytes MovieWriter_ProgramStream(bool mpeg2, const MovieBytes& video, const std::vector<MovieBytes>& sound,
                                     uint8_t soundStream, size_t soundLead)
{
    const std::vector<MovieBytes> pieces = MovieWriter_Split(video, VIDEO_PACKET_BYTES);
    MovieBytes out;
    size_t nextSound = 0;
    auto putSound = [&] {
        if (nextSound < sound.size()) {
            PackHeader(out, mpeg2);
            Packet(out, mpeg2, soundStream, sound[nextSound++]);
        }
    };
    // The bound is capped at the list's size because putSound does nothing once the list is used
    // up, and the loop would then never end.
    while (nextSound < std::min(soundLead, sound.size()))
        putSound();
    for (const MovieBytes& piece : pieces) {
        putSound();
        PackHeader(out, mpeg2);
        Packet(out, mpeg2, 0xE0, piece);
    }
    while (nextSound < sound.size())
        putSound();
    Append(out, {0, 0, 1, 0xB9});
    return out;
}

// Samples are interleaved by channel, and an incomplete last frame is dropped. Blocks of 18 bytes,
// 2 of scale and 16 of nibbles, alternate between the channels.
MovieBytes MovieWriter_Adx(const std::vector<int16_t>& samples, int channels, int rate)
{
    MovieBytes out = {0x80, 0x00};
    PutBe16(out, ADX_HEADER_BYTES - 4);
    Append(out, {3, 18, 4, static_cast<uint8_t>(channels)});
    PutBe32(out, static_cast<uint32_t>(rate));
    PutBe32(out, static_cast<uint32_t>(samples.size() / channels));
    PutBe16(out, ADX_CUT_OFF);
    Append(out, {3, 0});
    // The coefficients as the format defines them from the cut-off.
    const double a = std::numbers::sqrt2 - std::cos(2.0 * std::numbers::pi * ADX_CUT_OFF / rate);
    const double b = std::numbers::sqrt2 - 1.0;
    const double c = (a - std::sqrt((a - b) * (a + b))) / b;
    // Both are rounded to the nearest 1/4096. At 44100 Hz c is about 0.8953, which gives c1 = 7334
    // and c2 = -3283. A decoder derives them from the cut-off and rate in the header, so both
    // places must use the same values.
    const int32_t c1 = static_cast<int32_t>(std::floor(2.0 * c * 4096.0 + 0.5));
    const int32_t c2 = static_cast<int32_t>(std::floor(0.5 - c * c * 4096.0));
    // Kept across blocks, one pair per channel, because a decoder does not reset its history at a
    // block's start.
    int32_t history[2][2] = {};
    const size_t frames = samples.size() / channels;
    for (size_t start = 0; start < frames; start += ADX_SAMPLES)
        for (int ch = 0; ch < channels; ++ch) {
            // Past the end the input is silence, so the last block is full size too.
            auto input = [&](size_t i) {
                return start + i < frames ? int32_t(samples[(start + i) * channels + ch]) : 0;
            };
            // The scale from the largest step the plain prediction leaves, then each nibble the
            // nearest with the decoder's own history.
            int32_t largest = 0;
            // A copy: this pass runs ahead on the original samples, while the real history may
            // advance only with decoded ones.
            int32_t h[2] = {history[ch][0], history[ch][1]};
            for (size_t i = 0; i < ADX_SAMPLES; ++i) {
                const int32_t predicted = (c1 * h[0] + c2 * h[1]) >> 12;
                largest = std::max(largest, std::abs(input(i) - predicted));
                h[1] = h[0];
                h[0] = input(i);
            }
            // Division by 7, the largest positive nibble, rounded up: a step of 100 gives 15, and
            // 15 * 7 = 105 covers it. The lower limit keeps silence from giving scale 0; the upper
            // one keeps the top bit clear, which marks the end block.
            const int32_t scale = std::clamp((largest + 6) / 7, 1, 0x7FFF);
            PutBe16(out, static_cast<uint32_t>(scale));
            uint8_t pair = 0;
            for (size_t i = 0; i < ADX_SAMPLES; ++i) {
                int32_t best = 0, bestError = std::numeric_limits<int32_t>::max();
                // Tries all 16 nibbles through the decoder's formula, so rounding and clamping are
                // accounted for. On a tie the lowest value stays.
                for (int32_t n = -8; n <= 7; ++n) {
                    const int32_t error = std::abs(AdxDecode(scale, n, c1, c2, history[ch]) - input(i));
                    if (error < bestError) {
                        bestError = error;
                        best = n;
                    }
                }
                const int32_t decoded = AdxDecode(scale, best, c1, c2, history[ch]);
                // The older entry must be moved first, or the previous sample would be lost.
                history[ch][1] = history[ch][0];
                history[ch][0] = decoded;
                const uint8_t nibble = static_cast<uint8_t>(best & 0x0F);
                // The earlier sample of each pair takes the high nibble.
                if (i % 2 == 0) {
                    pair = static_cast<uint8_t>(nibble << 4);
                } else {
                    out.push_back(static_cast<uint8_t>(pair | nibble));
                }
            }
        }
    for (int ch = 0; ch < channels; ++ch) {
        // An end block per channel, 18 bytes like a sound block, told apart by the top bit that no
        // scale has.
        PutBe16(out, 0x8000);
        out.insert(out.end(), 16, 0);
    }
    return out;
}

// The first payload holds only the two chunk headers; the sample data follows in further payloads.
// Each one starts with four zero bytes. The interleave must be at least 2, one sample, or the
// block loop would not advance.
std::vector<MovieBytes> MovieWriter_PssSound(const std::vector<int16_t>& samples, int channels, int rate,
                                             uint32_t interleave, uint32_t format)
{
    // Blocks of interleave bytes per channel: left block, then right.
    MovieBytes data;
    const size_t perBlock = interleave / 2;
    const size_t frames = samples.size() / channels;
    for (size_t start = 0; start < frames; start += perBlock)
        for (int ch = 0; ch < channels; ++ch)
            for (size_t i = 0; i < perBlock; ++i) {
                // The last block is filled up with silence, and the stored data size counts it:
                // 300 stereo frames at interleave 512 make two blocks per channel, 2048 bytes.
                const int16_t s = start + i < frames ? samples[(start + i) * channels + ch] : 0;
                PutGrow16(data, data.size(), static_cast<uint16_t>(s));
            }
    MovieBytes first = {0, 0, 0, 0, 'S', 'S', 'h', 'd'};
    PutLe32(first, 24);
    PutLe32(first, format);
    PutLe32(first, static_cast<uint32_t>(rate));
    PutLe32(first, static_cast<uint32_t>(channels));
    PutLe32(first, interleave);
    first.insert(first.end(), 8, 0); // the rest of the 24-byte chunk
    Append(first, {'S', 'S', 'b', 'd'});
    PutLe32(first, static_cast<uint32_t>(data.size()));
    std::vector<MovieBytes> payloads = {first};
    // With the four leading bytes a full payload is 2000 bytes.
    for (const MovieBytes& piece : MovieWriter_Split(data, 1996)) {
        MovieBytes payload = {0, 0, 0, 0};
        Append(payload, piece);
        payloads.push_back(payload);
    }
    return payloads;
}

// Bits fill each byte from its lowest bit, the value's lowest bit first. Put(5, 3) on an empty
// frame gives 0x05, and Put(1, 1) after it gives 0x0D. Bits of the value above the count are
// ignored.
void Escape130Frame::Put(uint32_t value, int bits)
{
    for (int i = 0; i < bits; ++i, ++bitCount_) {
        if (bitCount_ % 8 == 0)
            bits_.push_back(0);
        if (value >> i & 1)
            bits_.back() |= static_cast<uint8_t>(1 << (bitCount_ % 8));
    }
}

// Starts every coded block. The 1 bit says that no skip comes first; right after a Skip the coded
// block is already implied, and a further bit would shift everything behind it.
void Escape130Frame::Coded()
{
    if (!afterSkip_)
        Put(1, 1);
    afterSkip_ = false;
}

void Escape130Frame::FlatBlock(int luma, int cb, int cr)
{
    Coded();
    Put(0, 1); // not a pattern
    Put(1, 1); // a new average
    Put(1, 1); // given whole
    Put(static_cast<uint32_t>(luma), 6);
    // A negative cb keeps the chroma as it was, and cr is then ignored.
    if (cb < 0) {
        Put(0, 1);
        return;
    }
    Put(1, 1);
    Put(1, 1);
    Put(static_cast<uint32_t>(cb), 5);
    Put(static_cast<uint32_t>(cr), 5);
}

// The fields are written raw at 6, 2 and 5 bits, so larger arguments lose their high bits.
void Escape130Frame::PatternBlock(int signRow, int difference, int halfAverage)
{
    Coded();
    Put(1, 1);
    Put(static_cast<uint32_t>(signRow), 6);
    Put(static_cast<uint32_t>(difference), 2);
    Put(static_cast<uint32_t>(halfAverage), 5);
    Put(0, 1); // chroma kept
}

// The count has 3 bits, so 7 is the largest one call can store.
void Escape130Frame::Skip(int count)
{
    Put(0, 1);
    Put(static_cast<uint32_t>(count), 3);
    afterSkip_ = true;
}

// Sixteen zero bytes stand ahead of the bits. Unused high bits of the last byte are zero.
MovieBytes Escape130Frame::Bytes() const
{
    MovieBytes out(16, 0);
    Append(out, bits_);
    return out;
}

MovieBytes MovieWriter_RplAdpcm(const std::vector<int16_t>& samples, int channels)
{
    static constexpr int32_t STEPS[89] = {
        7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
        31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
        130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
        544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
        2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
        9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static constexpr int32_t CHANGE[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    int32_t predictor[2] = {}, index[2] = {};
    // With apply false this is a trial that leaves the channel's state alone; with true it moves
    // predictor and step index as a decoder would.
    auto decode = [&](int ch, int32_t code, bool apply) {
        const int32_t diff = ((code & 7) * STEPS[index[ch]]) >> 2;
        const int32_t value = std::clamp(predictor[ch] + ((code & 8) ? -diff : diff), -32768, 32767);
        if (apply) {
            predictor[ch] = value;
            index[ch] = std::clamp(index[ch] + CHANGE[code & 7], 0, 88);
        }
        return value;
    };
    // From a fresh state (step 7) a target of 10 picks code 6, as 6 * 7 >> 2 = 10; the index then
    // rises by 6 to step 13.
    auto encode = [&](int ch, int32_t target) {
        int32_t best = 0, bestError = std::numeric_limits<int32_t>::max();
        for (int32_t code = 0; code < 16; ++code) {
            const int32_t error = std::abs(decode(ch, code, false) - target);
            if (error < bestError) {
                bestError = error;
                best = code;
            }
        }
        decode(ch, best, true);
        return static_cast<uint8_t>(best);
    };
    MovieBytes out;
    for (size_t i = 0; i + 1 < samples.size() + 1; i += 2) {
        const int32_t first = samples[i];
        // An odd number of samples is completed with a zero.
        const int32_t second = i + 1 < samples.size() ? samples[i + 1] : 0;
        const uint8_t high = encode(0, first);
        // In mono both nibbles run through channel 0, so the high one must be encoded first: its
        // result is the state the low one starts from.
        const uint8_t low = encode(channels == 2 ? 1 : 0, second);
        out.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return out;
}

// Text header, catalogue, then the chunks' data. At least one chunk is needed, since the header
// stores the number of the last one.
MovieBytes MovieWriter_Rpl(const RplMovieForm& form, const std::vector<RplChunkData>& chunks)
{
    // Numbers that depend on the layout are written 10 characters wide, so that the layout does
    // not change with them.
    auto header = [&](long catalogue) {
        char text[1024];
        std::snprintf(text, sizeof(text),
                      "ARMovie\ntest movie\n(c) test\ntests\n%d\n%d\n%d\n16\n%s\n%d\n%d\n%d\n%d\n1\n%zu\n0\n0\n%10ld\n"
                      "0\n0\n0\n",
                      form.videoFormat, form.width, form.height, form.rate.c_str(), form.soundFormat, form.soundRate,
                      form.channels, form.bits, chunks.size() - 1, catalogue);
        return std::string(text);
    };
    // A first run with 0 measures the header; the fixed width makes the second run, with the real
    // position, just as long.
    const size_t catalogue = header(0).size();
    const size_t catalogueLine = 33; // "%10ld,%10ld;%10ld\n"
    // Data starts right after the catalogue: with two chunks, 66 bytes past its start.
    size_t offset = catalogue + catalogueLine * chunks.size();
    std::string text = header(static_cast<long>(catalogue));
    for (const RplChunkData& chunk : chunks) {
        char line[64];
        std::snprintf(line, sizeof(line), "%10zu,%10zu;%10zu\n", offset, chunk.video.size(), chunk.sound.size());
        text += line;
        offset += chunk.video.size() + chunk.sound.size();
    }
    MovieBytes out(text.begin(), text.end());
    // Video before sound, in catalogue order, because the offsets above were summed that way.
    for (const RplChunkData& chunk : chunks) {
        Append(out, chunk.video);
        Append(out, chunk.sound);
    }
    return out;
}

void MovieWriter_GdiDisc(const std::string& folder, const GdiDiscContent& content)
{
    constexpr uint32_t ARCHIVE_ALIGNMENT = 2048;
    DiscWriter high;
    // The same number stands in the descriptor's line for track 3 below; change both together.
    high.SetFirstSector(45000);
    std::vector<std::pair<uint32_t, MovieBytes>> files = content.archive;
    if (files.empty())
        files.push_back({0x12345678u, MovieBytes(4, 0)});
    MovieBytes archive;
    PutLe32(archive, uint32_t(files.size()));
    // The first file starts at the next multiple of 2048 after the table: one entry makes 20
    // bytes, so offset 2048. If that file has 3000 bytes, the next starts at 6144.
    uint32_t offset = (uint32_t(4 + 16 * files.size()) + ARCHIVE_ALIGNMENT - 1) / ARCHIVE_ALIGNMENT * ARCHIVE_ALIGNMENT;
    for (const auto& [hash, bytes] : files) {
        for (uint32_t word : {hash, uint32_t(bytes.size()), offset, 0u})
            PutLe32(archive, word);
        offset += (uint32_t(bytes.size()) + ARCHIVE_ALIGNMENT - 1) / ARCHIVE_ALIGNMENT * ARCHIVE_ALIGNMENT;
    }
    for (const auto& file : files) {
        // Must round exactly as the table's offsets did. Padding goes before each file, so the
        // last one ends unpadded.
        archive.resize((archive.size() + ARCHIVE_ALIGNMENT - 1) / ARCHIVE_ALIGNMENT * ARCHIVE_ALIGNMENT, 0);
        Append(archive, file.second);
    }
    high.AddFile("\\BIGFILE.DAT;1", archive);
    high.AddFile("\\TEXTURES.VQ;1", content.textures.empty() ? MovieBytes(18432, 0) : content.textures);
    for (const auto& [name, bytes] : content.files)
        high.AddFile("\\" + name + ";1", bytes);
    // The form chosen here and the sector size in the descriptor, 2352 or 2048, both follow the
    // raw flag and must agree.
    Disc_WriteFile(folder + "/track03.bin", Disc_ImageInForm(high.Build(), content.raw ? 16 : 0));
    Disc_WriteFile(folder + "/track01.bin", MovieBytes(16 * DISC_SECTOR_SIZE, 0));
    // The space in the name makes the descriptor quote it, so a reader's handling of quoted names
    // is covered.
    Disc_WriteFile(folder + "/track 02.raw", MovieBytes(16 * DISC_SECTOR_SIZE, 0));
    const std::string gdi = std::string("3\n1 0 4 2352 track01.bin 0\n2 600 0 2352 \"track 02.raw\" 0\n3 45000 4 ") +
                            (content.raw ? "2352" : "2048") + " track03.bin 0\n";
    Disc_WriteFile(folder + "/disc.gdi", MovieBytes(gdi.begin(), gdi.end()));
}

void MovieWriter_GdiDisc(const std::string& folder, const std::vector<std::pair<std::string, MovieBytes>>& files,
                         bool raw)
{
    // Filled by position, so this depends on the field order of GdiDiscContent. The empty archive
    // and textures get the placeholders above.
    MovieWriter_GdiDisc(folder, GdiDiscContent{files, {}, {}, raw});
}

// The boot line names an executable that is not put on the disc; only the configuration file and
// the intro are.
MovieBytes MovieWriter_Ps2Image(const MovieBytes& intro)
{
    DiscWriter disc;
    disc.AddFile("\\SYSTEM.CNF;1", std::string_view("BOOT2 = cdrom0:\\SLUS_000.00;1\n"));
    disc.AddFile("\\PSS\\GM1INTRO.PSS;1", intro);
    return Disc_ImageInForm(disc.Build(), 0);
}
