// The archive, .drm and TIM writers read back with the engine's own readers: the archive over
// the emulated CD, a .drm through the engine's relocation, a TIM through the VRAM uploads.
#include "tests/support/archive_writer.h"
#include "tests/support/drm_writer.h"
#include "tests/support/tim_writer.h"

#include "engine/files/archive.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "common/byte_order.h"
#include "platform/console_ptr.h"
#include "platform/cradle/gpu.h"
#include "tests/support/archive_session.h"
#include "tests/support/disc_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// Builds small archives, .drm files and TIM images in memory, hands them to the engine's loading
// code and compares what comes out with the bytes that went in. Expected values are worked out in
// the tests or taken from the writer's own account of its layout, so writer and reader have to
// agree on both. The patterned byte helper supplies payloads and the word helper picks
// little-endian values out of results. Each writer also gets inputs it has to refuse by throwing
// std::runtime_error.
std::vector<uint8_t> Bytes(size_t count, int seed)
{
    std::vector<uint8_t> bytes(count);
    // The i / 509 term breaks the 256-byte cycle of i * 13: byte 2048 is seed + 4, not seed again,
    // so a read that starts at the wrong sector shows up in the comparison.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + seed + i / 509);
    return bytes;
}

// The result is dereferenced at once, so the offset must leave four bytes in the span.
uint32_t Word(std::span<const uint8_t> bytes, size_t offset)
{
    return *ByteOrder_ReadLe32(bytes, offset);
}

TEST(ArchiveWriter, TheEngineFindsAndReadsEveryFileOfEveryDirectory)
{
    // The sizes are whole words, as the writer demands; 5000 bytes also end partway through a
    // third 2048-byte sector, while 2048 fill one exactly.
    const std::vector<uint8_t> menu = Bytes(5000, 1), title = Bytes(2048, 2), area = Bytes(12, 3), empty;
    ArchiveWriter archive;
    archive.AddFile("\\vael2\\game\\psx\\frontend\\title1.tim", title);
    archive.AddFile("\\empty.dat", empty);
    archive.AddAreaFile("Menustuff", "\\vael2\\game\\psx\\frontend\\menu.tim", menu);
    archive.AddAreaFile("under1", "\\vael2\\area\\under1\\bin\\under1.drm", area);
    DiscWriter disc;
    archive.WriteTo(disc);
    const std::vector<uint8_t> built = archive.Build();

    // The layout, checked against the stored bytes: top table, blocks at 2048-byte offsets,
    // rows in order with the sum of each file's words.
    ASSERT_EQ(Word(built, 0), 3u);
    // Rows of the top table are 8 bytes and start after the count word, so row 0 is at 4 and row 1
    // at 12. The files added without a directory sit under hash 0.
    EXPECT_EQ(static_cast<int16_t>(*ByteOrder_ReadLe16(built, 4)), 0);
    EXPECT_EQ(static_cast<int16_t>(*ByteOrder_ReadLe16(built, 12)), Bigfile_HashName("Menustuff"));
    EXPECT_EQ(*ByteOrder_ReadLe16(built, 14), 1);
    const ArchiveWriterEntry title1 = archive.Find("", "\\vael2\\game\\psx\\frontend\\title1.tim");
    EXPECT_EQ(title1.offset % 2048, 0u);
    EXPECT_EQ(title1.size, 2048u);
    uint32_t sum = 0;
    // The sum wraps modulo 2^32. The top byte is cast before its shift because an int shifted by
    // 24 could run into the sign bit.
    for (size_t i = 0; i < title.size(); i += 4)
        sum += title[i] | title[i + 1] << 8 | title[i + 2] << 16 | static_cast<uint32_t>(title[i + 3]) << 24;
    EXPECT_EQ(title1.checksum, sum);

    ArchiveSession session(disc);
    // This has to come before the directory is queued: at this point a file of Menustuff must not
    // be found, though the archive holds it.
    EXPECT_EQ(Bigfile_FindEntry(Bigfile_HashPath("\\vael2\\game\\psx\\frontend\\menu.tim")), nullptr);
    void* block = Load_FileSync("\\vael2\\game\\psx\\frontend\\title1.tim", MEM_TYPE_PICTURE);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, title.data(), title.size()), 0);

    // No wait follows the request; the synchronous load after it must already find its file
    // through the queued directory.
    Load_QueueDirectory("Menustuff");
    block = Load_FileSync("\\vael2\\game\\psx\\frontend\\menu.tim", MEM_TYPE_PICTURE);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, menu.data(), menu.size()), 0);
    const BigfileEntry* row = Bigfile_FindEntry(Bigfile_HashPath("\\vael2\\game\\psx\\frontend\\menu.tim"));
    ASSERT_NE(row, nullptr);
    const ArchiveWriterEntry expected = archive.Find("Menustuff", "\\vael2\\game\\psx\\frontend\\menu.tim");
    EXPECT_EQ(row->size, expected.size);
    EXPECT_EQ(row->offset, expected.offset);
    EXPECT_EQ(row->checksum, expected.checksum);
    // Loading Menustuff must leave the files without a directory within reach.
    EXPECT_TRUE(Bigfile_Exists("\\vael2\\game\\psx\\frontend\\title1.tim"));
    EXPECT_FALSE(Bigfile_Exists("\\empty.dat")); // found, but empty
}

