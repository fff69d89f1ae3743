// The front end's test data read back: the string table through the engine's own reader over a
// test disc, the font picture through the VRAM upload, the faces file picture by picture.
#include "tests/support/front_end_pictures.h"
#include "tests/support/locale_writer.h"

#include "engine/files/archive.h"
#include "engine/core/locale.h"
#include "common/byte_order.h"
#include "platform/cradle/gpu.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LocaleWriter, TheEngineReadsTheLanguageAndEveryString)
{
    LocaleTable table;
    table.language = 3;
    table.voiceLengths = {10, -2, 300};
    table.strings = {"first", "", "third string"};
    const std::vector<uint8_t> bytes = LocaleTable_Write(table);
    EXPECT_EQ(*ByteOrder_ReadLe32(bytes, 8), 28u) << "the voice table follows the offsets";
    EXPECT_EQ(*ByteOrder_ReadLe16(bytes, 30), 0xFFFEu);
    // The engine reads disc files through the archive's reader, which needs the archive.
    ArchiveWriter archive;
    archive.AddFile("\\vael2\\game\\font.tim", FontPicture_Write());
    DiscWriter disc;
    archive.WriteTo(disc);
    disc.AddFile("\\LOCALS.TBL;1", bytes);
    ArchiveSession session(disc);
    Locale_Reset();
    Locale_Load();
    EXPECT_EQ(Locale_GetLanguage(), 3);
    EXPECT_STREQ(Locale_GetString(0), "first");
    EXPECT_STREQ(Locale_GetString(1), "");
    EXPECT_STREQ(Locale_GetString(2), "third string");
    Locale_Reset();
}

// The readable font as the engine uploads it: the letters' ink at the glyph table's places.
TEST(FrontEndPictures, TheReadableFontHoldsItsLettersAtTheGlyphRectangles)
{
    const std::vector<uint8_t> tim = ReadableFont_Write();
    ASSERT_EQ(tim.size(), 64u + FONT_PICTURE_WIDTH * FONT_PICTURE_HEIGHT / 2);
    g_VramCopy.pixels.fill(0);
    Bigfile_UploadImage(tim.data(), 512, 256, 512, 256 + 126);
    // 'X' ink, 's' shadow, '.' transparent, over a glyph's whole rectangle.
    const auto rows = [](int32_t u, int32_t v, int32_t width, int32_t height) {
        std::vector<std::string> seen;
        for (int32_t y = v; y < v + height; ++y) {
            std::string row;
            for (int32_t x = u; x < u + width; ++x) {
                const uint16_t word = g_VramCopy.pixels[(256 + y) * VRAM_WIDTH + 512 + x / 4];
                const int index = (word >> (4 * (x % 4))) & 0xF;
                row += index == FONT_INK ? 'X' : index == FONT_SHADOW ? 's' : '.';
            }
            seen.push_back(row);
        }
        return seen;
    };
    // Glyph 4, the 'e' at (37, 0, 8, 12).
    EXPECT_EQ(rows(37, 0, 8, 12),
              (std::vector<std::string>{"........", "........", "........", "........", "........", "..XXX...",
                                        ".X.ssX..", ".XXXXXs.", ".Xsssss.", "..XXX...", "...sss..", "........"}));
    // Glyph 33, the small dot at (61, 32, 3, 3), is the lower dot of the colon: on the baseline.
    EXPECT_EQ(rows(61, 32, 3, 3), (std::vector<std::string>{".X.", "..s", "..."}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(g_VramCopy.pixels[(256 + 126) * VRAM_WIDTH + 512 + i],
                  (std::array<uint16_t, 3>{0, 0x7FFF, 0x0421}[i]));
}

TEST(FrontEndPictures, TheFontPictureUploadsItsIndicesAndColours)
{
    const std::vector<uint8_t> tim = FontPicture_Write();
    ASSERT_EQ(tim.size(), 64u + FONT_PICTURE_WIDTH * FONT_PICTURE_HEIGHT / 2);
    g_VramCopy.pixels.fill(0);
    Bigfile_UploadImage(tim.data(), 512, 256, 512, 256 + 126);
    for (const auto& [u, v] : {std::pair{0, 0}, {1, 0}, {63, 0}, {0, 1}, {37, 100}, {63, 125}}) {
        const uint16_t word = g_VramCopy.pixels[(256 + v) * VRAM_WIDTH + 512 + u / 4];
        EXPECT_EQ((word >> (4 * (u % 4))) & 0xF, FontPicture_Index(u, v)) << u << ", " << v;
        EXPECT_NE(FontPicture_Index(u, v), 0);
    }
    EXPECT_EQ(FontPicture_Index(0, 0), 1);
    EXPECT_EQ(FontPicture_Index(1, 1), 9);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g_VramCopy.pixels[(256 + 126) * VRAM_WIDTH + 512 + i], FONT_PICTURE_COLOURS[i]) << i;
    EXPECT_EQ(FONT_PICTURE_COLOURS[0], 0);
    EXPECT_EQ(FONT_PICTURE_COLOURS[1], 0x7FA2);
}

TEST(FrontEndPictures, TheFacesFileHoldsFiftySixPicturesInFaceOrder)
{
    const std::vector<uint8_t> file = FacesFile_Write();
    size_t offset = 0;
    for (int face = 0; face < 8; ++face) {
        for (int frame = 0; frame < 7; ++frame) {
            ASSERT_EQ(*ByteOrder_ReadLe32(file, offset), 0x10u);
            const uint16_t w = *ByteOrder_ReadLe16(file, offset + 52 + 8);
            const uint16_t h = *ByteOrder_ReadLe16(file, offset + 52 + 10);
            EXPECT_EQ(w * 4, face == 5 ? 64 : 48);
            EXPECT_EQ(h, face == 5 ? 64 : 48);
            EXPECT_EQ(file[offset + 64] & 0xF, 1 + (face + frame) % 15) << face << " " << frame;
            offset += size_t{w} * 4 * h / 2 + 64;
        }
    }
    EXPECT_EQ(offset, file.size());
}

} // namespace
