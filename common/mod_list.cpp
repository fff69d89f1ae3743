/*
 * Turns the player's mods folder into data for the program: a sorted list of mods, the files below
 * a folder, and pairs of unit names. Folders with a mod.ini count as mods; Mods_ListMods lists
 * them, and Mods_WalkLooseFiles leaves them out so that their files are not taken for loose ones.
 * The public walks end in one recursive WalkTree, which hands files to a callback and spends a
 * budget shared by the whole tree. Both text readers drop an overlong line whole and go on with
 * the next.
 */
#include "common/mod_list.h"

#include "common/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr char MOD_INI[] = "mod.ini";

bool HoldsModIni(const char* folder)
{
    return !FileSearch_FindName(folder, MOD_INI).empty();
}

// Display texts are cut to their field.
template <size_t N> void CopyText(char (&field)[N], const char* value)
{
    std::snprintf(field, N, "%s", value);
}

} // namespace

void Mods_Folder(char* buffer, int size)
{
    char folder[PORT_PATH_SIZE];
    Port_ProgramFolder(folder, sizeof(folder));
    Port_JoinPath(buffer, size, folder, "mods");
}

namespace {

// What one walk may still visit: a folder tree of the player's is finite, but a loop of links
// or a huge tree would keep the start busy for ever.
struct WalkBudget {
    // One budget is passed by reference through the whole recursion, so the limit counts entries
    // of the entire tree and not of one folder.
    int32_t entriesLeft = MODS_WALK_MAX_ENTRIES;
    bool reported = false;
};

bool TakeEntry(WalkBudget& budget, const char* folder)
{
    if (budget.entriesLeft > 0) {
        --budget.entriesLeft;
        return true;
    }
    // When the budget runs out, the folders further up still ask for their next entry and are
    // refused as well. The flag keeps that to one message.
    if (!budget.reported)
        std::fprintf(stderr, "[brenmoriat] mods: more than %d entries below %s, the rest ignored\n",
                     MODS_WALK_MAX_ENTRIES, folder);
    budget.reported = true;
    return false;
}

// prefix is the path below the starting folder, with backslashes. From an empty prefix, file b in
// folder a is reported as "\a\b", while full keeps the path for opening it.
void WalkTree(const char* folder, const char* prefix, ModsFileCallback callback, void* user, bool skipModFolders,
              int32_t depth, WalkBudget& budget)
{
    const bool top = prefix[0] == '\0';
    for (const FileSearchEntry& entry : FileSearch_ListEntries(folder)) {
        if (!TakeEntry(budget, folder))
            return;
        char full[PORT_PATH_SIZE];
        char relative[PORT_PATH_SIZE];
        // snprintf returns the length it needed, so a value at or above the buffer size means the
        // path was cut. Such an entry is skipped, as a cut path would name something else.
        const int written = std::snprintf(relative, sizeof(relative), "%s\\%s", prefix, entry.name.c_str());
        if (!Port_JoinPath(full, sizeof(full), folder, entry.name.c_str()) || written < 0 ||
            written >= static_cast<int>(sizeof(relative))) {
            std::fprintf(stderr, "[brenmoriat] mods: path too long, skipped: %s/%s\n", folder, entry.name.c_str());
            continue;
        }
        if (!entry.isFolder) {
            // Only the mod.ini at the top describes the mod. One in a deeper folder goes to the
            // callback like other files.
            if (!(top && strcasecmp(entry.name.c_str(), MOD_INI) == 0))
                callback(relative, full, user);
            continue;
        }
        // A link to a folder could lead back up the tree, or out of it to any folder of the machine.
        if (entry.isLink) {
            std::fprintf(stderr, "[brenmoriat] mods: %s is a link to a folder, not followed\n", full);
        } else if (depth >= MODS_WALK_MAX_DEPTH) {
            std::fprintf(stderr, "[brenmoriat] mods: %s is more than %d folders deep, not walked\n", full,
                         MODS_WALK_MAX_DEPTH);
        } else if (!(top && skipModFolders && HoldsModIni(full))) {
            // The mod.ini test applies to the direct subfolders of the start only, so false is
            // passed on. Depth counts from 0 at the start, and a folder is entered only while its
            // parent's depth is below MODS_WALK_MAX_DEPTH.
            WalkTree(full, relative, callback, user, false, depth + 1, budget);
        }
    }
}

} // namespace

