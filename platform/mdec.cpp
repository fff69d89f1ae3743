/*
 * Decodes movie frames in software in three stages. Mdec_DecodeBitstream expands a frame's
 * variable-length codes into 16-bit run and level codes, Mdec_DecodeBlocks turns those into RGB
 * macroblocks held in s_mdec, and Mdec_ReadOutput hands that picture out in pieces, calling the
 * output handler after the copy. The code buffer is the link between the first two stages, so a
 * picture must be decoded before it is read, and a new decode discards the old one. The look-up
 * and cosine tables are built on first use. Nothing here takes a lock over the shared state.
 */
#include "platform/mdec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>

// The MPEG-1 DCT coefficient codes after the first coefficient, so run 0 level 1 is "11".
const std::array<MdecVlcCode, MDEC_VLC_CODE_COUNT> MDEC_VLC_CODES = {{
    {"11", 0, 1},
    {"011", 1, 1},
    {"0100", 0, 2},
    {"0101", 2, 1},
    {"0010 1", 0, 3},
    {"0011 1", 3, 1},
    {"0011 0", 4, 1},
    {"0001 10", 1, 2},
    {"0001 11", 5, 1},
    {"0001 01", 6, 1},
    {"0001 00", 7, 1},
    {"0000 110", 0, 4},
    {"0000 100", 2, 2},
    {"0000 111", 8, 1},
    {"0000 101", 9, 1},
    {"0010 0110", 0, 5},
    {"0010 0001", 0, 6},
    {"0010 0101", 1, 3},
    {"0010 0100", 3, 2},
    {"0010 0111", 10, 1},
    {"0010 0011", 11, 1},
    {"0010 0010", 12, 1},
    {"0010 0000", 13, 1},
    {"0000 0010 10", 0, 7},
    {"0000 0011 00", 1, 4},
    {"0000 0010 11", 2, 3},
    {"0000 0011 11", 4, 2},
    {"0000 0010 01", 5, 2},
    {"0000 0011 10", 14, 1},
    {"0000 0011 01", 15, 1},
    {"0000 0010 00", 16, 1},
    {"0000 0001 1101", 0, 8},
    {"0000 0001 1000", 0, 9},
    {"0000 0001 0011", 0, 10},
    {"0000 0001 0000", 0, 11},
    {"0000 0001 1011", 1, 5},
    {"0000 0001 0100", 2, 4},
    {"0000 0001 1100", 3, 3},
    {"0000 0001 0010", 4, 3},
    {"0000 0001 1110", 6, 2},
    {"0000 0001 0101", 7, 2},
    {"0000 0001 0001", 8, 2},
    {"0000 0001 1111", 17, 1},
    {"0000 0001 1010", 18, 1},
    {"0000 0001 1001", 19, 1},
    {"0000 0001 0111", 20, 1},
    {"0000 0001 0110", 21, 1},
    {"0000 0000 1101 0", 0, 12},
    {"0000 0000 1100 1", 0, 13},
    {"0000 0000 1100 0", 0, 14},
    {"0000 0000 1011 1", 0, 15},
    {"0000 0000 1011 0", 1, 6},
    {"0000 0000 1010 1", 1, 7},
    {"0000 0000 1010 0", 2, 5},
    {"0000 0000 1001 1", 3, 4},
    {"0000 0000 1001 0", 5, 3},
    {"0000 0000 1000 1", 9, 2},
    {"0000 0000 1000 0", 10, 2},
    {"0000 0000 1111 1", 22, 1},
    {"0000 0000 1111 0", 23, 1},
    {"0000 0000 1110 1", 24, 1},
    {"0000 0000 1110 0", 25, 1},
    {"0000 0000 1101 1", 26, 1},
    {"0000 0000 0111 11", 0, 16},
    {"0000 0000 0111 10", 0, 17},
    {"0000 0000 0111 01", 0, 18},
    {"0000 0000 0111 00", 0, 19},
    {"0000 0000 0110 11", 0, 20},
    {"0000 0000 0110 10", 0, 21},
    {"0000 0000 0110 01", 0, 22},
    {"0000 0000 0110 00", 0, 23},
    {"0000 0000 0101 11", 0, 24},
    {"0000 0000 0101 10", 0, 25},
    {"0000 0000 0101 01", 0, 26},
    {"0000 0000 0101 00", 0, 27},
    {"0000 0000 0100 11", 0, 28},
    {"0000 0000 0100 10", 0, 29},
    {"0000 0000 0100 01", 0, 30},
    {"0000 0000 0100 00", 0, 31},
    {"0000 0000 0011 000", 0, 32},
    {"0000 0000 0010 111", 0, 33},
    {"0000 0000 0010 110", 0, 34},
    {"0000 0000 0010 101", 0, 35},
    {"0000 0000 0010 100", 0, 36},
    {"0000 0000 0010 011", 0, 37},
    {"0000 0000 0010 010", 0, 38},
    {"0000 0000 0010 001", 0, 39},
    {"0000 0000 0010 000", 0, 40},
    {"0000 0000 0011 111", 1, 8},
    {"0000 0000 0011 110", 1, 9},
    {"0000 0000 0011 101", 1, 10},
    {"0000 0000 0011 100", 1, 11},
    {"0000 0000 0011 011", 1, 12},
    {"0000 0000 0011 010", 1, 13},
    {"0000 0000 0011 001", 1, 14},
    {"0000 0000 0001 0011", 1, 15},
    {"0000 0000 0001 0010", 1, 16},
    {"0000 0000 0001 0001", 1, 17},
    {"0000 0000 0001 0000", 1, 18},
    {"0000 0000 0001 0100", 6, 3},
    {"0000 0000 0001 1010", 11, 2},
    {"0000 0000 0001 1001", 12, 2},
    {"0000 0000 0001 1000", 13, 2},
    {"0000 0000 0001 0111", 14, 2},
    {"0000 0000 0001 0110", 15, 2},
    {"0000 0000 0001 0101", 16, 2},
    {"0000 0000 0001 1111", 27, 1},
    {"0000 0000 0001 1110", 28, 1},
    {"0000 0000 0001 1101", 29, 1},
    {"0000 0000 0001 1100", 30, 1},
    {"0000 0000 0001 1011", 31, 1},
}};

