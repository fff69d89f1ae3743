/*
 * Turns pixels in memory into picture files on disk. For a PNG it picks a free name, builds the
 * whole zlib stream in memory, then writes the signature and three chunks, each closed by a CRC
 * from a shared table that the first chunk builds. The pixels are stored, not compressed, so no
 * compression library is needed and the file size follows from the picture size. BMP pictures take
 * a separate path, through an SDL surface.
 */
#include "platform/screenshot.h"

#include "common/program_folder.h"
#include "platform/api/log.h"

#include <SDL.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct ShotState {
    std::array<uint32_t, 256> crcTable; // CRC-32, polynomial 0xEDB88320, built on the first screenshot
    bool crcTableBuilt;
};
ShotState s_shot;

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Leaves room in the 32-bit IDAT length for the zlib header, the block headers and the checksum.
constexpr size_t PNG_MAX_RAW_BYTES = 0x7F000000;

// Each entry is a byte value put through eight shift steps, so UpdateCrc can take a whole byte at
// once. For 128, seven shifts leave 1 and the eighth step gives 0xEDB88320.
void BuildCrcTable()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int32_t k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        s_shot.crcTable[n] = c;
    }
    s_shot.crcTableBuilt = true;
}

// Continues from a running value, so one checksum can span several buffers. The inversions at the
// start and the end are the caller's task.
uint32_t UpdateCrc(uint32_t crc, const uint8_t* data, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        crc = s_shot.crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void PutBigEndian32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

bool FolderExistsOrIsMade(const char* folder)
{
    struct stat info;
    // Something that exists under this name but is not a folder counts as failure, without trying
    // mkdir.
    if (stat(folder, &info) == 0)
        return S_ISDIR(info.st_mode);
    // EEXIST passes because the folder may have appeared since the stat call. If the name belongs
    // to something else, opening the picture fails later.
    return mkdir(folder, 0755) == 0 || errno == EEXIST;
}

} // namespace

int32_t Shot_WritePngChunk(FILE* file, const char* type, const uint8_t* data, uint32_t length)
{
    // Checked here, not in Shot_WritePng, because this function can also be called on its own.
    if (!s_shot.crcTableBuilt)
        BuildCrcTable();
    uint8_t head[8];
    // The length counts the data alone, without the type or the CRC.
    PutBigEndian32(head, length);
    std::memcpy(head + 4, type, 4);
    uint32_t crc = UpdateCrc(0xFFFFFFFFu, head + 4, 4);
    crc = UpdateCrc(crc, data, length) ^ 0xFFFFFFFFu;
    uint8_t tail[4];
    PutBigEndian32(tail, crc);
    // An empty chunk such as IEND passes a null data pointer, so its data write is skipped.
    return std::fwrite(head, 1, 8, file) == 8 && (length == 0 || std::fwrite(data, 1, length, file) == length) &&
                   std::fwrite(tail, 1, 4, file) == 4
               ? 1
               : 0;
}

