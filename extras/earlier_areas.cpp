/*
 * Keeps the prototype chosen for the run: its name, its areas folder and the units its index
 * lists. Earlier_SetPrototype has to succeed first, because the file callback builds host paths on
 * the stored folder; the callbacks then fill the unit list and pass files on to the mods store.
 * Earlier_FindUnitVariant later uses that list to pick a directory for a unit the disc lacks. An
 * empty name means that no prototype is active.
 */
#include "extras/earlier_areas.h"
#include "engine/core/engine_log.h"

#include "engine/files/archive.h"
#include "extras/mods.h"
#include "common/files.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

struct EarlierUnit {
    int16_t hash; // Bigfile_HashName of the name
    char name[EARLIER_NAME_SIZE];
};

struct EarlierState {
    char name[EARLIER_NAME_SIZE];     // empty: no earlier areas
    char areasFolder[PORT_PATH_SIZE]; // <proto folder>/<name>/areas
    std::array<EarlierUnit, EARLIER_MAX_UNITS> units;
    int32_t unitCount;
};

EarlierState s_earlier;

} // namespace

int Earlier_SetPrototype(const char* name)
{
    Earlier_Reset();
    // The name is stored only after both tests, so a refusal leaves the prototype inactive.
    if (std::strlen(name) >= EARLIER_NAME_SIZE || !Earlier_AreasFolder(name, s_earlier.areasFolder, PORT_PATH_SIZE))
        return 0;
    std::snprintf(s_earlier.name, sizeof(s_earlier.name), "%s", name);
    return 1;
}

void Earlier_ClearPrototype()
{
    // The folder and the units stay, and only the activity test changes.
    s_earlier.name[0] = '\0';
}

const char* Earlier_PrototypeName()
{
    return s_earlier.name;
}

const char* Earlier_AreasPath()
{
    return s_earlier.areasFolder;
}

int32_t Earlier_UnitCount()
{
    return s_earlier.unitCount;
}

void Earlier_Reset()
{
    s_earlier.name[0] = '\0';
    s_earlier.areasFolder[0] = '\0';
    s_earlier.unitCount = 0;
}

int Earlier_IsActive()
{
    return s_earlier.name[0] != '\0' ? 1 : 0;
}

void Earlier_OnAreaUnit(void*, const char* unitName, int32_t)
{
    if (s_earlier.unitCount >= EARLIER_MAX_UNITS)
        return;
    EarlierUnit& unit = s_earlier.units[s_earlier.unitCount++];
    unit.hash = Bigfile_HashName(unitName);
    std::snprintf(unit.name, sizeof(unit.name), "%s", unitName);
}

void Earlier_OnAreaFile(void*, const char* archivePath, int32_t size, uint32_t checksum, int32_t isObject)
{
    // The index names files inside the areas folder only.
    if (archivePath[0] != '\\' || std::strstr(archivePath, "\\..") || std::strchr(archivePath, '/')) {
        EngineLog_Error(LOG_EARLIER_AREAS, "index.txt: %s is not a path inside the areas folder, ignored", archivePath);
        return;
    }
    // The extracted file lies at the areas folder followed by the archive path, in host form.
    char source[PORT_PATH_SIZE];
    const int written = std::snprintf(source, sizeof(source), "%s%s", s_earlier.areasFolder, archivePath);
    if (written < 0 || written >= static_cast<int>(sizeof(source))) {
        EngineLog_Error(LOG_EARLIER_AREAS, "path too long, skipped: %s", archivePath);
        return;
    }
    // Only the part after the folder is converted: \area\room becomes /area/room, and its first
    // separator joins it to the folder.
    for (char* c = source + std::strlen(s_earlier.areasFolder); *c; ++c)
        if (*c == '\\')
            *c = '/';
    Mods_AddAreaFile(archivePath, source, size, checksum, isObject);
}

int32_t Earlier_FindUnitVariant(int32_t directoryId, const BigfileHeader* rows, int32_t rowCount)
{
    if (!Earlier_IsActive() || directoryId == 0)
        return -1;
    // A unit that has its own directory needs no variant.
    for (int32_t i = 0; i < rowCount; ++i)
        if (rows[i].id == directoryId)
            return -1;
    const EarlierUnit* unit = nullptr;
    // Both sides are cut to 16 unsigned bits, or a negative hash would never equal a positive id.
    for (int32_t i = 0; i < s_earlier.unitCount && !unit; ++i)
        if (static_cast<uint16_t>(s_earlier.units[i].hash) == static_cast<uint16_t>(directoryId))
            unit = &s_earlier.units[i];
    if (!unit)
        return -1;
    // The name up to its first digit: city12 gives city, and the loop below tries city0 to city99
    // and takes the first that has a row.
    size_t prefix = 0;
    while (unit->name[prefix] && !std::isdigit(static_cast<unsigned char>(unit->name[prefix])))
        ++prefix;
    for (int j = 0; j < 100; ++j) {
        char name[EARLIER_NAME_SIZE];
        std::snprintf(name, sizeof(name), "%.*s%d", static_cast<int>(prefix), unit->name, j);
        const uint16_t hash = static_cast<uint16_t>(Bigfile_HashName(name));
        for (int32_t i = 0; i < rowCount; ++i)
            if (static_cast<uint16_t>(rows[i].id) == hash)
                return i;
    }
    // Without a numbered relative the second row serves.
    return rowCount >= 2 ? 1 : -1;
}
