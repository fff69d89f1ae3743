// The archive reader over the real emulated CD on a built test disc: lookups, whole and
// chunked reads, directory switches, the checksum re-read, wrong-sector and stall re-issues,
// plain disc files, the drive's stop at the end of a read, relocation and the directories' moves
// in the pool.
#include "engine/files/archive.h"

#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "common/byte_order.h"
#include "extras/mods.h"
#include "platform/cd_image.h"
#include "platform/console_ptr.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/drm_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <functional>
#include <memory>

namespace {

constexpr const char* BIG = "\\vael2\\game\\big.dat"; // 9000 bytes: four whole sectors and 808 bytes
constexpr const char* SMALL = "\\vael2\\game\\small.dat";
constexpr const char* UNDER1 = "\\vael2\\area\\under1\\bin\\under1.drm";
constexpr const char* UNDER2 = "\\vael2\\area\\under2\\bin\\under2.drm";
constexpr const char* MENU = "\\vael2\\game\\psx\\frontend\\menu.tim";
constexpr const char* BEFORE = "\\AAA.TBL;1"; // sorted before the archive on the disc
constexpr const char* AFTER = "\\LOCALS.TBL;1";

std::vector<uint8_t> Bytes(size_t count, int seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + seed + i / 1021);
    return bytes;
}

// What the CD delivered to the reader: the sector of every data-ready call, and a hook run
// after the reader has seen it.
struct Deliveries {
    std::vector<int32_t> sectors;
    std::function<void(int32_t)> after;
};
Deliveries s_deliveries;

void WatchingSectorHandler(uint8_t status, uint8_t* result)
{
    const int32_t sector = CdImage_CurrentSector() - 1;
    s_deliveries.sectors.push_back(sector);
    Bigfile_ReadDoneCallback(status, result);
    if (s_deliveries.after)
        s_deliveries.after(sector);
}

int CountOf(int32_t sector)
{
    return static_cast<int>(std::count(s_deliveries.sectors.begin(), s_deliveries.sectors.end(), sector));
}

class ArchiveTest : public testing::Test {
protected:
    void SetUp() override
    {
        big_ = Bytes(9000, 1);
        ArchiveWriter archive;
        archive.AddFile(BIG, big_);
        archive.AddFile(SMALL, Bytes(8, 2));
        archive.AddAreaFile("under1", UNDER1, Bytes(2056, 3));
        archive.AddAreaFile("under2", UNDER2, Bytes(2056, 4));
        archive.AddAreaFile("Menustuff", MENU, Bytes(64, 5));
        archive.WriteTo(disc_);
        disc_.AddFile(BEFORE, Bytes(1001, 6));
        disc_.AddFile(AFTER, Bytes(3001, 7));
        bigRow_ = archive.Find("", BIG);
        session_ = std::make_unique<ArchiveSession>(disc_);
        // The opening's reads leave the drive reading on; stopped, it delivers only what a
        // test asks for.
        CdImage_CommandSync(CD_COMMAND_PAUSE, nullptr, nullptr);
        s_deliveries = Deliveries();
        CdImage_SetSectorHandler(WatchingSectorHandler);
    }
    void TearDown() override { s_deliveries = Deliveries(); }

    int32_t BigFirstSector() const
    {
        return disc_.Find(BIGFILE_PATH).sector + static_cast<int32_t>(bigRow_.offset / BIGFILE_SECTOR_SIZE);
    }
    // The image byte of byte i of the big file.
    int64_t BigImageByte(int64_t i) const
    {
        return int64_t{BigFirstSector() + static_cast<int32_t>(i / 2048)} * DISC_SECTOR_SIZE + 24 + i % 2048;
    }
    void PumpUntilIdle()
    {
        for (int i = 0; i < 1000 && Bigfile_IsBusy(); ++i)
            Port_CdPoll();
        ASSERT_FALSE(Bigfile_IsBusy());
    }

    std::vector<uint8_t> big_;
    ArchiveWriterEntry bigRow_;
    DiscWriter disc_;
    std::unique_ptr<ArchiveSession> session_;
};

