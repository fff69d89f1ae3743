// The movie decoder: bitstream codes, dequantisation, IDCT and colour, the output reader, and
// frames that lie about their size.
#include "platform/mdec.h"
#include "tests/support/mdec_encoder.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string BitsOf(const char* text)
{
    std::string bits;
    for (const char* c = text; *c; ++c) {
        if (*c != ' ')
            bits += *c;
    }
    return bits;
}

// A version-2 frame whose bitstream is the given bits, padded with zeros to whole words.
std::vector<uint8_t> FrameFromBits(uint16_t wordCount, uint16_t scale, const std::string& text)
{
    const std::string bits = BitsOf(text.c_str());
    std::vector<uint16_t> words((bits.size() + 15) / 16);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1')
            words[i / 16] |= static_cast<uint16_t>(1 << (15 - i % 16));
    }
    std::vector<uint8_t> frame;
    for (uint16_t word : {wordCount, uint16_t(0x3800), scale, uint16_t(2)}) {
        frame.push_back(static_cast<uint8_t>(word));
        frame.push_back(static_cast<uint8_t>(word >> 8));
    }
    for (uint16_t word : words) {
        frame.push_back(static_cast<uint8_t>(word));
        frame.push_back(static_cast<uint8_t>(word >> 8));
    }
    return frame;
}

std::vector<uint16_t> CodesOf(const std::vector<uint32_t>& buffer)
{
    std::vector<uint16_t> codes;
    for (size_t i = 1; i <= (buffer[0] & 0xFFFF) && i < buffer.size(); ++i) {
        codes.push_back(static_cast<uint16_t>(buffer[i]));
        codes.push_back(static_cast<uint16_t>(buffer[i] >> 16));
    }
    return codes;
}

std::vector<uint16_t> DecodeToCodes(const std::vector<uint8_t>& frame, int32_t* result = nullptr)
{
    std::vector<uint32_t> buffer(4096, 0xDEADBEEF);
    const int32_t r = Mdec_DecodeBitstream(frame, buffer);
    if (result)
        *result = r;
    return CodesOf(buffer);
}

// Bytes that end right before an inaccessible page, so that reading past them faults.
struct GuardedBytes {
    size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t mapped;
    uint8_t* base;
    uint8_t* data;

    explicit GuardedBytes(size_t size)
    {
        mapped = (size + pageSize - 1) / pageSize * pageSize + pageSize;
        base = static_cast<uint8_t*>(mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base + mapped - pageSize, pageSize, PROT_NONE);
        data = base + mapped - pageSize - size;
    }
    ~GuardedBytes() { munmap(base, mapped); }
};

TEST(Mdec, CoefficientCodeTableIsTheCompleteMpegTable)
{
    // Prefix-free, every (run, level) once, and with the end and escape codes it fills the code
    // tree except the unused prefix of twelve zeros: a mistyped code breaks one of these.
    std::vector<std::string> codes{BitsOf(MDEC_VLC_END_OF_BLOCK), BitsOf(MDEC_VLC_ESCAPE)};
    std::set<std::pair<int, int>> pairs;
    for (const MdecVlcCode& code : MDEC_VLC_CODES) {
        codes.push_back(BitsOf(code.bits));
        EXPECT_TRUE(pairs.insert({code.run, code.level}).second) << code.bits;
    }
    double kraft = 0;
    for (const std::string& a : codes) {
        kraft += std::ldexp(1.0, -static_cast<int>(a.size()));
        for (const std::string& b : codes) {
            if (&a != &b) {
                EXPECT_NE(b.rfind(a, 0), 0u) << a << " is a prefix of " << b;
            }
        }
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0 - std::ldexp(1.0, -12));
}

