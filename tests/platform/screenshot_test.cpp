// Screenshots: the PNG writer byte for byte and read back by an independent decoder, the
// screenshot names, and the BMP pictures the right way up.
#include "common/program_folder.h"
#include "platform/screenshot.h"
#include "tests/support/test_files.h"
#include "tests/support/text_pattern.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

// Turns file text into unsigned bytes, so that values such as 0x89 compare equal to the expected
// table even where char is signed.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Tries the PATH folders in order and returns the first hit as a full path, or an empty string
// when no folder has the program. Without a PATH only /usr/bin is searched.
std::string FindOnPath(const char* program)
{
    std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    std::string folder;
    while (std::getline(path, folder, ':')) {
        if (FileExists(folder + "/" + program))
            return folder + "/" + program;
    }
    return "";
}

TEST(Screenshot, OneRedPixelGivesTheKnownFile)
{
    TempFolder folder;
    // The alpha of 77 must not reach the file, which holds RGB only.
    const uint8_t red[4] = {255, 0, 0, 77};
    ASSERT_EQ(Shot_WritePng((folder / "red.png").c_str(), red, 1, 1), 1);
    // IDAT's 15 bytes are the 2-byte zlib header, 5 bytes of block header, 4 of data and 4 of
    // checksum. The data is the row's filter byte 0 and then FF 00 00; its length 4 is stored as
    // 04 00, followed by its complement FB FF.
    const std::vector<uint8_t> expected = {
        0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A,                                                    // signature
        0,    0,    0,    13,   'I',  'H',  'D',  'R',  0,    0,    0,    1,    0, 0, 0, 1, 8, 2, 0, 0, 0, // 1 x 1 RGB
        0x90, 0x77, 0x53, 0xDE,                                                                            //
        0,    0,    0,    15,   'I',  'D',  'A',  'T',                                                     //
        0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0x00, 0x00, // one stored block
        0x03, 0x01, 0x01, 0x00,                                           // Adler-32
        0x8D, 0x1D, 0xE5, 0x82,                                           //
        0,    0,    0,    0,    'I',  'E',  'N',  'D',  0xAE, 0x42, 0x60, 0x82,
    };
    EXPECT_EQ(Bytes(ReadTextFile(folder / "red.png")), expected);
}

// The decoder checks every CRC, the zlib stream with its checksum, the header and the row
// filters, and writes the RGB bytes it found.
const char* const PYTHON_PNG_READER = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, header = 8, b'', None
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    assert struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])[0] == zlib.crc32(kind + body), kind
    if kind == b'IHDR': header = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + length
width, height = header[0], header[1]
assert header[2:] == (8, 2, 0, 0, 0)
raw = zlib.decompress(idat)
assert len(raw) == height * (3 * width + 1)
rgb = b''.join(raw[y * (3 * width + 1) + 1:(y + 1) * (3 * width + 1)] for y in range(height))
assert all(raw[y * (3 * width + 1)] == 0 for y in range(height))
open(sys.argv[2], 'wb').write(rgb)
)";