TEST(ArchiveHash, PathHashesAndDirectoryIdsMatchTheirReferenceValues)
{
    const struct {
        const char* path;
        uint32_t hash;
    } paths[] = {
        {"\\A.drm", 0x08138000}, {"a.DRM", 0x08138000},       {"\\ab\\c.snf", 0x183C0336},
        {"abc", 0x183C0330},     {"\\ab\\c.SNF", 0x183C0336},
    };
    for (const auto& p : paths)
        EXPECT_EQ(Bigfile_HashPath(p.path), p.hash) << p.path;
    // An unlisted extension, or a listed one after a second dot, is hashed with the rest.
    EXPECT_NE(Bigfile_HashPath("abc.txt") & 7, 7u);
    EXPECT_NE(Bigfile_HashPath("a.b.drm"), Bigfile_HashPath("a.b"));

    const struct {
        const char* name;
        int16_t id;
    } names[] = {{"a", 0}, {"abc", 129}, {"z9", 34}, {"ABC", 129}, {"", 0}};
    for (const auto& n : names)
        EXPECT_EQ(Bigfile_HashName(n.name), n.id) << n.name;
}

TEST_F(ArchiveTest, WholeAndChunkedReadsDeliverTheFile)
{
    void* block = Load_FileSync(BIG, MEM_TYPE_PICTURE);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, big_.data(), big_.size()), 0);
    EXPECT_EQ(CountOf(BigFirstSector()), 1);

    static std::vector<uint8_t> received;
    static std::vector<int32_t> sizes, lasts;
    received.clear();
    sizes.clear();
    lasts.clear();
    const uint32_t freeBefore = Mem_FreeBytes();
    Load_QueueReadCallback(
        BIG,
        [](void* chunk, int32_t bytes, int32_t last, void*, void*) {
            const auto* at = static_cast<const uint8_t*>(chunk);
            received.insert(received.end(), at, at + bytes);
            sizes.push_back(bytes);
            lasts.push_back(last);
        },
        nullptr, nullptr);
    while (Load_Pump() != 0) {
    }
    EXPECT_EQ(received, big_);
    EXPECT_EQ(sizes, (std::vector<int32_t>{2048, 2048, 2048, 2048, 808}));
    EXPECT_EQ(lasts, (std::vector<int32_t>{0, 0, 0, 0, 1}));
    EXPECT_EQ(Mem_FreeBytes(), freeBefore); // the two sector buffers are given back
}

TEST_F(ArchiveTest, PlainDiscFilesBeforeAndAfterTheArchiveAreReadWhole)
{
    ASSERT_LT(disc_.Find(BEFORE).sector, disc_.Find(BIGFILE_PATH).sector);
    ASSERT_GT(disc_.Find(AFTER).sector, disc_.Find(BIGFILE_PATH).sector);
    for (const auto& [path, seed, size] : {std::tuple{BEFORE, 6, 1001}, std::tuple{AFTER, 7, 3001}}) {
        void* block = Bigfile_LoadFileSync(path, MEM_TYPE_ARGUMENTS);
        ASSERT_NE(block, nullptr) << path;
        const std::vector<uint8_t> expected = Bytes(size, seed);
        EXPECT_EQ(std::memcmp(block, expected.data(), expected.size()), 0) << path; // the last odd bytes too
    }
    EXPECT_EQ(Bigfile_LoadFileSync("\\NOPE.TBL;1", MEM_TYPE_ARGUMENTS), nullptr);
}