int32_t Shot_WritePng(const char* path, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Each row starts with one filter byte: a width of 2 gives 7 bytes.
    const size_t rowBytes = 3 * static_cast<size_t>(width) + 1;
    const size_t rawBytes = rowBytes * static_cast<size_t>(height);
    // Dividing back finds a product that wrapped around where size_t is narrow.
    if (rawBytes / rowBytes != static_cast<size_t>(height) || rawBytes > PNG_MAX_RAW_BYTES)
        return 0;
    // Rounded up: 65536 raw bytes need 2 blocks, and the stream is then 2 + 10 + 65536 + 4 = 65552
    // bytes.
    const size_t blocks = (rawBytes + PNG_STORED_BLOCK_BYTES - 1) / PNG_STORED_BLOCK_BYTES;
    const size_t zlibBytes = 2 + blocks * 5 + rawBytes + 4;
    std::unique_ptr<uint8_t[]> zlib(new (std::nothrow) uint8_t[zlibBytes]);
    if (!zlib)
        return 0;

    // The zlib stream is written in one pass: stored-block headers between the raw rows, and the
    // Adler-32 of the raw bytes summed on the way.
    uint8_t* out = zlib.get();
    *out++ = 0x78;
    *out++ = 0x01;
    // The two Adler-32 sums: b adds up the bytes, starting at 1, and d adds up the successive
    // values of b. Both are kept modulo 65521, the largest prime below 65536.
    uint32_t b = 1, d = 0;
    size_t blockLeft = 0, rawLeft = rawBytes;
    const auto putRaw = [&](uint8_t byte) {
        // A new block begins when the last one is full, which can be in the middle of a row. Its
        // header holds the last-block flag, then the length and its complement, low byte first: a
        // full block has FF FF 00 00.
        if (blockLeft == 0) {
            blockLeft = rawLeft < PNG_STORED_BLOCK_BYTES ? rawLeft : PNG_STORED_BLOCK_BYTES;
            const auto length = static_cast<uint16_t>(blockLeft);
            *out++ = rawLeft == blockLeft ? 1 : 0;
            *out++ = static_cast<uint8_t>(length);
            *out++ = static_cast<uint8_t>(length >> 8);
            *out++ = static_cast<uint8_t>(~length);
            *out++ = static_cast<uint8_t>(~length >> 8);
        }
        *out++ = byte;
        --blockLeft;
        --rawLeft;
        b = (b + byte) % 65521;
        d = (d + b) % 65521;
    };
    for (int32_t y = 0; y < height; ++y) {
        putRaw(0);
        const uint8_t* row = pixels + static_cast<size_t>(y) * width * 4;
        for (int32_t x = 0; x < width; ++x) {
            putRaw(row[x * 4]);
            putRaw(row[x * 4 + 1]);
            putRaw(row[x * 4 + 2]);
        }
    }
    // The checksum is big-endian, unlike the block lengths, with d in the upper half.
    PutBigEndian32(out, d << 16 | b);

    uint8_t header[13];
    PutBigEndian32(header, static_cast<uint32_t>(width));
    PutBigEndian32(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filters (every row uses none)
    header[12] = 0; // not interlaced
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return 0;
    // After the first failed write the others are skipped, but the file is still closed.
    bool written = std::fwrite(PNG_SIGNATURE, 1, sizeof(PNG_SIGNATURE), file) == sizeof(PNG_SIGNATURE);
    written = written && Shot_WritePngChunk(file, "IHDR", header, sizeof(header));
    written = written && Shot_WritePngChunk(file, "IDAT", zlib.get(), static_cast<uint32_t>(zlibBytes));
    written = written && Shot_WritePngChunk(file, "IEND", nullptr, 0);
    // fclose stands first so that it runs even after a failed write. Its own result counts too,
    // since buffered data may reach the disk only then.
    written = std::fclose(file) == 0 && written;
    return written ? 1 : 0;
}

void Shot_ChooseName(char* path, int32_t size, const char* folder, const char* stamp)
{
    std::snprintf(path, size, "%s/brenmoriat_%s.png", folder, stamp);
    // Each round tests the name made before it, and the first suffix is _2 because the plain name
    // counts as number 1.
    for (int32_t number = 2; number <= SHOT_MAX_NAME_NUMBER && access(path, F_OK) == 0; ++number)
        std::snprintf(path, size, "%s/brenmoriat_%s_%d.png", folder, stamp, number);
}

void Shot_SavePng(const uint8_t* pixels, int32_t width, int32_t height)
{
    char programFolder[PORT_PATH_SIZE];
    Port_ProgramFolder(programFolder, sizeof(programFolder));
    char folder[PORT_PATH_SIZE];
    Port_JoinPath(folder, sizeof(folder), programFolder, "screenshots");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &local);
    char path[PORT_PATH_SIZE];
    Shot_ChooseName(path, sizeof(path), folder, stamp);
    // The notice follows the picture it speaks of, so the picture never holds it.
    if (FolderExistsOrIsMade(folder) && Shot_WritePng(path, pixels, width, height)) {
        std::printf("[brenmoriat] screenshot saved: %s\n", path);
        Notice_Show("Screenshot saved");
    } else {
        std::printf("[brenmoriat] screenshot could not be saved: %s\n", path);
        Notice_Show("Screenshot could not be saved");
    }
}

int32_t Shot_WriteBmp(const char* path, const uint8_t* bgra, int32_t width, int32_t height, bool bottomUp)
{
    if (width <= 0 || height <= 0)
        return 0;
    const size_t pitch = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> rows;
    const uint8_t* top = bgra;
    if (bottomUp) {
        rows.resize(pitch * height);
        // With a height of 3, output row 0 comes from input row 2.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&rows[y * pitch], bgra + (height - 1 - y) * pitch, pitch);
        top = rows.data();
    }
    // The surface borrows the pixels without copying them, so rows must outlive it, and
    // SDL_FreeSurface leaves them alone.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(top), width, height, 32,
                                                              static_cast<int>(pitch), SDL_PIXELFORMAT_BGRA32);
    if (!surface)
        return 0;
    const int result = SDL_SaveBMP(surface, path);
    SDL_FreeSurface(surface);
    return result == 0 ? 1 : 0;
}
