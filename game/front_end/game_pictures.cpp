/*
 * Loads full-screen pictures through one checked path, LoadPicture, and either uploads one to
 * video memory and frees it, or keeps it as the title picture in the start flags. The upload here
 * gets only blocks that passed IsScreenPicture, and a failed load gives null to both callers.
 */
#include "game/front_end/game_pictures.h"
#include "engine/core/engine_log.h"

#include "engine/files/archive.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "common/byte_order.h"
#include "platform/api/display.h"

#include <span>

namespace {

constexpr uint32_t TIM_ID = 0x10;
constexpr uint32_t TIM_FLAGS_16BIT = 2;
constexpr uint32_t TIM_HEAD_BYTES = 8;
constexpr uint32_t PIXEL_BLOCK_HEAD_BYTES = 12;

// A 16-bit TIM whose pixel block lies inside its block: what the upload reads.
bool IsScreenPicture(const void* block)
{
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(block), Mem_BlockSize(block));
    const auto id = ByteOrder_ReadLe32(bytes, 0);
    const auto flags = ByteOrder_ReadLe32(bytes, 4);
    // The pixel block's head follows the 8-byte file head, so the width is at byte 16, the height
    // at 18 and the pixels at 20.
    const auto width = ByteOrder_ReadLe16(bytes, TIM_HEAD_BYTES + 8);
    const auto height = ByteOrder_ReadLe16(bytes, TIM_HEAD_BYTES + 10);
    if (!id || !flags || !width || !height || *id != TIM_ID || *flags != TIM_FLAGS_16BIT)
        return false;
    // Widened to 64 bits, since 65535 by 65535 pixels would overflow 32; a 512 by 240 picture
    // needs 245760 + 20 bytes.
    const uint64_t pixelBytes = uint64_t{*width} * *height * 2;
    return TIM_HEAD_BYTES + PIXEL_BLOCK_HEAD_BYTES + pixelBytes <= bytes.size();
}

// The picture as a type-11 block; null when it is missing or not a picture the upload can take.
void* LoadPicture(const char* path)
{
    void* block = Load_FileSync(path, MEM_TYPE_PICTURE);
    if (!block)
        return nullptr;
    if (IsScreenPicture(block))
        return block;
    EngineLog_Error(LOG_GENERAL, "%s is not a 16-bit picture that fits its file: not shown", path);
    Mem_Free(block);
    return nullptr;
}

} // namespace

void Game_ShowImageFile(const char* path)
{
    void* picture = LoadPicture(path);
    if (!picture)
        return;
    Bigfile_UploadImageAt(Mem_BlockBytes(picture), 0, DISPLAY_PAGE_HEIGHT * (Game_GetTracker()->displayBuffer & 1));
    Mem_Free(picture);
}

void* Game_LoadImageFile(const char* path)
{
    GameStartFlags* flags = Game_GetStartFlags();
    // The old picture goes first, so the pool need not hold two; a failed load then leaves null
    // here, not the freed block.
    if (flags->titlePicture)
        Mem_Free(flags->titlePicture);
    flags->titlePicture = LoadPicture(path);
    return flags->titlePicture;
}
