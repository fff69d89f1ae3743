// Builds STR movie frames (version 2) from known coefficient blocks, for the MDEC tests: each
// block's DC and run-level pairs are written with the MPEG-1 coefficient codes, or the escape
// where a pair has none.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct DiscSector;

struct MdecTestBlock {
    int32_t dc = 0;                                     // -512..511
    std::vector<std::pair<int32_t, int32_t>> runLevels; // run 0..63, level -512..511 (not 0)
};

// The frame: its 8-byte header and the bitstream of the blocks, six to a macroblock (Cr, Cb,
// then the four Y blocks). The header's word count covers the blocks' codes; an odd count is
// made even with a DC of 0, the start of a block that never ends.
std::vector<uint8_t> MdecEncoder_WriteFrame(int32_t scale, const std::vector<MdecTestBlock>& blocks,
                                            int32_t version = 2);

// The codes the MDEC gets for those blocks (without the header word), the filler included.
std::vector<uint16_t> MdecEncoder_Codes(int32_t scale, const std::vector<MdecTestBlock>& blocks);

// A movie of flat frames as STR video sectors (numbered from 1), then `padding` empty data
// sectors: each frame holds `macroblocks` macroblocks of six blocks of DC `dc` (-1: as many as
// its size covers, 16 x 16 pixels each), whatever size its header claims, and takes at least
// `sectors` sectors, empty data sectors after its own (the pace of a movie: at double speed 10
// sectors a frame are 15 frames a second).
struct MdecMovieFrame {
    uint16_t width = 0, height = 0;
    int32_t macroblocks = -1;
    int32_t sectors = 0;
};
std::vector<DiscSector> MdecEncoder_FlatMovie(const std::vector<MdecMovieFrame>& frames, int32_t padding,
                                              int32_t dc = 100);
