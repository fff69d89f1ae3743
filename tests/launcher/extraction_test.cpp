// Prototype extraction: archives of generated prototypes unpacked into their dated folders, the
// maps found and copied (converted where the date needs it) with an exact areas index, and the
// archives and folders that would write outside the proto folder refused.
#include "common/earlier_index.h"
#include "launcher/extraction.h"
#include "common/files.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/level_writer.h"
#include "tests/support/packed_archive.h"
#include "tests/support/proto_level_writer.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Paths as the game's archive names them. The index repeats them unchanged, backslashes included,
// while the copied files lie under the areas folder in real subfolders.
const std::string UNDER1 = "\\vael2\\area\\under\\bin\\under1.drm";
const std::string UNDER1_CRM = "\\vael2\\area\\under\\bin\\under1.crm";
const std::string UNDER2 = "\\vael2\\area\\under\\bin\\under2.drm";
const std::string VAULT3 = "\\vael2\\area\\vault\\bin\\vault3.drm";
const std::string TALVOR = "\\vael2\\object\\talvor\\talvor.drm";

class Extraction : public ::testing::Test {
protected:
    // Extraction looks for the proto folder under the program folder, so the override sends it to
    // this test's temporary folder.
    void SetUp() override
    {
        Port_OverrideProgramFolder(folder.path().c_str());
        std::filesystem::create_directories(proto());
    }
    // The override is lifted before the temporary folder is deleted, so that no later test is sent
    // to a folder that is gone.
    void TearDown() override { Port_OverrideProgramFolder(nullptr); }

    std::string proto() const { return folder / "proto"; }
    std::string areas(const std::string& date) const { return proto() + "/" + date + "/areas"; }
    std::string Index(const std::string& date) const { return ReadTextFile(areas(date) + "/index.txt"); }
    // The report is cleared first, so that a test running the extraction twice doesn't read the
    // earlier text. The count returned includes prototypes that an earlier run had already
    // extracted.
    int Run()
    {
        report.fill('\0');
        return Extract_Run(nullptr, nullptr, report.data(), static_cast<int>(report.size()));
    }

    TempFolder folder;
    std::array<char, EXTRACT_REPORT_SIZE> report{};
};

// Gives count * 4 bytes that rise from the seed and wrap after 255: Words(5, 1) is the 20 bytes 1
// to 20. Different seeds and lengths keep the test's files distinct.
std::vector<uint8_t> Words(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(seed + i);
    return bytes;
}

// Puts the archive on a disc image under the game's file name; ";1" is the version suffix of ISO
// 9660 names. The flat form is the layout the older prototypes are given here.
std::vector<uint8_t> Image(const ArchiveWriter& archive, bool flat)
{
    DiscWriter disc;
    disc.AddFile("\\BIGFILE.DAT;1", flat ? archive.BuildFlat() : archive.Build());
    return disc.Build();
}

// Three maps in the game's layout: under1 (Talvor starts there, names the neighbour vault3 and
// the objects talvor and wraith), under2 and vault3, with one companion and one object file.
struct GameLayoutPrototype {
    // The member initialisers have filled the companion and object bytes before this body runs, so
    // they can be added to the archive here. The wraith is named by the level but gets no file,
    // and so the index is expected to hold an object line for talvor alone.
    GameLayoutPrototype()
    {
        LevelDescription first;
        first.name = "under1";
        first.intros = {"talvor"};
        first.objectNames = {"talvor", "wraith"};
        first.portals = {{"vault3,1", 1, 3, {0, 0, 0}}};
        under1 = LevelWriter_Build(first);
        LevelDescription second;
        second.name = "under2";
        under2 = LevelWriter_Build(second);
        LevelDescription third;
        third.name = "vault3";
        vault3 = LevelWriter_Build(third);
        archive.AddAreaFile("under1", UNDER1, under1);
        archive.AddAreaFile("under1", UNDER1_CRM, crm);
        archive.AddAreaFile("under2", UNDER2, under2);
        archive.AddAreaFile("vault3", VAULT3, vault3);
        archive.AddFile(TALVOR, talvor);
    }
    std::vector<uint8_t> under1, under2, vault3;
    std::vector<uint8_t> crm = Words(5, 1);
    std::vector<uint8_t> talvor = Words(7, 2);
    ArchiveWriter archive;
};

