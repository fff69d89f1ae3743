// The disc writer read back: sector bytes against the CD's format, the file system with the
// Debian tool isoinfo (which reads the user data of the sectors as a plain ISO image), and
// make_disc through the project's own readers.
#include "tests/support/disc_writer.h"

#include "platform/cd_image.h"
#include "platform/cradle/cd_search.h"
#include "common/disc_folder.h"
#include "tests/support/test_files.h"
#include "tests/support/text_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

// Encodes disc sectors and builds whole images, then takes them apart again by three routes.
// Single sectors are compared byte by byte with the expected raw form. A full image is stripped to
// its user data and listed by isoinfo, whose extents and sizes must match what the writer reports
// for the same paths. The make_disc tool is run on a real folder, and its output is opened and
// searched through the platform's CD code. The tests need the external program and the built tool,
// and keep their files in temporary folders.
std::vector<uint8_t> Bytes(size_t count, int seed)
{
    std::vector<uint8_t> bytes(count);
    // The i / 251 term keeps sectors apart: i * 7 alone repeats every 256 bytes, so byte 2048
    // would equal byte 0.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
    return bytes;
}

TEST(DiscWriter, RawSectorsHaveTheConsolesForm)
{
    // The position is minute, second and frame in BCD, as the sector header stores it; dataSize is
    // 2048 for a Form 1 sector and 2324 for Form 2.
    struct Case {
        int32_t sector;
        DiscSector content;
        std::array<uint8_t, 3> position;
        size_t dataSize;
    };
    // Positions count 75 frames a second and start 150 frames in: sector 224 is frame 374, which
    // is 4 seconds and 74 frames. Sector 4350 is frame 4500, exactly one minute, and 449849
    // reaches 99:59:74, the last position these fields can express.
    const Case cases[] = {
        {0, {}, {0x00, 0x02, 0x00}, 2048},
        {224, {1, 2, 0x89, 0, {}}, {0x00, 0x04, 0x74}, 2048},
        {4350, Disc_XaAudioSector(3, 4, 0x05, Bytes(2324, 1)), {0x01, 0x00, 0x00}, 2324},
        {449849, {0, 0, 0x08, 0, Bytes(100, 2)}, {0x99, 0x59, 0x74}, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sector);
        const DiscRawSector raw = Disc_EncodeSector(c.sector, c.content);
        const uint8_t sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        EXPECT_EQ(std::memcmp(raw.data(), sync, 12), 0);
        EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 12, raw.begin() + 16),
                  (std::vector<uint8_t>{c.position[0], c.position[1], c.position[2], 2}));
        // The four subheader bytes are stored twice in a row, so both copies are compared.
        const std::vector<uint8_t> subheader = {c.content.file, c.content.channel, c.content.submode, c.content.coding};
        EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 16, raw.begin() + 20), subheader);
        EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 20, raw.begin() + 24), subheader);
        // A payload shorter than the data area must be followed by zeros; resize makes the same
        // padding here, from 100 bytes to 2048 in the last case.
        std::vector<uint8_t> data = c.content.payload;
        data.resize(c.dataSize);
        EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 24, raw.begin() + 24 + c.dataSize), data);
        // A CRC followed by its own value leaves no remainder: the EDC sits right after the data.
        EXPECT_EQ(Disc_Edc(&raw[16], 8 + c.dataSize + 4), 0u);
        // Leaving the stored EDC out must give a remainder, or the check above would also pass
        // with a function that returns zero for everything.
        EXPECT_NE(Disc_Edc(&raw[16], 8 + c.dataSize), 0u);
    }
    // One byte more than a Form 1 sector holds must be refused, not cut off.
    EXPECT_THROW(Disc_EncodeSector(0, {0, 0, 0x08, 0, Bytes(2049, 0)}), std::runtime_error);
}

