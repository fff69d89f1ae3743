// The mods store end to end: test discs with an archive, folders of mods, loose files,
// units.txt and extracted earlier areas, read back through the engine's archive reader and the
// emulated CD.
#include "engine/files/archive.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "extras/mods.h"
#include "common/byte_order.h"
#include "platform/cd_image.h"
#include "platform/command_line.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/drm_writer.h"
#include "tests/support/mods_folder.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Builds small discs and mods folders in a temporary program folder, opens them as the game does
// at start-up, and checks which bytes, directories and messages come out. Files and settings must
// be in place before the fixture opens the disc, because that is when the store is built;
// afterwards tests look up rows, load files through the engine or read raw sectors. The store, the
// settings and the program arguments are global, so the fixture saves or resets them around each
// test. Tests that need several start-ups run the fixture's teardown and setup again themselves.
constexpr const char* SHARED_PATH = "\\vael2\\object\\shared\\shared.crm";
constexpr const char* AREA_ONLY_PATH = "\\vael2\\area\\under\\bin\\under1.tim";
constexpr const char* DATE = "1999-02-16";

// The step of 13 is odd, so values repeat only after 256 bytes, and a different seed changes every
// byte: seed 1 gives 1, 14, 27. Tests give each source of a file its own seed or size, so a
// mismatch shows that the wrong source was used.
std::vector<uint8_t> Bytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13);
    return bytes;
}

char s_programName[] = "brenmoriat";