namespace {

// VLC_INVALID marks the 16-bit patterns that no code covers; meeting one ends the decoding of the
// frame.
enum VlcKind : uint8_t { VLC_INVALID = 0, VLC_RUN_LEVEL = 1, VLC_END_OF_BLOCK = 2, VLC_ESCAPE = 3 };

// One entry per value of the next 16 bits of the stream.
struct VlcEntry {
    uint8_t kind;
    uint8_t length; // bits, sign excluded
    // Zero coefficients skipped before this one.
    uint8_t run;
    // Magnitude; the sign is the stream bit that follows the code.
    uint8_t level;
};
static_assert(sizeof(VlcEntry) == 4);

constexpr int32_t ZIGZAG_SIZE = 64;

// zigzag[i] is the row-major position of the i-th coefficient of the standard 8x8 scan.
constexpr std::array<uint8_t, ZIGZAG_SIZE> BuildZigzag()
{
    std::array<uint8_t, ZIGZAG_SIZE> order{};
    int32_t i = 0;
    // Row plus column runs from 0 to 14 in an 8x8 block, hence 15 diagonals.
    for (int32_t diagonal = 0; diagonal < 15; ++diagonal) {
        for (int32_t step = 0; step <= diagonal; ++step) {
            // Odd diagonals run down-left from the top row, even ones up-right from the left column.
            const int32_t row = diagonal % 2 ? step : diagonal - step;
            const int32_t column = diagonal - row;
            // Diagonals past the seventh start and end outside the block. Diagonal 8 begins at row
            // 8, column 0, which is skipped, and its first entry is row 7, column 1, position 57.
            if (row < 8 && column < 8)
                order[i++] = static_cast<uint8_t>(row * 8 + column);
        }
    }
    return order;
}
constexpr std::array<uint8_t, ZIGZAG_SIZE> ZIGZAG = BuildZigzag();
static_assert(ZIGZAG[0] == 0 && ZIGZAG[1] == 1 && ZIGZAG[2] == 8 && ZIGZAG[3] == 16 && ZIGZAG[4] == 9 &&
              ZIGZAG[5] == 2 && ZIGZAG[63] == 63);

// The MPEG-1 default intra matrix, row-major, with 2 in place of its first 8: the DC is doubled
// without the quantiser scale.
constexpr std::array<uint8_t, 64> QUANT_MATRIX = {
    2,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

// The look-up table and the output are large and host-only: they live on the heap, allocated
// once at start, so that the static data stays small.
struct MdecTables {
    std::array<VlcEntry, 65536> lookup;
    std::array<uint8_t, MDEC_OUTPUT_BYTES> output;
};

// The single instance has static storage, so the members without an initialiser start as zero,
// false or null.
struct MdecState {
    // Must stay declared before lookup and output: members are initialised in order, and both
    // references bind into this allocation.
    std::unique_ptr<MdecTables> tables = std::make_unique<MdecTables>();
    std::array<VlcEntry, 65536>& lookup = tables->lookup; // built on the first bitstream
    bool lookupBuilt;
    std::array<float, 64> cosine; // cosine[x * 8 + u], built on the first decode
    bool cosineBuilt;
    bool versionReported; // the unsupported-version line is written once a run
    bool shortFrameReported;
    bool oversizedFrameReported;
    std::array<uint8_t, MDEC_OUTPUT_BYTES>& output = tables->output;
    // Bytes of output that belong to the current picture; what lies beyond is stale.
    uint32_t decodedBytes;
    // May run past decodedBytes, from where reads yield zeros.
    uint32_t readPosition; // bytes
    // Reads whose handler call has not been made yet.
    int32_t pendingRequests;
    // Set while an outer Mdec_ReadOutput is making the handler calls.
    bool inOutputLoop;
    MdecOutputHandler handler;
};
MdecState s_mdec;

// Every 16-bit value that begins with the code's bits decodes to it.
void Mdec_AddVlcCode(const char* bits, VlcEntry entry)
{
    // Codes may be at most 16 bits long, or the shift below goes negative. "011" gives code 3 and
    // length 3, so first is 3 << 13 = 24576 and the 8192 entries up to 32767 are filled.
    uint32_t code = 0;
    int32_t length = 0;
    for (const char* c = bits; *c; ++c) {
        if (*c == ' ')
            continue;
        code = code << 1 | (*c == '1');
        ++length;
    }
    entry.length = static_cast<uint8_t>(length);
    const uint32_t first = code << (16 - length);
    std::fill_n(s_mdec.lookup.begin() + first, 1u << (16 - length), entry);
}

void BuildLookup()
{
    // Filled first, so that the gaps between the codes stay invalid with length 0.
    s_mdec.lookup.fill(VlcEntry{VLC_INVALID, 0, 0, 0});
    for (const MdecVlcCode& code : MDEC_VLC_CODES)
        Mdec_AddVlcCode(code.bits, VlcEntry{VLC_RUN_LEVEL, 0, code.run, code.level});
    Mdec_AddVlcCode(MDEC_VLC_END_OF_BLOCK, VlcEntry{VLC_END_OF_BLOCK, 0, 0, 0});
    Mdec_AddVlcCode(MDEC_VLC_ESCAPE, VlcEntry{VLC_ESCAPE, 0, 0, 0});
    s_mdec.lookupBuilt = true;
}

void BuildCosine()
{
    for (int32_t x = 0; x < 8; ++x) {
        for (int32_t u = 0; u < 8; ++u) {
            const double scale = u == 0 ? 1.0 / std::numbers::sqrt2 : 1.0;
            // The factor 1/2 per pass, with a further 1/sqrt 2 for u = 0, makes the two passes
            // scale a lone DC by 1/8: a DC of 8 gives a flat block of 1.
            s_mdec.cosine[x * 8 + u] =
                static_cast<float>(scale / 2 * std::cos((2 * x + 1) * u * std::numbers::pi / 16));
        }
    }
    s_mdec.cosineBuilt = true;
}

uint16_t LittleEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// The flags last for the whole run and Mdec_Reset leaves them set, so a damaged movie does not
// flood the log. Places that report the same fault share one flag.
void ReportOnce(bool* reported, const char* text)
{
    if (*reported)
        return;
    *reported = true;
    std::fputs(text, stderr);
}

// The frame's bitstream: 16-bit little-endian words, most significant bit first. Bits past the
// end read as zeros; taking them marks the stream as overrun.
struct BitReader {
    const uint8_t* data;
    uint32_t wordCount;
    uint32_t position; // bits

    uint32_t Word(uint32_t index) const { return index < wordCount ? LittleEndian16(data + index * 2) : 0; }
    // count is 1 to 16.
    uint32_t Peek(int32_t count) const
    {
        // Two words are enough: at most 15 bits of the first are used up and at most 16 are
        // wanted. At position 12 with count 6, the left shift drops the 12 used bits and the right
        // shift by 26 leaves the next 6. A count of 0 would shift by 32, which is undefined.
        const uint32_t window = Word(position / 16) << 16 | Word(position / 16 + 1);
        return (window << (position % 16)) >> (32 - count);
    }
    uint32_t Take(int32_t count)
    {
        const uint32_t value = Peek(count);
        position += count;
        return value;
    }
    // Ending exactly on the last bit is no overrun. Peeking past the end is none either, since
    // only position counts.
    bool Overrun() const { return position > wordCount * 16; }
};

// Mdec_DecodeCoefficients skips markers ahead of a block, so this filler reads as the absence of
// further blocks.
void FillEndMarkers(uint16_t* codes, uint32_t from, uint32_t count)
{
    std::fill(codes + from, codes + count, MDEC_END_OF_BLOCK);
}

// Transforms along the rows first, then down the columns of that result, which takes 16 products a
// sample instead of 64. The cosine table must have been built.
void Mdec_Idct8x8(const std::array<int32_t, 64>& in, std::array<float, 64>* out)
{
    const std::array<float, 64>& c = s_mdec.cosine;
    std::array<float, 64> rows;
    for (int32_t row = 0; row < 8; ++row) {
        for (int32_t x = 0; x < 8; ++x) {
            float sum = 0;
            for (int32_t u = 0; u < 8; ++u)
                sum += static_cast<float>(in[row * 8 + u]) * c[x * 8 + u];
            rows[row * 8 + x] = sum;
        }
    }
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            float sum = 0;
            for (int32_t v = 0; v < 8; ++v)
                sum += rows[v * 8 + x] * c[y * 8 + v];
            (*out)[y * 8 + x] = sum;
        }
    }
}