TEST(Screenshot, LargerPictureIsReadBackPixelExactInStoredBlocks)
{
    // 70 rows of 333 pixels make 70 000 raw bytes: one full stored block and one of 4465.
    const int32_t width = 333, height = 70;
    std::vector<uint8_t> pixels(width * height * 4);
    std::string rgb;
    for (int32_t i = 0; i < width * height; ++i) {
        // Each channel steps by a different amount, and the i >> 8 term shifts the pattern every
        // 256 pixels, so swapped channels or misplaced rows show up. Pixel 0 is 0, 91, 182 with
        // alpha 17.
        for (int32_t c = 0; c < 4; ++c)
            pixels[i * 4 + c] = static_cast<uint8_t>(i * (c + 3) + (i >> 8) * 17 + c * 91);
        // Only the first three bytes are kept, as the reader script returns the picture without
        // alpha.
        rgb.append(reinterpret_cast<const char*>(&pixels[i * 4]), 3);
    }
    TempFolder folder;
    const std::string png = folder / "big.png";
    ASSERT_EQ(Shot_WritePng(png.c_str(), pixels.data(), width, height), 1);

    const std::string file = ReadTextFile(png);
    // The signature takes 8 bytes, the IHDR chunk 25 (length 4, type 4, body 13, CRC 4) and IDAT's
    // length and type 8, so the zlib stream starts at byte 41.
    const size_t zlibStart = 8 + 25 + 8;
    // Without the cast a signed char of 0xFF would extend to a negative int and spoil the 16-bit
    // values put together below.
    const auto at = [&file](size_t i) { return static_cast<uint8_t>(file[i]); };
    EXPECT_EQ(at(zlibStart + 2), 0); // not the last block
    EXPECT_EQ(at(zlibStart + 3) | at(zlibStart + 4) << 8, 65535);
    EXPECT_EQ(at(zlibStart + 5) | at(zlibStart + 6) << 8, 0);
    // Skips the 2-byte zlib header, the first block's 5-byte header and its 65535 data bytes. The
    // block found there is the last: 70000 - 65535 = 4465 bytes remain.
    const size_t second = zlibStart + 2 + 5 + 65535;
    EXPECT_EQ(at(second), 1);
    EXPECT_EQ(at(second + 1) | at(second + 2) << 8, 4465);
    EXPECT_EQ(at(second + 3) | at(second + 4) << 8, 0xFFFF ^ 4465);

    const std::string python = FindOnPath("python3");
    ASSERT_FALSE(python.empty()) << "python3 is needed to read the PNG back";
    WriteTextFile(folder / "read_png.py", PYTHON_PNG_READER);
    const ProcessResult r = RunProgram(python, {folder / "read_png.py", png, folder / "rgb"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A plain comparison, so that a mismatch does not print two strings of 69930 binary bytes.
    EXPECT_TRUE(ReadTextFile(folder / "rgb") == rgb);
}

TEST(Screenshot, BadSizesAndPathsAreFailures)
{
    TempFolder folder;
    const uint8_t pixel[4] = {};
    EXPECT_EQ(Shot_WritePng((folder / "none/x.png").c_str(), pixel, 1, 1), 0);
    EXPECT_EQ(Shot_WritePng((folder / "x.png").c_str(), pixel, 0, 1), 0);
    // The byte count of such a picture does not fit in 32 bits, and only one pixel exists, so the
    // size has to be refused before any pixel is read.
    EXPECT_EQ(Shot_WritePng((folder / "x.png").c_str(), pixel, 0x7FFFFFFF, 0x7FFFFFFF), 0);
}

TEST(Screenshot, NamesInTheSameSecondGetNumbers)
{
    TempFolder folder;
    const char* stamp = "2024-05-06_07-08-09";
    char path[1024];
    const std::string first = folder / "brenmoriat_2024-05-06_07-08-09.png";
    Shot_ChooseName(path, sizeof(path), folder.path().c_str(), stamp);
    EXPECT_EQ(path, first);
    // An empty file is enough to take the name, since the choice depends on which files exist. The
    // first repeat gets _2, not _1.
    WriteTextFile(first, "");
    Shot_ChooseName(path, sizeof(path), folder.path().c_str(), stamp);
    EXPECT_EQ(path, folder / "brenmoriat_2024-05-06_07-08-09_2.png");
    WriteTextFile(path, "");
    Shot_ChooseName(path, sizeof(path), folder.path().c_str(), stamp);
    EXPECT_EQ(path, folder / "brenmoriat_2024-05-06_07-08-09_3.png");
}

TEST(Screenshot, SavedInTheProgramsScreenshotsFolder)
{
    char programFolder[1024];
    Port_ProgramFolder(programFolder, sizeof(programFolder));
    const std::string folder = std::string(programFolder) + "/screenshots";
    // Looked up before the child saves, because saving can create the folder. The cleanup at the
    // end removes the folder only if this test brought it into being.
    const bool folderWasThere = FileExists(folder);
    // The child's standard output is captured, and the path it prints is the only way to learn the
    // name, which depends on the time of the save.
    const ProcessResult r = RunInChildProcess([] {
        const uint8_t pixels[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
        Shot_SavePng(pixels, 2, 2);
        return 0;
    });
    const std::string saved = "[brenmoriat] screenshot saved: ";
    // rfind from position 0 matches only at the start, so this checks the prefix and the folder
    // together.
    ASSERT_EQ(r.out.rfind(saved + folder, 0), 0u) << r.out;
    const size_t end = r.out.find('\n');
    const std::string path = r.out.substr(saved.size(), end - saved.size());
    // The notice says so once the file is written.
    EXPECT_EQ(r.out.substr(end + 1), "[brenmoriat] Screenshot saved\n");
    EXPECT_TRUE(TextPattern("/brenmoriat_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}(_[0-9]+)?\\.png")
                    .Match(path.substr(folder.size())))
        << path;
    // Starts at 1 because the signature's first byte is 0x89, before the letters.
    EXPECT_EQ(ReadTextFile(path).substr(1, 3), "PNG");
    std::filesystem::remove(path);
    if (!folderWasThere)
        std::filesystem::remove(folder);
}

// A picture that cannot be written is never reported as saved.
TEST(Screenshot, APictureThatCannotBeWrittenIsNotNoticedAsSaved)
{
    // A width of 0 makes the write fail after a name was chosen, so the first line still gives the
    // path that was tried.
    const ProcessResult r = RunInChildProcess([] {
        const uint8_t pixel[4] = {};
        Shot_SavePng(pixel, 0, 1);
        return 0;
    });
    EXPECT_TRUE(TextPattern("\\[brenmoriat\\] screenshot could not be saved: [^\n]*\\.png\n"
                            "\\[brenmoriat\\] Screenshot could not be saved\n")
                    .Match(r.out))
        << r.out;
}

TEST(Screenshot, BmpComesOutTheRightWayUp)
{
    // Two columns, three rows; rows as OpenGL reads them, bottom row first.
    const uint8_t bottomFirst[] = {
        0,   0,   200, 255, 0,   0,   201, 255, // bottom row: red
        0,   150, 0,   255, 0,   151, 0,   255, // middle: green
        100, 0,   0,   255, 101, 0,   0,   255, // top: blue
    };
    TempFolder folder;
    // The same bytes are written both ways: with bottomUp the first input row ends up at the
    // bottom of the picture, without it at the top. The second column is one higher than the
    // first, so a left-right mirror would fail too.
    for (const bool bottomUp : {true, false}) {
        const std::string path = folder / "shot.bmp";
        ASSERT_EQ(Shot_WriteBmp(path.c_str(), bottomFirst, 2, 3, bottomUp), 1);
        SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
        ASSERT_NE(loaded, nullptr) << SDL_GetError();
        // A loaded BMP may have another channel order or no alpha; after the conversion each pixel
        // is the bytes R, G, B, A.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        ASSERT_EQ(rgba->w, 2);
        ASSERT_EQ(rgba->h, 3);
        const auto* p = static_cast<const uint8_t*>(rgba->pixels);
        const uint8_t* topLeft = p;
        // Third row, second pixel. The row step is the pitch, as SDL may pad rows beyond width x 4
        // bytes.
        const uint8_t* bottomRight = p + 2 * rgba->pitch + 4;
        if (bottomUp) {
            EXPECT_EQ((std::vector<int>{topLeft[0], topLeft[1], topLeft[2]}), (std::vector<int>{0, 0, 100}));
            EXPECT_EQ((std::vector<int>{bottomRight[0], bottomRight[1], bottomRight[2]}),
                      (std::vector<int>{201, 0, 0}));
        } else {
            EXPECT_EQ((std::vector<int>{topLeft[0], topLeft[1], topLeft[2]}), (std::vector<int>{200, 0, 0}));
            EXPECT_EQ((std::vector<int>{bottomRight[0], bottomRight[1], bottomRight[2]}),
                      (std::vector<int>{0, 0, 101}));
        }
        SDL_FreeSurface(rgba);
        SDL_FreeSurface(loaded);
    }
}

} // namespace
