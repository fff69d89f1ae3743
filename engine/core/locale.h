// The game's localised strings: the table file "\LOCALS.TBL;1" of the disc's file system
// (language word, the voice player's line lengths, then the offsets of the NUL-ended strings).
#pragma once

#include <cstdint>

// Loads and checks the table; a missing or malformed file leaves none loaded.
void Locale_Load();
// The string, or "." when no table is loaded or the index is not one of the table's.
const char* Locale_GetString(int32_t index);
int32_t Locale_GetLanguage();
// Forgets the table and the voice lengths it gave (its block belongs to the memory pool).
void Locale_Reset();