// Rounds to the nearest integer, halves upward, then moves the signed range to 0..255: 0 becomes
// 128, 12.5 becomes 141 and 200 is clamped to 255.
uint8_t ColourByte(float value)
{
    return static_cast<uint8_t>(std::clamp(std::floor(value + 0.5f), -128.0f, 127.0f) + 128.0f);
}

// blocks: Cr, Cb, Y top-left, top-right, bottom-left, bottom-right.
void ConvertMacroblock(const std::array<std::array<float, 64>, MDEC_BLOCKS_PER_MACROBLOCK>& blocks, uint8_t* out)
{
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t k = 0; k < 16; ++k) {
            // Each colour difference sample covers 2x2 pixels.
            const float cr = blocks[0][(r / 2) * 8 + k / 2];
            const float cb = blocks[1][(r / 2) * 8 + k / 2];
            // Row 9, column 3 picks block 2 + 2 + 0 = 4, the bottom-left one, and its element 1 *
            // 8 + 3 = 11.
            const float y = blocks[2 + (r / 8) * 2 + k / 8][(r % 8) * 8 + k % 8];
            // The 16 rows of a macroblock lie together, 48 bytes each, so the output is a run of
            // macroblocks and not a picture in raster order.
            uint8_t* pixel = out + (r * 16 + k) * 3;
            pixel[0] = ColourByte(y + 1.402f * cr);
            pixel[1] = ColourByte(y - 0.3437f * cb - 0.7143f * cr);
            pixel[2] = ColourByte(y + 1.772f * cb);
        }
    }
}