// Bytes of address space the process has mapped.
rlim_t AddressSpaceInUse()
{
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The first number in statm is the total program size in pages. If it can't be read, the
        // result is 0.
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

class ModsStore : public testing::Test {
protected:
    // Tests call this again on the same fixture object, so everything is rebuilt from nothing, the
    // archive included. Files that a test added to the archive before a restart must be added
    // again.
    void SetUp() override
    {
        Port_OverrideProgramFolder(program.path().c_str());
        // The settings are saved before they are cleared, so that TearDown can put back what the
        // process had before the test.
        saved_ = g_PortSettings;
        g_PortSettings = PortSettings{};
        SetArguments({});
        Mods_Reset();
        archive = ArchiveWriter{};
        // The shared file goes into the global directory, the two area files only into that of
        // under1. The disc therefore starts with two directories, a number that later checks on
        // the root table rely on.
        archive.AddFile(SHARED_PATH, disc_);
        archive.AddAreaFile("under1", AREA_ONLY_PATH, area_);
        archive.AddAreaFile("under1", "\\vael2\\area\\under\\bin\\under1.crm", Bytes(16, 3));
    }
    void TearDown() override
    {
        // The session goes first, while the store it was opened with still exists.
        session.reset();
        Mods_Reset();
        g_PortSettings = saved_;
        SetArguments({});
        Port_OverrideProgramFolder(nullptr);
    }
    void SetArguments(const std::vector<std::string>& options)
    {
        // The strings are copied into a member first because argv_ points into their buffers.
        // Neither vector may change while the arguments are in use.
        arguments_ = options;
        argv_ = {s_programName};
        for (std::string& option : arguments_)
            argv_.push_back(option.data());
        argv_.push_back(nullptr);
        // The closing null pointer is not counted, so no options give a count of 1, the program
        // name.
        Port_SetArguments(static_cast<int>(argv_.size() - 1), argv_.data());
    }
    // Adds to the list in the order of the calls. That order does not decide precedence, and the
    // case of the name need not match the folder's.
    void Enable(const char* folder) { std::strcpy(g_PortSettings.mods[g_PortSettings.modCount++], folder); }
    // Opens the disc as start-up does; the store is built by the archive's opening.
    void Open()
    {
        // Written anew at each opening, so the archive can still be extended up to this call.
        DiscWriter disc;
        archive.WriteTo(disc);
        session = std::make_unique<ArchiveSession>(disc);
    }
    // The file's bytes as the engine loads them, empty when it finds no file.
    std::vector<uint8_t> Load(const char* path)
    {
        // The row is fetched first because the loaded block carries no length of its own here. An
        // empty file also gives an empty vector, so tests that must tell it from a missing one
        // look at the row.
        const BigfileEntry* row = Mods_LookupFile(Bigfile_HashPath(path));
        if (!row || row->size == 0)
            return {};
        const auto* block = static_cast<const uint8_t*>(Load_FileSync(path, MEM_TYPE_OBJECT));
        return block ? std::vector<uint8_t>(block, block + row->size) : std::vector<uint8_t>{};
    }
    int32_t ArchiveStart() const
    {
        // Rows hold byte offsets from this sector, so it is needed to turn an offset into a disc
        // position. It is -1 when the disc has no archive.
        CdFileEntry found{};
        return CdSearchFile(&found, BIGFILE_PATH) ? CdImage_MsfToSector(&found.location) : -1;
    }

    TempFolder program;
    ArchiveWriter archive;
    std::unique_ptr<ArchiveSession> session;
    const std::vector<uint8_t> disc_ = Bytes(24, 1);
    // At 2100 bytes the file runs past one sector of 2048, so loading it has to join two sectors.
    // Both sizes are multiples of four, so padding adds nothing to the comparisons.
    const std::vector<uint8_t> area_ = Bytes(2100, 2);

private:
    PortSettings saved_{};
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
};

TEST_F(ModsStore, PrecedenceOfEarlierAreasModsAndLooseFiles)
{
    // Every source has its own length, so the traced size names the failing case.
    const std::vector<uint8_t> earlier = Bytes(3000, 40), first = Bytes(40, 50), second = Bytes(44, 60),
                               loose = Bytes(2052, 70);
    // Each case drops the source that won the one before: the earlier area beats the mods, a mod
    // beats a loose file, and a loose file beats the disc.
    struct Case {
        bool earlier, mods, loose;
        const std::vector<uint8_t>* expected;
    } cases[] = {
        {true, true, true, &earlier},
        {false, true, true, &first}, // "Alpha" sorts before "beta" ignoring case
        {false, false, true, &loose},
        {false, false, false, &disc_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected->size());
        // The test framework has already run SetUp once, so each round begins by undoing it. The
        // program folder is emptied in between, or files of the previous case would take part.
        TearDown();
        std::filesystem::remove_all(program.path());
        std::filesystem::create_directories(program.path());
        SetUp();
        if (c.earlier) {
            AreaIndexWriter index;
            index.Unit("under12", 1);
            index.File(SHARED_PATH, earlier);
            index.Format(1);
            index.Write(program.path(), DATE);
            std::strcpy(g_PortSettings.earlierAreas, DATE);
        }
        if (c.mods) {
            ModsFolder_WriteMod(program.path(), "beta", "name=Beta\n", {{SHARED_PATH, second}});
            ModsFolder_WriteMod(program.path(), "Alpha", "name=Alpha\n", {{SHARED_PATH, first}});
            // Enabled in the opposite order to their names, so Alpha can win only by sorting.
            Enable("beta");
            Enable("alpha");
        }
        if (c.loose)
            ModsFolder_WriteFile(program / "mods", SHARED_PATH, loose);
        testing::internal::CaptureStdout();
        Open();
        EXPECT_EQ(Load(SHARED_PATH), *c.expected);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.mods) {
            EXPECT_NE(out.find("[brenmoriat] mods: Alpha (mods\\Alpha)\n"), std::string::npos) << out;
        }
        if (c.earlier) {
            EXPECT_NE(out.find("[brenmoriat] earlier areas: loading \\vael2\\object\\shared\\shared.crm from the "
                               "1999-02-16 prototype\n"),
                      std::string::npos)
                << out;
        }
    }
}