TEST_F(ArchiveTest, AreaDirectoriesAreCachedTwoAtATime)
{
    const uint32_t under1 = Bigfile_HashPath(UNDER1);
    EXPECT_EQ(Bigfile_SwitchDirectory(0), 0);
    EXPECT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("under9")), 0);

    ASSERT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("under1")), 1);
    // While the block is read only the global directory answers.
    EXPECT_TRUE(Bigfile_IsBusy());
    EXPECT_EQ(Bigfile_FindEntry(under1), nullptr);
    EXPECT_NE(Bigfile_FindEntry(Bigfile_HashPath(SMALL)), nullptr);
    PumpUntilIdle();
    ASSERT_NE(Bigfile_FindEntry(under1), nullptr);
    EXPECT_EQ(Bigfile_FindEntry(under1)->size, 2056u);

    ASSERT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("under2")), 1);
    PumpUntilIdle();
    EXPECT_EQ(Bigfile_FindEntry(under1), nullptr);
    EXPECT_NE(Bigfile_FindEntry(Bigfile_HashPath(UNDER2)), nullptr);

    // Back to the previous one: the two change places without a read.
    EXPECT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("under1")), 1);
    EXPECT_FALSE(Bigfile_IsBusy());
    EXPECT_NE(Bigfile_FindEntry(under1), nullptr);
    EXPECT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("under1")), 1);
    EXPECT_FALSE(Bigfile_IsBusy());

    // A third frees the older one (under2), which then needs a read again.
    ASSERT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("Menustuff")), 1);
    PumpUntilIdle();
    ASSERT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("under2")), 1);
    EXPECT_TRUE(Bigfile_IsBusy());
    PumpUntilIdle();

    const uint32_t freeBefore = Mem_FreeBytes();
    Bigfile_FreeDirectories();
    EXPECT_GT(Mem_FreeBytes(), freeBefore);
    EXPECT_EQ(Bigfile_FindEntry(Bigfile_HashPath(UNDER2)), nullptr);
    EXPECT_NE(Bigfile_FindEntry(Bigfile_HashPath(BIG)), nullptr);
}

// A switch makes the current directory the previous one and then allocates the next one's
// block: the compaction that allocation runs can move the block the two then share, and both
// must follow it, or the previous one names a place inside another block and is never freed.
TEST_F(ArchiveTest, ADirectoryMovedWhileTheNextOneIsAllocatedIsFollowedByBoth)
{
    const uint32_t freeBefore = Mem_FreeBytes();
    // A block below the under1 directory's, freed once it is read: the next movable allocation
    // compacts the pool and moves the directory's block down into the hole.
    void* spacer = Mem_Alloc(4096, MEM_TYPE_LEVEL);
    ASSERT_NE(spacer, nullptr);
    ASSERT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("under1")), 1);
    PumpUntilIdle();
    Mem_Free(spacer);
    ASSERT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("under2")), 1);
    PumpUntilIdle();
    // Back to under1 without a read: its directory is found where the move put it.
    ASSERT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("under1")), 1);
    EXPECT_FALSE(Bigfile_IsBusy());
    ASSERT_NE(Bigfile_FindEntry(Bigfile_HashPath(UNDER1)), nullptr);
    EXPECT_EQ(Bigfile_FindEntry(Bigfile_HashPath(UNDER1))->size, 2056u);
    // Both blocks are freed: every byte comes back.
    Bigfile_FreeDirectories();
    EXPECT_EQ(Mem_FreeBytes(), freeBefore);
}

TEST_F(ArchiveTest, ACorruptedFirstDeliveryIsReadOnceMore)
{
    const int64_t at = BigImageByte(5000);
    const uint8_t original = session_->ImageByte(at);
    session_->PatchImage(at, original ^ 0x5A);
    // Mended on the disc once the corrupted sector has been delivered.
    s_deliveries.after = [&](int32_t sector) {
        if (sector == BigFirstSector() + 2)
            session_->PatchImage(at, original);
    };
    void* block = Load_FileSync(BIG, MEM_TYPE_PICTURE);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, big_.data(), big_.size()), 0);
    EXPECT_EQ(CountOf(BigFirstSector()), 2);
    EXPECT_EQ(CountOf(BigFirstSector() + 4), 2);
}