// The left shift drops the run or scale above the ten bits and the right shift copies the sign
// down: 0x3FF gives -1, 0x200 gives -512.
int32_t SignedTenBits(uint32_t code)
{
    return static_cast<int32_t>(code << 22) >> 22;
}

} // namespace

// Returns 0 when the codes were written and -1 when the frame was refused or its data ran out. An
// invalid code alone still returns 0, with the remaining codes filled with end markers.
int32_t Mdec_DecodeBitstream(std::span<const uint8_t> frame, MdecCodeBuffer codes)
{
    if (codes.empty())
        return -1;
    if (frame.size() < STR_FRAME_HEADER_BYTES) {
        ReportOnce(&s_mdec.shortFrameReported, "[brenmoriat] movie: frame is shorter than its header says\n");
        codes[0] = MDEC_CODE_HEADER;
        return -1;
    }
    // The header counts 32-bit output words, two codes in each. The scale is cut to six bits so
    // that it fits above the ten-bit DC.
    const uint32_t wordCount = LittleEndian16(frame.data());
    const uint32_t scale = LittleEndian16(frame.data() + 4) & 0x3F;
    const int32_t version = LittleEndian16(frame.data() + 6);
    // One word of the buffer is kept for the header; the empty buffer was turned away above, so
    // the subtraction cannot wrap.
    if (wordCount > codes.size() - 1) {
        ReportOnce(&s_mdec.oversizedFrameReported, "[brenmoriat] movie: frame has more codes than the buffer holds\n");
        codes[0] = MDEC_CODE_HEADER;
        return -1;
    }
    // Only reported: the frame is decoded all the same.
    if (version != STR_SUPPORTED_VERSION && !s_mdec.versionReported) {
        s_mdec.versionReported = true;
        std::fprintf(stderr, "[brenmoriat] movie: STR version %d is not supported\n", version);
    }
    if (!s_mdec.lookupBuilt)
        BuildLookup();

    uint16_t* out = reinterpret_cast<uint16_t*>(codes.data() + 1);
    const uint32_t codeCount = wordCount * 2;
    BitReader bits{frame.data() + STR_FRAME_HEADER_BYTES,
                   static_cast<uint32_t>((frame.size() - STR_FRAME_HEADER_BYTES) / 2), 0};
    uint32_t n = 0;
    bool blockStart = true;
    int32_t result = 0;
    while (n < codeCount) {
        uint32_t code;
        bool invalid = false;
        if (blockStart) {
            // A block opens with a raw ten-bit DC and no look-up. The scale is repeated in front
            // of it for each block: scale 5 with DC 100 gives 5 << 10 | 100 = 5220.
            code = scale << 10 | bits.Take(10);
            blockStart = false;
        } else {
            // Looks at 16 bits but uses up only the code's own length, so a short code near the
            // end of the stream still decodes.
            const VlcEntry entry = s_mdec.lookup[bits.Peek(16)];
            bits.position += entry.length;
            switch (entry.kind) {
            case VLC_END_OF_BLOCK:
                code = MDEC_END_OF_BLOCK;
                blockStart = true;
                break;
            case VLC_ESCAPE:
                // The escaped level is already ten-bit two's complement, so no sign bit follows
                // it.
                code = bits.Take(6) << 10;
                code |= bits.Take(10);
                break;
            case VLC_RUN_LEVEL:
                // Run 1, level 2 with the sign bit set gives 0x400 | 0x3FE = 0x7FE.
                code =
                    static_cast<uint32_t>(entry.run) << 10 | (bits.Take(1) ? (0u - entry.level) & 0x3FF : entry.level);
                break;
            default:
                invalid = true;
                code = 0;
                break;
            }
        }
        // Tested before the code is stored, because a code that took bits past the end is partly
        // made of zeros.
        if (bits.Overrun()) {
            ReportOnce(&s_mdec.shortFrameReported, "[brenmoriat] movie: frame is shorter than its header says\n");
            result = -1;
            invalid = true;
        }
        if (invalid) {
            FillEndMarkers(out, n, codeCount);
            break;
        }
        out[n++] = static_cast<uint16_t>(code);
    }
    // The full count from the frame header, filler included.
    codes[0] = wordCount | MDEC_CODE_HEADER;
    return result;
}

