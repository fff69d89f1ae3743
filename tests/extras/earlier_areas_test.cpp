// The areas index, the search for prototype images and the directories of prototype units.
#include "engine/files/archive.h"
#include "extras/earlier_areas.h"
#include "common/earlier_image.h"
#include "common/program_folder.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/drm_writer.h"
#include "tests/support/mods_folder.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Exercises reading a prototype's areas index, searching for disc images and choosing directories
// for prototype units, by building small inputs in a temporary program folder and checking what
// comes back. Index lines go through two callbacks into one collecting struct, so a test can
// compare both the parsed entries and the overall result. Disc images are assembled from an object
// file, an archive and a disc writer in that order. The prototype state is global, so the fixture
// resets it before and after each test, and it must be set before units are registered or looked
// up.
constexpr const char* DATE = "1999-02-16";

// Reached through the callbacks' untyped user pointer, so whatever is passed as that pointer
// alongside OnUnit and OnFile must be an IndexLines.
struct IndexLines {
    std::vector<std::pair<std::string, int32_t>> units;
    std::vector<std::string> files; // "file PATH SIZE CHECKSUM" as the callback got them
};

void OnUnit(void* user, const char* name, int32_t start)
{
    static_cast<IndexLines*>(user)->units.emplace_back(name, start);
}

void OnFile(void* user, const char* path, int32_t size, uint32_t checksum, int32_t isObject)
{
    // The object flag becomes the first word, so one string comparison covers the kind of line as
    // well as its path, size and checksum.
    static_cast<IndexLines*>(user)->files.push_back(std::string(isObject ? "object " : "file ") + path + " " +
                                                    std::to_string(size) + " " + std::to_string(checksum));
}

class EarlierAreas : public testing::Test {
protected:
    // The temporary folder is a member and exists before this runs. The override has to precede
    // any index read, because the index is looked for under the program folder.
    void SetUp() override
    {
        Port_OverrideProgramFolder(program.path().c_str());
        Earlier_Reset();
    }
    void TearDown() override
    {
        Earlier_Reset();
        Port_OverrideProgramFolder(nullptr);
    }
    int Read(IndexLines* lines) { return Earlier_ReadIndex(DATE, OnUnit, OnFile, lines); }

    TempFolder program;
};

TEST_F(EarlierAreas, IndexLinesReachTheirCallbacksAndTheLastFormatDecides)
{
    IndexLines lines;
    // A missing index gives -1, the same result as an index without a format line.
    EXPECT_EQ(Read(&lines), -1); // no index

    AreaIndexWriter index;
    index.Unit("under12", 0);
    index.Unit("cathy5");                                // START absent: 1
    index.File("\\vael2\\area\\a.drm", {1, 2, 3, 4, 5}); // size 5, checksum of the padded words 0x04030201 + 5
    index.File("\\vael2\\object\\b.drm", {}, true);
    index.Line("# a comment and an unknown line");
    index.Format(1);
    index.Write(program.path(), DATE);
    ASSERT_EQ(Read(&lines), 1);
    EXPECT_EQ(lines.units, (std::vector<std::pair<std::string, int32_t>>{{"under12", 0}, {"cathy5", 1}}));
    EXPECT_EQ(lines.files,
              (std::vector<std::string>{"file \\vael2\\area\\a.drm 5 67305990", "object \\vael2\\object\\b.drm 0 0"}));
    // Both callbacks may be null when only the result is wanted.
    EXPECT_EQ(Earlier_ReadIndex(DATE, nullptr, nullptr, nullptr), 1);

    // The result follows the last format line: 0 then 2 gives 1, while 1 then 0 gives 0. A format
    // of 1 or 2 counts as loadable and 0 as too old.
    struct Case {
        std::vector<int> formats; // none: no format line
        int result;
    } cases[] = {{{}, -1}, {{0}, 0}, {{0, 2}, 1}, {{1, 0}, 0}};
    for (const Case& c : cases) {
        AreaIndexWriter other;
        other.Unit("under1", 1); // units and files do not change an older format's result
        other.File("\\x.drm", {1, 2, 3, 4});
        for (int format : c.formats)
            other.Format(format);
        other.Write(program.path(), DATE);
        EXPECT_EQ(Earlier_ReadIndex(DATE, nullptr, nullptr, nullptr), c.result) << c.formats.size();
    }
}