TEST_F(ArchiveTest, AChecksumThatStaysWrongFailsTheRequestAfterAFewReads)
{
    session_->PatchImage(BigImageByte(100), session_->ImageByte(BigImageByte(100)) ^ 1);
    const uint32_t freeBefore = Mem_FreeBytes();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_FileSync(BIG, MEM_TYPE_PICTURE), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[brenmoriat] archive: the checksum stays wrong"), std::string::npos) << out;
    EXPECT_NE(out.find("[brenmoriat] load: " + std::string(BIG)), std::string::npos) << out;
    EXPECT_EQ(CountOf(BigFirstSector()), 1 + BIGFILE_MAX_REREADS);
    EXPECT_EQ(Load_PendingCount(nullptr), 0);
    EXPECT_FALSE(Bigfile_IsBusy());
    EXPECT_EQ(Mem_FreeBytes(), freeBefore);
    // The reader serves the next request as usual.
    EXPECT_NE(Load_FileSync(SMALL, MEM_TYPE_PICTURE), nullptr);
}

TEST_F(ArchiveTest, ASectorOtherThanTheExpectedOneIsReadAgainWhereExpected)
{
    // The head moves away once, as a seek gone wrong would leave it.
    bool moved = false;
    s_deliveries.after = [&](int32_t sector) {
        if (sector == BigFirstSector() && !moved) {
            moved = true;
            CdLocation away{};
            Cd_IntToPos(BigFirstSector() + 3, &away);
            CdImage_CommandNoResult(CD_COMMAND_READ_NORMAL, reinterpret_cast<const uint8_t*>(&away));
        }
    };
    void* block = Load_FileSync(BIG, MEM_TYPE_PICTURE);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, big_.data(), big_.size()), 0);
    const int32_t first = BigFirstSector();
    const std::vector<int32_t> expected = {first, first + 3, first + 1, first + 2, first + 3, first + 4};
    ASSERT_GE(s_deliveries.sectors.size(), expected.size());
    EXPECT_EQ(std::vector<int32_t>(s_deliveries.sectors.begin(), s_deliveries.sectors.begin() + 6), expected);
}

TEST_F(ArchiveTest, ASectorThatNeverArrivesFailsTheRequest)
{
    // The second sector's header names another position.
    const int64_t minute = int64_t{BigFirstSector() + 1} * DISC_SECTOR_SIZE + 12;
    session_->PatchImage(minute, 0x99);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_FileSync(BIG, MEM_TYPE_PICTURE), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("the expected sector never arrived"), std::string::npos) << out;
    EXPECT_EQ(CountOf(BigFirstSector() + 1), 1 + BIGFILE_MAX_REISSUES);
    EXPECT_NE(Load_FileSync(SMALL, MEM_TYPE_PICTURE), nullptr);
}

TEST_F(ArchiveTest, AReadThatDeliversNothingIsReissuedAfter8400Ms)
{
    static void* loaded;
    loaded = nullptr;
    uint32_t out = 0;
    const LoadDoneCallback done = [](void* block, void*, void*) { loaded = block; };
    Load_QueueReadForSound(BIG, done, nullptr, nullptr, &out, MEM_TYPE_PICTURE);
    EXPECT_EQ(out, LOAD_UNSET_WORD);
    Load_Pump(); // the lookup
    Load_Pump(); // the read command, stamped at 1000 ms
    CdImage_CommandNoResult(CD_COMMAND_PAUSE, nullptr);
    for (int i = 0; i < 20; ++i)
        Load_Pump();
    ArchiveSession::now = 1000 + BIGFILE_STALL_MS;
    for (int i = 0; i < 20; ++i)
        Load_Pump();
    EXPECT_TRUE(s_deliveries.sectors.empty());
    EXPECT_EQ(loaded, nullptr);

    ArchiveSession::now = 1001 + BIGFILE_STALL_MS;
    for (int i = 0; i < 20 && Load_Pump() != 0; ++i) {
    }
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(ConsoleAddressOf(loaded), out);
    EXPECT_EQ(std::memcmp(loaded, big_.data(), big_.size()), 0);
}