TEST(ArchiveWriter, RefusesWhatTheArchiveCannotHold)
{
    ArchiveWriter archive;
    const std::vector<uint8_t> word = Bytes(4, 0);
    archive.AddFile("\\A.drm", word);
    // These hash alike: no backslash counts, case and a listed extension do not either.
    EXPECT_THROW(archive.AddFile("a.DRM", word), std::runtime_error);
    EXPECT_NO_THROW(archive.AddAreaFile("under1", "a.DRM", word)); // another directory
    // Six bytes are not a whole number of words, and the checksum is a sum of words.
    EXPECT_THROW(archive.AddFile("\\odd.dat", Bytes(6, 0)), std::runtime_error);
    EXPECT_THROW(archive.Find("", "\\missing"), std::runtime_error);
}

TEST(DrmWriter, TheEngineRelocatesEveryListedFieldAndNoOther)
{
    DrmWriter drm;
    // The padding decides the later numbers: the second record starts at 32 and the payload ends
    // at 32 + 16 = 48.
    const int first = drm.AddRecord(Bytes(30, 5)); // padded to 32
    const int second = drm.AddRecord(std::vector<uint8_t>(16, 0));
    // The arguments are the record and byte offset of the field, then the record and byte offset
    // it points to. This one must become BASE + 32 + 4.
    drm.AddPointer(first, 0, second, 4);
    drm.AddPointer(second, 8, first, 0);
    drm.AddPointer(second, 12, second, 16); // one past the end is a valid target
    std::vector<uint8_t> file = drm.Build();
    ASSERT_EQ(file.size(), 2048u + 48u);
    EXPECT_EQ(drm.RecordOffset(second), 32u);

    constexpr uint32_t BASE = 0x80123400;
    // The return value is the header's size. Afterwards the payload starts at byte 0 of the
    // buffer, so the offsets read below no longer count the 2048 header bytes.
    ASSERT_EQ(Bigfile_RelocateBuffer(file, BASE), 2048u);
    EXPECT_EQ(Word(file, 0), BASE + 36);
    EXPECT_EQ(Word(file, 4), Word(Bytes(30, 5), 4)); // payload moved down untouched
    EXPECT_EQ(Word(file, 32 + 4), 0u);               // a null field, never listed
    EXPECT_EQ(Word(file, 32 + 8), BASE);
    EXPECT_EQ(Word(file, 32 + 12), BASE + 48);

    // One rule is broken at a time: a field off a word boundary, a field starting at the end of
    // the padded 32-byte record, and a target beyond the one-past-the-end position 16.
    EXPECT_THROW(drm.AddPointer(first, 2, second), std::runtime_error);
    EXPECT_THROW(drm.AddPointer(first, 32, second), std::runtime_error);
    EXPECT_THROW(drm.AddPointer(first, 0, second, 17), std::runtime_error);
}

