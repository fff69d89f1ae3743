/*
 * Writes a test disc to an image file and brings up enough of the engine to read archives from it.
 * The constructor's order matters: memory and hooks come before the loaders, and the image must
 * exist on disk before it is opened. The clock is a static value that a test advances by hand, so
 * time stands still unless the test moves it.
 */
#include "tests/support/archive_session.h"

#include "engine/files/archive.h"
#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "platform/api/engine_hooks.h"
#include "platform/cd_image.h"
#include "extras/mods.h"
#include "platform/cradle/cd_search.h"
#include "platform/critical_section.h"
#include "tests/support/disc_writer.h"

#include <cstdio>
#include <stdexcept>

uint32_t ArchiveSession::now = 1000;

namespace {
// A plain function, reading a static, because the time source is handed over without any session
// object.
uint32_t SessionTime()
{
    return ArchiveSession::now;
}
} // namespace

ArchiveSession::ArchiveSession(const DiscWriter& disc) : imagePath_(folder_ / "game.bin")
{
    Test_MapConsoleMemory();
    EngineHooks_Fill();
    CritSection_Create();
    Mem_Init();
    Mods_Reset(); // a store left by another test's disc would answer for this one
    // The clock is shared by successive sessions, so each one sets it back.
    now = 1000;
    Game_SetTimeSource(SessionTime);
    GameTracker* tracker = Game_GetTracker();
    tracker->debugFlags = 0;
    tracker->gameFlags = 0;
    disc.WriteImage(imagePath_);
    Cd_SetImage(imagePath_.c_str(), 0, 0);
    if (!CdImage_Open(imagePath_.c_str()))
        throw std::runtime_error("cannot open " + imagePath_);
    Bigfile_InitCd();
    Bigfile_SetPendingDirectory(0);
    Load_Init(BIGFILE_PATH, "");
}

ArchiveSession::~ArchiveSession()
{
    Game_SetTimeSource(nullptr);
}

void ArchiveSession::PatchImage(int64_t byteOffset, uint8_t value) const
{
    // Opened for update, which keeps the other bytes; a plain write mode would empty the image.
    FILE* file = std::fopen(imagePath_.c_str(), "r+b");
    if (!file)
        throw std::runtime_error("cannot patch " + imagePath_);
    fseeko(file, byteOffset, SEEK_SET);
    std::fputc(value, file);
    std::fclose(file);
}

uint8_t ArchiveSession::ImageByte(int64_t byteOffset) const
{
    FILE* file = std::fopen(imagePath_.c_str(), "rb");
    if (!file)
        throw std::runtime_error("cannot read " + imagePath_);
    fseeko(file, byteOffset, SEEK_SET);
    const int value = std::fgetc(file);
    std::fclose(file);
    return static_cast<uint8_t>(value);
}

// Covers the disc alone: unlike the constructor it leaves the clock, the memory pool and the load
// queue as they are.
void ArchiveSession_OpenDisc(const DiscWriter& disc, const std::string& path)
{
    disc.WriteImage(path);
    Cd_SetImage(path.c_str(), 0, 0);
    Cd_Init();
    if (!CdImage_Open(path.c_str()))
        throw std::runtime_error("cannot open " + path);
}
