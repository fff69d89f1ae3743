// Names of the game's card files and the title of their card-file header: the region prefix by
// language, the slot letter, and the title in Shift-JIS full-width characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr int32_t MC_LANGUAGE_COUNT = 5;
constexpr int32_t MC_SLOT_COUNT = 15; // letters 'a' to 'o'
constexpr int32_t MC_PREFIX_SIZE = 12;
constexpr size_t MC_FILE_NAME_AT = 17; // the slot letter's index in a file name
constexpr size_t MC_TITLE_BYTES = 64;  // the header's title field
constexpr size_t MC_DISPLAY_NAME_SIZE = 16;

// The card file name of the slot (0-14) for the language (0-4; any other gives a line and
// language 0) into out (at least 21 bytes).
void McName_CardFile(int32_t language, int32_t slot, char* out, size_t size);
// The slot of a file of this game (its first 12 characters are one of the prefixes and its
// letter is 'a'-'o'), else -1.
int32_t McName_Slot(const char* name);
// "gravenmark a" and so on, for slots 0-14.
void McName_DisplayName(int32_t slot, char* out, size_t size);
// The title of a slot's save, "Ostrevane: Gravenmark A" and on, and the whole title field made
// of any text: ASCII 32-126 as full-width Shift-JIS big-endian words, others as 0, ended by a
// 0 word; the rest of the field is zero.
void McName_Title(int32_t slot, char* out, size_t size);
void McName_TitleField(const char* text, std::span<uint8_t, MC_TITLE_BYTES> field);
// The full-width Shift-JIS code of a printable ASCII character; 0 for any other.
uint16_t McName_ShiftJis(char c);