// {extent, size} of every entry isoinfo lists, by full path; folders also by their own ".".
std::map<std::string, std::pair<int32_t, uint32_t>> IsoinfoListing(const std::string& iso)
{
    const ProcessResult r = RunProgram("/usr/bin/isoinfo", {"-i", iso, "-l"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::pair<int32_t, uint32_t>> entries;
    const TextPattern folderLine(R"(^Directory listing of (.*)$)");
    // The groups are the size, the extent (the first number in the brackets) and the name, without
    // the blank that may trail it.
    const TextPattern entryLine(R"(^\S{10}\s+\d+\s+\d+\s+\d+\s+(\d+) .*\[\s*(\d+) \d+\]  (.*?) ?$)");
    std::istringstream lines(r.out);
    std::string line, folder;
    std::vector<std::string> m;
    // An entry line carries no path, so the folder from the latest heading applies until the next
    // one. The ".." entries are left out because they describe the parent.
    while (std::getline(lines, line)) {
        if (folderLine.Match(line, &m))
            folder = m[1];
        else if (entryLine.Match(line, &m) && m[3] != "..")
            entries[m[3] == "." ? folder : folder + m[3]] = {std::stoi(m[2]), static_cast<uint32_t>(std::stoul(m[1]))};
    }
    return entries;
}

TEST(DiscWriter, FileSystemReadsBackWithIsoinfo)
{
    DiscWriter disc;
    // The last 17 bytes spill into a sixth sector, so the size recorded must be the exact length
    // and not a multiple of 2048.
    const std::vector<uint8_t> big = Bytes(5 * 2048 + 17, 3);
    disc.AddFile("\\BIGFILE.DAT;1", big);
    disc.AddFile("\\EMPTY.BIN;1", "");
    disc.AddFile("\\A\\B\\DEEP.TXT;1", "deep");
    disc.AddFolder("\\LONELY");
    // Enough records for the folder to take a second sector.
    for (int i = 0; i < 30; ++i)
        disc.AddFile("\\VOICE\\VOICE" + std::to_string(100 + i) + "_LONGER_NAME.XA;1", std::to_string(i));
    disc.AddSectors("\\MOVIE.STR;1", Disc_StrVideoFrame(0, Bytes(3000, 4), 320, 240));
    ASSERT_EQ(disc.Find("\\VOICE").size, 2u * 2048);
    ASSERT_EQ(disc.Find("\\NOWHERE;1").sector, -1);

    std::vector<uint8_t> image = disc.Build();
    ASSERT_EQ(image.size() % DISC_SECTOR_SIZE, 0u);
    const int32_t sectors = static_cast<int32_t>(image.size() / DISC_SECTOR_SIZE);
    std::vector<uint8_t> iso;
    // isoinfo expects plain 2048-byte sectors, so the sync, headers and error codes of each raw
    // sector are dropped.
    for (int32_t n = 0; n < sectors; ++n)
        iso.insert(iso.end(), Disc_UserData(image, n), Disc_UserData(image, n) + 2048);
    TempFolder folder;
    Disc_WriteFile(folder / "disc.iso", iso);

    const ProcessResult volume = RunProgram("/usr/bin/isoinfo", {"-i", folder / "disc.iso", "-d"});
    EXPECT_NE(volume.out.find("System id: PLAYSTATION"), std::string::npos) << volume.out;
    EXPECT_NE(volume.out.find("Volume size is: " + std::to_string(sectors)), std::string::npos) << volume.out;

    const auto listing = IsoinfoListing(folder / "disc.iso");
    // The five folders are the root, A, B, LONELY and VOICE. The 38 names are 34 files (30 of them
    // voices) and the four folders below the root, which are thus listed a second time by name.
    EXPECT_EQ(listing.size(), 5u + 38u); // the folders' own "." entries, then every name
    for (const auto& [path, place] : listing) {
        // Keys ending in a slash are the folders' own "." entries; the folders are still compared
        // through their names in the parent.
        if (path.back() == '/')
            continue;
        std::string discPath = path;
        std::replace(discPath.begin(), discPath.end(), '/', '\\');
        const DiscFileInfo info = disc.Find(discPath);
        EXPECT_EQ(place, std::make_pair(info.sector, info.size)) << path;
    }
    EXPECT_EQ(listing.at("/").first, DISC_ROOT_SECTOR) << "the root directory must be at sector 22";
    EXPECT_EQ(listing.at("/BIGFILE.DAT;1").second, big.size());
    // Files added as sectors count 2048 bytes for each one: 3000 bytes at 2016 a sector take two,
    // so the size is 4096 and not 3000.
    EXPECT_EQ(listing.at("/MOVIE.STR;1").second, 2u * 2048);

    const ProcessResult extracted = RunProgram("/usr/bin/isoinfo", {"-i", folder / "disc.iso", "-x", "/BIGFILE.DAT;1"});
    EXPECT_EQ(extracted.out, std::string(big.begin(), big.end()));
    EXPECT_EQ(RunProgram("/usr/bin/isoinfo", {"-i", folder / "disc.iso", "-x", "/A/B/DEEP.TXT;1"}).out, "deep");

    // A directory record stores its length in one byte, and 33 fixed bytes plus this name's 232
    // exceed 255.
    EXPECT_THROW(disc.AddFile("\\" + std::string(230, 'N') + ";1", "x"), std::runtime_error);
}

TEST(DiscWriter, StreamSectorsHaveTheFormsTheCdReads)
{
    const std::vector<uint8_t> frame = Bytes(5000, 5);
    const std::vector<DiscSector> video = Disc_StrVideoFrame(0x01020304, frame, 320, 240);
    // Each sector carries 2016 bytes of the frame, so 5000 bytes need two full sectors and 968
    // bytes of a third.
    ASSERT_EQ(video.size(), 3u);
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < video.size(); ++i) {
        const DiscRawSector raw = Disc_EncodeSector(1000 + static_cast<int32_t>(i), video[i]);
        const uint8_t* user = raw.data() + 24;
        EXPECT_EQ(raw[18] & (DISC_SUBMODE_AUDIO | DISC_SUBMODE_FORM2), 0);
        // Little-endian fields: the sector's index in the frame, then the sector count 3, the
        // frame number 0x01020304, the frame's length 0x1388 = 5000, and 0x140 by 0xF0, which is
        // 320 by 240.
        const std::vector<uint8_t> header = {
            0x60, 0x01, 0x01, 0x80, static_cast<uint8_t>(i), 0, 3, 0, 0x04, 0x03, 0x02, 0x01, 0x88, 0x13, 0, 0,
            0x40, 0x01, 0xF0, 0x00};
        EXPECT_EQ(std::vector<uint8_t>(user, user + header.size()), header);
        joined.insert(joined.end(), user + 32, user + 32 + DISC_STR_PAYLOAD_SIZE);
    }
    // The three payloads join to 6048 bytes; what follows byte 5000 is filler of the last sector.
    joined.resize(frame.size());
    EXPECT_EQ(joined, frame);
    // 64 sectors hold 64 * 2016 bytes, so the extra byte would need a 65th.
    EXPECT_THROW(Disc_StrVideoFrame(0, Bytes(64 * 2016 + 1, 0), 320, 240), std::runtime_error);

    const DiscRawSector xa = Disc_EncodeSector(1003, Disc_XaAudioSector(1, 7, 0x01, Bytes(2324, 6)));
    // The submode 0x64 combines the real-time (0x40), Form 2 (0x20) and audio (0x04) bits.
    EXPECT_EQ(std::vector<uint8_t>(xa.begin() + 16, xa.begin() + 20), (std::vector<uint8_t>{1, 7, 0x64, 0x01}));
    EXPECT_EQ(std::vector<uint8_t>(xa.begin() + 24, xa.begin() + 24 + 2324), Bytes(2324, 6));
}

TEST(MakeDisc, WritesAFolderAsADiscTheGameReads)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "in/VOICE");
    WriteTextFile(folder / "in/BIGFILE.DAT", std::string(3000, 'b') + "end");
    WriteTextFile(folder / "in/VOICE/VOICE01.XA", "voice");
    // A name that brings its version must keep it, while the plain names get ";1"; the searches
    // below check both.
    WriteTextFile(folder / "in/KEEP.TXT;2", "own version");
    const ProcessResult r = RunProgram(BRENMORIAT_TOOLS_DIR "/make_disc", {folder / "in", folder / "game.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    char image[1024];
    // The tool is given only the .bin path, yet must leave a cue sheet beside it that leads back
    // to that image.
    Disc_ResolveCueSheet((folder / "game.cue").c_str(), image, sizeof(image));
    ASSERT_EQ(std::string(image), folder / "game.bin");
    // The image has to be set and opened before the search, which takes no image of its own.
    Cd_SetImage(image, 0, 0);
    Cd_Init();
    ASSERT_EQ(CdImage_Open(image), 1);
    CdFileEntry entry;
    ASSERT_NE(CdSearchFile(&entry, "\\BIGFILE.DAT;1"), nullptr);
    EXPECT_EQ(entry.size, 3003u);
    std::string content;
    // Whole sectors are read from the file's start until its size is covered: 3003 bytes take two,
    // and the surplus is cut before comparing. A failed read ends the test, so the loop cannot run
    // on.
    for (int32_t n = CdImage_MsfToSector(&entry.location); content.size() < entry.size; ++n) {
        uint8_t data[2048];
        ASSERT_EQ(CdImage_ReadUserData(n, data), 1);
        content.append(reinterpret_cast<char*>(data), sizeof(data));
    }
    EXPECT_EQ(content.substr(0, entry.size), std::string(3000, 'b') + "end");
    EXPECT_NE(CdSearchFile(&entry, "\\VOICE\\VOICE01.XA;1"), nullptr);
    EXPECT_NE(CdSearchFile(&entry, "\\KEEP.TXT;2"), nullptr);

    // A source folder that does not exist must end the tool with exit code 1.
    EXPECT_EQ(RunProgram(BRENMORIAT_TOOLS_DIR "/make_disc", {folder / "missing", folder / "x.bin"}).exitCode, 1);
}

} // namespace
