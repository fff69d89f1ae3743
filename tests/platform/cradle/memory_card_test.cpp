/*
 * Runs the memory card layer against real card files in a scratch folder and compares what it
 * reports with the bytes it leaves on disk. A test prepares a file, loads both slots through the
 * command line arguments, then calls the layer as the engine would. Exist, accept, read and write
 * are requests whose outcome has to be collected with MemCard_Sync before the next one; create,
 * delete, list and format return theirs directly. A created file is held in memory until a later
 * change stores it, so many tests follow a create with a write. The loaded cards are shared state
 * that each Load replaces.
 */
#include "platform/cradle/memory_card.h"

#include "platform/command_line.h"
#include "tests/support/game_disc.h"
#include "tests/support/put_words.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The card's number sits in the high four bits of the channel; a channel with any of the low four
// set is answered as no card.
constexpr int32_t CARD1 = 0x00;
constexpr int32_t CARD2 = 0x10;

// Built from the string's range, not from a C string, so the zero bytes that fill most of a card
// survive.
Bytes ReadBytes(const std::string& path)
{
    const std::string text = ReadTextFile(path);
    return Bytes(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
}

// Points into the image, so it goes stale when the vector is assigned anew; the frame number is
// not checked. Frame 0 is the header, and frames 1 to 15 are the directory entries of the slots
// with the same numbers.
const uint8_t* FrameOf(const Bytes& image, int frame)
{
    return image.data() + frame * MEMCARD_FRAME_SIZE;
}

// The last byte of a frame is the XOR of the 127 before it. A frame of zeros passes as well, so
// the tests check the contents beside it.
bool ChecksumHolds(const uint8_t* frame)
{
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i)
        sum ^= frame[i];
    return frame[127] == sum;
}

// Little endian whatever the host. The top byte is made unsigned before its shift, since a byte of
// 0x80 or more moved up by 24 does not fit an int. The bytes 00 60 00 00 give 24576.
uint32_t U32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

Bytes FormattedImage()
{
    Bytes image(MEMCARD_SIZE, 0);
    MemCard_FormatImage(image.data());
    return image;
}

// Two cards in a scratch folder, named on the command line as the player would.
class MemCardTest : public ::testing::Test {
protected:
    // Declared before the paths because they are built from it, and members are initialised in
    // order of declaration.
    TempFolder folder;
    std::string card1 = folder / "card1.mcd";
    std::string card2 = folder / "card2.mcd";
    // Own the text that argv points at. Both stay in the fixture because the argument list is
    // still in use after Load returns.
    std::vector<std::string> words;
    std::vector<char*> argv;

    // Can be called again within a test to stand for a new run: the slots are read afresh from
    // whatever the files hold by then.
    void Load(const std::string& path1, const std::string& path2)
    {
        words = {"brenmoriat", "-memcard1", path1, "-memcard2", path2};
        // The pointers are taken once words is complete, since a string added later could move the
        // others. The closing null is not part of the count passed on.
        argv.clear();
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        Port_SetArguments(static_cast<int>(words.size()), argv.data());
        MemCard_LoadSlot(0);
        MemCard_LoadSlot(1);
        MemCard_Close();
    }
    void Load() { Load(card1, card2); }
    // The argument list points into this fixture.
    void TearDown() override { Port_SetArguments(0, nullptr); }

    // Accepts the loaded card 1, as the engine does before it uses it.
    void LoadAccepted()
    {
        Load();
        ASSERT_EQ(MemCard_Accept(CARD1), 1);
        EXPECT_EQ(Collect(MEMCARD_COMMAND_ACCEPT), MEMCARD_DONE);
    }

    // Takes the outcome of the one outstanding request and frees the layer for the next. Both
    // values start at -1, so a call that left them unset does not pass for a finished command.
    static int32_t Collect(int32_t expectedCommand)
    {
        int32_t command = -1, result = -1;
        EXPECT_EQ(MemCard_Sync(0, &command, &result), 1);
        EXPECT_EQ(command, expectedCommand);
        return result;
    }

    // The request must be taken (1) even when it is bound to fail: a missing file or a bad range
    // shows in the collected result.
    static int32_t Read(const char* name, void* buffer, int32_t offset, int32_t length)
    {
        EXPECT_EQ(MemCard_ReadFile(CARD1, name, buffer, offset, length), 1);
        return Collect(MEMCARD_COMMAND_READ);
    }

    static int32_t Write(const char* name, const void* buffer, int32_t offset, int32_t length)
    {
        EXPECT_EQ(MemCard_WriteFile(CARD1, name, buffer, offset, length), 1);
        return Collect(MEMCARD_COMMAND_WRITE);
    }

    // Creates a file and stores it with its first write, as a save does.
    static void CreateStored(const char* name, int32_t blocks)
    {
        ASSERT_EQ(MemCard_CreateFile(CARD1, name, blocks), MEMCARD_DONE) << name;
        const uint8_t none = 0;
        ASSERT_EQ(Write(name, &none, 0, 0), MEMCARD_DONE) << name;
    }

