// The readers of other discs' images and of the archives inside them.
#include "common/earlier_image.h"
#include "common/iso_image.h"
#include "common/byte_order.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Gives count * 4 bytes of test data in which byte i is (seed + i * 7) mod 256. Seed 3 starts 3,
// 10, 17, so files made with different seeds differ from their first byte on.
std::vector<uint8_t> Words(uint32_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count * 4);
    for (uint32_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// How an image stores a sector: sectorSize bytes on disk, with the user data starting dataOffset
// bytes in.
struct ImageForm {
    int dataOffset;
    int sectorSize;
};
// Plain 2048-byte sectors hold nothing but user data. In the two 2352-byte forms, 16 or 24 bytes
// come before it, and other bytes follow: 24 + 2048 = 2072.
constexpr ImageForm FORMS[] = {{0, 2048}, {16, 2352}, {24, 2352}};

// The offset is part of the file name, so the three forms can lie side by side in one folder.
// Calls with the same folder and offset share one path, so an earlier image must not be needed
// once the next is written.
std::string WriteForm(const TempFolder& folder, const DiscWriter& disc, int dataOffset)
{
    const std::string path = folder / ("image" + std::to_string(dataOffset) + ".bin");
    Disc_WriteFile(path, Disc_ImageInForm(disc.Build(), dataOffset));
    return path;
}

TEST(IsoImage, EachSectorFormReadsItsUserDataAndFindsRootFiles)
{
    TempFolder folder;
    DiscWriter disc;
    // 1500 words are 6000 bytes, so the read must skip the bytes between sectors twice and stop
    // inside the third.
    const std::vector<uint8_t> movie = Words(1500, 3); // three sectors' worth
    disc.AddFile("\\INTRO.RPL;1", movie);
    disc.AddFile("\\OUTRO.RPLX;1", Words(4, 1));
    disc.AddFile("\\lower.rpl", Words(4, 2));
    // The writer's own record of where it put the file is the reference for the extent and size
    // that the reader reports.
    const DiscFileInfo intro = disc.Find("\\INTRO.RPL;1");
    for (const ImageForm& form : FORMS) {
        SCOPED_TRACE(form.dataOffset);
        IsoImage image;
        ASSERT_EQ(Iso_OpenImage(&image, WriteForm(folder, disc, form.dataOffset).c_str()), 1);
        EXPECT_EQ(image.sectorSize, form.sectorSize);
        EXPECT_EQ(image.dataOffset, form.dataOffset);

        uint32_t extent = 0, size = 0;
        // The name is asked for without the leading backslash, without the ;1 version and in the
        // other case.
        ASSERT_EQ(Iso_FindFile(&image, "intro.rpl", &extent, &size), 1);
        EXPECT_EQ(extent, static_cast<uint32_t>(intro.sector));
        EXPECT_EQ(size, movie.size());
        std::vector<uint8_t> read(size);
        ASSERT_EQ(Iso_ReadFileBytes(&image, extent, size, read.data()), 1);
        EXPECT_EQ(read, movie);

        // This file was stored in lower case and without a version, so neither the folding of case
        // nor the ;1 may be taken for granted.
        EXPECT_EQ(Iso_FindFile(&image, "LOWER.RPL", &extent, &size), 1);
        EXPECT_EQ(Iso_FindFile(&image, "outro.rpl", &extent, &size), 0); // OUTRO.RPLX is another name
        EXPECT_EQ(Iso_FindFile(&image, "intro", &extent, &size), 0);
        // The buffer holds 6000 bytes and the request is for 1 GB, so the size has to be refused
        // before the copy runs past the buffer.
        EXPECT_EQ(Iso_ReadFileBytes(&image, extent, 1 << 30, read.data()), 0); // past the image's end
    }
}

TEST(IsoImage, ImagesThatAreNotDiscs)
{
    TempFolder folder;
    IsoImage image;
    EXPECT_EQ(Iso_OpenImage(&image, (folder / "missing.bin").c_str()), 0);
    EXPECT_EQ(Iso_OpenImage(&image, folder.path().c_str()), 0); // a folder is refused
    WriteTextFile(folder / "short.bin", "tiny");
    // Four bytes are enough to open: the sector size falls back to 2048, and the lack of a
    // directory shows up at the lookup instead.
    ASSERT_EQ(Iso_OpenImage(&image, (folder / "short.bin").c_str()), 1);
    EXPECT_EQ(image.sectorSize, 2048);
    uint32_t extent = 0, size = 0;
    EXPECT_EQ(Iso_FindFile(&image, "A", &extent, &size), 0);

    // A descriptor whose root directory claims more than 1 MB.
    DiscWriter disc;
    disc.AddFile("\\A;1", Words(4, 1));
    std::vector<uint8_t> built = disc.Build();
    // In ISO 9660 the volume descriptor is at sector 16, and its root directory record starts at
    // byte 156. The record's little-endian length is 10 bytes in, at 166 to 169. Setting byte 168
    // to 0x10 gives at least 0x100000, and a nonzero byte 166 takes it over 1 MB.
    uint8_t* descriptor = Disc_UserData(built, 16);
    descriptor[166] = 0x01;
    descriptor[168] = 0x10; // 0x100001 bytes
    Disc_WriteFile(folder / "huge.bin", built);
    ASSERT_EQ(Iso_OpenImage(&image, (folder / "huge.bin").c_str()), 1);
    EXPECT_EQ(Iso_FindFile(&image, "A", &extent, &size), 0);
}

TEST(IsoImage, Ps2DirectoryLookUp)
{
    TempFolder folder;
    DiscWriter disc;
    disc.AddFile("\\PSS\\GM2.PSS;1", Words(8, 5));
    // This finds the folder, not a file: the lookup below takes the sector and size of one
    // directory and searches that directory for a bare file name.
    const DiscFileInfo pss = disc.Find("\\PSS");
    const std::string path = WriteForm(folder, disc, 0);
    HostFile file = FileSearch_OpenRegular(path.c_str(), "rb");
    ASSERT_TRUE(file);
    uint32_t extent = 0, size = 0;
    ASSERT_EQ(Iso_FindInPs2Image(file.get(), pss.sector, pss.size, "gm2.pss", &extent, &size), 1);
    EXPECT_EQ(extent, static_cast<uint32_t>(disc.Find("\\PSS\\GM2.PSS;1").sector));
    EXPECT_EQ(size, 32u);
    // Both ends of the size check: an empty directory, and 1048577 bytes, which is one more than 1
    // MB.
    EXPECT_EQ(Iso_FindInPs2Image(file.get(), pss.sector, 0, "gm2.pss", &extent, &size), 0);
    EXPECT_EQ(Iso_FindInPs2Image(file.get(), pss.sector, 1048577, "gm2.pss", &extent, &size), 0);
    const uint8_t word[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(Iso_ReadU32Le(word), 0x12345678u);
}

// Independent values: worked by hand from the hash's definition.
TEST(ArchiveHash, KnownPathsAndBytesOutsideTheLetters)
{
    // The expected values fit this layout: count of hashed characters << 27, sum of (upper-case
    // character - 26) << 15, an XOR << 3, and the extension's index in the low bits. For the XOR,
    // each value is multiplied by its distance from the end. For "abc" the values are 39, 40 and
    // 41: the sum is 120 and the XOR is 78 ^ 40 ^ 0 = 102, so 3 << 27 | 120 << 15 | 102 << 3 =
    // 0x183C0330. With skip set, backslashes drop out, so \ab\c.snf differs from it just in the
    // index, 6.
    struct Case {
        const char* path;
        bool skip;
        uint32_t hash;
    } cases[] = {
        {"\\A.drm", true, 0x08138000},
        {"a.DRM", true, 0x08138000},
        {"\\ab\\c.snf", true, 0x183C0336},
        {"abc", true, 0x183C0330},
        {"a.xyz", true, 0x287C0718}, // an unlisted extension is hashed with the rest,
                                     // index 0
        {"\x01", true, 0x08738000},  // (1 - 26) mod 256 = 231
        {"\xC8", true, 0x08570000},  // (200 - 26) = 174, read as an unsigned byte
        {"\\A.drm", false, 0x10348210},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Earlier_HashPath(c.path, c.skip), c.hash) << c.path;
}

// The contents that the archive tests share. The three byte sets differ in length (20, 2800 and 12
// bytes) and in seed, so a wrong entry cannot pass for the right one. The second is longer than a
// 2048-byte sector.
struct ProtoDisc {
    TempFolder folder;
    const std::vector<uint8_t> first = Words(5, 10);
    const std::vector<uint8_t> second = Words(700, 20);
    const std::vector<uint8_t> area = Words(3, 30);

    // Returns a fresh archive on each call, so a test can damage the bytes built from one without
    // changing the next.
    ArchiveWriter Archive() const
    {
        ArchiveWriter archive;
        archive.AddFile("\\vael2\\one.dat", first);
        archive.AddFile("\\vael2\\object\\two.drm", second);
        archive.AddAreaFile("under1", "\\vael2\\one.dat", area); // the same hash, later in the archive
        return archive;
    }
    // Puts the archive on a disc behind another file, so it has to be found by name and not by its
    // place. The path returned depends on the offset alone, so a second call with that offset
    // reuses it.
    std::string Write(const std::vector<uint8_t>& bigfile, int dataOffset, const char* name = "\\BIGFILE.DAT;1")
    {
        DiscWriter disc;
        disc.AddFile("\\SYSTEM.CNF;1", Words(4, 0));
        disc.AddFile(name, bigfile);
        return WriteForm(folder, disc, dataOffset);
    }
};

TEST(ArchiveImage, BothLayoutsInEveryFormGiveTheFirstEntryOfAHash)
{
    ProtoDisc p;
    for (const bool flat : {false, true}) {
        for (const ImageForm& form : FORMS) {
            SCOPED_TRACE(std::to_string(flat) + " " + std::to_string(form.dataOffset));
            const ArchiveWriter archive = p.Archive();
            const std::string image = p.Write(flat ? archive.BuildFlat() : archive.Build(), form.dataOffset);
            const auto opened = Earlier_OpenImage(image.c_str());
            ASSERT_TRUE(opened);
            EXPECT_EQ(opened->flatLayout, flat);
            EXPECT_EQ(opened->sectorSize, form.sectorSize);
            // Both entries for one.dat are kept, although they share a hash.
            ASSERT_EQ(opened->entries.size(), 3u);
            // The comparison is a strict less-than, so the two equal hashes may stand next to each
            // other without counting as unsorted.
            EXPECT_TRUE(
                std::is_sorted(opened->entries.begin(), opened->entries.end(),
                               [](const DiscArchiveEntry& a, const DiscArchiveEntry& b) { return a.hash < b.hash; }));

            // The 20 bytes of the first entry must come back, not the 12 of the area's, so sorting
            // by hash must not lose which of two equal entries came first in the archive.
            EXPECT_EQ(Earlier_ReadProtoFile(image.c_str(), "\\vael2\\one.dat"), p.first);
            EXPECT_EQ(Earlier_ReadProtoFile(image.c_str(), "\\VAEL2\\OBJECT\\TWO.DRM"), p.second);
            EXPECT_TRUE(Earlier_ReadProtoFile(image.c_str(), "\\vael2\\three.dat").empty());
        }
    }
}

TEST(ArchiveImage, ArchiveNameAndBrokenDirectories)
{
    ProtoDisc p;
    // Only the first 11 characters of the name count.
    EXPECT_TRUE(Earlier_OpenImage(p.Write(p.Archive().Build(), 24, "\\BIGFILE.DATX;1").c_str()));
    // BIGFILE.DAT has exactly 11 characters. Here the eleventh is the semicolon instead of T, so
    // the name does not match.
    EXPECT_FALSE(Earlier_OpenImage(p.Write(p.Archive().Build(), 24, "\\BIGFILE.DA;1").c_str()));

    // Each row overwrites one 32-bit word, at a byte offset into the archive, and gives the number
    // of entries that should survive. An impossible group count stops the image from opening. A
    // bad directory loses just its own entries: 2 global ones remain without the area's, and 1
    // area entry remains without the global ones.
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        size_t entriesLeft; // 0: the image does not open
    } cases[] = {
        {"no groups", 0, 0, 0},
        {"too many groups", 0, 65537, 0},
        {"the area's directory past the archive's end", 16, 0x7FFFF800, 2},
        {"a global directory of 70000 rows", 2048, 70000, 1},
        {"a global directory of 0 rows", 2048, 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bigfile = p.Archive().Build();
        ByteOrder_WriteLe32(bigfile, c.offset, c.value);
        const auto opened = Earlier_OpenImage(p.Write(bigfile, 0).c_str());
        EXPECT_EQ(opened ? opened->entries.size() : 0, c.entriesLeft) << c.what;
    }
    // A file whose row claims bytes past the archive.
    std::vector<uint8_t> bigfile = p.Archive().Build();
    // The global directory starts at 2048 with its row count. Skipping those 4 bytes and the first
    // word of the first row reaches that row's length, which becomes 256 MB.
    ByteOrder_WriteLe32(bigfile, 2048 + 4 + 4, 0x10000000);
    EXPECT_TRUE(Earlier_ReadProtoFile(p.Write(bigfile, 0).c_str(), "\\vael2\\one.dat").empty());
}

TEST(ArchiveImage, FlatArchivesHashTheirBackslashes)
{
    EXPECT_NE(Earlier_HashPath("\\vael2\\one.dat", false), Earlier_HashPath("\\vael2\\one.dat", true));
    ProtoDisc p;
    const std::string image = p.Write(p.Archive().BuildFlat(), 16);
    const auto opened = Earlier_OpenImage(image.c_str());
    ASSERT_TRUE(opened);
    // This is the hash with backslashes left out. No entry of a flat archive may carry it, so a
    // lookup there has to hash the path with the flag false.
    const int32_t engineHash = static_cast<int32_t>(Earlier_HashPath("\\vael2\\one.dat", true));
    for (const DiscArchiveEntry& entry : opened->entries)
        EXPECT_NE(entry.hash, engineHash);
}

} // namespace