TEST(Mdec, BitstreamCodesAsTheStandardWritesThem)
{
    struct Case {
        const char* bits; // one coefficient code after a DC of 5
        uint16_t code;
    };
    const Case cases[] = {
        {"11 0", 0x0001},                              // run 0 level 1
        {"11 1", 0x03FF},                              // its negative, 10-bit two's complement
        {"0100 1", 0x03FE},                            // run 0 level -2
        {"0001 10 0", 1 << 10 | 2},                    // run 1 level 2
        {"0000 0000 0001 1011 0", 31 << 10 | 1},       // the longest code: 16 bits and the sign
        {"0000 0000 0001 0000 1", 1 << 10 | 0x3EE},    // run 1 level -18
        {"000001 000011 1111111111", 3 << 10 | 0x3FF}, // escape: run 3 level -1
        {"000001 111111 0111111111", 63 << 10 | 511},
    };
    for (const Case& c : cases) {
        // DC, the code, end of block, then the DC of the next block that the count reaches into.
        const auto frame = FrameFromBits(2, 7, std::string("0000000101 ") + c.bits + " 10 1000000001");
        int32_t result = -1;
        EXPECT_EQ(DecodeToCodes(frame, &result),
                  (std::vector<uint16_t>{7 << 10 | 5, c.code, MDEC_END_OF_BLOCK, 7 << 10 | 0x201}))
            << c.bits;
        EXPECT_EQ(result, 0);
    }
}

TEST(Mdec, EncodedFrameGivesItsCodesAndAnInvalidCodeEndsThem)
{
    const std::vector<MdecTestBlock> blocks = {
        {-512, {{0, 1}, {0, -1}, {5, 2}, {40, 3}, {0, 300}, {2, -511}}},
        {511, {}},
        {0, {{62, 1}}},
    };
    EXPECT_EQ(DecodeToCodes(MdecEncoder_WriteFrame(9, blocks)), MdecEncoder_Codes(9, blocks));

    // Twelve zeros start no code: everything after is end markers.
    EXPECT_EQ(DecodeToCodes(FrameFromBits(3, 1, "0000000011 011 0 0000 0000 0000 0000 11 0")),
              (std::vector<uint16_t>{1 << 10 | 3, 1 << 10 | 1, MDEC_END_OF_BLOCK, MDEC_END_OF_BLOCK, MDEC_END_OF_BLOCK,
                                     MDEC_END_OF_BLOCK}));
}