TEST_F(ModsStore, ModFilesTakeVirtualSectorsPastTheDisc)
{
    ModsFolder_WriteMod(program.path(), "m", "", {{"\\a.tim", Bytes(4097, 1)}, {"\\b.tim", {}}});
    Enable("M");
    Open();
    // Sectors start 1000 after the disc's end: 4097 bytes pad to 4100, three sectors; the empty
    // file takes none.
    const int32_t first = CdImage_SectorCount() + 1000;
    EXPECT_EQ(Mods_NextFreeSector(), first + 3);
    const BigfileEntry* a = Mods_LookupFile(Bigfile_HashPath("\\a.tim"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size, 4100u);
    // Offsets count from the start of the archive even for sectors past the end of the disc, so
    // the engine can add them to the archive's position as for any other file.
    EXPECT_EQ(a->offset, static_cast<uint32_t>(first - ArchiveStart()) * 2048);
    std::vector<uint8_t> padded = Bytes(4097, 1);
    padded.resize(4100, 0);
    // The checksum covers the padding too, as the engine sees 4100 bytes.
    EXPECT_EQ(a->checksum, Archive_Checksum(padded));
    EXPECT_EQ(Load("\\a.tim"), padded);
    // The sectors just after and just before the range belong to no mod file and give null.
    EXPECT_EQ(Mods_ReadVirtualSector(first + 3), nullptr);
    EXPECT_EQ(Mods_ReadVirtualSector(first - 1), nullptr);

    const BigfileEntry* b = Mods_LookupFile(Bigfile_HashPath("\\b.tim"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size, 0u);
    // The row is there with size 0, but the engine's own check treats an empty file as absent. A
    // mod can thus hide a file by supplying an empty one.
    EXPECT_FALSE(Bigfile_Exists("\\b.tim"));
}

TEST_F(ModsStore, ModIniIsNeverAnArchiveFile)
{
    ModsFolder_WriteMod(program.path(), "m", "name=M\n", {{"\\sub\\mod.ini", Bytes(8, 1)}});
    WriteTextFile(program / "mods/mod.ini", "name=top\n");
    WriteTextFile(program / "mods/loose.txt", "loose");
    Enable("m");
    Open();
    EXPECT_EQ(Mods_LookupFile(Bigfile_HashPath("\\mod.ini")), nullptr);
    EXPECT_NE(Mods_LookupFile(Bigfile_HashPath("\\sub\\mod.ini")), nullptr); // only the top level's is the mod's
    EXPECT_NE(Mods_LookupFile(Bigfile_HashPath("\\loose.txt")), nullptr);
    // The two files found above are the whole store, so neither of the top-level mod.ini files has
    // slipped in under another path.
    EXPECT_EQ(Mods_FileCount(), 2);
}

TEST_F(ModsStore, DisabledModsAndModFoldersAmongLooseFilesStayOut)
{
    // Its mod.ini makes this folder a mod, and it is not enabled, so its files stay out. The
    // folder below has no mod.ini, so it counts as loose content and its name becomes part of the
    // archive path.
    ModsFolder_WriteMod(program.path(), "off", "name=Off\n", {{"\\off.tim", Bytes(8, 1)}});
    std::filesystem::create_directories(program / "mods/plain");
    WriteTextFile(program / "mods/plain/file.tim", "abcd");
    Open();
    EXPECT_EQ(Mods_LookupFile(Bigfile_HashPath("\\off.tim")), nullptr);
    EXPECT_NE(Mods_LookupFile(Bigfile_HashPath("\\plain\\file.tim")), nullptr);
}

TEST_F(ModsStore, AFileOfAnotherUnitIsFoundThroughTheDiscTable)
{
    Open();
    EXPECT_EQ(Bigfile_FindEntry(Bigfile_HashPath(AREA_ONLY_PATH)), nullptr); // not in the global directory
    const BigfileEntry* row = Mods_LookupFile(Bigfile_HashPath(AREA_ONLY_PATH));
    ASSERT_NE(row, nullptr);
    // The row points at the disc's own copy in the directory of under1; nothing was moved to a
    // virtual sector.
    EXPECT_EQ(row->offset, archive.Find("under1", AREA_ONLY_PATH).offset);
    EXPECT_EQ(Load(AREA_ONLY_PATH), area_);
}

TEST_F(ModsStore, UnitsTxtAddsUnitDirectoriesToThePatchedRoot)
{
    // These two pairs and the 30 spares make the 32 that are read. The first names a unit the disc
    // already has, so it adds nothing and 31 new directories remain.
    std::vector<std::pair<std::string, std::string>> pairs = {{"under1", "under1"}, {"newarea1", "under1"}};
    for (int i = 0; i < 30; ++i)
        pairs.push_back({"spare" + std::to_string(i), "under1"});
    pairs.push_back({"extra33", "missing1"}); // a 33rd pair: ignored without a word
    std::filesystem::create_directories(program / "mods");
    WriteTextFile(program / "mods/units.txt", "# new units\n" + ModsFolder_UnitsText(pairs));
    // This loose file is the third in the new directory, next to the two copied from under1.
    ModsFolder_WriteFile(program / "mods", "\\vael2\\new.tim", Bytes(12, 9));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Open();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[brenmoriat] mods: unit under1 already has a bigfile directory\n"), std::string::npos);
    EXPECT_NE(out.find("[brenmoriat] mods: new unit newarea1 (directory of under1, 3 files)\n"), std::string::npos)
        << out;
    // The extra pair is missing from both streams, although its source unit does not exist, so it
    // is dropped before its source is looked up.
    EXPECT_EQ(out.find("extra33"), std::string::npos);
    EXPECT_EQ(err.find("missing1"), std::string::npos) << err;

    // The root area as the CD delivers it: the group table grew, the first directory is intact.
    const uint8_t* raw = CdImage_ReadSector(ArchiveStart());
    // A raw Mode 2 sector has 24 bytes of sync, header and subheader before its 2048 bytes of
    // data.
    const std::span<const uint8_t> root(raw + 24, 2048);
    // The table is a count of four bytes followed by rows of eight, with the name hash first and
    // the file count two bytes later. Row 2 comes after the global directory and under1, so its
    // hash is at byte 20 and its count at byte 22.
    EXPECT_EQ(ByteOrder_ReadLe32(root, 0), 2u + 31u);
    EXPECT_EQ(static_cast<int16_t>(*ByteOrder_ReadLe16(root, 4 + 8 * 2)), Bigfile_HashName("newarea1"));
    EXPECT_EQ(ByteOrder_ReadLe16(root, 6 + 8 * 2), 3u);
    const uint8_t* first = CdImage_ReadSector(ArchiveStart() + 1);
    EXPECT_EQ(ByteOrder_ReadLe32(std::span<const uint8_t>(first + 24, 4), 0), 1u); // the global directory's count

    // The engine switches to the new unit and finds the source unit's files and the mod's file.
    Load_QueueDirectory("newarea1");
    EXPECT_EQ(Load("\\vael2\\area\\under\\bin\\under1.crm"), Bytes(16, 3));
    // This looks in the current directory rather than in the store, which shows that the mod's
    // file was merged into the new unit's directory.
    const BigfileEntry* own = Bigfile_FindEntry(Bigfile_HashPath("\\vael2\\new.tim"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->size, 12u);
}

TEST_F(ModsStore, UnitNamesThatDoNotFitAreRefused)
{
    std::filesystem::create_directories(program / "mods");
    // The name has 17 characters. The pair is refused rather than cut to a different unit's name,
    // and the root keeps its two directories.
    WriteTextFile(program / "mods/units.txt", "abcdefghijklmnop1 = under1\n");
    testing::internal::CaptureStderr();
    Open();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unit name longer than 15 characters, ignored: abcdefghijklmnop1"), std::string::npos) << err;
    EXPECT_EQ(ByteOrder_ReadLe32(std::span<const uint8_t>(CdImage_ReadSector(ArchiveStart()) + 24, 4), 0), 2u);
}

TEST_F(ModsStore, ModPathsThatDoNotFitAreRefused)
{
    // With its backslash and extension the path has 135 characters.
    const std::string longName = "\\" + std::string(130, 'n') + ".tim";
    ModsFolder_WriteFile(program / "mods", longName, Bytes(4, 1));
    testing::internal::CaptureStderr();
    Open();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("archive path longer than 127 characters"),
              std::string::npos);
    EXPECT_EQ(Mods_FileCount(), 0);
}

// The last sector a BCD position reaches is 449849; an earlier-area file takes its sectors
// without being read, so its size alone moves the next free sector.
TEST_F(ModsStore, TheCdAddressRangeEndsAtSector449849)
{
    // With extra 0 the file's last sector is 449848 and the next free one is 449849, still within
    // reach. One more sector would move the next free one to 449850, and the file is refused.
    for (const int32_t extra : {0, 1}) {
        SCOPED_TRACE(extra);
        TearDown();
        SetUp();
        DiscWriter disc;
        archive.WriteTo(disc);
        // The disc is built here just to learn its length, because the first virtual sector lies
        // 1000 past its end.
        const int32_t discSectors = static_cast<int32_t>(disc.Build().size() / DISC_SECTOR_SIZE);
        const int64_t sectors = 449849 - (discSectors + 1000) + extra;
        AreaIndexWriter index;
        index.Line("file \\vael2\\big.tim " + std::to_string(sectors * 2048) + " 0");
        index.Format(1);
        index.Write(program.path(), DATE);
        std::strcpy(g_PortSettings.earlierAreas, DATE);
        testing::internal::CaptureStderr();
        session = std::make_unique<ArchiveSession>(disc);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Mods_FileCount(), extra ? 0 : 1);
        EXPECT_EQ(err.find("[brenmoriat] mods: too much data for the CD address range\n") != std::string::npos,
                  extra == 1)
            << err;
    }
}

// A mod file too large for the range is refused by its size, before any of it is read: here
// in a child whose address space has no room for it.
TEST_F(ModsStore, AFileTooLargeForTheCdAddressRangeIsRefusedUnread)
{
    ModsFolder_WriteMod(program.path(), "m", "", {{"\\a.tim", Bytes(16, 1)}});
    const std::string huge = program / "mods/m/huge.str";
    WriteTextFile(huge, "");
    // At 2048 bytes a sector, 1 GiB is 524288 sectors, more than the whole address range holds.
    std::filesystem::resize_file(huge, uintmax_t{1} << 30); // sparse
    Enable("m");
    // The limit on address space can't be allowed to stay with the test process, so it is set in a
    // child. Exit code 2 means the limit could not be set, and 1 that the store kept files.
    const ProcessResult r = RunInChildProcess([&] {
        // 256 MiB leaves enough for a normal opening but not for a buffer of 1 GiB.
        constexpr rlim_t ROOM = rlim_t{256} << 20;
        rlimit current{};
        getrlimit(RLIMIT_AS, &current);
        // The minimum keeps a stricter limit that is already in force, since this must not raise
        // it.
        const rlimit limited{std::min(current.rlim_cur, AddressSpaceInUse() + ROOM), current.rlim_max};
        if (setrlimit(RLIMIT_AS, &limited) != 0)
            return 2;
        Open();
        // The small a.tim would fit on its own, but the count is 0: one file beyond the range
        // leaves the store without files.
        return Mods_FileCount() == 0 ? 0 : 1;
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("[brenmoriat] mods: too much data for the CD address range\n"), std::string::npos) << r.err;
    // An attempt to read the file would fail for lack of memory, so the usual read error must be
    // absent.
    EXPECT_EQ(r.err.find("cannot read"), std::string::npos) << r.err;
}

// Links to folders would make the walk loop (two links to "." double it at each level) or leave
// the mods folder for the machine's own files.
TEST_F(ModsStore, WalksDoNotFollowLinksToFolders)
{
    ModsFolder_WriteMod(program.path(), "m", "", {{"\\a.tim", Bytes(16, 1)}});
    const std::filesystem::path mod = program / "mods/m";
    std::filesystem::create_directory_symlink(".", mod / "again");
    std::filesystem::create_directory_symlink(".", mod / "more");
    std::filesystem::create_directory_symlink("/", program / "mods/root");
    std::filesystem::create_symlink(mod / "a.tim", program / "mods/linked.tim"); // a link to a file is read
    Enable("m");
    testing::internal::CaptureStderr();
    Open();
    const std::string err = testing::internal::GetCapturedStderr();
    // Just a.tim and the link to it. A followed link to "." would add the same file again under
    // paths such as \again\a.tim.
    EXPECT_EQ(Mods_FileCount(), 2);
    EXPECT_NE(Mods_LookupFile(Bigfile_HashPath("\\a.tim")), nullptr);
    EXPECT_NE(Mods_LookupFile(Bigfile_HashPath("\\linked.tim")), nullptr);
    for (const char* link : {"m/again", "m/more", "root"})
        EXPECT_NE(err.find("[brenmoriat] mods: " + program.path() + "/mods/" + link +
                           " is a link to a folder, not followed\n"),
                  std::string::npos)
            << err;
}

TEST_F(ModsStore, WalksStopAtTheirDepth)
{
    // The folder "top" counts as a level, so the full path lies one folder deeper than the limit.
    // Cutting the last two characters removes one "\d" and puts kept.tim exactly at the limit,
    // where it is still found.
    std::string deep = "\\top";
    for (int i = 0; i < MODS_WALK_MAX_DEPTH; ++i)
        deep += "\\d";
    ModsFolder_WriteFile(program / "mods", deep + "\\deepest.tim", Bytes(8, 1));
    ModsFolder_WriteFile(program / "mods", deep.substr(0, deep.size() - 2) + "\\kept.tim", Bytes(8, 1));
    testing::internal::CaptureStderr();
    Open();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Mods_FileCount(), 1);
    EXPECT_NE(Mods_LookupFile(Bigfile_HashPath((deep.substr(0, deep.size() - 2) + "\\kept.tim").c_str())), nullptr);
    EXPECT_NE(err.find("folders deep, not walked\n"), std::string::npos) << err;
}

TEST_F(ModsStore, UnreadableOrChangedEarlierAreaFilesGiveWayToTheDisc)
{
    const std::vector<uint8_t> earlier = Bytes(100, 5);
    AreaIndexWriter index;
    index.File(SHARED_PATH, earlier);
    index.File("\\vael2\\gone.tim", Bytes(8, 1));
    index.Line("file \\..\\..\\outside.tim 8 0");
    index.Format(1);
    index.Write(program.path(), DATE);
    const std::string areas = AreaIndexWriter::AreasFolder(program.path(), DATE);
    // The index still lists the file after it is deleted, so the store meets an entry it can't
    // read. The disc has no such file either, so the lookup below gives null.
    std::filesystem::remove(areas + "/vael2/gone.tim");
    // With the size unchanged, only the checksum in the index can tell the two apart.
    ModsFolder_WriteFile(areas, SHARED_PATH, Bytes(100, 6)); // same size, other bytes
    // Selects the prototype on the command line, where other tests use the setting.
    SetArguments({"-earlierareas", DATE});
    testing::internal::CaptureStderr();
    Open();
    EXPECT_EQ(Load(SHARED_PATH), disc_);
    EXPECT_EQ(Mods_LookupFile(Bigfile_HashPath("\\vael2\\gone.tim")), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("does not match its checksum in index.txt"), std::string::npos) << err;
    EXPECT_NE(err.find("\\..\\..\\outside.tim is not a path inside the areas folder"), std::string::npos) << err;
    EXPECT_NE(err.find("[brenmoriat] earlier areas: cannot read " + areas + "/vael2/gone.tim\n"), std::string::npos)
        << err;
}

TEST_F(ModsStore, EarlierAreaObjectsOnlyStandInForWhatTheDiscLacks)
{
    // The replacement is 32 bytes against the disc's 24, so a wrong choice would show by size as
    // well as by content.
    const std::vector<uint8_t> objectFile = Bytes(64, 8), replaced = Bytes(32, 9);
    AreaIndexWriter index;
    index.Unit("under12");
    index.File("\\vael2\\object\\ghost\\ghost.crm", objectFile, true);
    index.File(SHARED_PATH, replaced, true); // the disc has it: the disc's is used
    index.Format(1);
    index.Write(program.path(), DATE);
    std::strcpy(g_PortSettings.earlierAreas, DATE);
    testing::internal::CaptureStdout();
    Open();
    EXPECT_EQ(Load("\\vael2\\object\\ghost\\ghost.crm"), objectFile);
    EXPECT_EQ(Load(SHARED_PATH), disc_);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[brenmoriat] earlier areas: 1 maps of the 1999-02-16 prototype\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ghost.crm from the 1999-02-16 prototype (the disc has none)\n"), std::string::npos) << out;

    // The prototype's unit that the disc lacks reads the directory of its area's released unit.
    Load_QueueDirectory("under12");
    EXPECT_EQ(Load(AREA_ONLY_PATH), area_);
    // The engine goes on under the prototype unit's own name even though the directory it reads is
    // borrowed from under1.
    EXPECT_EQ(Bigfile_GetCurrentDirectory(), Bigfile_HashName("under12"));
    EXPECT_NE(Bigfile_FindEntry(Bigfile_HashPath("\\vael2\\area\\under\\bin\\under1.crm")), nullptr);
}

TEST_F(ModsStore, EarlierAreasThatCannotBeUsed)
{
    struct Case {
        int format; // -1: no index
        // The first text stops before the folder's path, which changes with each run.
        const char* line;
    } cases[] = {
        {-1, "[brenmoriat] earlier areas: no maps of the 1999-02-16 prototype in "},
        {0, "[brenmoriat] earlier areas: the 1999-02-16 prototype's maps have an older level format the game "
            "can't load\n"},
    };
    for (const Case& c : cases) {
        TearDown();
        std::filesystem::remove_all(program.path());
        std::filesystem::create_directories(program.path());
        SetUp();
        if (c.format >= 0) {
            AreaIndexWriter index;
            index.Unit("under12");
            // Differs from the disc's file, so loading it below would show that a refused
            // prototype still supplied its files.
            index.File(SHARED_PATH, Bytes(8, 1));
            index.Format(c.format);
            index.Write(program.path(), DATE);
        }
        std::strcpy(g_PortSettings.earlierAreas, DATE);
        testing::internal::CaptureStdout();
        Open();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(Earlier_IsActive(), 0);
        EXPECT_EQ(Load(SHARED_PATH), disc_);
    }
}

// The glyph sheets of the released disc and of the April prototype: 8228 bytes, 16 at byte 28
// and 256 at byte 32.
std::vector<uint8_t> GlyphSheets(uint8_t fill)
{
    std::vector<uint8_t> sheets(8228, fill);
    ByteOrder_WriteLe16(sheets, 28, 16);
    ByteOrder_WriteLe16(sheets, 32, 256);
    return sheets;
}

// The zero tail and the 8228 bytes of sheets are what make the image pass as the April prototype,
// so callers must pass sheets of that size.
void WriteAprilPrototype(const std::string& program, const std::vector<uint8_t>& sheets)
{
    DrmWriter drm;
    const int head = drm.AddRecord(std::vector<uint8_t>(40, 1));
    const int tail = drm.AddRecord(std::vector<uint8_t>(16, 0));
    drm.AddPointer(head, 28, tail, 0);
    ArchiveWriter proto;
    proto.AddFile(EARLIER_GLYPH_ICON_SHEETS, sheets);
    proto.AddFile(EARLIER_GLYPH_ICON_OBJECT, drm.Build());
    DiscWriter disc;
    proto.WriteTo(disc);
    std::filesystem::create_directories(program + "/proto/1999-04-14");
    disc.WriteImage(program + "/proto/1999-04-14/april.bin");
}

TEST_F(ModsStore, ProtoAssetsRestoresTheGlyphIconUnlessAModSuppliesIt)
{
    // The prototype is filled with 0x11 and the disc with 0x22, so any byte copied outside the
    // icon's two ranges would show. The ranges themselves get counting values, which reveal a
    // shift by even one byte.
    std::vector<uint8_t> proto = GlyphSheets(0x11);
    for (int i = 0; i < 992; ++i)
        proto[4004 + i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 32; ++i)
        proto[8068 + i] = static_cast<uint8_t>(0xA0 + i);
    archive.AddFile(EARLIER_GLYPH_ICON_SHEETS, GlyphSheets(0x22));
    WriteAprilPrototype(program.path(), proto);
    g_PortSettings.protoAssets = 1;
    Open();
    std::vector<uint8_t> expected = GlyphSheets(0x22);
    // The two pieces lie apart in the prototype but adjoin in the result: 992 bytes from 4004 go
    // to 6980 and end at 7972, where the 32 bytes from 8068 follow. Everything else stays the
    // disc's.
    std::copy(proto.begin() + 4004, proto.begin() + 4996, expected.begin() + 6980);
    std::copy(proto.begin() + 8068, proto.begin() + 8100, expected.begin() + 7972);
    expected.resize(8228);
    EXPECT_EQ(Load(EARLIER_GLYPH_ICON_SHEETS), expected);

    // Without the prototype the player is told where it was looked for.
    TearDown();
    std::filesystem::remove_all(program / "proto");
    SetUp();
    // SetUp has made a new archive, so the sheets must be added again before the disc is opened.
    archive.AddFile(EARLIER_GLYPH_ICON_SHEETS, GlyphSheets(0x22));
    g_PortSettings.protoAssets = 1;
    testing::internal::CaptureStdout();
    Open();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[brenmoriat] prototype assets: No disc image (.cue, "
                                                          ".bin, .img) in " +
                                                          program.path() + "/proto.\n"),
              std::string::npos);
    EXPECT_EQ(Load(EARLIER_GLYPH_ICON_SHEETS), GlyphSheets(0x22));

    // A mod's own sheets win and the prototype is not looked for.
    TearDown();
    std::filesystem::remove_all(program / "proto");
    SetUp();
    archive.AddFile(EARLIER_GLYPH_ICON_SHEETS, GlyphSheets(0x22));
    ModsFolder_WriteMod(program.path(), "icons", "name=Icons\n", {{EARLIER_GLYPH_ICON_SHEETS, GlyphSheets(0x33)}});
    Enable("icons");
    g_PortSettings.protoAssets = 1;
    testing::internal::CaptureStdout();
    Open();
    const std::string out = testing::internal::GetCapturedStdout();
    // There is no proto folder at this point, so a search would have printed the message checked
    // above. Its absence shows that none took place.
    EXPECT_EQ(out.find("prototype assets"), std::string::npos) << out;
    EXPECT_EQ(Load(EARLIER_GLYPH_ICON_SHEETS), GlyphSheets(0x33));
}

