// The CD unit's file search over discs from the test-disc writer, whole and broken.
#include "platform/cradle/cd_search.h"

#include "platform/cd_image.h"
#include "tests/support/disc_writer.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// A test edits `image` in memory and calls Use() to put it on disk, so an edit made after Use()
// stays unseen until Use() runs again. `disc` keeps answering Find() with the positions it laid
// out, whatever is patched into `image`.
struct SearchDisc {
    TempFolder folder;
    DiscWriter disc;
    std::vector<uint8_t> image;

    SearchDisc()
    {
        // 6149 bytes: three full sectors and 5 bytes of a fourth, so a size rounded to whole
        // sectors would not match.
        disc.AddFile("\\BIGFILE.DAT;1", std::string(3 * 2048 + 5, 'b'));
        disc.AddFile("\\ABCDEFGHIJKL.B;1", "sixteen");
        disc.AddFile("\\EMPTY.BIN;1", "");
        disc.AddFile("\\A\\B\\DEEP.BIN;1", "deep");
        // XA audio sectors carry 2324 data bytes instead of 2048, yet the search must report the
        // file's size as 2048 for each sector.
        const std::vector<uint8_t> adpcm(2324, 0x11);
        disc.AddSectors("\\VOICE\\VOICE07.XA;1",
                        {Disc_XaAudioSector(1, 0, 0x01, adpcm), Disc_XaAudioSector(1, 1, 0x01, adpcm)});
        image = disc.Build();
    }

    // Writes the image as it stands now and makes it the CD unit's.
    void Use(size_t keepBytes = SIZE_MAX)
    {
        const std::string path = folder / "disc.bin";
        // The default SIZE_MAX is clamped to the image's size and writes it whole; a smaller value
        // cuts the file there. `image` itself is never shortened, so one disc can be written at
        // several lengths in turn.
        Disc_WriteFile(path, std::vector<uint8_t>(image.begin(), image.begin() + std::min(keepBytes, image.size())));
        Cd_SetImage(path.c_str(), 0, 0);
        // Whatever Cd_Init prints is captured and dropped to keep it out of the test log.
        testing::internal::CaptureStdout();
        Cd_Init();
        testing::internal::GetCapturedStdout();
    }

    // Points into `image`, so writes through it change the disc that the next Use() writes.
    uint8_t* Root() { return Disc_UserData(image, DISC_ROOT_SECTOR); }
};

std::optional<CdFileEntry> Search(const char* path)
{
    CdFileEntry entry;
    // The entry starts as non-zero junk, so the zero check below passes only if the failed search
    // cleared it.
    std::memset(&entry, 0x5A, sizeof(entry));
    if (CdFileEntry* found = CdSearchFile(&entry, path)) {
        EXPECT_EQ(found, &entry);
        return entry;
    }
    const CdFileEntry zero{};
    EXPECT_EQ(std::memcmp(&entry, &zero, sizeof(entry)), 0) << "a failed search leaves the entry zeroed";
    return std::nullopt;
}

int32_t SectorOf(const CdFileEntry& entry)
{
    return CdImage_MsfToSector(&entry.location);
}