// Builds one index line: kind, archive path, size in bytes and checksum, ended by CR LF. The
// companion's line, for example, has the size 20.
std::string Line(const std::string& kind, const std::string& path, const std::vector<uint8_t>& bytes)
{
    return kind + " " + path + " " + std::to_string(bytes.size()) + " " + std::to_string(Archive_Checksum(bytes)) +
           "\r\n";
}

TEST_F(Extraction, ZipAnd7zPrototypesAreUnpackedAndIndexedExactly)
{
    const GameLayoutPrototype p;
    const std::vector<uint8_t> image = Image(p.archive, false);
    // Only the disc image is wanted from these: the loop below checks that the .sub and the
    // licence file don't end up in the dated folder.
    const std::vector<PackedEntry> entries = {
        {"proto.bin", image}, {"proto.sub", {1, 2, 3}}, {"LICENSE.LIC", {4}}, {"extra/readme.txt", {5}}};
    // The two names write their dates differently, and both must become YYYY-MM-DD folders:
    // 1999-06-18 and 1999-09-03.
    PackedArchive_Write(proto() + "/Gravenmark (Jun 18, 1999 prototype).zip", PACKED_ZIP, entries);
    PackedArchive_Write(proto() + "/Gravenmark (Sept. 3, 1999).7z", PACKED_7Z, entries);
    WriteTextFile(proto() + "/undated.zip", "not an archive");

    EXPECT_EQ(Run(), 2);
    // The number after a unit's name is 1 for the map where Talvor starts and 0 for the others. A
    // unit's files follow its line, the objects come after the last unit, and the version and
    // format lines close the index.
    const std::string expected = "unit under1 1\r\n" + Line("file", UNDER1, p.under1) +
                                 Line("file", UNDER1_CRM, p.crm) + "unit under2 0\r\n" +
                                 Line("file", UNDER2, p.under2) + "unit vault3 0\r\n" + Line("file", VAULT3, p.vault3) +
                                 Line("object", TALVOR, p.talvor) + "version 4\r\nformat 1\r\n";
    for (const char* date : {"1999-06-18", "1999-09-03"}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(Index(date), expected);
        EXPECT_TRUE(FileExists(proto() + "/" + date + "/proto.bin"));
        EXPECT_FALSE(FileExists(proto() + "/" + date + "/proto.sub"));
        EXPECT_FALSE(FileExists(proto() + "/" + date + "/LICENSE.LIC"));
        EXPECT_EQ(ReadTextFile(areas(date) + "/vael2/object/talvor/talvor.drm"),
                  std::string(p.talvor.begin(), p.talvor.end()));
        // 1 means that the index was read and its format is one the game can load.
        EXPECT_EQ(Earlier_ReadIndex(date, nullptr, nullptr, nullptr), 1);
    }
    // The archives are reported first and then the folders by date, so the undated archive comes
    // before both prototypes.
    EXPECT_STREQ(report.data(), "undated.zip: no date in its name, left alone.\n"
                                "1999-06-18: 3 maps.\n"
                                "1999-09-03: 3 maps.\n");
    std::array<ExtractName, 4> names{};
    // The list is sorted by date, and the return value is how many names were filled in.
    EXPECT_EQ(Extract_ListPrototypes(names.data(), 4), 2);
    EXPECT_STREQ(names[0].data(), "1999-06-18");

    // Version 4: not extracted again.
    WriteTextFile(areas("1999-06-18") + "/index.txt", "unit kept 1\r\nversion 4\r\nformat 1\r\n");
    // The index was replaced by one that no extraction would write. It is still there after the
    // run, which shows the folder was skipped because of its version line, yet the prototype still
    // counts towards the 2.
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(Index("1999-06-18"), "unit kept 1\r\nversion 4\r\nformat 1\r\n");
}

