/*
 * Loads the string table into a pool block, checks it whole, then turns its string offsets into
 * addresses inside that same block. Lookups read those words directly, so they depend on the check
 * having passed first. The voice length table points into the block too, which ties both to its
 * lifetime.
 */
#include "engine/core/locale.h"
#include "engine/core/engine_log.h"

#include "engine/core/file_calls.h"
#include "engine/core/memory_pool.h"
#include "engine/core/sound_calls.h"
#include "common/byte_order.h"
#include "platform/console_ptr.h"

#include <cstring>
#include <span>

namespace {

constexpr const char* LOCALE_PATH = "\\LOCALS.TBL;1";
constexpr size_t HEADER_BYTES = 16;

struct LocaleState {
    const uint32_t* strings = nullptr; // the offsets made console addresses, in the table's block
    uint32_t count = 0;
    int32_t language = 0;
};
LocaleState s_locale;

// Frees the block and returns false, so after a refusal the caller must not touch it again.
bool Refuse(void* block, const char* why, uint32_t value)
{
    EngineLog_Error(LOG_GENERAL, "LOCALS.TBL refused: %s (%u)", why, value);
    Mem_Free(block);
    return false;
}

// Every offset leads to a string that ends inside the file; the voice table starts inside it.
bool Check(void* block, std::span<const uint8_t> bytes)
{
    if (bytes.size() < HEADER_BYTES)
        return Refuse(block, "shorter than its header", uint32_t(bytes.size()));
    const uint32_t voiceOffset = *ByteOrder_ReadLe32(bytes, 8);
    const uint32_t count = *ByteOrder_ReadLe32(bytes, 12);
    if (!ByteOrder_Fits(bytes.size(), HEADER_BYTES, size_t{count} * 4))
        return Refuse(block, "string count past the end", count);
    // An odd offset is refused because the table is read as 16-bit values; an offset equal to the
    // size passes and gives an empty table.
    if (voiceOffset > bytes.size() || voiceOffset % 2 != 0)
        return Refuse(block, "voice table past the end", voiceOffset);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = *ByteOrder_ReadLe32(bytes, HEADER_BYTES + size_t{i} * 4);
        // The search for the NUL stops at the block's end, so an unterminated last string is
        // caught here.
        if (offset >= bytes.size() || !std::memchr(bytes.data() + offset, 0, bytes.size() - offset))
            return Refuse(block, "string without its end", i);
    }
    return true;
}

} // namespace

void Locale_Load()
{
    void* block = Bigfile_LoadFileSync(LOCALE_PATH, MEM_TYPE_GAME_LOOP);
    if (!block)
        return;
    auto* bytes = static_cast<uint8_t*>(block);
    const std::span<const uint8_t> file(bytes, Mem_BlockSize(block));
    if (!Check(block, file))
        return;
    // The offsets become console addresses in place, as the engine's readers take them.
    const uint32_t count = *ByteOrder_ReadLe32(file, 12);
    auto* words = reinterpret_cast<uint32_t*>(bytes + HEADER_BYTES);
    // Offsets count from the start of the file, not from the word array: 0x40 becomes the block's
    // address plus 0x40. This must run once only, after the check, which needs plain offsets.
    for (uint32_t i = 0; i < count; ++i)
        words[i] += ConsoleAddressOf(bytes);
    s_locale.strings = words;
    s_locale.count = count;
    s_locale.language = int32_t(*ByteOrder_ReadLe32(file, 0));
    const uint32_t voiceOffset = *ByteOrder_ReadLe32(file, 8);
    // The length is every halfword up to the block's end: 100 bytes with the table at 40 give 30.
    Voice_SetLengthTable(reinterpret_cast<const uint16_t*>(bytes + voiceOffset), (file.size() - voiceOffset) / 2);
}

const char* Locale_GetString(int32_t index)
{
    if (!s_locale.strings || index < 0 || uint32_t(index) >= s_locale.count)
        return ".";
    return HostPointerOf<const char>(s_locale.strings[index]);
}

int32_t Locale_GetLanguage()
{
    return s_locale.language;
}

void Locale_Reset()
{
    if (s_locale.strings)
        Voice_SetLengthTable(nullptr, 0);
    s_locale = {};
}