void Mods_WalkTree(const char* folder, const char* prefix, ModsFileCallback callback, void* user, bool skipModFolders)
{
    // Each call starts with a full budget, so a huge mod does not use up the allowance of the next
    // one.
    WalkBudget budget;
    WalkTree(folder, prefix, callback, user, skipModFolders, 0, budget);
}

void Mods_WalkFolder(const char* folder, ModsFileCallback callback, void* user)
{
    Mods_WalkTree(folder, "", callback, user);
}

void Mods_WalkMod(const char* modFolder, ModsFileCallback callback, void* user)
{
    char mods[PORT_PATH_SIZE];
    char folder[PORT_PATH_SIZE];
    Mods_Folder(mods, sizeof(mods));
    // When the joined path does not fit, nothing is walked and the callback is not called.
    if (Port_JoinPath(folder, sizeof(folder), mods, modFolder))
        Mods_WalkTree(folder, "", callback, user);
}

void Mods_WalkLooseFiles(ModsFileCallback callback, void* user)
{
    char mods[PORT_PATH_SIZE];
    Mods_Folder(mods, sizeof(mods));
    Mods_WalkTree(mods, "", callback, user, true);
}

int Mods_ListMods(ModInfo* mods, int max)
{
    char folder[PORT_PATH_SIZE];
    Mods_Folder(folder, sizeof(folder));
    int count = 0;
    for (const FileSearchEntry& entry : FileSearch_ListEntries(folder)) {
        // The limit applies in listing order, before the sort below.
        if (count >= max)
            break;
        char modFolder[PORT_PATH_SIZE];
        char ini[PORT_PATH_SIZE];
        // A name that does not fit its field is refused and not cut, because mod.folder serves to
        // find the folder again. Names that start with a dot are passed over.
        if (!entry.isFolder || entry.name[0] == '.' || entry.name.size() >= MODS_FOLDER_SIZE ||
            !Port_JoinPath(modFolder, sizeof(modFolder), folder, entry.name.c_str()))
            continue;
        const std::string iniName = FileSearch_FindName(modFolder, MOD_INI);
        if (iniName.empty() || !Port_JoinPath(ini, sizeof(ini), modFolder, iniName.c_str()))
            continue;
        ModInfo& mod = mods[count++];
        // Cleared first because Mods_ReadModIni sets only the fields whose keys appear in the
        // file, and the caller's array may hold older data.
        mod = {};
        CopyText(mod.folder, entry.name.c_str());
        Mods_ReadModIni(ini, &mod);
        if (mod.name[0] == '\0')
            CopyText(mod.name, mod.folder);
    }
    // Sorted by folder name, ignoring case, and not by the displayed name.
    std::sort(mods, mods + count, [](const ModInfo& a, const ModInfo& b) { return Mods_CompareNames(a, b) < 0; });
    return count;
}