TEST(CdSearch, FindsFilesInTheRootAndInFolders)
{
    SearchDisc d;
    d.Use();
    // `path` is what is searched for, `written` the full name under which the disc writer knows
    // the file, and `name` what the entry must hold.
    struct Case {
        const char* path;
        const char* written;
        const char* name;
    };
    const Case found[] = {
        {"\\BIGFILE.DAT;1", "\\BIGFILE.DAT;1", "BIGFILE.DAT;1"},
        {"BIGFILE.DAT;1", "\\BIGFILE.DAT;1", "BIGFILE.DAT;1"},
        {"\\VOICE\\VOICE07.XA;1", "\\VOICE\\VOICE07.XA;1", "VOICE07.XA;1"},
        {"\\A\\B\\DEEP.BIN;1", "\\A\\B\\DEEP.BIN;1", "DEEP.BIN;1"},
        {"\\EMPTY.BIN;1", "\\EMPTY.BIN;1", "EMPTY.BIN;1"},
        {"\\ABCDEFGHIJKL.B;1", "\\ABCDEFGHIJKL.B;1", "ABCDEFGHIJKL.B;"}, // the entry keeps 15
    };
    for (const Case& c : found) {
        SCOPED_TRACE(c.path);
        const std::optional<CdFileEntry> entry = Search(c.path);
        ASSERT_TRUE(entry);
        const DiscFileInfo info = d.disc.Find(c.written);
        EXPECT_EQ(SectorOf(*entry), info.sector);
        EXPECT_EQ(entry->location.track, 0);
        EXPECT_EQ(entry->size, info.size);
        EXPECT_STREQ(entry->name, c.name);
    }
    EXPECT_EQ(Search("\\EMPTY.BIN;1")->size, 0u);
    EXPECT_EQ(Search("\\VOICE\\VOICE07.XA;1")->size, 2u * 2048);

    // A name matches only in full: the version suffix, upper case and the right folder are all
    // needed, a folder is no result, and just one leading backslash may be left out, not doubled.
    for (const char* missing : {"\\BIGFILE.DAT", "\\bigfile.dat;1", "\\VOICE", "\\VOICE\\", "\\NOPE\\X;1", "", "\\A\\B",
                                "\\A\\DEEP.BIN;1", "\\\\BIGFILE.DAT;1"}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(Search(missing));
    }
}

TEST(CdSearch, LocationIsTheFilesOwnSectorHeader)
{
    SearchDisc d;
    const int32_t sector = d.disc.Find("\\BIGFILE.DAT;1").sector;
    // User data starts at byte 24 of a raw sector, so 12 bytes back is byte 12, just after the
    // sync pattern, where the header's minute, second and sector lie.
    uint8_t* header = Disc_UserData(d.image, sector) - 12;
    // These values do not belong to the file's real position, so a location computed from the
    // directory record would fail the test.
    header[0] = 0x12;
    header[1] = 0x34;
    header[2] = 0x56;
    d.Use();
    const std::optional<CdFileEntry> entry = Search("\\BIGFILE.DAT;1");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->location.minute, 0x12);
    EXPECT_EQ(entry->location.second, 0x34);
    EXPECT_EQ(entry->location.sector, 0x56);
}

// The root's "." and ".." records take 48 bytes each; its first name's record follows them.
constexpr int FIRST_NAME_RECORD = 96;

TEST(CdSearch, RecordsAfterAnEndOfDirectoryAreNotSearched)
{
    SearchDisc d;
    // A record's first byte is its length, and zero means that no more records follow. The later
    // records are still intact, so finding one would mean the walk went on.
    d.Root()[FIRST_NAME_RECORD] = 0;
    d.Use();
    EXPECT_FALSE(Search("\\BIGFILE.DAT;1"));
    EXPECT_FALSE(Search("\\VOICE\\VOICE07.XA;1"));
}

// The record of the third name of the root (A, ABCDEFGHIJKL.B;1, BIGFILE.DAT;1 sort before it).
uint8_t* BigfileRecord(SearchDisc& d)
{
    uint8_t* record = d.Root() + FIRST_NAME_RECORD;
    // Each record starts with its own length, so adding it steps to the next: first over A, then
    // over ABCDEFGHIJKL.B;1.
    record += record[0];
    return record + record[0];
}