TEST_F(EarlierAreas, IndexNamesThatDoNotFitAreRefusedNotCut)
{
    AreaIndexWriter index;
    // Each refused line is dropped by itself: reading goes on, and the format line at the end
    // still gives 1.
    index.Unit("abcdefghijklmnop"); // 16 characters
    index.Unit("abcdefghijklmno");  // 15 fit
    // With the leading backslash this path has 300 characters and is refused; the next one has 299
    // and is kept.
    index.Line("file \\" + std::string(299, 'p') + " 4 1");
    index.Line("file \\" + std::string(298, 'q') + " 4 1");
    // This is 2^32, which would wrap to 0 in 32 bits, so the range must be checked before the
    // value is narrowed.
    index.Line("file \\big.drm 4294967296 1");
    // This is 2048 below the largest int32_t, 2147483647. One byte more is already refused.
    index.Line("file \\edge.drm 2147481599 1"); // the largest the store can serve
    index.Line("file \\over.drm 2147481600 1");
    index.Line("file \\max.drm 2147483647 1");
    index.Line("unit " + std::string(600, 'u')); // longer than a line
    index.Format(1);
    index.Write(program.path(), DATE);
    IndexLines lines;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Read(&lines), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(lines.units.size(), 1u);
    EXPECT_EQ(lines.units[0].first, "abcdefghijklmno");
    ASSERT_EQ(lines.files.size(), 2u);
    EXPECT_EQ(lines.files[0], "file \\" + std::string(298, 'q') + " 4 1");
    EXPECT_EQ(lines.files[1], "file \\edge.drm 2147481599 1");
    EXPECT_NE(err.find("unit name longer than 15"), std::string::npos) << err;
    EXPECT_NE(err.find("path too long"), std::string::npos) << err;
    for (const char* name : {"\\big.drm", "\\over.drm", "\\max.drm"})
        EXPECT_NE(err.find(std::string("size out of range for ") + name + ", ignored\n"), std::string::npos) << err;
    EXPECT_NE(err.find("line longer than 511"), std::string::npos) << err;
}

TEST_F(EarlierAreas, ImageSearchOrderAndCueSheets)
{
    const std::string folder = program / "images";
    std::filesystem::create_directories(folder);
    // The images can be empty because the search leaves judging them to the callback.
    WriteTextFile(folder + "/z.iso", "");
    WriteTextFile(folder + "/a.img", "");
    WriteTextFile(folder + "/b.bin", "");
    WriteTextFile(folder + "/track 1.bin", "");
    WriteTextFile(folder + "/none.cue", "REM no file line\n");
    WriteTextFile(folder + "/game.cue", "FILE \"track 1.bin\" BINARY\n  TRACK 01 MODE2/2352\n");
    std::vector<std::string> tested;
    // Returning 0 rejects each image, so the search runs to its end and records every candidate in
    // order.
    const EarlierImageTest record = [](const char* path, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(path);
        return 0;
    };
    char found[1024] = "";
    int foundAny = 0;
    EXPECT_EQ(Earlier_FindDiscImage(folder.c_str(), record, &tested, found, sizeof(found), &foundAny), 0);
    EXPECT_EQ(foundAny, 1);
    // Cue sheets come first, through the track file they name, then .bin, .img and .iso files, by
    // name within a kind. The track is tested twice, once for its sheet and once as a .bin, and
    // none.cue adds nothing. Rejecting them all gives 0, but foundAny still tells that there were
    // images.
    EXPECT_EQ(tested, (std::vector<std::string>{folder + "/track 1.bin", folder + "/b.bin", folder + "/track 1.bin",
                                                folder + "/a.img", folder + "/z.iso"}));

    const EarlierImageTest isImg = [](const char* path, void*) { return std::string(path).ends_with(".img") ? 1 : 0; };
    EXPECT_EQ(Earlier_FindDiscImage(folder.c_str(), isImg, nullptr, found, sizeof(found), &foundAny), 1);
    EXPECT_EQ(std::string(found), folder + "/a.img");
}

// The April 14, 1999 prototype's glyph object: one relocation, whose record's word at 28 points
// at 16 zero bytes.
std::vector<uint8_t> AprilGlyphObject(bool zeroTail)
{
    DrmWriter drm;
    const int head = drm.AddRecord(std::vector<uint8_t>(40, 1));
    // A single nonzero byte in the tail is enough to make the object another prototype's, with its
    // size and relocation unchanged.
    std::vector<uint8_t> tail(16, 0);
    if (!zeroTail)
        tail[8] = 1;
    const int target = drm.AddRecord(tail);
    drm.AddPointer(head, 28, target, 0);
    return drm.Build();
}