// Forgets the picture and the outstanding requests but keeps the tables and the handler. Called
// from within the handler, it also ends the loop in Mdec_ReadOutput.
void Mdec_Reset()
{
    s_mdec.readPosition = 0;
    s_mdec.decodedBytes = 0;
    s_mdec.pendingRequests = 0;
}

// Returns how many codes the block took, leading markers and the closing code included, or -1 when
// the codes end before the block does. After -1 the coefficients may be half filled.
int32_t Mdec_DecodeCoefficients(std::span<const uint16_t> codes, std::array<int32_t, 64>* coefficients)
{
    size_t n = 0;
    while (n < codes.size() && codes[n] == MDEC_END_OF_BLOCK)
        ++n;
    if (n == codes.size())
        return -1;
    coefficients->fill(0);
    // The first code of a block holds the quantiser scale in its top six bits and the DC below.
    const int32_t scale = codes[n] >> 10;
    int32_t value = SignedTenBits(codes[n]) * 2;
    int32_t position = 0;
    // Scale 0 means unquantised data: levels are just doubled and stored in the order they come,
    // without the zigzag.
    for (;;) {
        (*coefficients)[scale == 0 ? position : ZIGZAG[position]] = std::clamp(value, -1024, 1023);
        if (++n == codes.size())
            return -1;
        // From position 0 a run of 2 leads to position 3, which the zigzag places at 16. No
        // separate test for the end marker exists: a block closes when the run carries the
        // position past 63.
        position += 1 + (codes[n] >> 10);
        if (position > 63)
            return static_cast<int32_t>(n + 1);
        // Level 3 at position 1 with scale 5 gives (3 * 16 * 5 + 4) / 8 = 30, and level -3 gives
        // -236 / 8 = -29, as the 4 is added whatever the sign.
        const int32_t level = SignedTenBits(codes[n]);
        // Truncates toward zero, as the hardware does.
        value = scale == 0 ? level * 2 : (level * QUANT_MATRIX[ZIGZAG[position]] * scale + 4) / 8;
    }
}