    // Holds 15 entries, one for each slot of a card, so maximum must not go above that.
    static std::vector<std::string> List(const char* pattern, int32_t skip = 0, int32_t maximum = 15)
    {
        MemCardDirEntry entries[15];
        int32_t count = -1;
        EXPECT_EQ(MemCard_ListDirectory(CARD1, pattern, entries, &count, skip, maximum), MEMCARD_DONE);
        std::vector<std::string> names;
        // A name of the full 20 characters has no terminator, hence the bounded length. If the
        // listing failed and count is still -1, the loop does not run.
        for (int i = 0; i < count; ++i)
            names.emplace_back(entries[i].name, strnlen(entries[i].name, MEMCARD_NAME_SIZE));
        return names;
    }
};

TEST_F(MemCardTest, MissingCard1FileIsCreatedFormattedAndCard2StaysAbsent)
{
    // The message about the new file is printed during Load, so the capture has to start before
    // it.
    testing::internal::CaptureStdout();
    Load();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[brenmoriat] memcard: created '" + card1 + "'\n"),
              std::string::npos);

    const Bytes image = ReadBytes(card1);
    ASSERT_EQ(image.size(), static_cast<size_t>(MEMCARD_SIZE));
    EXPECT_EQ(image[0], 'M');
    EXPECT_EQ(image[1], 'C');
    EXPECT_EQ(image[127], 0x0E); // 'M' ^ 'C'
    // A free slot leads nowhere, which the directory writes as 0xFFFF in the link at offset 8.
    for (int slot = 1; slot <= 15; ++slot) {
        const uint8_t* entry = FrameOf(image, slot);
        EXPECT_EQ(entry[0], MEMCARD_BLOCK_FREE) << slot;
        EXPECT_EQ(U16(entry + 8), 0xFFFF) << slot;
        EXPECT_TRUE(ChecksumHolds(entry)) << slot;
    }
    for (int frame = 16; frame <= 35; ++frame) {
        const uint8_t* list = FrameOf(image, frame);
        EXPECT_EQ(U32(list), 0xFFFFFFFFu) << frame;
        EXPECT_EQ(U16(list + 8), 0xFFFF) << frame;
        EXPECT_TRUE(ChecksumHolds(list)) << frame;
    }
    for (int frame = 36; frame <= 62; ++frame)
        for (int i = 0; i < MEMCARD_FRAME_SIZE; ++i)
            ASSERT_EQ(FrameOf(image, frame)[i], 0) << frame;
    // Frame 63 is the last of the 64 frames in the first block and repeats the header frame.
    EXPECT_EQ(std::memcmp(FrameOf(image, 63), FrameOf(image, 0), MEMCARD_FRAME_SIZE), 0);

    // A missing file is created for card 1 alone; slot 1 stays empty, and asking for it is still a
    // valid request.
    EXPECT_FALSE(FileExists(card2));
    ASSERT_EQ(MemCard_Exist(CARD2), 1);
    EXPECT_EQ(Collect(MEMCARD_COMMAND_EXIST), MEMCARD_NO_CARD);
}

TEST_F(MemCardTest, NewCardIsReportedUntilAccepted)
{
    Load();
    // Asked twice because asking must not change the answer: the card stays new until
    // MemCard_Accept.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(MemCard_Exist(CARD1), 1);
        EXPECT_EQ(Collect(MEMCARD_COMMAND_EXIST), MEMCARD_NEW_CARD);
    }
    ASSERT_EQ(MemCard_Accept(CARD1), 1);
    EXPECT_EQ(Collect(MEMCARD_COMMAND_ACCEPT), MEMCARD_DONE);
    ASSERT_EQ(MemCard_Exist(CARD1), 1);
    EXPECT_EQ(Collect(MEMCARD_COMMAND_EXIST), MEMCARD_DONE);
    // Bits 0-3 of a channel must be clear.
    ASSERT_EQ(MemCard_Exist(0x01), 1);
    EXPECT_EQ(Collect(MEMCARD_COMMAND_EXIST), MEMCARD_NO_CARD);
}

TEST_F(MemCardTest, UnformattedCardIsReportedByEveryCall)
{
    // The right size but all zeros, so the file is taken as a card without a directory and not
    // refused like one of the wrong size.
    WriteBytes(card1, Bytes(MEMCARD_SIZE, 0));
    Load();
    ASSERT_EQ(MemCard_Accept(CARD1), 1);
    EXPECT_EQ(Collect(MEMCARD_COMMAND_ACCEPT), MEMCARD_UNFORMATTED);
    EXPECT_EQ(MemCard_CreateFile(CARD1, "A", 1), MEMCARD_UNFORMATTED);
    EXPECT_EQ(MemCard_DeleteFile(CARD1, "A"), MEMCARD_UNFORMATTED);
    uint8_t byte = 0;
    EXPECT_EQ(Read("A", &byte, 0, 1), MEMCARD_UNFORMATTED);
    MemCardDirEntry entries[1];
    // Starts at -1 to show that a failed listing still sets the count to 0.
    int32_t count = -1;
    EXPECT_EQ(MemCard_ListDirectory(CARD1, "*", entries, &count, 0, 1), MEMCARD_UNFORMATTED);
    EXPECT_EQ(count, 0);

    EXPECT_EQ(MemCard_Format(CARD1), MEMCARD_DONE);
    // Accepted again because the first accept ended with the unformatted result.
    ASSERT_EQ(MemCard_Accept(CARD1), 1);
    EXPECT_EQ(Collect(MEMCARD_COMMAND_ACCEPT), MEMCARD_DONE);
    EXPECT_EQ(ReadBytes(card1), FormattedImage());
}

