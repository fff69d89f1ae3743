/*
 * Locates the prototype folder, feeds the index file's lines to callbacks, and searches folders
 * for a disc image that passes a test. Index lines are matched with sscanf patterns that record
 * word positions, so a word that is too long is refused instead of cut. The image search accepts a
 * test function from its caller; the April search runs it over the proto folder, then over its
 * direct subfolders, with a test that reads two files from the image's archive.
 */
#include "common/earlier_index.h"

#include "common/earlier_image.h"
#include "common/byte_order.h"
#include "common/files.h"

#include <climits>
#include <cstdio>
#include <cstring>

void Earlier_ProtoFolder(char* buffer, int size)
{
    char folder[PORT_PATH_SIZE];
    if (!Port_ModulePathFolder(folder, sizeof(folder)) || !Port_JoinPath(buffer, size, folder, "proto"))
        std::snprintf(buffer, size, "proto");
}

int Earlier_AreasFolder(const char* name, char* buffer, int size)
{
    char proto[PORT_PATH_SIZE];
    Earlier_ProtoFolder(proto, sizeof(proto));
    const int written = std::snprintf(buffer, size, "%s/%s/areas", proto, name);
    return written >= 0 && written < size ? 1 : 0;
}

namespace {

// The length of the word that follows the pattern's literal part, or -1 when it does not read.
int WordLength(const char* line, const char* pattern)
{
    // %n stores how many characters have been read so far: for "unit bath 2" begin is 5 and end is
    // 9, so the length is 4. A line that stops matching earlier leaves -1 in one or both.
    int begin = -1, end = -1;
    std::sscanf(line, pattern, &begin, &end);
    return begin < 0 || end < 0 ? -1 : end - begin;
}

// A file or object line: 1 read, 0 not such a line, -1 refused.
int ReadFileLine(const char* line, const char* kind, char* path, long* size, unsigned long* checksum)
{
    char pattern[32];
    // For kind "file" this builds "file %n%*s%n %ld %lu". Only the two numbers count in sscanf's
    // result, hence the test for 2. The path is measured but not stored, so its length can be
    // checked before it is copied.
    std::snprintf(pattern, sizeof(pattern), "%s %%n%%*s%%n %%ld %%lu", kind);
    int begin = -1, end = -1;
    if (std::sscanf(line, pattern, &begin, &end, size, checksum) != 2 || begin < 0 || end < 0)
        return 0;
    if (end - begin >= EARLIER_INDEX_PATH_SIZE) {
        std::fprintf(stderr, "[brenmoriat] earlier areas: index.txt: path too long in %s line, ignored\n", kind);
        return -1;
    }
    // Both bounds lie within int32_t, so the cast in Earlier_ReadIndex does not change the value.
    if (*size > EARLIER_MAX_FILE_SIZE || *size < INT32_MIN) {
        std::fprintf(stderr, "[brenmoriat] earlier areas: index.txt: size out of range for %.*s, ignored\n",
                     end - begin, line + begin);
        return -1;
    }
    std::memcpy(path, line + begin, end - begin);
    path[end - begin] = '\0';
    return 1;
}

} // namespace

int Earlier_ReadIndex(const char* name, EarlierUnitCallback onUnit, EarlierFileCallback onFile, void* user)
{
    char areas[PORT_PATH_SIZE];
    char path[PORT_PATH_SIZE];
    if (!Earlier_AreasFolder(name, areas, sizeof(areas)) || !Port_JoinPath(path, sizeof(path), areas, "index.txt"))
        return -1;
    HostFile file = FileSearch_OpenRegular(path, "r");
    if (!file)
        return -1;
    // Stays -1 until a format line is read. The callbacks run in line order meanwhile, so they may
    // have been called even when the result is -1.
    int result = -1;
    char line[EARLIER_INDEX_LINE_SIZE];
    for (FileSearchLine got; (got = FileSearch_ReadLine(file.get(), line, sizeof(line))) != FILE_LINE_END;) {
        if (got == FILE_LINE_TOO_LONG) {
            std::fprintf(stderr, "[brenmoriat] earlier areas: index.txt: line longer than %d characters, ignored\n",
                         EARLIER_INDEX_LINE_SIZE - 1);
            continue;
        }
        const int unitLength = WordLength(line, "unit %n%*s%n");
        // Checked before the read below, whose %15s would cut a longer name and so report another
        // unit.
        if (unitLength >= EARLIER_NAME_SIZE) {
            std::fprintf(stderr,
                         "[brenmoriat] earlier areas: index.txt: unit name longer than %d characters, ignored\n",
                         EARLIER_NAME_SIZE - 1);
            continue;
        }
        char unit[EARLIER_NAME_SIZE];
        if (unitLength > 0 && std::sscanf(line, "unit %15s", unit) == 1) {
            int start = 1;
            std::sscanf(line, "unit %*s %d", &start);
            // The name lies in a buffer of this loop pass, so a callback must copy what it wants
            // to keep.
            if (onUnit)
                onUnit(user, unit, start);
            continue;
        }
        char archivePath[EARLIER_INDEX_PATH_SIZE];
        long size = 0;
        unsigned long checksum = 0;
        int read = ReadFileLine(line, "file", archivePath, &size, &checksum);
        int isObject = 0;
        // Only 0 leads to the second try; a refused file line has already been reported and is
        // dropped.
        if (read == 0) {
            read = ReadFileLine(line, "object", archivePath, &size, &checksum);
            isObject = 1;
        }
        if (read != 0) {
            if (read > 0 && onFile)
                onFile(user, archivePath, static_cast<int32_t>(size), static_cast<uint32_t>(checksum), isObject);
            continue;
        }
        int format = 0;
        if (std::sscanf(line, "format %d", &format) == 1)
            result = format != 0 ? 1 : 0;
    }
    return result;
}