TEST_F(ModsStore, ListingTakesTheFirst32ModsThenSortsThem)
{
    for (int i = 0; i < 33; ++i) {
        char name[8];
        // Created from m32 down to m00, so the order of creation is the reverse of the order
        // expected from the listing.
        std::snprintf(name, sizeof(name), "m%02d", 32 - i);
        ModsFolder_WriteMod(program.path(), name, "", {});
    }
    // None of the next three is listed: a hidden folder, a name of 64 characters and a folder
    // without mod.ini. The count stays at 33.
    ModsFolder_WriteMod(program.path(), ".hidden", "", {});
    ModsFolder_WriteMod(program.path(), std::string(64, 'L'), "", {});
    std::filesystem::create_directories(program / "mods/A-no-ini");
    std::vector<ModInfo> mods(40);
    ASSERT_EQ(Mods_ListMods(mods.data(), 40), 33);
    EXPECT_STREQ(mods[0].folder, "m00");
    EXPECT_STREQ(mods[0].name, "m00"); // no name in the ini: the folder's
    ASSERT_EQ(Mods_ListMods(mods.data(), 32), 32);
    // With room for 32, the mod left out is m32, the last by name.
    EXPECT_STREQ(mods[31].folder, "m31");
}

TEST(ModIni, KeysValuesAndLinesThatDoNotCount)
{
    TempFolder folder;
    const std::string ini = folder / "mod.ini";
    // The first line opens with a UTF-8 byte order mark and has spaces around its key and value
    // and a carriage return at its end; none of these may reach the name. Further down, the
    // upper-case AUTHOR still counts, and a value is split off at the first equals sign, so the
    // description keeps its own.
    WriteTextFile(ini, "\xEF\xBB\xBF name = Better Water \r\n"
                       "# author=not this\n"
                       "; description=nor this\n"
                       "[section]\n"
                       "no equals sign here\n"
                       "AUTHOR=Someone\n"
                       "description= Clearer water = nicer\n"
                       "requires=" +
                           std::string(260, 'r') +
                           "\n"
                           "missing=Put the file next to the game\n"
                           "unknown=1\n" +
                           "description=" + std::string(2000, 'd') + "\n");
    ModInfo mod{};
    testing::internal::CaptureStderr();
    ASSERT_EQ(Mods_ReadModIni(ini.c_str(), &mod), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(mod.name, "Better Water");
    EXPECT_STREQ(mod.author, "Someone");
    EXPECT_STREQ(mod.description, "Clearer water = nicer"); // the too-long line is refused whole
    // A file name that is too long leaves the field empty rather than cut, since a shortened name
    // would stand for a different file.
    EXPECT_STREQ(mod.requiredFile, "");
    EXPECT_STREQ(mod.missing, "Put the file next to the game");
    EXPECT_NE(err.find("requires file name is too long"), std::string::npos);
    EXPECT_NE(err.find("line longer than 1023 characters"), std::string::npos);
    // A file that can't be opened gives 0.
    EXPECT_EQ(Mods_ReadModIni((folder / "none.ini").c_str(), &mod), 0);
}

} // namespace
