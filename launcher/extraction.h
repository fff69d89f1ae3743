// Prototype extraction: the prototypes' archives in the proto folder unpacked into folders named
// by their date, then each dated folder's maps found in its disc image's archive, copied (and
// converted where the date has a converter row) into its areas folder, and listed in the areas
// index areas/index.txt that the game and the Load Earlier Areas dialog read. Runs on the
// extraction worker; touches only the disc, its own memory and the report.
#pragma once

#include "common/earlier_image.h"
#include "common/earlier_index.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr int EXTRACT_MAX_BASES = 256;
constexpr int EXTRACT_MAX_UNITS = 1024;
constexpr int EXTRACT_MAX_OBJECTS = 1024;
constexpr int EXTRACT_MAX_UNIT_NUMBER = 400;
constexpr int EXTRACT_MAX_BASE_LENGTH = 12;
constexpr int EXTRACT_REPORT_SIZE = 4096;
constexpr int EXTRACT_PROGRESS_SIZE = 512;
constexpr int EXTRACT_INDEX_VERSION = 4;
constexpr int EXTRACT_MAX_PROTOTYPES = 32;

using ExtractName = std::array<char, EARLIER_NAME_SIZE>;

struct ExtractLists {
    std::vector<ExtractName> bases;
    std::vector<ExtractName> units;
    std::vector<ExtractName> objects;
};

using ExtractProgressCallback = void (*)(void* user, const char* text);

// The number of prototype folders holding areas/index.txt after the run. progress may be null.
int Extract_Run(ExtractProgressCallback progress, void* user, char* report, int reportSize);
void Extract_UnpackArchives(ExtractProgressCallback progress, void* user, char* report, int reportSize);
// 1 when the index was written.
int Extract_Prototype(const char* date, const char* imagePath, ExtractProgressCallback progress, void* user,
                      char* report, int reportSize);
// 1 with YYYY-MM-DD from a name holding it or a date like "Jun 18, 1999".
int Extract_DateFromName(const char* name, char* out, int size);
void Extract_Progress(ExtractProgressCallback progress, void* user, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Extract_AppendReport(char* report, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The proto folders (names under 16 characters, not beginning with ".") holding areas/index.txt;
// the first capacity names go to names (may be null), sorted byte-wise.
int Extract_ListPrototypes(ExtractName* names, int capacity);
int Extract_CompareNames(const ExtractName& a, const ExtractName& b);

int Extract_TestImage(const char* path, void* user);
int Extract_FindImage(const char* folder, char* path, int size);
int Extract_IsFlatLayout(const BigfileImage* image);
int Extract_FileExists(BigfileImage* image, const char* archivePath);
// The file's bytes; empty when it is missing, empty or cannot be read.
std::vector<uint8_t> Extract_ReadFile(BigfileImage* image, const char* archivePath);
int Extract_ObjectExists(void* image, const char* objectName);
// Copies the archive file into the areas folder and adds its index line "KIND PATH SIZE SUM"; 1
// when written. out (may be null) receives the bytes.
int Extract_WriteFile(BigfileImage* image, const char* areasFolder, const char* archivePath, const char* kind,
                      std::FILE* index, std::vector<uint8_t>* out);
uint32_t Extract_Checksum(const uint8_t* data, size_t size);
int Extract_CompareUnits(const char* a, const char* b);
void Extract_AddBaseName(ExtractLists* lists, const char* name, int length);
void Extract_CollectObjectNames(ExtractLists* lists, const uint8_t* level, size_t size);
// Makes every folder of path but its last name. Those past the first trustedLength characters
// (inside the areas folder) must be real folders: a link there is refused. 1 when all are there.
int Extract_MakeFolders(const char* path, size_t trustedLength);