// The pump hands out 64 sectors a call; a read left running after its file would carry the
// head thousands of sectors past the end of the disc before the idle pause.
TEST_F(ArchiveTest, TheDriveStopsAtTheLastSectorOfTheFileOrWhenTheReadIsCancelled)
{
    const int32_t bigLast = BigFirstSector() + static_cast<int32_t>(big_.size() / BIGFILE_SECTOR_SIZE);
    struct Case {
        const char* name;
        std::function<void()> read;
        int32_t lastSector; // -1: none delivered
    };
    const Case cases[] = {
        {"whole", [] { ASSERT_NE(Load_FileSync(BIG, MEM_TYPE_PICTURE), nullptr); }, bigLast},
        {"chunked",
         [] {
             Load_QueueReadCallback(
                 BIG, [](void*, int32_t, int32_t, void*, void*) {}, nullptr, nullptr);
             for (int i = 0; i < 100 && Load_Pump() != 0; ++i) {
             }
         },
         bigLast},
        {"plain disc file", [] { ASSERT_NE(Bigfile_LoadFileSync(AFTER, MEM_TYPE_ARGUMENTS), nullptr); },
         disc_.Find(AFTER).sector + 1},
        {"cancelled once its read command is out",
         [] {
             Load_QueueReadCallback(
                 BIG, [](void*, int32_t, int32_t, void*, void*) {}, nullptr, nullptr);
             Load_Pump(); // the lookup
             Load_Pump(); // the read command
             Load_CancelFile(BIG, nullptr);
         },
         -1},
    };
    for (const Case& c : cases) {
        s_deliveries = Deliveries();
        c.read();
        const auto last = [] { return s_deliveries.sectors.empty() ? -1 : s_deliveries.sectors.back(); };
        EXPECT_EQ(last(), c.lastSector) << c.name;
        const int32_t head = CdImage_CurrentSector();
        for (int i = 0; i < 5; ++i)
            Port_CdPoll();
        EXPECT_EQ(CdImage_CurrentSector(), head) << c.name;
        EXPECT_EQ(last(), c.lastSector) << c.name;
    }
}

TEST_F(ArchiveTest, AnIdleReaderPausesTheCdAfter8400Ms)
{
    ASSERT_NE(Load_FileSync(SMALL, MEM_TYPE_PICTURE), nullptr);
    // A read the reader did not start reads on until the pause.
    CdImage_CommandNoResult(CD_COMMAND_READ_NORMAL, nullptr);
    const int32_t reading = CdImage_CurrentSector();
    Port_CdPoll();
    EXPECT_GT(CdImage_CurrentSector(), reading);
    ArchiveSession::now += BIGFILE_STALL_MS + 1;
    Port_CdPoll();
    const int32_t paused = CdImage_CurrentSector();
    Port_CdPoll();
    EXPECT_EQ(CdImage_CurrentSector(), paused);
}

TEST(ArchiveRelocation, TablesThatDoNotFitTheFileAreRefusedUntouched)
{
    DrmWriter drm;
    const int record = drm.AddRecord(std::vector<uint8_t>(16, 0));
    drm.AddPointer(record, 12, record, 4);
    const std::vector<uint8_t> good = drm.Build(); // 2048 + 16 bytes, one offset: 12
    ASSERT_EQ(Bigfile_CheckRelocations(good), 2048u);

    const struct {
        const char* what;
        size_t word;    // the word changed
        uint32_t value; // its new value
        size_t size;    // the file's size
    } cases[] = {
        {"offset past the payload", 4, 16, good.size()},
        {"offset of a word that ends past the payload", 4, 13, good.size()},
        {"unaligned offset", 4, 6, good.size()},
        {"huge offset", 4, 0xFFFFFFFC, good.size()},
        {"header as large as the file", 0, 512, good.size()},
        {"header larger than the file", 0, 0xFFFFFFFF, good.size()},
        {"file cut in the header", 0, 1, 100},
        {"no count at all", 0, 1, 3},
        {"pointer past the payload's end", 2048 + 12, 17, good.size()},
        {"pointer far outside", 2048 + 12, 0x00F00000, good.size()},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = good;
        ByteOrder_WriteLe32(file, c.word, c.value);
        file.resize(c.size);
        const std::vector<uint8_t> before = file;
        EXPECT_EQ(Bigfile_CheckRelocations(file), 0u) << c.what;
        EXPECT_EQ(Bigfile_RelocateBuffer(file, 0x80100000), 0u) << c.what;
        EXPECT_EQ(file, before) << c.what;
    }

    // A word listed twice would be moved twice, out of the block.
    std::vector<uint8_t> twice = good;
    ByteOrder_WriteLe32(twice, 0, 2);
    ByteOrder_WriteLe32(twice, 8, 12);
    const std::vector<uint8_t> before = twice;
    EXPECT_EQ(Bigfile_RelocateBuffer(twice, 0x80100000), 0u);
    EXPECT_EQ(twice, before);
}

