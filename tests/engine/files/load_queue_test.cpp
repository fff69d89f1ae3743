// The load queue over the archive reader and the real emulated CD on a built test disc:
// ordering (front requests, callbacks that queue), the hold flag, directory switches, cancel,
// voices, relocation, and requests that cannot be served.
#include "engine/files/load_queue.h"

#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "common/byte_order.h"
#include "platform/cd_image.h"
#include "platform/console_ptr.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/drm_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Exercises the load queue end to end. Before each test the fixture builds an archive, writes it
// to a disc and opens a session on it. The tests then queue requests and either step the queue
// with single pumps, to catch a state halfway, or drain it with PumpAll; the synchronous calls
// wait by themselves. Callbacks append to two file-level lists, so the checks compare completion
// order and delivered blocks with what was queued. Those lists and the engine's game flags outlive
// a test, so the fixture resets them.
constexpr const char* A = "\\vael2\\a.dat";
constexpr const char* B = "\\vael2\\b.dat";
constexpr const char* C = "\\vael2\\c.dat";
constexpr const char* D = "\\vael2\\d.dat";
constexpr const char* E = "\\vael2\\e.dat";
constexpr const char* BAD = "\\vael2\\bad.drm";
constexpr const char* UNDER1 = "\\vael2\\area\\under1\\bin\\under1.drm";
constexpr const char* MENU = "\\vael2\\game\\psx\\frontend\\menu.tim";

// Gives test data that depends on position and seed. Values wrap at 8 bits: seed 97 gives 97, 114,
// 131 and so on, and the pattern repeats after 256 bytes.
std::vector<uint8_t> Bytes(size_t count, int seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 17 + seed);
    return bytes;
}

// The order in which completion callbacks ran, by their first argument (a name).
std::vector<std::string> s_done;
// Runs parallel to s_done: entry i is the block given to the callback that logged name i, or null
// when the request delivered none.
std::vector<void*> s_blocks;

// The name argument must point to a terminated string, since it is copied into a std::string.
void RecordDone(void* block, void* name, void*)
{
    s_done.push_back(static_cast<const char*>(name));
    s_blocks.push_back(block);
}

// Queues two reads from inside a callback.
void QueueTwo(void* block, void* name, void* argument2)
{
    // Recording comes before the two requests, so this callback's own name precedes D and E in
    // s_done.
    RecordDone(block, name, argument2);
    Load_QueueReadForSound(D, RecordDone, const_cast<char*>(D), nullptr, nullptr, MEM_TYPE_PICTURE);
    Load_QueueReadForSound(E, RecordDone, const_cast<char*>(E), nullptr, nullptr, MEM_TYPE_PICTURE);
}

// Callback arguments are plain void pointers, so the const is cast away; the recording callbacks
// only read the text.
void* Name(const char* path)
{
    return const_cast<char*>(path);
}

// Copies the names from head to tail, including a request already in progress. Directory switches
// are nodes too and show up as "dir " plus their name.
std::vector<std::string> QueuedNames()
{
    std::vector<std::string> names;
    for (const LoadRequest* node = Load_Head(); node; node = node->next)
        names.push_back(node->name);
    return names;
}

// The limit of 10000 pumps turns a queue that never drains into a failed check instead of a hang.
// The ASSERT returns from this helper only, so the calling test carries on after a failure.
void PumpAll()
{
    for (int i = 0; i < 10000 && Load_Pump() != 0; ++i) {
    }
    ASSERT_EQ(Load_PendingCount(nullptr), 0);
}

class LoadQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        ArchiveWriter archive;
        // Character 7 is the letter after "\vael2\", so every file gets its own seed: 97 for
        // a.dat, 98 for b.dat.
        for (const char* path : {A, B, C, D, E})
            archive.AddFile(path, Bytes(4096, path[7]));
        DrmWriter bad;
        const int record = bad.AddRecord(Bytes(64, 9));
        // Offset 60 is the last whole word of the 64-byte record, so the table is valid as built;
        // the write below changes the entry to 64, the first offset past it.
        bad.AddPointer(record, 60, record, 0);
        std::vector<uint8_t> badFile = bad.Build();
        ByteOrder_WriteLe32(badFile, 4, 64); // the listed word lies past the payload
        archive.AddFile(BAD, badFile);
        DrmWriter level;
        const int head = level.AddRecord(std::vector<uint8_t>(16, 0));
        const int names = level.AddRecord(Bytes(2100, 3));
        // The word at offset 4 of the first record must end up pointing 8 bytes into the second
        // one, which gives the relocation checks a value to compute.
        level.AddPointer(head, 4, names, 8);
        level_ = level.Build();
        namesOffset_ = level.RecordOffset(names);
        archive.AddAreaFile("under1", UNDER1, level_);
        archive.AddAreaFile("Menustuff", MENU, Bytes(64, 5));
        archive.WriteTo(disc_);
        session_ = std::make_unique<ArchiveSession>(disc_);
        s_done.clear();
        s_blocks.clear();
    }
    void TearDown() override
    {
        // Also covers a test that stopped at a failed ASSERT with the hold flag still set, which
        // would otherwise stall the next test's queue.
        Game_GetTracker()->gameFlags = 0;
        s_done.clear();
        s_blocks.clear();
    }

    DiscWriter disc_;
    std::vector<uint8_t> level_;
    uint32_t namesOffset_ = 0;
    // Declared after disc_, so it is destroyed first and the disc outlives the session opened on
    // it.
    std::unique_ptr<ArchiveSession> session_;
};

