// The writers of other discs' image forms, mod folders and areas indexes, read back.
#include "common/byte_order.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/mods_folder.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a disc image, a flat archive, a mod folder and an areas index in small fixed cases, then
// compares the resulting bytes, files and text with literal expectations. Each test makes its own
// writer, and the folder test writes beneath a temporary folder before reading back.
TEST(DiscWriter, ImageFormsKeepTheUserData)
{
    DiscWriter disc;
    // 3000 bytes exceed one sector's 2048 bytes of user data, so the file's contents run into a
    // second sector.
    disc.AddFile("\\A.DAT;1", std::string(3000, 'a'));
    std::vector<uint8_t> built = disc.Build();
    const size_t sectors = built.size() / DISC_SECTOR_SIZE;
    const std::vector<uint8_t> plain = Disc_ImageInForm(built, 0);
    // The form number is the offset of the user data within a sector: 0 leaves bare 2048-byte
    // sectors, 16 puts a header in front, and 24 returns the built image unchanged.
    const std::vector<uint8_t> mode1 = Disc_ImageInForm(built, 16);
    ASSERT_EQ(plain.size(), sectors * 2048);
    ASSERT_EQ(mode1.size(), built.size());
    EXPECT_EQ(Disc_ImageInForm(built, 24), built);
    for (size_t n = 0; n < sectors; ++n) {
        const uint8_t* user = Disc_UserData(built, static_cast<int32_t>(n));
        EXPECT_EQ(std::memcmp(&plain[n * 2048], user, 2048), 0) << n;
        EXPECT_EQ(std::memcmp(&mode1[n * DISC_SECTOR_SIZE + 16], user, 2048), 0) << n;
        EXPECT_EQ(std::memcmp(&mode1[n * DISC_SECTOR_SIZE], &built[n * DISC_SECTOR_SIZE], 12), 0) << n; // sync
        EXPECT_EQ(mode1[n * DISC_SECTOR_SIZE + 15], 1) << n;
    }
    EXPECT_THROW(Disc_ImageInForm(built, 8), std::runtime_error);
}

TEST(ArchiveWriter, FlatLayoutRowsPointAtTheFiles)
{
    ArchiveWriter archive;
    archive.AddFile("\\one.dat", std::vector<uint8_t>(8, 1));
    archive.AddAreaFile("under1", "\\two.dat", std::vector<uint8_t>(4, 2));
    const std::vector<uint8_t> flat = archive.BuildFlat();
    EXPECT_EQ(ByteOrder_ReadLe32(flat, 0), 2u);
    EXPECT_EQ(ByteOrder_ReadLe32(flat, 8), 8u);     // size of the first row
    EXPECT_EQ(ByteOrder_ReadLe32(flat, 16), 2048u); // its offset
    // Rows are 24 bytes long and start after the 4-byte count, with the offset 12 bytes in: 4 + 24
    // + 12 = 40 is the second row's. Its file starts at 4096 although the first holds only 8
    // bytes.
    EXPECT_EQ(ByteOrder_ReadLe32(flat, 4 + 24 + 12), 4096u);
    EXPECT_EQ(flat[2048], 1);
    EXPECT_EQ(flat[4096], 2);
}

TEST(ModsFolder, ModsAndIndexesLieWhereTheGameLooks)
{
    TempFolder program;
    ModsFolder_WriteMod(program.path(), "m", "name=M\n", {{"\\vael2\\a.tim", {1, 2, 3, 4}}});
    EXPECT_EQ(ReadTextFile(program / "mods/m/mod.ini"), "name=M\n");
    EXPECT_EQ(ReadTextFile(program / "mods/m/vael2/a.tim"), std::string("\x01\x02\x03\x04"));
    EXPECT_EQ(ModsFolder_UnitsText({{"new1", "old1"}}), "new1 = old1\n");

    AreaIndexWriter index;
    index.Unit("under12", 1);
    index.Unit("cathy5");
    index.File("\\vael2\\b.drm", {1, 0, 0, 0, 2});
    // The last argument makes this an "object" line instead of a "file" line; with no bytes, both
    // its numbers are 0.
    index.File("\\vael2\\c.crm", {}, true);
    index.Format(1);
    index.Write(program.path(), "1999-02-16");
    const std::string areas = AreaIndexWriter::AreasFolder(program.path(), "1999-02-16");
    EXPECT_EQ(areas, program / "proto/1999-02-16/areas");
    EXPECT_EQ(ReadTextFile(areas + "/index.txt"), "unit under12 1\r\nunit cathy5\r\nfile \\vael2\\b.drm 5 3\r\n"
                                                  "object \\vael2\\c.crm 0 0\r\nversion 4\r\nformat 1\r\n");
    EXPECT_EQ(ReadTextFile(areas + "/vael2/b.drm").size(), 5u);
}

} // namespace