TEST_F(ArchiveTest, EveryCachedDirectoryFollowsItsBlockWhenThePoolCompacts)
{
    // A movable block below the global directory, freed after the archive is opened.
    Mem_Init();
    void* below = Mem_Alloc(4096, MEM_TYPE_LEVEL);
    Bigfile_Open(BIGFILE_PATH);
    ASSERT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("under1")), 1);
    PumpUntilIdle();
    const BigfileEntry* before = Bigfile_FindEntry(Bigfile_HashPath(SMALL));
    ASSERT_NE(before, nullptr);
    Mem_Free(below);
    Mem_Compact();
    const BigfileEntry* after = Bigfile_FindEntry(Bigfile_HashPath(SMALL));
    ASSERT_NE(after, nullptr);
    EXPECT_LT(after, before);
    EXPECT_EQ(after->size, 8u);
    ASSERT_NE(Bigfile_FindEntry(Bigfile_HashPath(UNDER1)), nullptr);
    EXPECT_EQ(Bigfile_FindEntry(Bigfile_HashPath(UNDER1))->size, 2056u);
    void* block = Load_FileSync(BIG, MEM_TYPE_PICTURE);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, big_.data(), big_.size()), 0);
}

} // namespace

namespace {

// A directory row whose size runs past the archive is left out as its directory arrives, with a
// line naming the row and its file, instead of asking the pool for its size later.
TEST_F(ArchiveTest, ARowThatRunsPastTheArchiveIsLeftOutWithALine)
{
    const int32_t archiveSector = disc_.Find(BIGFILE_PATH).sector;
    const auto archiveByte = [&](uint32_t i) {
        return int64_t{archiveSector + static_cast<int32_t>(i / 2048)} * DISC_SECTOR_SIZE + 24 + i % 2048;
    };
    const auto word = [&](uint32_t i) {
        uint32_t value = 0;
        for (uint32_t b = 0; b < 4; ++b)
            value |= uint32_t{session_->ImageByte(archiveByte(i + b))} << (8 * b);
        return value;
    };
    const uint32_t global = word(8); // the top table's first row: id, count, offset
    uint32_t row = 0;
    for (uint32_t i = 0; i < word(global) && !row; ++i)
        if (word(global + 4 + 16 * i) == Bigfile_HashPath(SMALL))
            row = global + 4 + 16 * i;
    ASSERT_NE(row, 0u);
    for (uint32_t b = 0; b < 4; ++b)
        session_->PatchImage(archiveByte(row + 4 + b), 0xFC | (b ? 0xFF : 0)); // size 0xFFFFFFFC

    Mods_Reset(); // its copy of the disc's rows was read before the change
    testing::internal::CaptureStdout();
    Load_Init(BIGFILE_PATH, "");
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[160];
    std::snprintf(expected, sizeof(expected),
                  "[brenmoriat] archive: directory 0 row %u: the file %08X of 4294967292 bytes at ",
                  (row - global - 4) / 16, Bigfile_HashPath(SMALL));
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    EXPECT_NE(out.find("runs past the archive; it is left out\n"), std::string::npos) << out;
    EXPECT_EQ(Bigfile_FindEntry(Bigfile_HashPath(SMALL)), nullptr);
    EXPECT_FALSE(Bigfile_Exists(SMALL));
    EXPECT_NE(Bigfile_FindEntry(Bigfile_HashPath(BIG)), nullptr) << "the other rows stay";
}

} // namespace
