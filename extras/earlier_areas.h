// The earlier (prototype) areas of the run: the prototype named by -earlierareas or the
// EarlierAreas setting, its areas folder and its units, and the directory the engine uses for a
// prototype unit that the released disc lacks. Filled by the mods store at start-up, fixed after.
#pragma once

#include "engine/core/extras_calls.h"
#include "common/earlier_index.h"

#include <cstdint>

struct BigfileHeader;

constexpr int EARLIER_MAX_UNITS = 1024;

// Names the run's prototype and its areas folder; 0 when the folder's path does not fit.
int Earlier_SetPrototype(const char* name);
void Earlier_ClearPrototype();
const char* Earlier_PrototypeName();
const char* Earlier_AreasPath();
int32_t Earlier_UnitCount();
// Empties the prototype and its unit list.
void Earlier_Reset();

int Earlier_IsActive();
// The index's unit callback: the unit's hash and name join the list (units past 1024 are dropped).
void Earlier_OnAreaUnit(void* user, const char* unitName, int32_t start);
// The index's file callback: the extracted file at the areas folder followed by archivePath
// joins the store, its bytes read when first needed; object lines only stand in for files that
// the disc lacks.
void Earlier_OnAreaFile(void* user, const char* archivePath, int32_t size, uint32_t checksum, int32_t isObject);