// Returns the size of the picture in bytes, 0 when there is none. The earlier picture is given up
// even if the new codes are refused.
int32_t Mdec_DecodeBlocks(std::span<const uint32_t> codes)
{
    s_mdec.readPosition = 0;
    s_mdec.decodedBytes = 0;
    if (codes.empty())
        return 0;
    const uint32_t wordCount = codes[0] & 0xFFFF;
    if (wordCount > codes.size() - 1) {
        ReportOnce(&s_mdec.oversizedFrameReported, "[brenmoriat] movie: frame has more codes than the buffer holds\n");
        return 0;
    }
    if (!s_mdec.cosineBuilt)
        BuildCosine();
    std::span<const uint16_t> rest(reinterpret_cast<const uint16_t*>(codes.data() + 1), wordCount * 2);
    std::array<std::array<float, 64>, MDEC_BLOCKS_PER_MACROBLOCK> blocks;
    std::array<int32_t, 64> coefficients;
    int32_t macroblocks = 0;
    while (macroblocks < MDEC_MAX_MACROBLOCKS) {
        int32_t block = 0;
        for (; block < MDEC_BLOCKS_PER_MACROBLOCK; ++block) {
            const int32_t used = Mdec_DecodeCoefficients(rest, &coefficients);
            if (used < 0)
                break;
            rest = rest.subspan(used);
            Mdec_Idct8x8(coefficients, &blocks[block]);
        }
        // A macroblock with missing blocks is dropped whole; those before it are kept.
        if (block < MDEC_BLOCKS_PER_MACROBLOCK)
            break;
        ConvertMacroblock(blocks, s_mdec.output.data() + macroblocks * MDEC_MACROBLOCK_BYTES);
        ++macroblocks;
    }
    s_mdec.decodedBytes = macroblocks * MDEC_MACROBLOCK_BYTES;
    return static_cast<int32_t>(s_mdec.decodedBytes);
}

// Copies the next wordCount 32-bit words and then signals the handler. A count of zero or less
// leaves destination untouched but still counts as a request.
void Mdec_ReadOutput(void* destination, int32_t wordCount)
{
    const uint32_t bytes = wordCount > 0 ? static_cast<uint32_t>(wordCount) * 4 : 0;
    const uint32_t start = std::min(s_mdec.readPosition, s_mdec.decodedBytes);
    // With 768 bytes decoded and 512 already read, a request for 100 words copies 256 bytes and
    // clears the other 144.
    const uint32_t picture = std::min(bytes, s_mdec.decodedBytes - start);
    if (bytes > 0) {
        std::memcpy(destination, s_mdec.output.data() + start, picture);
        std::memset(static_cast<uint8_t*>(destination) + picture, 0, bytes - picture);
    }
    // Stops at the maximum, since a wrapped position would start the picture over.
    s_mdec.readPosition = s_mdec.readPosition > UINT32_MAX - bytes ? UINT32_MAX : s_mdec.readPosition + bytes;

    ++s_mdec.pendingRequests;
    // A handler that asks for more output lands here again. Its data is copied and its request
    // counted, and the outer loop makes the call, so a chain of reads does not deepen the stack.
    if (s_mdec.inOutputLoop)
        return;
    s_mdec.inOutputLoop = true;
    while (s_mdec.pendingRequests > 0) {
        // Counted off before the call, because the handler may add a request or reset the count.
        // The handler is looked up afresh each time, so it may replace or remove itself.
        --s_mdec.pendingRequests;
        if (s_mdec.handler)
            s_mdec.handler();
    }
    s_mdec.inOutputLoop = false;
}

// Returns the handler it replaces, so that a caller can put it back. With null, requests are
// counted off without a call.
MdecOutputHandler Mdec_SetOutputHandler(MdecOutputHandler handler)
{
    const MdecOutputHandler previous = s_mdec.handler;
    s_mdec.handler = handler;
    return previous;
}
