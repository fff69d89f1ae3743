/*
 * Turns coefficient blocks into frame bytes and frames into a list of disc sectors. The movie
 * builder makes flat blocks for each frame, has them encoded, and wraps the result in video
 * sectors. The frame encoder writes the bitstream itself but takes the header's count, and whether
 * a filler is needed, from the code list built for the same blocks, so both must walk the blocks
 * alike.
 */
#include "tests/support/mdec_encoder.h"

#include "platform/mdec.h"
#include "tests/support/disc_writer.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct BitWriter {
    std::vector<uint16_t> words;
    // Starting at 16 makes the first bit written open a word.
    int32_t used = 16; // bits of the last word

    void Put(uint32_t value, int32_t count)
    {
        for (int32_t i = count - 1; i >= 0; --i) {
            if (used == 16) {
                words.push_back(0);
                used = 0;
            }
            // Bits fill each word from the top down: putting 5 in 3 bits into an empty writer
            // gives 0xA000.
            words.back() |= static_cast<uint16_t>((value >> i & 1) << (15 - used));
            ++used;
        }
    }
    void PutBits(const char* bits)
    {
        for (const char* c = bits; *c; ++c) {
            if (*c != ' ')
                Put(*c == '1', 1);
        }
    }
};

// Matches on the level's magnitude, since the sign goes out as a separate bit after the code; null
// sends the caller to the escape form.
const MdecVlcCode* FindCode(int32_t run, int32_t level)
{
    for (const MdecVlcCode& code : MDEC_VLC_CODES) {
        if (code.run == run && code.level == std::abs(level))
            return &code;
    }
    return nullptr;
}

// The masks keep a negative low part in ten bits: Code(1, -1) is 0x07FF.
uint16_t Code(int32_t high, int32_t low)
{
    return static_cast<uint16_t>((high & 0x3F) << 10 | (low & 0x3FF));
}

} // namespace

std::vector<uint16_t> MdecEncoder_Codes(int32_t scale, const std::vector<MdecTestBlock>& blocks)
{
    std::vector<uint16_t> codes;
    for (const MdecTestBlock& block : blocks) {
        codes.push_back(Code(scale, block.dc));
        for (const auto& [run, level] : block.runLevels)
            codes.push_back(Code(run, level));
        codes.push_back(MDEC_END_OF_BLOCK);
    }
    if (codes.size() % 2)
        codes.push_back(Code(scale, 0));
    return codes;
}

std::vector<uint8_t> MdecEncoder_WriteFrame(int32_t scale, const std::vector<MdecTestBlock>& blocks, int32_t version)
{
    BitWriter bits;
    for (const MdecTestBlock& block : blocks) {
        bits.Put(static_cast<uint32_t>(block.dc) & 0x3FF, 10);
        for (const auto& [run, level] : block.runLevels) {
            if (const MdecVlcCode* code = FindCode(run, level)) {
                bits.PutBits(code->bits);
                bits.Put(level < 0, 1);
            } else {
                bits.PutBits(MDEC_VLC_ESCAPE);
                bits.Put(run, 6);
                bits.Put(static_cast<uint32_t>(level) & 0x3FF, 10);
            }
        }
        bits.PutBits(MDEC_VLC_END_OF_BLOCK);
    }
    const std::vector<uint16_t> codes = MdecEncoder_Codes(scale, blocks);
    // Each block's codes finish with the end mark, so any other last code is the filler, and the
    // bitstream needs it too.
    if (codes.size() > 1 && codes.back() != MDEC_END_OF_BLOCK)
        bits.Put(0, 10); // the filler DC

    std::vector<uint8_t> frame;
    const auto putWord = [&frame](uint32_t word) {
        frame.push_back(static_cast<uint8_t>(word));
        frame.push_back(static_cast<uint8_t>(word >> 8));
    };
    // The count is in pairs of codes: a block with one run-level pair has three codes, four with
    // the filler, so it adds up to 2.
    putWord(static_cast<uint32_t>(codes.size() / 2));
    putWord(0x3800);
    putWord(static_cast<uint32_t>(scale));
    putWord(static_cast<uint32_t>(version));
    for (uint16_t word : bits.words)
        putWord(word);
    return frame;
}

std::vector<DiscSector> MdecEncoder_FlatMovie(const std::vector<MdecMovieFrame>& frames, int32_t padding, int32_t dc)
{
    std::vector<DiscSector> sectors;
    uint32_t number = 1;
    for (const MdecMovieFrame& f : frames) {
        // Partial macroblocks round up: 24 x 16 pixels take 2.
        const int32_t macroblocks = f.macroblocks >= 0 ? f.macroblocks : ((f.width + 15) / 16) * ((f.height + 15) / 16);
        const std::vector<MdecTestBlock> blocks(size_t(macroblocks) * MDEC_BLOCKS_PER_MACROBLOCK,
                                                MdecTestBlock{dc, {}});
        std::vector<DiscSector> frame =
            Disc_StrVideoFrame(number++, MdecEncoder_WriteFrame(1, blocks), f.width, f.height);
        // The size can only grow here, so a frame longer than its requested sectors is never cut;
        // a negative request counts as 0.
        frame.resize(std::max<size_t>(frame.size(), size_t(std::max(f.sectors, 0))));
        for (DiscSector& s : frame)
            sectors.push_back(std::move(s));
    }
    for (int32_t i = 0; i < padding; ++i)
        sectors.push_back(DiscSector{});
    return sectors;
}
