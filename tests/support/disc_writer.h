// Test discs in the console's layout, for every test that needs a disc image.
//
// The image is raw 2352-byte Mode 2 sectors: sync pattern, BCD header of sector + 150, the
// subheader twice, user data, EDC (the Form 1 error-correction bytes stay zero; nothing here
// checks them). Its ISO 9660 file system has the primary volume descriptor at sector 16, the
// terminator at 17, the path tables at 18-21 and the root directory at sector 22, then the
// other directories and the files. Directory records carry the XA system-use field; names are
// written exactly as given and sorted byte-wise.
//
// Files are plain data (Form 1 sectors, the last one marked end of file) or whole sectors that
// the caller builds: XA audio (Form 2; the caller gives the subheader fields and the 2324
// bytes, already ADPCM-encoded) and STR video (Form 1; a frame cut into 2016-byte pieces, each
// behind the 32-byte header the emulated CD reads). Errors (a name too long for a directory
// record, too many folders for one path-table sector, an oversized payload) throw
// std::runtime_error.
//
// Example:
//   DiscWriter disc;
//   disc.AddFile("\\BIGFILE.DAT;1", archiveBytes);                    // folders come with paths
//   disc.AddSectors("\\VOICE\\VOICE01.XA;1", {Disc_XaAudioSector(1, 0, 0x05, adpcm)});
//   disc.AddSectors("\\MOVIE.STR;1", Disc_StrVideoFrame(1, frameBytes, 320, 240));
//   disc.WriteImage(folder / "game.bin");
//   Disc_WriteCueSheet(folder / "game.cue", "game.bin");
//   const DiscFileInfo bigfile = disc.Find("\\BIGFILE.DAT;1");       // first sector and size
//
// tools/make_disc writes such a disc from a folder.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int DISC_SECTOR_SIZE = 2352;
constexpr int DISC_FORM1_DATA_SIZE = 2048;
constexpr int DISC_FORM2_DATA_SIZE = 2324;
constexpr int DISC_ROOT_SECTOR = 22;
constexpr int DISC_STR_PAYLOAD_SIZE = 2016;

// Submode bits of the subheader.
constexpr uint8_t DISC_SUBMODE_END_OF_RECORD = 0x01;
constexpr uint8_t DISC_SUBMODE_VIDEO = 0x02;
constexpr uint8_t DISC_SUBMODE_AUDIO = 0x04;
constexpr uint8_t DISC_SUBMODE_DATA = 0x08;
constexpr uint8_t DISC_SUBMODE_FORM2 = 0x20;
constexpr uint8_t DISC_SUBMODE_REAL_TIME = 0x40;
constexpr uint8_t DISC_SUBMODE_END_OF_FILE = 0x80;

// One sector's subheader and user data. With the Form 2 bit in the submode the payload holds
// up to 2324 bytes, else up to 2048; a shorter payload is padded with zeros.
struct DiscSector {
    uint8_t file = 0;
    uint8_t channel = 0;
    uint8_t submode = DISC_SUBMODE_DATA;
    uint8_t coding = 0;
    std::vector<uint8_t> payload;
};

using DiscRawSector = std::array<uint8_t, DISC_SECTOR_SIZE>;

// The raw sector as it stands at position `sector` of the image.
DiscRawSector Disc_EncodeSector(int32_t sector, const DiscSector& content);
// Consecutive raw sectors from position `first`, as an image or a piece of one.
std::vector<uint8_t> Disc_EncodeSectors(const std::vector<DiscSector>& sectors, int32_t first = 0);
// The sector's EDC: the CD's CRC-32 (polynomial 0x8001801B, bit-reversed, no inversion).
uint32_t Disc_Edc(const uint8_t* bytes, size_t count);

// An XA audio sector (real time, Form 2, audio) with the caller's fields and ADPCM payload.
DiscSector Disc_XaAudioSector(uint8_t file, uint8_t channel, uint8_t coding, std::span<const uint8_t> adpcm);
// A movie frame as STR video sectors: as many as its bytes need at 2016 a sector (1-64), each
// with the header 0x60 0x01, type 0x8001, index, count, frame number, the frame's byte size,
// width and height.
std::vector<DiscSector> Disc_StrVideoFrame(uint32_t frame, std::span<const uint8_t> bytes, uint16_t width,
                                           uint16_t height, uint8_t file = 1, uint8_t channel = 1);

// Where a file or folder of a built disc lies.
struct DiscFileInfo {
    int32_t sector = -1; // first sector of its extent; -1 when the path is not on the disc
    uint32_t size = 0;   // the directory record's data length
};

class DiscWriter {
public:
    DiscWriter();
    ~DiscWriter();
    DiscWriter(DiscWriter&&) noexcept;
    DiscWriter& operator=(DiscWriter&&) noexcept;

    // Paths are the disc's ("\DIR\NAME.EXT;1"); missing folders are made. A path added again
    // replaces the earlier file.
    void AddFile(const std::string& path, std::span<const uint8_t> bytes);
    void AddFile(const std::string& path, std::string_view bytes);
    // A file of whole sectors; its recorded size is 2048 bytes a sector, as for XA and STR files.
    void AddSectors(const std::string& path, std::vector<DiscSector> sectors);
    void AddFolder(const std::string& path);
    // The sector number of the image's first sector, which every recorded extent counts from
    // (0, or 45000 for a Dreamcast disc's high-density track).
    void SetFirstSector(int32_t first) { firstSector_ = first; }

    std::vector<uint8_t> Build() const;
    void WriteImage(const std::string& path) const;
    DiscFileInfo Find(const std::string& path) const;

    struct Node;

private:
    std::unique_ptr<Node> root_;
    int32_t firstSector_ = 0;
};

// "FILE "<imageName>" BINARY" with one Mode 2 track.
void Disc_WriteCueSheet(const std::string& cuePath, const std::string& imageName);

// The user data (raw byte 24 on) of sector n of a built image, for tests that break a disc.
uint8_t* Disc_UserData(std::vector<uint8_t>& image, int32_t sector);
// The image's user data in another form that readers of other discs accept: plain 2048-byte
// sectors (dataOffset 0), or raw 2352-byte Mode 1 sectors (dataOffset 16: sync, header with
// mode 1, user data, zero EDC and ECC). dataOffset 24 gives the built Mode 2 image itself.
std::vector<uint8_t> Disc_ImageInForm(const std::vector<uint8_t>& image, int dataOffset);
void Disc_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