// A root sector holding ".", "..", skipped filler records and then BIGFILE's 60-byte record
// at byte 1988, whose length and identifier length each case sets. Only a record that holds
// its identifier and ends inside the sector counts.
TEST(CdSearch, ARecordThatLiesAboutItsLengthEndsTheWalk)
{
    SearchDisc d;
    const uint8_t* original = BigfileRecord(d);
    ASSERT_EQ(original[0], 60);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(original + 33), 13), "BIGFILE.DAT;1");
    // A copy is needed because `original` points into the root sector, which each case below
    // wipes.
    const std::vector<uint8_t> bigfile(original, original + 60);
    constexpr int AT = 2048 - 60;

    struct Case {
        uint8_t length;
        uint8_t identifierLength;
        bool found;
    };
    // The identifier starts at byte 33. Length 60 ends exactly at 2048; 61 would end at 2049,
    // outside the sector; 45 is one short of 33 + 13 = 46; and an identifier of 200 would need 233
    // bytes.
    for (const Case c : {Case{60, 13, true}, Case{61, 13, false}, Case{45, 13, false}, Case{60, 200, false}}) {
        SCOPED_TRACE(testing::Message() << int(c.length) << " " << int(c.identifierLength));
        uint8_t* root = d.Root();
        std::memset(root + FIRST_NAME_RECORD, 0, 2048 - FIRST_NAME_RECORD);
        // The body writes the length that the loop then steps by. From 96 to 1988 this makes seven
        // fillers of 238 bytes and a last one of 226, ending exactly where BIGFILE's record
        // begins.
        for (int filler = FIRST_NAME_RECORD; filler < AT; filler += root[filler])
            root[filler] = static_cast<uint8_t>(std::min(238, AT - filler));
        std::memcpy(root + AT, bigfile.data(), bigfile.size());
        root[AT] = c.length;
        root[AT + 32] = c.identifierLength;
        d.Use();
        EXPECT_EQ(Search("\\BIGFILE.DAT;1").has_value(), c.found);
    }
}

TEST(CdSearch, BrokenImagesGiveNotFound)
{
    {
        SCOPED_TRACE("an extent past the image's end");
        SearchDisc d;
        // Bytes 2 to 5 of a record hold the file's first sector, which becomes 0xFFFFFFFF here, or
        // -1 if read as signed.
        std::memset(BigfileRecord(d) + 2, 0xFF, 4);
        d.Use();
        EXPECT_FALSE(Search("\\BIGFILE.DAT;1"));
    }
    {
        SCOPED_TRACE("a folder's extent past the end");
        SearchDisc d;
        // 0x7F7F7F7F stays positive when signed, so this tests the upper bound alone. Only paths
        // through A fail; BIGFILE, recorded after A in the root, is still found.
        std::memset(d.Root() + FIRST_NAME_RECORD + 2, 0x7F, 4); // the folder A
        d.Use();
        EXPECT_FALSE(Search("\\A\\B\\DEEP.BIN;1"));
        EXPECT_TRUE(Search("\\BIGFILE.DAT;1"));
    }
    SearchDisc d;
    const size_t fileStart = static_cast<size_t>(d.disc.Find("\\BIGFILE.DAT;1").sector) * DISC_SECTOR_SIZE;
    // The cuts leave an empty file, one ending inside sector 22, and one ending 100 bytes into
    // BIGFILE's first sector. In the last case the header bytes are present, but a partial sector
    // must not count.
    for (const size_t keep : {size_t{0}, size_t{22 * 2352 + 1000}, fileStart + 100}) {
        SCOPED_TRACE(testing::Message() << "truncated to " << keep);
        d.Use(keep);
        EXPECT_FALSE(Search("\\BIGFILE.DAT;1"));
    }
}

TEST(CdSearch, WithoutAnOpenImageTheSearchWarns)
{
    TempFolder folder;
    const std::string missing = folder / "missing.bin";
    Cd_SetImage(missing.c_str(), 0, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Cd_Init(), 1);
    CdFileEntry entry;
    EXPECT_EQ(CdSearchFile(&entry, "\\BIGFILE.DAT;1"), nullptr);
    // One capture spans both calls, so the order is checked too: the open failure comes first,
    // then the search's warning.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Cradle] [OpenBinaryImageFile] - CD image '" + missing +
                  "' not found.\n[Cradle] WARNING - CD subsystem is not initialized yet!\n");
}