int Earlier_FindDiscImage(const char* folder, EarlierImageTest test, void* user, char* path, int pathSize,
                          int* foundAny)
{
    // Cue sheets come first. An image that failed the test under its sheet may be tested again
    // when its own pattern comes up.
    for (const char* pattern : {"*.cue", "*.bin", "*.img", "*.iso"}) {
        const bool isCue = std::strcmp(pattern, "*.cue") == 0;
        for (const std::string& name : FileSearch_List(folder, pattern)) {
            char candidate[PORT_PATH_SIZE];
            if (!Port_JoinPath(candidate, sizeof(candidate), folder, name.c_str()))
                continue;
            char image[PORT_PATH_SIZE];
            if (isCue && Disc_CueSheetImage(candidate, image, sizeof(image)) != 1)
                continue;
            const char* tested = isCue ? image : candidate;
            // The flag is set but not cleared here, so a caller can start it at 0 and gather the
            // answer over several folders.
            if (foundAny)
                *foundAny = 1;
            if (test(tested, user)) {
                const int written = std::snprintf(path, pathSize, "%s", tested);
                // An image whose path does not fit is passed over and the search goes on, so path
                // holds a usable result only when 1 is returned.
                if (written >= 0 && written < pathSize)
                    return 1;
            }
        }
    }
    return 0;
}

int Earlier_FindAprilPrototype(char* path, int pathSize, char* message, int messageSize)
{
    char proto[PORT_PATH_SIZE];
    Earlier_ProtoFolder(proto, sizeof(proto));
    const EarlierImageTest test = [](const char* image, void*) { return Earlier_IsAprilPrototype(image); };
    int foundAny = 0;
    if (Earlier_FindDiscImage(proto, test, nullptr, path, pathSize, &foundAny))
        return 1;
    for (const FileSearchEntry& entry : FileSearch_ListEntries(proto)) {
        char folder[PORT_PATH_SIZE];
        if (!entry.isFolder || entry.name[0] == '.' ||
            !Port_JoinPath(folder, sizeof(folder), proto, entry.name.c_str()))
            continue;
        if (Earlier_FindDiscImage(folder, test, nullptr, path, pathSize, &foundAny))
            return 1;
    }
    if (message && messageSize > 0) {
        if (foundAny)
            std::snprintf(message, messageSize, "None of the disc images in %s is the April 14, 1999 prototype.",
                          proto);
        else
            std::snprintf(message, messageSize, "No disc image (.cue, .bin, .img) in %s.", proto);
    }
    return 0;
}

int Earlier_IsAprilPrototype(const char* imagePath)
{
    if (Earlier_ReadProtoFile(imagePath, EARLIER_GLYPH_ICON_SHEETS).size() != EARLIER_GLYPH_ICON_SHEETS_SIZE)
        return 0;
    const std::vector<uint8_t> object = Earlier_ReadProtoFile(imagePath, EARLIER_GLYPH_ICON_OBJECT);
    // The first word counts the relocation words after it. Together with the count, 511 of them
    // fill 2048 bytes exactly, and (511 + 512) / 512 * 2048 gives 2048; 512 of them need a second
    // sector and give 4096.
    const auto relocations = ByteOrder_ReadLe32(object, 0);
    if (!relocations || *relocations == 0)
        return 0;
    // The payload follows the relocation table, padded to whole sectors.
    const uint64_t header = (static_cast<uint64_t>(*relocations) + 512) / 512 * 2048;
    const auto tableOffset = ByteOrder_ReadLe32(object, header + 28);
    // tableOffset counts from the payload's start. The size tests keep the loop below inside the
    // object: with header 2048 and offset 100 it checks bytes 2152 to 2159, the table's second and
    // third words, which must be zero.
    if (!tableOffset || static_cast<int32_t>(*tableOffset) <= 0 || object.size() < header + 32 ||
        object.size() < header + *tableOffset + 12)
        return 0;
    for (uint64_t i = header + *tableOffset + 4; i < header + *tableOffset + 12; ++i)
        if (object[i] != 0)
            return 0;
    return 1;
}
