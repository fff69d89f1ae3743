// The mods folder next to the programs: its mods (folders with a mod.ini) and the walks that
// hand every file of a folder to a callback. Stateless; the launcher's Mods dialog uses these too.
#pragma once

#include <cstdint>

constexpr int MODS_MAX_MODS = 32;
constexpr int MODS_FOLDER_SIZE = 64;
constexpr int MODS_INI_LINE_SIZE = 1024;
constexpr int32_t MODS_WALK_MAX_DEPTH = 16;       // folders below the walked one
constexpr int32_t MODS_WALK_MAX_ENTRIES = 100000; // files and folders of one walk

// One mod of the mods folder, from its mod.ini. The game uses the folder name and the name; the
// launcher also shows the author and the description, and tells the player `missing` when the
// file `requiredFile` (which must lie next to the game) is absent.
struct ModInfo {
    char folder[MODS_FOLDER_SIZE];
    char name[96];
    char author[64];
    char description[512];
    char requiredFile[260]; // the ini key "requires"
    char missing[512];
};

constexpr int MODS_UNIT_NAME_SIZE = 16;
constexpr int MODS_UNITS_LINE_SIZE = 256;

// A units.txt line "NEW = SOURCE": a new unit whose directory starts as a copy of the source's.
struct ModsUnitPair {
    char newUnit[MODS_UNIT_NAME_SIZE];
    char sourceUnit[MODS_UNIT_NAME_SIZE];
};

// Receives each file: its path relative to the walked folder with a leading backslash (as the
// archive's paths have it), its host path and the walk's user value.
using ModsFileCallback = void (*)(const char* relative, const char* full, void* user);

// Every file below folder, in name order ignoring case, folders recursively; a top-level mod.ini
// is never handed over. With skipModFolders, top-level folders holding a mod.ini are passed over.
// Links to folders are not followed, folders deeper than MODS_WALK_MAX_DEPTH are not walked and
// the walk stops after MODS_WALK_MAX_ENTRIES entries, each with a line on standard error.
void Mods_WalkTree(const char* folder, const char* prefix, ModsFileCallback callback, void* user,
                   bool skipModFolders = false);
void Mods_WalkFolder(const char* folder, ModsFileCallback callback, void* user);
// <program folder>/mods/<folder>.
void Mods_WalkMod(const char* modFolder, ModsFileCallback callback, void* user);
// <program folder>/mods without the mods' folders.
void Mods_WalkLooseFiles(ModsFileCallback callback, void* user);

// The first max mods the folder listing gives (names not beginning with ".", shorter than 64
// characters, holding a mod.ini), then sorted by folder name ignoring case. Returns the count.
int Mods_ListMods(ModInfo* mods, int max);
// Fills name, author, description, requires and missing from the file; 0 when it cannot be read.
int Mods_ReadModIni(const char* path, ModInfo* mod);
// Cuts trailing blanks in place and returns the text after the leading ones.
char* Mods_Trim(char* text);
int Mods_CompareNames(const ModInfo& a, const ModInfo& b);
// Appends the pairs of a units.txt to the count pairs held, while fewer than max are held;
// returns the new count. "#" lines and lines without both names are skipped; names over 15
// characters and lines over 255 are refused with a line on standard error.
int Mods_ReadUnitPairs(const char* path, ModsUnitPair* pairs, int count, int max);
// "<program folder>/mods".
void Mods_Folder(char* buffer, int size);