TEST_F(LoadQueueTest, AFrontRequestIsAlwaysTheNextToStart)
{
    Load_QueueReadForSound(A, RecordDone, Name(A), nullptr, nullptr, MEM_TYPE_PICTURE);
    Load_Pump();
    ASSERT_EQ(Load_Head()->status, LOAD_STATUS_READING);
    // The head in progress and alone: the front request goes after it and becomes the tail.
    Load_SetFrontFlag();
    Load_QueueReadForSound(B, RecordDone, Name(B), nullptr, nullptr, MEM_TYPE_PICTURE);
    Load_QueueReadForSound(C, RecordDone, Name(C), nullptr, nullptr, MEM_TYPE_PICTURE);
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{A, B, C}));
    PumpAll();
    EXPECT_EQ(s_done, (std::vector<std::string>{A, B, C}));

    // A head that has not started: the front request goes before it.
    s_done.clear();
    // No pump follows this request, so A is still waiting when B arrives: the queue goes from A to
    // B, A and then to B, A, C.
    Load_QueueReadForSound(A, RecordDone, Name(A), nullptr, nullptr, MEM_TYPE_PICTURE);
    Load_SetFrontFlag();
    Load_QueueReadForSound(B, RecordDone, Name(B), nullptr, nullptr, MEM_TYPE_PICTURE);
    // The flag is taken by one request only.
    Load_QueueReadForSound(C, RecordDone, Name(C), nullptr, nullptr, MEM_TYPE_PICTURE);
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{B, A, C}));
    PumpAll();
    EXPECT_EQ(s_done, (std::vector<std::string>{B, A, C}));
}

TEST_F(LoadQueueTest, ACallbacksFirstReadIsServedNextAndFileSyncWaitsForAll)
{
    Load_QueueReadForSound(A, QueueTwo, Name(A), nullptr, nullptr, MEM_TYPE_PICTURE);
    Load_QueueReadForSound(B, RecordDone, Name(B), nullptr, nullptr, MEM_TYPE_PICTURE);
    // A's callback runs while B and C wait. Its first read, D, goes ahead of B, and its second, E,
    // waits its turn, hence A, D, B, E below. C has no recording callback, so it leaves no entry.
    void* c = Load_FileSync(C, MEM_TYPE_PICTURE);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(s_done, (std::vector<std::string>{A, D, B, E}));
    EXPECT_EQ(Load_PendingCount(nullptr), 0);
    const std::vector<uint8_t> expected = Bytes(4096, C[7]);
    EXPECT_EQ(std::memcmp(c, expected.data(), expected.size()), 0);
    for (void* block : s_blocks)
        EXPECT_EQ(Mem_IsValidBlock(block), 1); // unlocked once done
}

TEST_F(LoadQueueTest, TheHoldFlagLetsTheReadInProgressFinishButStartsNothing)
{
    Load_QueueReadForSound(A, RecordDone, Name(A), nullptr, nullptr, MEM_TYPE_PICTURE);
    Load_QueueReadForSound(B, RecordDone, Name(B), nullptr, nullptr, MEM_TYPE_PICTURE);
    // One pump gets A under way before the flag is set; otherwise A would be held as well.
    Load_Pump();
    Game_GetTracker()->gameFlags |= GAME_FLAG_HOLD_LOADS;
    for (int i = 0; i < 50; ++i)
        Load_Pump();
    EXPECT_EQ(s_done, (std::vector<std::string>{A}));
    ASSERT_NE(Load_Head(), nullptr);
    // READ marks a request that is waiting and READING one in progress, so B has reached the head
    // without starting.
    EXPECT_EQ(Load_Head()->status, LOAD_STATUS_READ);
    // A held queue still reports work. PumpAll would therefore use up its limit and fail if the
    // flag were not cleared first.
    EXPECT_EQ(Load_Pump(), 1);
    Game_GetTracker()->gameFlags &= ~GAME_FLAG_HOLD_LOADS;
    PumpAll();
    EXPECT_EQ(s_done, (std::vector<std::string>{A, B}));
}

