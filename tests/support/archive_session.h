// A built test disc opened the way start-up opens the game's disc, for the tests of the
// archive reader and the load queue: console memory mapped, the engine's hooks filled, the
// pool and the critical section set up, the engine clock driven by the test, the emulated CD
// and the disc search on the image, then Bigfile_InitCd and Load_Init. The destructor gives
// the engine clock back.
#pragma once

#include "tests/support/test_files.h"

#include <cstdint>
#include <string>

class DiscWriter;

// Writes the disc as an image at path and opens it as the emulated CD, as start-up does.
// Throws when the image cannot be opened.
void ArchiveSession_OpenDisc(const DiscWriter& disc, const std::string& path);

class ArchiveSession {
public:
    explicit ArchiveSession(const DiscWriter& disc);
    ~ArchiveSession();
    ArchiveSession(const ArchiveSession&) = delete;
    ArchiveSession& operator=(const ArchiveSession&) = delete;

    // The engine milliseconds Game_GetTime gives while the session lasts; starts at 1000.
    static uint32_t now;

    const std::string& imagePath() const { return imagePath_; }
    // Overwrites one byte of the image file in place (the emulated CD reads it anew).
    void PatchImage(int64_t byteOffset, uint8_t value) const;
    uint8_t ImageByte(int64_t byteOffset) const;

private:
    TempFolder folder_;
    std::string imagePath_;
};
