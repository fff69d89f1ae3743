// The calls lower layers make into the port's extras above them: the restored cut content's
// pad step, the mods store's look-ups under the archive, the charger hook and the other edition's
// models. extras/ implements them.
#pragma once

#include "common/archive_format.h"

#include <cstdint>

struct GameTracker;
struct Intro;
struct Model;
struct Object;

// Implemented by extras/cut_content.cpp.
// The cut-content possession step.
void Uncut_Update(GameTracker* tracker);

// Implemented by extras/mods.cpp.
// The last sector a BCD minute:second:frame position reaches: 99:59:74 less the lead-in.
constexpr int32_t MODS_LAST_ADDRESSABLE_SECTOR = 449849;
// The archive row for a path hash: files that mods and earlier areas replace, then the engine's
// directories, then any directory of the disc's archive, then earlier-area files that the disc
// lacks; null when none has it. The first lookup of an added file logs where it comes from.
BigfileEntry* Mods_LookupFile(uint32_t hash);
// Builds the store (earlier areas, enabled mods, loose files, the prototype's glyph icon, new
// unit directories), then opens the archive; once, from Load_Init.
void Mods_OnBigfileOpen(const char* archivePath, const char* argument);

// Implemented by extras/qol.cpp.
// Before an instance is born from a unit intro: a charger of under1 starts hidden unless the
// game's progress allows it.
void Qol_OnChargerLoad(Intro* intro, int32_t unitId);

// Implemented by extras/dc_models.cpp.
// 1 for a Dreamcast replacement model (which is not relocated, nor its texture coordinates fixed).
int32_t DcModel_IsDcModel(const Model* model);
// 1 when the records of size bytes at pointer lie in the placed file of that replacement model
// (its segments' hit lists, for the instances' hit tables).
int32_t DcModel_Contains(const Model* model, const void* pointer, uint64_t size);
// Called for every loaded object with its tracked name: swaps the first model of talvor and vael.
void DcModel_OnObjectLoad(const char* name, Object* object);

// Implemented by extras/earlier_areas.cpp.
// For a prototype unit whose directory the disc lacks, the index of the group of the lowest-
// numbered released unit of its area (name without its number, then 0-99), else group 1 when
// there are two groups or more; -1 when no prototype is active, the id is 0, the disc has the
// unit or the prototype has no such unit.
int32_t Earlier_FindUnitVariant(int32_t directoryId, const BigfileHeader* rows, int32_t rowCount);
