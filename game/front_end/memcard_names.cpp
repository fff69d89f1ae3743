/*
 * Turns save slot numbers into the names a memory card save goes by, and back. A slot becomes a
 * letter in the card file name, the display name and the title, and McName_Slot recovers it from a
 * file name. McName_TitleField widens text to two bytes a character through McName_ShiftJis.
 * Nothing is kept between calls.
 */
#include "game/front_end/memcard_names.h"
#include "engine/core/engine_log.h"

#include <cstdio>
#include <cstring>

namespace {

// Indexed by language. Each prefix must be exactly MC_PREFIX_SIZE characters long, because the
// slot letter's position in the file name depends on it.
constexpr const char* PREFIXES[MC_LANGUAGE_COUNT] = {"BASLUS-03174", "BESLES-05281", "BESLES-05282", "BESLES-05283",
                                                     "BESLES-05284"};

// Full-width forms of the printable characters that are neither digits nor letters, from the
// space (0x20) to the tilde (0x7E); letters and digits hold 0 here.
constexpr uint16_t PUNCTUATION[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C,
    0x8144, 0x815E, 0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0x8146, 0x8147,
    0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0x816D, 0x815F, 0x816E, 0x814F, 0x8151, 0x814D, 0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0x816F, 0x8162, 0x8170, 0x8160,
};

} // namespace

void McName_CardFile(int32_t language, int32_t slot, char* out, size_t size)
{
    if (language < 0 || language >= MC_LANGUAGE_COUNT) {
        EngineLog_Print(LOG_CARD_NAME, "language %d has no region prefix; the first is used", language);
        language = 0;
    }
    // The prefix's 12 characters and the 5 of "vael " put the letter at index 17, where
    // McName_Slot reads it; slot 2 gives 'c'.
    std::snprintf(out, size, "%svael %c", PREFIXES[language], 'a' + slot);
    EngineLog_Trace("SetName: %s\n", out);
}

int32_t McName_Slot(const char* name)
{
    bool ours = false;
    for (const char* prefix : PREFIXES)
        ours = ours || std::strncmp(name, prefix, MC_PREFIX_SIZE) == 0;
    if (!ours || std::strlen(name) <= MC_FILE_NAME_AT)
        return -1;
    const int32_t slot = name[MC_FILE_NAME_AT] - 'a';
    return slot >= 0 && slot < MC_SLOT_COUNT ? slot : -1;
}

void McName_DisplayName(int32_t slot, char* out, size_t size)
{
    std::snprintf(out, size, "gravenmark %c", 'a' + slot);
}

void McName_Title(int32_t slot, char* out, size_t size)
{
    std::snprintf(out, size, "Ostrevane: Gravenmark %c", 'A' + slot);
}

uint16_t McName_ShiftJis(char c)
{
    if (c >= '0' && c <= '9')
        return uint16_t(0x824F + (c - '0'));
    if (c >= 'A' && c <= 'Z')
        return uint16_t(0x8260 + (c - 'A'));
    if (c >= 'a' && c <= 'z')
        return uint16_t(0x8281 + (c - 'a'));
    // Digits and letters have returned by now, so the table's 0 entries are never reached; ':' is
    // entry 26, 0x8146.
    if (c >= ' ' && c <= '~')
        return PUNCTUATION[c - ' '];
    return 0;
}

void McName_TitleField(const char* text, std::span<uint8_t, MC_TITLE_BYTES> field)
{
    std::memset(field.data(), 0, field.size());
    // The last word stays 0: the terminator.
    for (size_t i = 0; text[i] && 2 * i + 2 < field.size(); ++i) {
        const uint16_t code = McName_ShiftJis(text[i]);
        // High byte first on any machine: 'G' is 0x8266, stored as 0x82, 0x66. At most 31
        // characters fit in the 64 bytes.
        field[2 * i] = uint8_t(code >> 8);
        field[2 * i + 1] = uint8_t(code);
    }
}