TEST_F(LoadQueueTest, AnAreaRequestKeepsItsDirectoryAndIsRelocatedAndShrunk)
{
    Load_QueueDirectory("under1");
    uint32_t out = 0;
    LoadRequest* request = Load_QueueReadTyped(UNDER1, RecordDone, Name(UNDER1), nullptr, &out, MEM_TYPE_LEVEL);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->directory, Bigfile_HashName("under1"));
    // The result word holds a marker while the request is pending; it later becomes the block's
    // address, or 0 on failure.
    EXPECT_EQ(out, LOAD_UNSET_WORD);
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{"dir under1", UNDER1}));
    // The switch to its directory, then another directory becomes current before it starts.
    Load_Pump();
    // Stops as soon as the switch node is gone and the file request is at the head, not yet
    // started.
    for (int i = 0; i < 100 && Load_Head()->status != LOAD_STATUS_READ; ++i)
        Load_Pump();
    ASSERT_EQ(Bigfile_GetCurrentDirectory(), Bigfile_HashName("under1"));
    ASSERT_EQ(Bigfile_SwitchDirectory(Bigfile_HashName("Menustuff")), 1);
    // This switch bypasses the queue, so the reader has to be polled until idle before the queue
    // is pumped again.
    while (Bigfile_IsBusy())
        Port_CdPoll();
    Load_Pump();
    // The mods store's disc directory table still finds the file, so no switch back is queued.
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{UNDER1}));
    PumpAll();
    ASSERT_EQ(s_blocks.size(), 1u);
    auto* block = static_cast<uint8_t*>(s_blocks[0]);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(out, ConsoleAddressOf(block));
    // The first record starts the block, so its word at offset 4 must hold the block's console
    // address plus the second record's offset plus 8.
    EXPECT_EQ(*ByteOrder_ReadLe32({block, 8}, 4), ConsoleAddressOf(block) + namesOffset_ + 8);
    EXPECT_EQ(std::memcmp(block + namesOffset_, Bytes(2100, 3).data(), 2100), 0);
    // The finished block is 2048 bytes smaller than the built file, and record offsets count from
    // the block's start.
    EXPECT_EQ(Mem_BlockSize(block), level_.size() - 2048);
    EXPECT_EQ(Mem_IsValidBlock(block), 1);
}

TEST_F(LoadQueueTest, AFileMissingFromItsDirectoryEndsTheRequestWithNull)
{
    const uint32_t freeBefore = Mem_FreeBytes();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_FileSync("\\vael2\\missing.dat", MEM_TYPE_PICTURE), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CD ERROR: File \\vael2\\missing.dat does not exist"), std::string::npos) << out;

    // Missing from an area directory, after the switch the miss asked for.
    Load_QueueDirectory("under1");
    // Makes under1 current once through the queue; the direct switch afterwards leaves a different
    // directory current when the missing file is requested.
    PumpAll();
    Bigfile_SwitchDirectory(Bigfile_HashName("Menustuff"));
    while (Bigfile_IsBusy())
        Port_CdPoll();
    Load_QueueReadForSound("\\vael2\\area\\under1\\gone.drm", RecordDone, Name(A), nullptr, nullptr, MEM_TYPE_LEVEL);
    testing::internal::CaptureStdout();
    PumpAll();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("does not exist"), std::string::npos) << out;
    EXPECT_EQ(s_blocks, (std::vector<void*>{nullptr})); // the callback hears of it

    // A directory the archive lacks: one switch is tried, then the request ends.
    Bigfile_SetPendingDirectory(Bigfile_HashName("nowhere"));
    uint32_t word = 0;
    // With no callback, the result word is the only way this request reports its end.
    Load_QueueReadForSound("\\vael2\\nowhere.dat", nullptr, nullptr, nullptr, &word, MEM_TYPE_PICTURE);
    testing::internal::CaptureStdout();
    PumpAll();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Could not read directory hash"), std::string::npos) << out;
    EXPECT_EQ(word, 0u);
    // Loaded directories take pool memory too, so they are released before the free count is
    // compared with the one from the start.
    Bigfile_FreeDirectories();
    EXPECT_EQ(Mem_FreeBytes(), freeBefore);
}

TEST_F(LoadQueueTest, AHostileRelocationTableFailsTheRequestBeforeAnyWordIsPatched)
{
    const uint32_t freeBefore = Mem_FreeBytes();
    uint32_t out = 0;
    Load_QueueReadTyped(BAD, RecordDone, Name(BAD), nullptr, &out, MEM_TYPE_OBJECT);
    testing::internal::CaptureStdout();
    PumpAll();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(std::string("[brenmoriat] load: ") + BAD + ": its relocation table does not fit the file"),
              std::string::npos)
        << log;
    // A failed relocation still calls the callback once, with null, and the file's memory goes
    // back to the pool.
    EXPECT_EQ(s_blocks, (std::vector<void*>{nullptr}));
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(Mem_FreeBytes(), freeBefore);
}