// Returns the path it was given so that a call can be nested in the check. The sheets' size is a
// parameter because recognition depends on it as well as on the object: 8228 bytes match, 8224 do
// not.
std::string WritePrototypeImage(const std::string& path, bool zeroTail, uint32_t sheetsSize = 8228)
{
    ArchiveWriter archive;
    archive.AddFile(EARLIER_GLYPH_ICON_SHEETS, std::vector<uint8_t>(sheetsSize, 0));
    archive.AddFile(EARLIER_GLYPH_ICON_OBJECT, AprilGlyphObject(zeroTail));
    DiscWriter disc;
    archive.WriteTo(disc);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    disc.WriteImage(path);
    return path;
}

TEST_F(EarlierAreas, AprilPrototypeTestAndSearch)
{
    EXPECT_EQ(Earlier_IsAprilPrototype(WritePrototypeImage(program / "t/april.bin", true).c_str()), 1);
    EXPECT_EQ(Earlier_IsAprilPrototype(WritePrototypeImage(program / "t/other.bin", false).c_str()), 0);
    EXPECT_EQ(Earlier_IsAprilPrototype(WritePrototypeImage(program / "t/small.bin", true, 8224).c_str()), 0);

    char path[1024];
    char message[2048];
    const std::string proto = program / "proto";
    std::filesystem::create_directories(proto);
    EXPECT_EQ(Earlier_FindAprilPrototype(path, sizeof(path), message, sizeof(message)), 0);
    EXPECT_EQ(std::string(message), "No disc image (.cue, .bin, .img) in " + proto + ".");
    // The folder now holds an image, but the wrong one, so the message changes from none found to
    // none matching. It also shows that subfolders of proto are searched.
    WritePrototypeImage(proto + "/1999-02-16/proto.bin", false);
    EXPECT_EQ(Earlier_FindAprilPrototype(path, sizeof(path), message, sizeof(message)), 0);
    EXPECT_EQ(std::string(message), "None of the disc images in " + proto + " is the April 14, 1999 prototype.");
    WritePrototypeImage(proto + "/1999-04-14/proto.bin", true);
    // This image would match too, and its folder sorts before 1999-04-14, so the path checked
    // below shows that hidden folders are skipped.
    WritePrototypeImage(proto + "/.hidden/proto.bin", true);
    ASSERT_EQ(Earlier_FindAprilPrototype(path, sizeof(path), message, sizeof(message)), 1);
    EXPECT_EQ(std::string(path), proto + "/1999-04-14/proto.bin");
}

TEST_F(EarlierAreas, PrototypeUnitsBorrowTheLowestNumberedDirectoryOfTheirArea)
{
    // Each row is a name hash, a file count and an offset. Row 0 is the global directory with hash
    // 0, and it is never an answer for a unit.
    const BigfileHeader rows[] = {
        {0, 1, 2048},
        {Bigfile_HashName("under3"), 1, 4096},
        {Bigfile_HashName("under1"), 1, 6144},
        {Bigfile_HashName("cathy5"), 1, 8192},
    };
    const int16_t under12 = Bigfile_HashName("under12");
    EXPECT_EQ(Earlier_FindUnitVariant(under12, rows, 4), -1); // no prototype active
    ASSERT_EQ(Earlier_SetPrototype(DATE), 1);
    // Registers the units as the index callback would, without an index on disk.
    for (const char* unit : {"under12", "cathy5", "city9", "nowhere2"})
        Earlier_OnAreaUnit(nullptr, unit, 1);
    EXPECT_EQ(Earlier_IsActive(), 1);
    // Rows 1 and 2 both belong to the area "under". Row 2 wins because under1 has the lower
    // number, although under3 stands first in the table.
    EXPECT_EQ(Earlier_FindUnitVariant(under12, rows, 4), 2);
    EXPECT_EQ(Earlier_FindUnitVariant(Bigfile_HashName("cathy5"), rows, 4), -1); // the disc has it
    EXPECT_EQ(Earlier_FindUnitVariant(Bigfile_HashName("hub2"), rows, 4), -1);   // not a prototype unit
    EXPECT_EQ(Earlier_FindUnitVariant(0, rows, 4), -1);
    EXPECT_EQ(Earlier_FindUnitVariant(Bigfile_HashName("nowhere2"), rows, 4), 1); // no such area: group 1
    // With one row there is only the global directory, so the fallback to group 1 has nothing to
    // point at and the result is -1.
    EXPECT_EQ(Earlier_FindUnitVariant(Bigfile_HashName("nowhere2"), rows, 1), -1);
    // The level start asks by the area's letters: the same directories.
    EXPECT_EQ(Earlier_FindUnitVariant(Bigfile_HashName("under"), rows, 4), 2);
    EXPECT_EQ(Earlier_FindUnitVariant(Bigfile_HashName("nowhere"), rows, 4), 1);
    EXPECT_EQ(Earlier_FindUnitVariant(Bigfile_HashName("hub"), rows, 4), -1);
}

} // namespace