TEST(Mdec, UnsupportedVersionIsReportedOnceAndDecoded)
{
    const std::vector<MdecTestBlock> blocks = {{3, {{1, 1}}}};
    const ProcessResult r = RunInChildProcess([&blocks] {
        for (int i = 0; i < 2; ++i) {
            if (DecodeToCodes(MdecEncoder_WriteFrame(2, blocks, 3)) != MdecEncoder_Codes(2, blocks))
                return 1;
        }
        return 0;
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "[brenmoriat] movie: STR version 3 is not supported\n");
}

TEST(Mdec, LyingFramesAreRefusedWithoutReadingOrWritingPastTheirBuffers)
{
    const std::vector<MdecTestBlock> blocks(6, MdecTestBlock{10, {{0, 4}, {3, -2}, {20, 100}}});
    const std::vector<uint8_t> frame = MdecEncoder_WriteFrame(4, blocks);
    const std::vector<uint16_t> codes = MdecEncoder_Codes(4, blocks);

    // Each block takes 51 bits, so 13 words of bitstream end inside the fifth block: the four
    // before it are kept, the rest are end markers, and the read stops at the frame's last byte.
    const size_t cut = frame.size() - 14;
    GuardedBytes shortFrame(cut);
    std::copy_n(frame.begin(), cut, shortFrame.data);
    std::vector<uint32_t> buffer(1 + codes.size() / 2);
    EXPECT_EQ(Mdec_DecodeBitstream({shortFrame.data, cut}, buffer), -1);
    const std::vector<uint16_t> got = CodesOf(buffer);
    ASSERT_EQ(got.size(), codes.size());
    size_t same = 0;
    while (got[same] == codes[same])
        ++same;
    EXPECT_EQ(same, 20u);
    for (size_t i = same; i < got.size(); ++i)
        EXPECT_EQ(got[i], MDEC_END_OF_BLOCK) << i;

    // A frame without its whole header.
    GuardedBytes tiny(5);
    EXPECT_EQ(Mdec_DecodeBitstream({tiny.data, 5}, buffer), -1);
    EXPECT_EQ(buffer[0], MDEC_CODE_HEADER);

    // More codes than the buffer holds: nothing is written past it, and the buffer says 0 words.
    GuardedBytes small(4 * (codes.size() / 2));
    auto* smallWords = reinterpret_cast<uint32_t*>(small.data);
    EXPECT_EQ(Mdec_DecodeBitstream(frame, {smallWords, codes.size() / 2}), -1);
    EXPECT_EQ(smallWords[0], MDEC_CODE_HEADER);

    // A code buffer whose header counts more words than it has is not decoded.
    smallWords[0] = static_cast<uint32_t>(codes.size() / 2) | MDEC_CODE_HEADER;
    EXPECT_EQ(Mdec_DecodeBlocks({smallWords, codes.size() / 2}), 0);
}

TEST(Mdec, CoefficientsAreDequantisedAsTheHardwareDoes)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> codes;
        int32_t used;
        int32_t index; // row-major
        int32_t value;
    };
    const Case cases[] = {
        {"DC of -1 doubles", {8 << 10 | 0x3FF, MDEC_END_OF_BLOCK}, 2, 0, -2},
        {"level 1 at scan 1, scale 2", {2 << 10, 0x001, MDEC_END_OF_BLOCK}, 3, 1, 4},
        {"level -1 truncates toward zero", {2 << 10, 0x3FF, MDEC_END_OF_BLOCK}, 3, 1, -3},
        {"scan position 2 is row 1", {3 << 10, 1 << 10 | 5, MDEC_END_OF_BLOCK}, 3, 8, (5 * 16 * 3 + 4) / 8},
        {"scale 0 keeps the order", {0 << 10, 1 << 10 | 7, MDEC_END_OF_BLOCK}, 3, 2, 14},
        {"scale 0 doubles the DC", {0 << 10 | 4, MDEC_END_OF_BLOCK}, 2, 0, 8},
        {"clamped above", {63 << 10, 62 << 10 | 511, MDEC_END_OF_BLOCK}, 3, 63, 1023},
        {"clamped below", {63 << 10, 62 << 10 | 0x201, MDEC_END_OF_BLOCK}, 3, 63, -1024},
        {"end markers before the DC are skipped",
         {MDEC_END_OF_BLOCK, MDEC_END_OF_BLOCK, 1 << 10 | 9, MDEC_END_OF_BLOCK},
         4,
         0,
         18},
    };
    for (const Case& c : cases) {
        std::array<int32_t, 64> coefficients;
        coefficients.fill(12345);
        EXPECT_EQ(Mdec_DecodeCoefficients(c.codes, &coefficients), c.used) << c.what;
        EXPECT_EQ(coefficients[c.index], c.value) << c.what;
        int32_t others = 0;
        for (int32_t i = 0; i < 64; ++i)
            others += i != c.index && coefficients[i] != 0;
        EXPECT_EQ(others, 0) << c.what;
    }
    std::array<int32_t, 64> coefficients;
    EXPECT_EQ(Mdec_DecodeCoefficients(std::vector<uint16_t>{1 << 10 | 1, 0x001}, &coefficients), -1);
    EXPECT_EQ(Mdec_DecodeCoefficients(std::vector<uint16_t>{MDEC_END_OF_BLOCK}, &coefficients), -1);
}

// A direct double-precision IDCT of natural-order coefficients at (x, y).
double ReferenceIdct(const std::array<int32_t, 64>& c, int32_t x, int32_t y)
{
    double sum = 0;
    for (int32_t v = 0; v < 8; ++v) {
        for (int32_t u = 0; u < 8; ++u) {
            const double cu = u ? 1 : 1 / std::numbers::sqrt2, cv = v ? 1 : 1 / std::numbers::sqrt2;
            sum += cu * cv / 4 * c[v * 8 + u] * std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                   std::cos((2 * y + 1) * v * std::numbers::pi / 16);
        }
    }
    return sum;
}

std::vector<uint8_t> ReadAll(int32_t bytes)
{
    std::vector<uint8_t> out(bytes);
    Mdec_ReadOutput(out.data(), bytes / 4);
    return out;
}