// Four ways for an archive to reach beyond its folder: a path that climbs with "..", an absolute
// path, a file written through a link the archive itself brings, and a link that follows a good
// entry. The last shows that one bad entry refuses the whole archive, even when a usable image
// came before it.
TEST_F(Extraction, HostileArchivesAreRefused)
{
    const GameLayoutPrototype p;
    const std::vector<uint8_t> image = Image(p.archive, false);
    const std::string outside = folder / "outside";
    const std::vector<std::vector<PackedEntry>> hostile = {
        {{"../escaped.bin", image}},
        {{outside + "/absolute.bin", image}},
        {{"link", {}, PACKED_SYMLINK, outside}, {"link/through.bin", image}},
        {{"proto.bin", image}, {"passwd", {}, PACKED_SYMLINK, "/etc/passwd"}}, // after a good entry
    };
    // The folder has to exist: otherwise a write into it would fail for that reason alone, and
    // finding it empty would prove nothing.
    std::filesystem::create_directories(outside);
    for (size_t h = 0; h < hostile.size(); ++h) {
        SCOPED_TRACE(h);
        // Each case starts with an empty proto folder, so nothing unpacked for one archive can
        // affect the count or the report of the next.
        std::filesystem::remove_all(proto());
        std::filesystem::create_directories(proto());
        PackedArchive_Write(proto() + "/Gravenmark 1999-06-18.zip", PACKED_ZIP, hostile[h]);
        EXPECT_EQ(Run(), 0);
        // rfind with position 0 matches only at the start of the text. The reason that follows
        // differs from case to case and is left unchecked.
        EXPECT_EQ(std::string(report.data()).rfind("Gravenmark 1999-06-18.zip: could not be unpacked: ", 0), 0u)
            << report.data();
        EXPECT_TRUE(std::filesystem::is_empty(outside));
        EXPECT_FALSE(FileExists(folder / "escaped.bin"));
        EXPECT_FALSE(std::filesystem::is_symlink(proto() + "/1999-06-18/link"));
    }
}