TEST_F(MemCardTest, ShortImageIsNotUsedOrOverwrittenUntilFormatted)
{
    const Bytes shortImage(1000, 0x5A);
    WriteBytes(card1, shortImage);
    testing::internal::CaptureStderr();
    Load();
    // Searched for within the output, so other messages may stand beside it.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[brenmoriat] memcard: '" + card1 +
                                                          "' is not a 128 KB card image\n"),
              std::string::npos);
    ASSERT_EQ(MemCard_Exist(CARD1), 1);
    EXPECT_EQ(Collect(MEMCARD_COMMAND_EXIST), MEMCARD_NO_CARD);
    EXPECT_EQ(MemCard_CreateFile(CARD1, "A", 1), MEMCARD_NO_CARD);
    EXPECT_EQ(MemCard_Unformat(CARD1), MEMCARD_NO_CARD);
    EXPECT_EQ(ReadBytes(card1), shortImage);

    // Formatting replaces the 1000 bytes with a whole image, and the slot is usable at once: the
    // create below needs no new load or accept.
    EXPECT_EQ(MemCard_Format(CARD1), MEMCARD_DONE);
    EXPECT_EQ(ReadBytes(card1), FormattedImage());
    EXPECT_EQ(MemCard_CreateFile(CARD1, "A", 1), MEMCARD_DONE);
}

// A card file longer than a card (another format's header or tail, or another file named by
// mistake) is refused like a short one: taken, the first save would cut it to the card's size.
TEST_F(MemCardTest, FileOfAnotherSizeIsRefusedAndLeftWhole)
{
    const std::string disc = folder / "game.bin";
    GameDisc_Build().WriteImage(disc);
    Bytes longer = FormattedImage();
    longer.insert(longer.end(), 4096, 0x5A);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"a card with 4 KB more", longer},
        {"the disc image", ReadBytes(disc)},
        {"one byte more than a card", Bytes(MEMCARD_SIZE + 1, 0xFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes sure the built disc image is larger than a card; otherwise this row would test the
        // short case again.
        ASSERT_GT(c.bytes.size(), size_t(MEMCARD_SIZE));
        WriteBytes(card1, c.bytes);
        testing::internal::CaptureStderr();
        Load();
        // Compared whole, so the refusal must be reported exactly once and with nothing else.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[brenmoriat] memcard: '" + card1 + "' is not a 128 KB card image\n");
        ASSERT_EQ(MemCard_Exist(CARD1), 1);
        EXPECT_EQ(Collect(MEMCARD_COMMAND_EXIST), MEMCARD_NO_CARD);
        EXPECT_EQ(MemCard_CreateFile(CARD1, "SAVE", 1), MEMCARD_NO_CARD);
        uint8_t byte = 1;
        ASSERT_EQ(MemCard_WriteFile(CARD1, "SAVE", &byte, 0, 1), 1);
        // The request is taken, and its failure shows in Sync; the exact code is left open here.
        EXPECT_NE(Collect(MEMCARD_COMMAND_WRITE), MEMCARD_DONE);
        EXPECT_EQ(MemCard_Unformat(CARD1), MEMCARD_NO_CARD);
        EXPECT_EQ(ReadBytes(card1), c.bytes);
    }
}

// A file of a card's size that holds no card is named at load; the card menus may format it,
// nothing else writes it.
TEST_F(MemCardTest, CardSizedFileThatIsNoCardIsNamed)
{
    const std::string disc = folder / "game.bin";
    GameDisc_Build().WriteImage(disc);
    Bytes discStart = ReadBytes(disc);
    // Cut to exactly the size of a card, so that the contents and not the size decide.
    discStart.resize(MEMCARD_SIZE);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"an erased card (all 0xFF)", Bytes(MEMCARD_SIZE, 0xFF)},
        {"the first 128 KB of a disc image", discStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(card1, c.bytes);
        testing::internal::CaptureStderr();
        Load();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[brenmoriat] memcard: '" + card1 +
                      "' is not formatted (it does not begin \"MC\"): the card menus offer to format it, which "
                      "rewrites its directory\n");
        ASSERT_EQ(MemCard_Accept(CARD1), 1);
        EXPECT_EQ(Collect(MEMCARD_COMMAND_ACCEPT), MEMCARD_UNFORMATTED);
        EXPECT_EQ(MemCard_CreateFile(CARD1, "SAVE", 1), MEMCARD_UNFORMATTED);
        EXPECT_EQ(ReadBytes(card1), c.bytes);
    }
    // A card's file as the format leaves it is not named.
    WriteBytes(card1, FormattedImage());
    testing::internal::CaptureStderr();
    Load();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(MemCardTest, CreateLaysOutTheChainAndDeleteFreesIt)
{
    LoadAccepted();
    // Held in memory at first; the write that stores ONE puts both files on disk, which is why the
    // image is read after it.
    ASSERT_EQ(MemCard_CreateFile(CARD1, "THREE", 3), MEMCARD_DONE);
    CreateStored("ONE", 1);
    Bytes image = ReadBytes(card1);
    // The link holds the slot number minus 1. THREE has slots 1 to 3, so slot 1 links with 1 and
    // slot 2 with 2, and slot 3 ends the chain with 0xFFFF. The first entry alone carries the name
    // and the size, 3 x 8192 = 24576; ONE follows in slot 4.
    const struct {
        uint8_t state;
        uint16_t next;
        uint32_t size;
        const char* name;
    } expected[] = {{0x51, 1, 24576, "THREE"}, {0x52, 2, 0, ""}, {0x53, 0xFFFF, 0, ""}, {0x51, 0xFFFF, 8192, "ONE"}};
    for (int i = 0; i < 4; ++i) {
        const uint8_t* entry = FrameOf(image, i + 1);
        EXPECT_EQ(entry[0], expected[i].state) << i;
        EXPECT_EQ(U16(entry + 8), expected[i].next) << i;
        EXPECT_EQ(U32(entry + 4), expected[i].size) << i;
        EXPECT_STREQ(reinterpret_cast<const char*>(entry + 10), expected[i].name) << i;
        EXPECT_TRUE(ChecksumHolds(entry)) << i;
    }

    ASSERT_EQ(MemCard_DeleteFile(CARD1, "THREE"), MEMCARD_DONE);
    image = ReadBytes(card1);
    // Deleting changes the high half of the state from 5 to A and keeps the low half, which still
    // tells first, middle and last block apart. The name stays too, so the listing has to go by
    // the state.
    const uint8_t deleted[] = {0xA1, 0xA2, 0xA3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FrameOf(image, i + 1)[0], deleted[i]) << i;
        EXPECT_TRUE(ChecksumHolds(FrameOf(image, i + 1))) << i;
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(FrameOf(image, 1) + 10), "THREE");
    EXPECT_EQ(List("*"), std::vector<std::string>{"ONE"});

    // The deleted slots count as free: the lowest ones are taken, around the one still in use.
    CreateStored("FOUR", 4);
    // FrameOf pointed into the old contents, so the entries are looked up again after the image is
    // replaced.
    image = ReadBytes(card1);
    EXPECT_EQ(FrameOf(image, 1)[0], 0x51);
    EXPECT_EQ(U16(FrameOf(image, 1) + 8), 1);
    EXPECT_EQ(U16(FrameOf(image, 2) + 8), 2);
    EXPECT_EQ(U16(FrameOf(image, 3) + 8), 4); // slot 4 holds ONE, so the chain goes on at 5
    EXPECT_EQ(FrameOf(image, 5)[0], 0x53);
    EXPECT_EQ(U16(FrameOf(image, 5) + 8), 0xFFFF);
}