TEST(DrmWriter, HeaderGrowsByASectorPer512Relocations)
{
    // The header takes one word more than there are relocations, rounded up to sectors: 511 need
    // 512 * 4 = 2048 bytes, 512 need 2052 and so a second sector, 1024 need 4100 and so a third.
    const struct {
        int pointers;
        uint32_t header;
    } cases[] = {{0, 2048}, {511, 2048}, {512, 4096}, {1024, 6144}};
    for (const auto& c : cases) {
        DrmWriter drm;
        // The case without pointers still gets one word of payload, so the record is not empty.
        const int record = drm.AddRecord(std::vector<uint8_t>(4 * std::max(c.pointers, 1), 0));
        for (int i = 0; i < c.pointers; ++i)
            drm.AddPointer(record, 4 * i, record, 0);
        std::vector<uint8_t> file = drm.Build();
        // The check runs first, since relocating moves the payload down over the header it reads.
        EXPECT_EQ(Bigfile_CheckRelocations(file), c.header) << c.pointers;
        EXPECT_EQ(Bigfile_RelocateBuffer(file, 0x80000000), c.header) << c.pointers;
        // The last field stands for the whole list; with no pointers, 4 * (0 - 1) would not be a
        // valid offset.
        if (c.pointers) {
            EXPECT_EQ(Word(file, 4 * (c.pointers - 1)), 0x80000000u) << c.pointers;
        }
    }
}

TEST(TimWriter, UploadsPlaceThePixelsAndThePaletteWhereAsked)
{
    std::array<uint16_t, 16> palette;
    // Multiplying by 0x421 puts i in all three 5-bit colour channels, and 0x8000 sets the top bit,
    // so even entry 0 differs from cleared VRAM.
    for (int i = 0; i < 16; ++i)
        palette[i] = static_cast<uint16_t>(0x8000 | i * 0x421);
    const std::vector<uint8_t> indices = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
    // Stored positions that the uploads must ignore.
    const std::vector<uint8_t> tim4 = Tim_Write4Bit(8, 2, palette, indices, 900, 500, 1000, 510);
    // The 64 bytes are the 8-byte file header, a 12-byte palette block header, 32 bytes of palette
    // and a 12-byte image block header; 16 pixels at 4 bits make the other 8.
    ASSERT_EQ(tim4.size(), 64u + 8u);
    g_VramCopy.pixels.fill(0);
    Bigfile_UploadImage(tim4.data(), 64, 10, 32, 480);
    // A VRAM halfword holds four 4-bit pixels, the leftmost in the low bits: indices 1, 2, 3, 4
    // read as 0x4321. Eight pixels thus span x 64 and 65, and 66 must stay clear.
    EXPECT_EQ(g_VramCopy.pixels[10 * VRAM_WIDTH + 64], 0x4321);
    EXPECT_EQ(g_VramCopy.pixels[10 * VRAM_WIDTH + 65], 0x8765);
    EXPECT_EQ(g_VramCopy.pixels[11 * VRAM_WIDTH + 64], 0xCBA9);
    EXPECT_EQ(g_VramCopy.pixels[11 * VRAM_WIDTH + 65], 0x0FED);
    EXPECT_EQ(g_VramCopy.pixels[10 * VRAM_WIDTH + 66], 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g_VramCopy.pixels[480 * VRAM_WIDTH + 32 + i], palette[i]) << i;

    const std::vector<uint16_t> pixels = {0x7FFF, 0x001F, 0x03E0, 0x7C00, 0x8000, 0x1234};
    const std::vector<uint8_t> tim16 = Tim_Write16Bit(3, 2, pixels, 700, 300);
    ASSERT_EQ(tim16.size(), 20u + 12u);
    Bigfile_UploadImageAt(tim16.data(), 200, 100);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g_VramCopy.pixels[(100 + i / 3) * VRAM_WIDTH + 200 + i % 3], pixels[i]) << i;
    // The palette position 512, 0 lies outside the three-pixel-wide image, so anything written
    // there could only be a palette.
    Bigfile_UploadImage(tim16.data(), 0, 0, 512, 0); // 16-bit: no palette upload
    EXPECT_EQ(g_VramCopy.pixels[0], 0x7FFF);
    EXPECT_EQ(g_VramCopy.pixels[512], 0);

    // Six 4-bit pixels fill one and a half halfwords, so that width is refused though the index
    // count fits; below, six pixels do not match 2 x 2.
    EXPECT_THROW(Tim_Write4Bit(6, 1, palette, std::vector<uint8_t>(6)), std::runtime_error);
    EXPECT_THROW(Tim_Write16Bit(2, 2, pixels), std::runtime_error);
}

} // namespace