// The image is a good one and would give three maps, so the linked areas folder is the only reason
// for the count of 0. The link's target is inside the temporary folder and must stay empty.
TEST_F(Extraction, AnAreasFolderThatIsALinkIsNotWrittenThrough)
{
    const GameLayoutPrototype p;
    std::filesystem::create_directories(proto() + "/1999-06-18");
    Disc_WriteFile(proto() + "/1999-06-18/proto.bin", Image(p.archive, false));
    const std::string elsewhere = folder / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, areas("1999-06-18"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(std::string(report.data()), "1999-06-18: cannot write to " + areas("1999-06-18") + ".\n");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

TEST_F(Extraction, OlderPrototypesAreConvertedOrMarkedUnloadable)
{
    // 1999-02-04 has a converter row: its maps are converted, a level it refuses is left out.
    ArchiveWriter converted;
    // Two levels that differ only in their intros: pillar1 has Talvor and is marked as a start,
    // pillar2 has none and isn't. The third file, 2048 zero bytes, isn't a level and gives the
    // converter something to refuse.
    ProtoLevelDescription start;
    start.date = "1999-02-04";
    start.intros = {"talvor"};
    ProtoLevelDescription plain = start;
    plain.intros = {};
    converted.AddFile("\\vael2\\area\\pillar\\bin\\pillar1.drm", ProtoLevel_Build(start));
    converted.AddFile("\\vael2\\area\\pillar\\bin\\pillar2.drm", ProtoLevel_Build(plain));
    converted.AddFile("\\vael2\\area\\pillar\\bin\\pillar3.drm", std::vector<uint8_t>(2048, 0));
    converted.AddFile(TALVOR, Words(3, 1));
    std::filesystem::create_directories(proto() + "/1999-02-04");
    Disc_WriteFile(proto() + "/1999-02-04/proto.bin", Image(converted, true));
    // A flat archive without a converter row: an older format the game can't load.
    ArchiveWriter flat;
    LevelDescription level;
    level.name = "tomb1";
    level.intros = {"talvor"};
    flat.AddFile("\\vael2\\area\\tomb\\bin\\tomb1.drm", LevelWriter_Build(level));
    std::filesystem::create_directories(proto() + "/1998-12-01");
    Disc_WriteFile(proto() + "/1998-12-01/proto.iso", Image(flat, true));
    // Not a YYYY-MM-DD folder: left alone.
    std::filesystem::create_directories(proto() + "/Apr 14, 1999");
    Disc_WriteFile(proto() + "/Apr 14, 1999/proto.bin", Image(flat, true));

    // Both dated folders count, the one the game can't load included; only the folder with the
    // wrong name is passed over.
    EXPECT_EQ(Run(), 2);
    const std::string index = Index("1999-02-04");
    // The line is checked only up to the path, since the size and checksum after it belong to the
    // converted level and not to the bytes put on the disc.
    EXPECT_NE(index.find("unit pillar1 1\r\nfile \\vael2\\area\\pillar\\bin\\pillar1.drm "), std::string::npos);
    EXPECT_NE(index.find("unit pillar2 0\r\n"), std::string::npos);
    EXPECT_EQ(index.find("pillar3"), std::string::npos);
    // The disc holds talvor's object file, but a converted prototype's index lists no objects.
    EXPECT_EQ(index.find("object"), std::string::npos);
    EXPECT_TRUE(index.ends_with("version 4\r\nformat 1\r\n"));
    // Without a converter the map is copied byte for byte, so its size and checksum can be
    // compared exactly. It is marked 0 even though Talvor is among its intros, and "format 0" says
    // that the game can't load it.
    EXPECT_EQ(Index("1998-12-01"), "unit tomb1 0\r\n" +
                                       Line("file", "\\vael2\\area\\tomb\\bin\\tomb1.drm", LevelWriter_Build(level)) +
                                       "version 4\r\nformat 0\r\n");
    // The index exists and is complete, but its format 0 makes the reader return 0.
    EXPECT_EQ(Earlier_ReadIndex("1998-12-01", nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(report.data(), "1998-12-01: 1 maps (an older level format the game can't load).\n"
                                "1999-02-04: 2 maps, converted to the game's level format (some files that weren't "
                                "maps left out).\n");
    EXPECT_FALSE(FileExists(proto() + "/Apr 14, 1999/areas/index.txt"));
}

TEST(ExtractionNames, DatesUnitOrderAndNeighbourBases)
{
    // An empty second string means that no date is found. The month must start a word, so "xjun"
    // fails, and a day of 32 or the year 1989 is refused. Upper case, a full stop after the month
    // and a space before the comma are accepted.
    const std::pair<const char*, const char*> dates[] = {{"Gravenmark (Jun 18, 1999 prototype).7z", "1999-06-18"},
                                                         {"build 1999-04-14.zip", "1999-04-14"},
                                                         {"Sept. 3, 1999", "1999-09-03"},
                                                         {"JUN 18 , 1999", "1999-06-18"},
                                                         {"xjun 18, 1999", ""},
                                                         {"Jun 32, 1999", ""},
                                                         {"Jun 18, 1989", ""},
                                                         {"nothing", ""}};
    for (const auto& [name, date] : dates) {
        char out[EARLIER_NAME_SIZE] = "";
        EXPECT_EQ(Extract_DateFromName(name, out, sizeof(out)), date[0] ? 1 : 0) << name;
        EXPECT_STREQ(out, date) << name;
    }
    // Names are compared by the part before the number first, and then by the number's value. As
    // plain text "cathy10" would come before "cathy2"; by value 2 comes before 10. "under1"
    // follows "tomb9" because the names already differ before the numbers are looked at.
    EXPECT_LT(Extract_CompareUnits("cathy2", "cathy10"), 0);
    EXPECT_LT(Extract_CompareUnits("city2", "cityout1"), 0);
    EXPECT_GT(Extract_CompareUnits("under1", "tomb9"), 0);
    // Five bytes are one whole word and one byte over. The leftover byte counts too: 1 from the
    // word and 2 from the last byte give 3.
    EXPECT_EQ(Extract_Checksum(std::vector<uint8_t>{1, 0, 0, 0, 2}.data(), 5), 3u);
}

} // namespace
