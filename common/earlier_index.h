// Extracted prototype areas next to the programs: the proto folder, the areas index index.txt
// that the launcher writes, and the search for prototype disc images. Stateless; the launcher
// builds these too.
#pragma once

#include <climits>
#include <cstdint>

constexpr int EARLIER_NAME_SIZE = 16; // a prototype's date folder or a unit name, with its end
constexpr int EARLIER_INDEX_PATH_SIZE = 300;
constexpr int EARLIER_INDEX_LINE_SIZE = 512;
// The largest file the store can serve: it keeps a file in whole 2048-byte sectors, counted in
// 32 bits.
constexpr int32_t EARLIER_MAX_FILE_SIZE = INT32_MAX - 2048;
constexpr char EARLIER_GLYPH_ICON_SHEETS[] = "\\vael2\\object\\glphicon\\glphicon.crm";
constexpr char EARLIER_GLYPH_ICON_OBJECT[] = "\\vael2\\object\\glphicon\\glphicon.drm";
constexpr int EARLIER_GLYPH_ICON_SHEETS_SIZE = 8228;

using EarlierUnitCallback = void (*)(void* user, const char* unitName, int32_t start);
using EarlierFileCallback = void (*)(void* user, const char* archivePath, int32_t size, uint32_t checksum,
                                     int32_t isObject);
// 1 when the image at path is the one searched for.
using EarlierImageTest = int (*)(const char* path, void* user);

// "<program folder>/proto", or "proto" when the program's folder cannot be had or does not fit.
void Earlier_ProtoFolder(char* buffer, int size);
// "<proto folder>/<name>/areas"; 0 when it does not fit the buffer.
int Earlier_AreasFolder(const char* name, char* buffer, int size);

// Reads <proto folder>/<name>/areas/index.txt: -1 when it cannot be opened or has no format line,
// else 1 when the last format line's number is not 0 (maps the game can load) and 0 when it is.
// Unit lines go to onUnit (START 1 when absent), file and object lines to onFile; either may be
// null. Lines longer than 511 characters, unit names over 15 characters, paths over 299 and
// sizes above EARLIER_MAX_FILE_SIZE are refused with a line on standard error.
int Earlier_ReadIndex(const char* name, EarlierUnitCallback onUnit, EarlierFileCallback onFile, void* user);

// Tries *.cue (the image its FILE line names), *.bin, *.img and *.iso in folder, each in name
// order; 1 with the path of the first image that passes test. foundAny is set once an image
// has been tested.
int Earlier_FindDiscImage(const char* folder, EarlierImageTest test, void* user, char* path, int pathSize,
                          int* foundAny);
// The April 14, 1999 prototype's image in the proto folder or one of its folders; 0 with a
// message for the player when there is none.
int Earlier_FindAprilPrototype(char* path, int pathSize, char* message, int messageSize);
// 1 when the image's archive holds the glyph icon as the April 14, 1999 prototype has it.
int Earlier_IsAprilPrototype(const char* imagePath);