TEST_F(LoadQueueTest, ReadIntoSyncFillsTheCallersBlock)
{
    // The caller provides room for the whole file as built, and the block remains allocated after
    // the read.
    auto* block = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint32_t>(level_.size()), MEM_TYPE_ARGUMENTS));
    Load_QueueDirectory("under1");
    Load_ReadIntoSync(UNDER1, block, 1);
    EXPECT_EQ(*ByteOrder_ReadLe32({block, 8}, 4), ConsoleAddressOf(block) + namesOffset_ + 8);
    EXPECT_EQ(Mem_IsValidBlock(block), 1);
}

// The prefix separates cancellations from completions in the shared list, showing that a cancelled
// request does not also run RecordDone.
void RecordCancel(void* block, void* name, void*)
{
    s_done.push_back(std::string("cancel ") + static_cast<const char*>(name));
    s_blocks.push_back(block);
}

TEST_F(LoadQueueTest, CancelRemovesQueuedAndRunningRequests)
{
    Load_QueueReadForSound(A, RecordDone, Name(A), nullptr, nullptr, MEM_TYPE_PICTURE);
    Load_QueueReadForSound(B, RecordDone, Name(B), nullptr, nullptr, MEM_TYPE_PICTURE);
    Load_QueueDirectory("Menustuff");
    Load_QueueReadForSound(C, RecordDone, Name(C), nullptr, nullptr, MEM_TYPE_PICTURE);
    Load_QueueDirectory("Menustuff");
    Load_Pump();
    ASSERT_EQ(Load_Head()->status, LOAD_STATUS_READING);

    // The queue is A, B, dir, C, dir. Removing B and then the first directory switch leaves A, C,
    // dir.
    Load_CancelFile(B, RecordCancel);
    Load_CancelDirectory("Menustuff"); // the first one after the head
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{A, C, "dir Menustuff"}));
    // Saved before the cancel, because the request leaves the queue and its destination could not
    // be read from the head afterwards.
    void* running = Load_Head()->destination;
    Load_CancelFile(A, RecordCancel);
    EXPECT_FALSE(Bigfile_IsBusy());
    Load_CancelFile(E, RecordCancel); // not queued: nothing
    EXPECT_EQ(s_done, (std::vector<std::string>{"cancel " + std::string(B), "cancel " + std::string(A)}));
    // B had not started, so its cancel callback gets null; A was being read, so its callback gets
    // the destination block.
    EXPECT_EQ(s_blocks, (std::vector<void*>{nullptr, running}));
    PumpAll();
    EXPECT_EQ(s_done.back(), C);
    EXPECT_EQ(Bigfile_GetCurrentDirectory(), Bigfile_HashName("Menustuff"));
}

TEST_F(LoadQueueTest, FortyRequestsAtMost)
{
    // The same file fills every node, so repeated requests are kept as separate entries and not
    // merged.
    for (int i = 0; i < LOAD_QUEUE_NODES; ++i)
        ASSERT_NE(Load_QueueReadForSound(A, nullptr, nullptr, nullptr, nullptr, MEM_TYPE_PICTURE), nullptr) << i;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Load_QueueReadForSound(A, nullptr, nullptr, nullptr, nullptr, MEM_TYPE_PICTURE), nullptr);
    EXPECT_EQ(Load_FileSync(B, MEM_TYPE_PICTURE), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CD ERROR: too many queue entries"), std::string::npos) << out;
    int32_t count = 0;
    EXPECT_EQ(Load_PendingCount(&count), LOAD_QUEUE_NODES);
    EXPECT_EQ(count, LOAD_QUEUE_NODES);
    PumpAll();
    // Finished requests give their nodes back, so the call that was refused on a full queue now
    // succeeds.
    EXPECT_NE(Load_FileSync(B, MEM_TYPE_PICTURE), nullptr);
}

TEST_F(LoadQueueTest, AVoiceRequestEndsWhenNoVoicePlays)
{
    // The number is kept in the node's hash field. The first pump moves the request to the playing
    // state, and later pumps remove it because no voice is playing.
    Load_QueueVoice(7);
    EXPECT_TRUE(Load_IsVoiceQueued());
    EXPECT_EQ(Load_Head()->hash, 7u);
    EXPECT_STREQ(Load_Head()->name, "voice");
    Load_Pump();
    EXPECT_EQ(Load_Head()->status, LOAD_STATUS_VOICE_PLAYING);
    EXPECT_TRUE(Load_IsVoiceQueued());
    PumpAll();
    EXPECT_FALSE(Load_IsVoiceQueued());
}

} // namespace