TEST(Mdec, MacroblockDecodesToTheExpectedPixels)
{
    // Scale 1: an AC level l at a scan position with matrix entry m gives (l x m + 4) / 8.
    const std::vector<MdecTestBlock> blocks = {
        {40, {{0, 10}}},  // Cr: DC 80, column frequency 1 at 20
        {-30, {{1, -6}}}, // Cb: DC -60, row frequency 1 at (-96 + 4) / 8 = -11
        {100, {{3, 20}}}, // Y top-left: DC 200, scan 4 (row 1, column 1) at 40
        {-50, {}},        {200, {}}, {0, {}}, {1, {}}, {2, {}}, {3, {}}, // half of a second macroblock, dropped
    };
    std::array<std::array<int32_t, 64>, 6> coefficients{};
    coefficients[0][0] = 80, coefficients[0][1] = 20;
    coefficients[1][0] = -60, coefficients[1][8] = -11;
    coefficients[2][0] = 200, coefficients[2][9] = 40;
    coefficients[3][0] = -100, coefficients[4][0] = 400, coefficients[5][0] = 0;

    std::vector<uint32_t> buffer(4096);
    ASSERT_EQ(Mdec_DecodeBitstream(MdecEncoder_WriteFrame(1, blocks), buffer), 0);
    Mdec_Reset();
    ASSERT_EQ(Mdec_DecodeBlocks(buffer), MDEC_MACROBLOCK_BYTES);
    const std::vector<uint8_t> pixels = ReadAll(MDEC_MACROBLOCK_BYTES);
    const auto channel = [](double value) { return std::clamp(std::floor(value + 0.5), -128.0, 127.0) + 128; };
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t k = 0; k < 16; ++k) {
            const double cr = ReferenceIdct(coefficients[0], k / 2, r / 2);
            const double cb = ReferenceIdct(coefficients[1], k / 2, r / 2);
            const double y = ReferenceIdct(coefficients[2 + (r / 8) * 2 + k / 8], k % 8, r % 8);
            const uint8_t* p = &pixels[(r * 16 + k) * 3];
            EXPECT_NEAR(p[0], channel(y + 1.402 * cr), 1) << r << "," << k;
            EXPECT_NEAR(p[1], channel(y - 0.3437 * cb - 0.7143 * cr), 1) << r << "," << k;
            EXPECT_NEAR(p[2], channel(y + 1.772 * cb), 1) << r << "," << k;
        }
    }
}

TEST(Mdec, OutputStopsAtTheBufferOfTwelveHundredMacroblocks)
{
    const std::vector<MdecTestBlock> blocks(6 * (MDEC_MAX_MACROBLOCKS + 1), MdecTestBlock{64, {}});
    std::vector<uint32_t> buffer(1 + blocks.size());
    ASSERT_EQ(Mdec_DecodeBitstream(MdecEncoder_WriteFrame(1, blocks), buffer), 0);
    EXPECT_EQ(Mdec_DecodeBlocks(buffer), MDEC_OUTPUT_BYTES);
}

TEST(Mdec, ReadsPastThePictureGiveZeros)
{
    std::vector<uint32_t> buffer(64);
    ASSERT_EQ(Mdec_DecodeBitstream(
                  MdecEncoder_WriteFrame(1, {{0, {}}, {0, {}}, {256, {}}, {256, {}}, {256, {}}, {256, {}}}), buffer),
              0);
    Mdec_Reset();
    ASSERT_EQ(Mdec_DecodeBlocks(buffer), MDEC_MACROBLOCK_BYTES);
    ReadAll(MDEC_MACROBLOCK_BYTES - 200);
    const std::vector<uint8_t> tail = ReadAll(400);
    // DC 256 is a Y of 64 and the chroma is 0: grey 192 everywhere.
    EXPECT_EQ(std::vector<uint8_t>(tail.begin(), tail.begin() + 200), std::vector<uint8_t>(200, 192));
    EXPECT_EQ(std::vector<uint8_t>(tail.begin() + 200, tail.end()), std::vector<uint8_t>(200, 0));
    EXPECT_EQ(ReadAll(8), std::vector<uint8_t>(8, 0));
}

int s_Calls = 0;
int s_Depth = 0;
int s_MaxDepth = 0;

void ReadNextSlice()
{
    ++s_Calls;
    s_MaxDepth = std::max(s_MaxDepth, ++s_Depth);
    if (s_Calls < 3) {
        uint32_t word;
        Mdec_ReadOutput(&word, 1);
    }
    --s_Depth;
}

TEST(Mdec, OutputCallbackThatReadsAgainIsNotReentered)
{
    Mdec_Reset();
    const MdecOutputHandler previous = Mdec_SetOutputHandler(ReadNextSlice);
    uint32_t word;
    Mdec_ReadOutput(&word, 1);
    EXPECT_EQ(s_Calls, 3);
    EXPECT_EQ(s_MaxDepth, 1);
    EXPECT_EQ(Mdec_SetOutputHandler(previous), ReadNextSlice);
}

} // namespace