TEST_F(MemCardTest, CreateRefusals)
{
    LoadAccepted();
    ASSERT_EQ(MemCard_CreateFile(CARD1, "TAKEN", 1), MEMCARD_DONE);
    // TAKEN holds one of the 15 slots, so 15 blocks are one too many and 14 just fit below. Block
    // counts of 0 and -1 are answered as a full card.
    const struct {
        int32_t channel;
        const char* name;
        int32_t blocks;
        int32_t result;
    } cases[] = {
        {CARD1, "TAKEN", 1, MEMCARD_EXISTS}, {CARD1, "NEW", 0, MEMCARD_FULL},   {CARD1, "NEW", -1, MEMCARD_FULL},
        {CARD1, "NEW", 15, MEMCARD_FULL},    {0x02, "NEW", 1, MEMCARD_NO_CARD}, {CARD2, "NEW", 1, MEMCARD_NO_CARD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MemCard_CreateFile(c.channel, c.name, c.blocks), c.result) << c.name << " " << c.blocks;
    EXPECT_EQ(MemCard_CreateFile(CARD1, "FILL", 14), MEMCARD_DONE);
    EXPECT_EQ(MemCard_CreateFile(CARD1, "MORE", 1), MEMCARD_FULL);
    EXPECT_EQ(MemCard_DeleteFile(CARD1, "NOSUCH"), MEMCARD_NOT_FOUND);
}

TEST_F(MemCardTest, ReadAndWriteFollowTheChainAcrossBlocks)
{
    LoadAccepted();
    // A two-block file whose blocks are slots 1 and 3, not neighbours.
    ASSERT_EQ(MemCard_CreateFile(CARD1, "A", 1), MEMCARD_DONE);
    ASSERT_EQ(MemCard_CreateFile(CARD1, "B", 1), MEMCARD_DONE);
    ASSERT_EQ(MemCard_DeleteFile(CARD1, "A"), MEMCARD_DONE);
    ASSERT_EQ(MemCard_CreateFile(CARD1, "SAVE", 2), MEMCARD_DONE);

    uint8_t data[100];
    // Starts at 1 so that no byte equals the zeros of the empty blocks.
    for (int i = 0; i < 100; ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    // The first block has 8192 - 8150 = 42 bytes left, so the other 58 go to the start of the next
    // block in the chain, slot 3.
    ASSERT_EQ(Write("SAVE", data, 8150, 100), MEMCARD_DONE);

    const Bytes image = ReadBytes(card1);
    EXPECT_EQ(std::memcmp(image.data() + 1 * MEMCARD_BLOCK_SIZE + 8150, data, 42), 0);
    EXPECT_EQ(std::memcmp(image.data() + 3 * MEMCARD_BLOCK_SIZE, data + 42, 58), 0);
    EXPECT_EQ(image[2 * MEMCARD_BLOCK_SIZE], 0); // B's block is untouched

    uint8_t back[100] = {};
    ASSERT_EQ(Read("SAVE", back, 8150, 100), MEMCARD_DONE);
    EXPECT_EQ(std::memcmp(back, data, 100), 0);
}

TEST_F(MemCardTest, ReadsOutsideTheFileFail)
{
    LoadAccepted();
    ASSERT_EQ(MemCard_CreateFile(CARD1, "SAVE", 2), MEMCARD_DONE);
    static uint8_t buffer[3 * MEMCARD_BLOCK_SIZE];
    // SAVE is 16384 bytes long. One row asks for a byte more than that, one starts right at the
    // end, and the last has an offset and length whose sum would overflow 32 bits.
    const struct {
        const char* name;
        int32_t offset, length;
    } cases[] = {
        {"NOSUCH", 0, 1},   {"SAVE", -1, 1},    {"SAVE", 0, -1},
        {"SAVE", 0, 16385}, {"SAVE", 16384, 1}, {"SAVE", 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.name, buffer, c.offset, c.length), MEMCARD_NOT_FOUND)
            << c.name << " " << c.offset << " " << c.length;
    // The largest range that fits: exactly the whole file.
    EXPECT_EQ(Read("SAVE", buffer, 0, 16384), MEMCARD_DONE);
}

// A card from outside whose directory lies: the chain is checked whole before anything moves.
TEST_F(MemCardTest, BrokenChainFailsWithoutTouchingTheCard)
{
    Bytes image = FormattedImage();
    uint8_t* entry = image.data() + MEMCARD_FRAME_SIZE;
    // The checksum of this frame is not brought up to date, and the file is found all the same.
    entry[0] = 0x51;
    entry[4] = 0x00, entry[5] = 0x60; // 24576 bytes claimed
    // 0x20 is 32, and a link is the slot number minus 1, so the chain leaves the 15 slots after
    // its first block.
    entry[8] = 0x20, entry[9] = 0x00; // next leads to slot 33
    std::strcpy(reinterpret_cast<char*>(entry + 10), "LIAR");
    WriteBytes(card1, image);
    LoadAccepted();

    static uint8_t buffer[3 * MEMCARD_BLOCK_SIZE];
    // A fill that differs from the card's zeros, so that a write which got through would show in
    // the comparison below.
    std::memset(buffer, 0x77, sizeof(buffer));
    EXPECT_EQ(Read("LIAR", buffer, 0, sizeof(buffer)), MEMCARD_NOT_FOUND);
    EXPECT_EQ(Write("LIAR", buffer, 0, sizeof(buffer)), MEMCARD_NOT_FOUND);
    EXPECT_EQ(ReadBytes(card1), image);
    EXPECT_EQ(Read("LIAR", buffer, 100, 50), MEMCARD_DONE); // within the one good block
    // Deleting still works here and frees the first slot, although the chain cannot be followed
    // past it.
    EXPECT_EQ(MemCard_DeleteFile(CARD1, "LIAR"), MEMCARD_DONE);
    EXPECT_EQ(ReadBytes(card1)[MEMCARD_FRAME_SIZE], 0xA1);
}

TEST_F(MemCardTest, SecondRequestWithoutSyncIsRefusedAndLost)
{
    LoadAccepted();
    ASSERT_EQ(MemCard_CreateFile(CARD1, "SAVE", 1), MEMCARD_DONE);
    uint8_t byte = 0;
    // Turns on the trace, the one place where the refused request leaves a mark; it is unset again
    // so that later tests print nothing extra.
    setenv("BRENMORIAT_MCTRACE", "1", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(MemCard_ReadFile(CARD1, "SAVE", &byte, 0, 1), 1);
    EXPECT_EQ(MemCard_ReadFile(CARD1, "NOSUCH", &byte, 0, 1), 0);
    const std::string trace = testing::internal::GetCapturedStdout();
    unsetenv("BRENMORIAT_MCTRACE");
    EXPECT_EQ(trace, "[memcard] request 3 -> 0\n[memcard] request 3 -> 5 (refused: busy)\n");

    // The result must be that of the first read. Had the refused request replaced it, this would
    // be the missing file's failure.
    EXPECT_EQ(Collect(MEMCARD_COMMAND_READ), MEMCARD_DONE);
    int32_t command = 0, result = 0;
    // With the one result collected nothing is outstanding, and Sync answers -1.
    EXPECT_EQ(MemCard_Sync(0, &command, &result), -1);
}

TEST_F(MemCardTest, ListingMatchesPatterns)
{
    LoadAccepted();
    const char* names[] = {"BASLUS-03174vael a", "OTHERGAME", "ABCD",
                           "BASLUS-03174vael c", "ABC",       "TWENTY-CHARACTERS-XY"};
    for (const char* name : names)
        ASSERT_EQ(MemCard_CreateFile(CARD1, name, 1), MEMCARD_DONE) << name;
    using Names = std::vector<std::string>;
    // A star also stands for no characters, so A?C* finds ABC as well as ABCD. Skip counts
    // matching files, not slots: with skip 1 and maximum 2 the first match is passed over and the
    // next two are returned in slot order. The empty pattern matches nothing.
    const struct {
        const char* pattern;
        int32_t skip, maximum;
        Names expected;
    } cases[] = {
        {"BASLUS-03174*", 0, 15, {"BASLUS-03174vael a", "BASLUS-03174vael c"}},
        {"????", 0, 15, {"ABCD"}},
        {"ABC", 0, 15, {"ABC"}},
        {"A?C*", 0, 15, {"ABCD", "ABC"}},
        {"", 0, 15, {}},
        {"*", 1, 2, {"OTHERGAME", "ABCD"}},
        {"*", 0, 0, {}},
        {"TWENTY-CHARACTERS-XY", 0, 15, {"TWENTY-CHARACTERS-XY"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(List(c.pattern, c.skip, c.maximum), c.expected) << "'" << c.pattern << "' " << c.skip;

    MemCardDirEntry entry;
    int32_t count = 0;
    ASSERT_EQ(MemCard_ListDirectory(CARD1, "ABCD", &entry, &count, 0, 1), MEMCARD_DONE);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(entry.size, 8192u);
    // ABCD was the third file created on an empty card, each of one block, so it starts in slot 3.
    EXPECT_EQ(entry.firstBlock, 3u);
    EXPECT_EQ(entry.attributes, 0u);
    EXPECT_EQ(entry.link, 0u);
    // A name of all 20 characters is found without a terminator.
    uint8_t byte = 0;
    EXPECT_EQ(Read("TWENTY-CHARACTERS-XY", &byte, 0, 1), MEMCARD_DONE);
}

TEST_F(MemCardTest, FormatRewritesTheDirectoryAndLeavesTheData)
{
    LoadAccepted();
    ASSERT_EQ(MemCard_CreateFile(CARD1, "SAVE", 1), MEMCARD_DONE);
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(Write("SAVE", data, 0, 4), MEMCARD_DONE);
    ASSERT_EQ(MemCard_Unformat(CARD1), MEMCARD_DONE);
    Bytes image = ReadBytes(card1);
    // Unformatting clears the first block, which holds the whole directory; the blocks of the
    // files are not looked at until after the format.
    EXPECT_EQ(Bytes(image.begin(), image.begin() + MEMCARD_BLOCK_SIZE), Bytes(MEMCARD_BLOCK_SIZE, 0));
    ASSERT_EQ(MemCard_Accept(CARD1), 1);
    EXPECT_EQ(Collect(MEMCARD_COMMAND_ACCEPT), MEMCARD_UNFORMATTED);

    ASSERT_EQ(MemCard_Format(CARD1), MEMCARD_DONE);
    image = ReadBytes(card1);
    EXPECT_EQ(List("*"), std::vector<std::string>{});
    // SAVE had slot 1, whose data starts one block into the image; its four bytes are still there
    // although the listing no longer shows the file.
    EXPECT_EQ(std::memcmp(image.data() + MEMCARD_BLOCK_SIZE, data, 4), 0);
}

// The card file is replaced through a temporary file beside it; a directory in that place makes
// the write fail, even for root.
TEST_F(MemCardTest, FailedWriteIsReportedAndKeepsTheOldCard)
{
    LoadAccepted();
    ASSERT_EQ(MemCard_CreateFile(CARD1, "SAVE", 1), MEMCARD_DONE);
    const uint8_t before[4] = {9, 9, 9, 9};
    ASSERT_EQ(Write("SAVE", before, 0, 4), MEMCARD_DONE);
    // Taken after the last good write; the file must still equal this after each of the failures
    // below.
    const Bytes stored = ReadBytes(card1);
    std::filesystem::create_directory(card1 + ".tmp");

    const uint8_t after[4] = {1, 2, 3, 4};
    testing::internal::CaptureStderr();
    EXPECT_EQ(Write("SAVE", after, 0, 4), MEMCARD_NO_CARD);
    // A created file is held until the next change; when that cannot be written it goes too.
    EXPECT_EQ(MemCard_CreateFile(CARD1, "OTHER", 1), MEMCARD_DONE);
    // Both names are listed although the file on disk has no OTHER: the listing comes from the
    // card in memory.
    EXPECT_EQ(List("*"), (std::vector<std::string>{"SAVE", "OTHER"}));
    EXPECT_EQ(MemCard_DeleteFile(CARD1, "SAVE"), MEMCARD_NO_CARD);
    EXPECT_EQ(MemCard_Format(CARD1), MEMCARD_NO_CARD);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[brenmoriat] memcard: cannot write '" + card1 + "'\n"),
              std::string::npos);
    EXPECT_EQ(ReadBytes(card1), stored);
    // What the engine reads back is what the file holds.
    uint8_t back[4] = {};
    // After a failed write the card in memory goes back to what the file holds, so the read gives
    // 9s and OTHER is gone from the listing.
    ASSERT_EQ(Read("SAVE", back, 0, 4), MEMCARD_DONE);
    EXPECT_EQ(std::memcmp(back, before, 4), 0);
    EXPECT_EQ(List("*"), std::vector<std::string>{"SAVE"});

    // With the obstacle out of the way the same write succeeds without a new load.
    std::filesystem::remove(card1 + ".tmp");
    EXPECT_EQ(Write("SAVE", after, 0, 4), MEMCARD_DONE);
    EXPECT_EQ(ReadBytes(card1)[MEMCARD_BLOCK_SIZE], 1);
    EXPECT_FALSE(FileExists(card1 + ".tmp"));
}

// A run that ends between a save's create and its write: in a child killed right after the
// create, the card file holds no new entry, and the next run finds the card as it was.
TEST_F(MemCardTest, ARunEndedBetweenCreateAndWriteLeavesNoEmptyFile)
{
    // The card exists before the child starts, so the child's Load does not create it and the
    // comparison afterwards starts from known bytes.
    WriteBytes(card1, FormattedImage());
    const ProcessResult r = RunInChildProcess(
        [&] {
            LoadAccepted();
            if (MemCard_CreateFile(CARD1, "SAVE", 3) != MEMCARD_DONE)
                return 1;
            // SIGKILL cannot be caught, so no destructor or exit handler gets a chance to store
            // the held entry.
            raise(SIGKILL);
            return 2;
        },
        "", 10);
    // Proves that the child got as far as the kill: a failed create would have ended it with exit
    // code 1 instead.
    ASSERT_EQ(r.signal, SIGKILL) << r.err;
    EXPECT_EQ(ReadBytes(card1), FormattedImage());
    Load();
    EXPECT_EQ(List("*"), std::vector<std::string>{});

    // The write stores the entry and its blocks in one replacement of the file.
    ASSERT_EQ(MemCard_CreateFile(CARD1, "SAVE", 3), MEMCARD_DONE);
    EXPECT_EQ(ReadBytes(card1), FormattedImage());
    // Three whole blocks, the full 24576 bytes of the file, so the image must hold the pattern
    // from block 1 up to the start of block 4.
    Bytes data(3 * MEMCARD_BLOCK_SIZE, 0x5C);
    ASSERT_EQ(Write("SAVE", data.data(), 0, int32_t(data.size())), MEMCARD_DONE);
    const Bytes image = ReadBytes(card1);
    EXPECT_EQ(FrameOf(image, 1)[0], 0x51);
    EXPECT_EQ(U32(FrameOf(image, 1) + 4), 24576u);
    EXPECT_EQ(Bytes(image.begin() + MEMCARD_BLOCK_SIZE, image.begin() + 4 * MEMCARD_BLOCK_SIZE), data);
}

// The temporary file of a write that never finished is cleared when the card is next opened,
// and the card is read from its own file.
TEST_F(MemCardTest, AStrayTemporaryFileIsRemovedAtTheNextOpen)
{
    Bytes image = FormattedImage();
    // A mark in the data area tells the card's own file apart from a freshly formatted one.
    image[5 * MEMCARD_BLOCK_SIZE] = 0x42;
    WriteBytes(card1, image);
    WriteBytes(card1 + ".tmp", Bytes(1000, 0x11));
    testing::internal::CaptureStderr();
    Load();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[brenmoriat] memcard: removed '" + card1 + ".tmp'"),
              std::string::npos);
    EXPECT_FALSE(FileExists(card1 + ".tmp"));
    EXPECT_EQ(ReadBytes(card1), image);
    ASSERT_EQ(MemCard_Accept(CARD1), 1);
    EXPECT_EQ(Collect(MEMCARD_COMMAND_ACCEPT), MEMCARD_DONE);
}

TEST_F(MemCardTest, Card1InAFolderThatCannotBeCreated)
{
    // A plain file stands where the path needs a folder, which stops even root from creating it.
    WriteTextFile(folder / "plain-file", "x");
    const std::string path = folder / "plain-file/memcard1.mcd";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Load(path, card2);
    const std::string err = testing::internal::GetCapturedStderr();
    // The new card was not stored, so it must not be announced as created.
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("created"), std::string::npos);
    EXPECT_NE(err.find("[brenmoriat] memcard: cannot write '" + path + "'\n"), std::string::npos);
    // The card is there for this run, but nothing can be stored on it.
    ASSERT_EQ(MemCard_Exist(CARD1), 1);
    EXPECT_EQ(Collect(MEMCARD_COMMAND_EXIST), MEMCARD_NEW_CARD);
    testing::internal::CaptureStderr();
    // The create succeeds because it touches memory alone; the write has to reach the disk, fails,
    // and takes the held entry with it, which leaves the listing empty.
    EXPECT_EQ(MemCard_CreateFile(CARD1, "SAVE", 1), MEMCARD_DONE);
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(Write("SAVE", data, 0, 4), MEMCARD_NO_CARD);
    // Ends the capture; the text is dropped because the message was already checked above.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(List("*"), std::vector<std::string>{});
}

// A size field of 0xFFFFFFFF lets any offset and length pass the size check: the blocks they
// need are counted without overflow and found missing.
TEST_F(MemCardTest, HugeClaimedSizeFailsWithoutReadingOutsideTheCard)
{
    LoadAccepted();
    CreateStored("BIG", 1);
    Bytes image = ReadBytes(card1);
    // Offset 4 of slot 1's entry is the size field. The file was stored first, so the entry is in
    // the image to be changed.
    std::memset(image.data() + MEMCARD_FRAME_SIZE + 4, 0xFF, 4);
    WriteBytes(card1, image);
    Load();
    // Four bytes are enough because the larger requests must fail before anything is copied.
    static uint8_t buffer[4];
    // The second row's sum is 0x80000000, one more than a signed 32-bit number can hold. The last
    // is modest but crosses from byte 8191 into a second block that the chain does not have; the
    // read after the loop ends exactly at 8192 and succeeds.
    const struct {
        int32_t offset, length;
    } cases[] = {{0x7FFFFFFF, 0x7FFFFFFF}, {0x40000000, 0x40000000}, {0x7FFFFFFF, 1}, {8191, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Read("BIG", buffer, c.offset, c.length), MEMCARD_NOT_FOUND) << c.offset << " " << c.length;
    EXPECT_EQ(Read("BIG", buffer, 8188, 4), MEMCARD_DONE);
}

// Chains that loop or run into another file's blocks: nothing is read, written or freed
// through them, and the card file stays as it was.
TEST_F(MemCardTest, LoopingOrSharedChainFailsWithoutTouchingTheCard)
{
    LoadAccepted();
    CreateStored("A", 2); // slots 1, 2
    CreateStored("B", 2); // slots 3, 4
    const Bytes good = ReadBytes(card1);
    // Slot 2 normally ends A's chain. A link of 0 leads back to slot 1, 3 leads to slot 4 and 2 to
    // slot 3. In the last two rows B's blocks are claimed twice, so bBroken expects B's delete to
    // be refused too.
    const struct {
        const char* what;
        int slot;      // whose next is changed
        uint16_t next; // the card's number: slot - 1
        bool bBroken;
    } cases[] = {
        {"1 -> 1", 1, 0, false},
        {"1 -> 2 -> 1", 2, 0, false},
        {"A runs into B's last block", 2, 3, true},
        {"A runs into B's first block", 2, 2, true},
    };
    for (const auto& c : cases) {
        // Each row starts from the good image, because deleting B in the first two rows rewrites
        // the file.
        Bytes image = good;
        Put16(image, size_t(c.slot) * MEMCARD_FRAME_SIZE + 8, static_cast<uint16_t>(c.next));
        WriteBytes(card1, image);
        Load();
        static uint8_t buffer[2 * MEMCARD_BLOCK_SIZE];
        std::memset(buffer, 0x77, sizeof(buffer));
        EXPECT_EQ(Read("A", buffer, 0, sizeof(buffer)), MEMCARD_NOT_FOUND) << c.what;
        EXPECT_EQ(Write("A", buffer, 0, sizeof(buffer)), MEMCARD_NOT_FOUND) << c.what;
        // Four bytes lie within A's first block, yet the write is still refused because of where
        // the chain goes later.
        EXPECT_EQ(Write("A", buffer, 0, 4), MEMCARD_NOT_FOUND) << c.what;
        EXPECT_EQ(MemCard_DeleteFile(CARD1, "A"), MEMCARD_NOT_FOUND) << c.what;
        EXPECT_EQ(MemCard_DeleteFile(CARD1, "B"), c.bBroken ? MEMCARD_NOT_FOUND : MEMCARD_DONE) << c.what;
        // Where B could be deleted the directory has rightly changed, so the file is compared in
        // the other rows.
        if (c.bBroken) {
            EXPECT_EQ(ReadBytes(card1), image) << c.what;
        }
    }
}

// The card named on the command line is a symbolic link: its target is replaced, the link stays.
TEST_F(MemCardTest, CardBehindASymbolicLinkIsWrittenWhereTheLinkLeads)
{
    const std::string target = folder / "real.mcd";
    WriteBytes(target, FormattedImage());
    std::filesystem::create_symlink(target, card1);
    LoadAccepted();
    CreateStored("SAVE", 1);
    // Renaming a new file over the link's own path would have left a plain file here and the
    // target unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(card1));
    EXPECT_EQ(FrameOf(ReadBytes(target), 1)[0], 0x51);
    EXPECT_FALSE(FileExists(target + ".tmp"));
}

// A card file that is a FIFO is refused at once, not waited on (in a child, so that a wait
// cannot hold the tests up).
TEST_F(MemCardTest, FifoCardIsRefusedAtOnce)
{
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does.
    ASSERT_EQ(mkfifo(card1.c_str(), 0600), 0);
    const ProcessResult r = RunInChildProcess(
        [&] {
            Load();
            return MemCard_Exist(CARD1) == 1 && Collect(MEMCARD_COMMAND_EXIST) == MEMCARD_NO_CARD ? 0 : 1;
        },
        "", 10);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("[brenmoriat] memcard: '" + card1 + "' is not a 128 KB card image\n"), std::string::npos)
        << r.err;
}

// A -memcard1 path longer than the card's path buffer: cut, it would name another card.
TEST_F(MemCardTest, PathThatDoesNotFitIsRefused)
{
    // A card whose path is exactly as long as the longer path cut to the buffer.
    std::string other = folder.path();
    // Each round adds a slash and 199 characters, which keeps every folder name below the usual
    // limit of 255. It stops while there is still room for the final slash.
    while (other.size() + 200 < MEMCARD_PATH_SIZE - 1)
        other += "/" + std::string(199, 'd');
    std::filesystem::create_directories(other);
    // The slash and this many characters bring the path to exactly MEMCARD_PATH_SIZE - 1, which
    // leaves one place in the buffer for the terminator.
    other += "/" + std::string(MEMCARD_PATH_SIZE - 2 - other.size(), 'c');
    ASSERT_EQ(other.size(), static_cast<size_t>(MEMCARD_PATH_SIZE - 1));
    Bytes image = FormattedImage();
    WriteBytes(other, image);

    testing::internal::CaptureStderr();
    // Four characters too long: cut to the buffer, the path would be that of the card written
    // above, which would then be reported as a new card.
    Load(other + ".mcd", card2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[brenmoriat] memcard: the path given with -memcard1 is too "
                                                          "long\n"),
              std::string::npos);
    ASSERT_EQ(MemCard_Exist(CARD1), 1);
    EXPECT_EQ(Collect(MEMCARD_COMMAND_EXIST), MEMCARD_NO_CARD);
    // Unlike a file of the wrong size, this slot has no path to format, so the call is refused as
    // well.
    EXPECT_EQ(MemCard_Format(CARD1), MEMCARD_NO_CARD);
    EXPECT_EQ(ReadBytes(other), image);
}

} // namespace