TEST(CdSearch, PositionsAndPathComponents)
{
    struct Case {
        int32_t sector;
        CdLocation location;
    };
    // A position is the sector plus 150, split at 75 sectors a second and written in BCD. 224 +
    // 150 = 374 = 4 * 75 + 74 gives 00:04:74; -150 is the lowest position, and 449849 gives
    // 99:59:74, the highest.
    for (const Case c :
         {Case{0, {0x00, 0x02, 0x00, 0}}, Case{4350, {0x01, 0x00, 0x00, 0}}, Case{224, {0x00, 0x04, 0x74, 0}},
          Case{-150, {0x00, 0x00, 0x00, 0}}, Case{449849, {0x99, 0x59, 0x74, 0}}}) {
        SCOPED_TRACE(c.sector);
        CdLocation location{0, 0, 0, 0};
        EXPECT_EQ(Cd_IntToPos(c.sector, &location), &location);
        // Three bytes cover minute, second and sector; the track is left out.
        EXPECT_EQ(std::memcmp(&location, &c.location, 3), 0);
        EXPECT_EQ(CdImage_MsfToSector(&location), c.sector);
    }

    // The extra byte holds the terminator when a component is cut at its full 16 characters.
    char component[CD_PATH_COMPONENT_LENGTH + 1];
    EXPECT_EQ(Cd_CopyPathComponent(component, "VOICE\\VOICE01.XA;1"), 5);
    EXPECT_STREQ(component, "VOICE");
    EXPECT_EQ(Cd_CopyPathComponent(component, "A_NAME_LONGER_THAN_16;1"), 16);
    EXPECT_STREQ(component, "A_NAME_LONGER_TH");
    EXPECT_EQ(Cd_CopyPathComponent(component, ""), 0);

    // Each call returns the value set before it, so the second one both checks the 7 and puts 0
    // back.
    EXPECT_EQ(Cd_SetCallback(7), 0);
    EXPECT_EQ(Cd_SetCallback(0), 7);
}

// Images over 2 GB: a sparse file whose BIGFILE lies at sector 1 000 000 (byte 2 352 000 000).
TEST(CdSearch, ImagesOver2GbAreReadWith64BitOffsets)
{
    constexpr int32_t FAR_SECTOR = 1000000;
    SearchDisc d;
    uint8_t* record = BigfileRecord(d);
    // The extent is stored lowest byte first: 1000000 is 0x0F4240, written as 40 42 0F 00.
    for (int i = 0; i < 4; ++i)
        record[2 + i] = FAR_SECTOR >> (8 * i) & 0xFF;
    d.Use();
    const std::string path = d.folder / "disc.bin";
    // BCD positions end at 99 minutes: the header says where it was read from.
    DiscRawSector far = Disc_EncodeSector(0, {0, 0, 0x08, 0, {'f', 'a', 'r'}});
    // None of these bytes is a valid BCD pair, so they must reach the entry unconverted.
    far[12] = 0xAB;
    far[13] = 0xCD;
    far[14] = 0xEF;
    {
        // Opening for both reading and writing keeps the directories already in the file; output
        // alone would empty it. The file grows after Cd_Init has run, and the block closes it so
        // that the data is written out before the search.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // The cast comes before the multiplication because 2352000000 is more than a signed 32-bit
        // integer can hold.
        file.seekp(static_cast<std::streamoff>(FAR_SECTOR) * DISC_SECTOR_SIZE);
        file.write(reinterpret_cast<const char*>(far.data()), far.size());
    }
    const std::optional<CdFileEntry> entry = Search("\\BIGFILE.DAT;1");
    ASSERT_TRUE(entry);
    EXPECT_EQ(std::vector<uint8_t>(&entry->location.minute, &entry->location.minute + 3),
              (std::vector<uint8_t>{0xAB, 0xCD, 0xEF}));

    testing::internal::CaptureStderr();
    ASSERT_EQ(CdImage_Open(path.c_str()), 1);
    testing::internal::GetCapturedStderr();
    // The far sector is the last in the file, so the count is its number plus one, with the gap
    // before it counted as well.
    EXPECT_EQ(CdImage_SectorCount(), FAR_SECTOR + 1);
    EXPECT_EQ(std::memcmp(CdImage_ReadSector(FAR_SECTOR), far.data(), far.size()), 0);
    uint8_t data[2048];
    ASSERT_EQ(CdImage_ReadUserData(FAR_SECTOR, data), 1);
    EXPECT_EQ(std::memcmp(data, "far", 3), 0);
    std::filesystem::remove(path);
}

} // namespace