int Mods_ReadModIni(const char* path, ModInfo* mod)
{
    HostFile file = FileSearch_OpenRegular(path, "r");
    if (!file)
        return 0;
    char line[MODS_INI_LINE_SIZE];
    for (FileSearchLine got; (got = FileSearch_ReadLine(file.get(), line, sizeof(line))) != FILE_LINE_END;) {
        if (got == FILE_LINE_TOO_LONG) {
            std::fprintf(stderr, "[brenmoriat] mods: %s: line longer than %d characters, ignored\n", path,
                         MODS_INI_LINE_SIZE - 1);
            continue;
        }
        char* text = Mods_Trim(line);
        // The first equals sign divides the line, so the value may contain more: "name = a=b"
        // gives the key "name" and the value "a=b".
        char* equals = std::strchr(text, '=');
        if (!equals)
            continue;
        // A UTF-8 byte order mark would otherwise stick to the first key or hide a comment sign.
        // Moving text forward leaves equals valid, as both point into the same line.
        if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0)
            text += 3;
        // Section headings are skipped like comments, so a key counts the same under whichever
        // heading it stands. A repeated key overwrites the earlier value.
        if (text[0] == '#' || text[0] == ';' || text[0] == '[')
            continue;
        *equals = '\0';
        const char* key = Mods_Trim(text);
        const char* value = Mods_Trim(equals + 1);
        if (strcasecmp(key, "name") == 0) {
            CopyText(mod->name, value);
        } else if (strcasecmp(key, "author") == 0) {
            CopyText(mod->author, value);
        } else if (strcasecmp(key, "description") == 0) {
            CopyText(mod->description, value);
        } else if (strcasecmp(key, "missing") == 0) {
            CopyText(mod->missing, value);
        } else if (strcasecmp(key, "requires") == 0) {
            // Cut, it would name another file.
            if (std::strlen(value) < sizeof(mod->requiredFile))
                CopyText(mod->requiredFile, value);
            else
                std::fprintf(stderr, "[brenmoriat] mods: %s: the requires file name is too long, ignored\n", path);
        }
    }
    return 1;
}

// Works in place: the end is cut with a terminator and the start is skipped by moving the pointer.
// The result points into the caller's buffer and lives only as long as that does.
char* Mods_Trim(char* text)
{
    // The cast matters for bytes above 127, which may be negative as char and are then not valid
    // arguments to isspace.
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    size_t length = std::strlen(text);
    while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1])))
        text[--length] = '\0';
    return text;
}

int Mods_CompareNames(const ModInfo& a, const ModInfo& b)
{
    return strcasecmp(a.folder, b.folder);
}

// New pairs go in after the count already present and the new total is returned, so several files
// can be gathered in one array. A file that does not open leaves the total unchanged.
int Mods_ReadUnitPairs(const char* path, ModsUnitPair* pairs, int count, int max)
{
    HostFile file = FileSearch_OpenRegular(path, "r");
    if (!file) {
        std::fprintf(stderr, "[brenmoriat] mods: cannot open %s\n", path);
        return count;
    }
    char line[MODS_UNITS_LINE_SIZE];
    for (FileSearchLine got; (got = FileSearch_ReadLine(file.get(), line, sizeof(line))) != FILE_LINE_END;) {
        if (got == FILE_LINE_TOO_LONG) {
            std::fprintf(stderr, "[brenmoriat] mods: %s: line longer than %d characters, ignored\n", path,
                         MODS_UNITS_LINE_SIZE - 1);
            continue;
        }
        char newUnit[64];
        char sourceUnit[64];
        // The first name ends at a blank or an equals sign and the second at white space, so "abc
        // = def rest" gives "abc" and "def". The width 63 leaves room for the terminator. Once the
        // array is full, the remaining lines are read but add nothing.
        if (line[0] == '#' || std::sscanf(line, " %63[^= \t] = %63s", newUnit, sourceUnit) != 2 || count >= max)
            continue;
        // A cut name would be another unit's.
        if (std::strlen(newUnit) >= MODS_UNIT_NAME_SIZE || std::strlen(sourceUnit) >= MODS_UNIT_NAME_SIZE) {
            std::fprintf(stderr, "[brenmoriat] mods: %s: unit name longer than %d characters, ignored: %s\n", path,
                         MODS_UNIT_NAME_SIZE - 1, newUnit);
            continue;
        }
        ModsUnitPair& pair = pairs[count++];
        CopyText(pair.newUnit, newUnit);
        CopyText(pair.sourceUnit, sourceUnit);
    }
    return count;
}
