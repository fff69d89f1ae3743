/*
 * Plays an STR movie from the CD with its audio. The play loop unpacks each frame's bitstream into
 * one of two input buffers while the decoder works on the other. The decoder's output comes in
 * vertical strips; the strip handler copies each to VRAM and asks for the next, and the last one
 * marks the position as ready. The vertical-blank handler then shows that position while the next
 * is filled. Buffers must exist before the handlers are installed, and the handlers must be gone
 * before the buffers are freed.
 */
#include "game/front_end/movie_player.h"
#include "engine/core/engine_log.h"

#include "game/front_end/cinema.h"
#include "engine/core/memory_pool.h"
#include "common/byte_order.h"
#include "platform/api/cd.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "platform/api/mdec.h"
#include "platform/api/spu.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>

namespace {

constexpr int32_t MAX_POSITIONS = 3;
constexpr uint32_t INPUT_BUFFER_BYTES = 0x10000;
constexpr uint32_t STRIP_BYTES = CINEMA_STRIP_UNITS * 2 * CINEMA_MAX_HEIGHT; // 11520
constexpr int32_t NEXT_FRAME_TRIES = 150;
constexpr int32_t FRAME_DONE_POLLS = 0x800000;
constexpr int32_t SHOWN_WIDTH = 480; // VRAM units of a 320-pixel 24-bit display
constexpr int32_t SHOWN_HEIGHT = 240;
constexpr uint8_t STREAM_READ_MODE = 0xE0; // double speed, CD audio, whole sectors
constexpr int16_t CD_FULL_VOLUME = 0x3FFF;
constexpr int32_t FADE_STEPS = 6;
constexpr int32_t CINEMA_COMMAND_TRIES = 8; // sends of a drive command, and starts of the read

// The STR sector header's frame fields.
constexpr int32_t HEADER_FRAME_NUMBER = 8;
constexpr int32_t HEADER_WIDTH = 16;
constexpr int32_t HEADER_HEIGHT = 18;

struct CinemaPosition {
    int16_t x, y, w, h;
};

// The third corner starts at 480 because a 320-pixel picture at 24 bits takes 480 units. Widths
// and heights stay 0 until NewFrameSize sets them.
constexpr std::array<CinemaPosition, MAX_POSITIONS> CORNERS = {{{0, 0, 0, 0}, {0, 256, 0, 0}, {480, 0, 0, 0}}};

struct CinemaState {
    std::array<CinemaPosition, MAX_POSITIONS> positions = CORNERS;
    int32_t positionCount = 2;
    int32_t endSector = 0;
    CdLocation start{};
    // Below any real frame number, so a first frame numbered 0 is not taken for a loop.
    int32_t lastFrame = -1;
    int32_t width = 0, height = 0; // of the current frames, in pixels
    int32_t filling = 0;
    bool ended = false;
    int32_t stripX = 0, stripY = 0;
    std::array<uint32_t*, 2> inputs{};
    std::array<uint16_t*, 2> strips{};
    int32_t input = 0; // the decoder input the next frame fills
    int32_t strip = 0; // the strip the decoder writes next
    int32_t framesPlaced = 0;
};

// The words the vertical-blank handler and the strip handler share with the play loop.
struct CinemaHandOff {
    std::atomic<int32_t> ready{-1}; // the position the vertical-blank handler shows; -1 none
    std::atomic<int32_t> frameDone{0};
};

CinemaState s_cinema;
CinemaHandOff s_handOff;

// Gives 0 for an offset outside the header; Cinema_NextFrame skips a frame whose size comes out as
// 0.
uint16_t HeaderHalf(const uint32_t* header, int32_t offset)
{
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(header), CD_STREAM_HEADER_SIZE);
    return ByteOrder_ReadLe16(bytes, size_t(offset)).value_or(0);
}

void ClearVramHalves()
{
    const GpuRect top = {0, 0, 512, 256};
    const GpuRect bottom = {0, 256, 512, 256};
    Gpu_ClearImage(&top, 0, 0, 0);
    Gpu_ClearImage(&bottom, 0, 0, 0);
}

// Both sides of the SPU's CD input at one volume.
void SetCdVolume(int16_t volume)
{
    SpuMixAttributes mix{};
    mix.mask = SPU_MIX_CD_VOLUME_LEFT | SPU_MIX_CD_VOLUME_RIGHT | SPU_MIX_CD_MIX;
    mix.cdVolumeLeft = mix.cdVolumeRight = volume;
    mix.cdMix = 1;
    Spu_SetMixAttributes(&mix);
}

void NewFrameSize(int32_t width, int32_t height)
{
    // Clears what an earlier, larger picture would leave around a smaller one.
    ClearVramHalves();
    s_cinema.width = width;
    s_cinema.height = height;
    for (CinemaPosition& p : s_cinema.positions) {
        // A 24-bit pixel is one and a half 16-bit VRAM units: 320 pixels make 480. Widths are
        // multiples of 16, so nothing is lost in the division.
        p.w = int16_t(width * 3 / 2);
        p.h = int16_t(height);
    }
}

void StartFilling(int32_t position)
{
    s_cinema.filling = position;
    s_cinema.stripX = s_cinema.positions[position].x;
    s_cinema.stripY = s_cinema.positions[position].y;
}

// The filled position is shown from the next vertical blank; the next one is filled.
void FinishFrame()
{
    // Stored before StartFilling changes the number. With two positions the filling goes 0, 1, 0;
    // with three it goes 0, 1, 2, 0.
    s_handOff.ready.store(s_cinema.filling);
    ++s_cinema.framesPlaced;
    StartFilling((s_cinema.filling + 1) % s_cinema.positionCount);
}

bool PastTheEnd()
{
    return CdImage_CurrentSector() >= s_cinema.endSector;
}

// Copes with a partly filled set, and the nulls make a second call harmless.
void FreeBuffers()
{
    for (uint32_t*& input : s_cinema.inputs) {
        if (input)
            Mem_Free(input);
        input = nullptr;
    }
    for (uint16_t*& strip : s_cinema.strips) {
        if (strip)
            Mem_Free(strip);
        strip = nullptr;
    }
}

// A drive command sent again until the drive takes it, a bounded number of times.
bool SendUntilAccepted(uint8_t command, const uint8_t* parameter)
{
    for (int32_t tries = 0; tries < CINEMA_COMMAND_TRIES; ++tries)
        if (CdImage_Command(command, parameter, nullptr))
            return true;
    return false;
}

// All four buffers or none: a single failure frees those already taken.
bool AllocateBuffers()
{
    for (uint32_t*& input : s_cinema.inputs)
        input = static_cast<uint32_t*>(Mem_Alloc(INPUT_BUFFER_BYTES, MEM_TYPE_MOVIE_BUFFERS));
    for (uint16_t*& strip : s_cinema.strips)
        strip = static_cast<uint16_t*>(Mem_Alloc(STRIP_BYTES, MEM_TYPE_MOVIE_BUFFERS));
    const bool all = std::all_of(s_cinema.inputs.begin(), s_cinema.inputs.end(), [](auto* p) { return p; }) &&
                     std::all_of(s_cinema.strips.begin(), s_cinema.strips.end(), [](auto* p) { return p; });
    if (!all) {
        EngineLog_Print(LOG_MOVIE, "no memory for its buffers");
        FreeBuffers();
    }
    return all;
}

// Pads 0 and 1: the buttons newly pressed since the last call (active-low words).
uint16_t NewlyPressed(std::array<uint16_t, 2>& previous)
{
    uint16_t pressed = 0;
    for (int32_t port = 0; port < 2; ++port) {
        const uint16_t word = Cinema_GetPadWord(port);
        // A bit is 1 while its button is up, so this picks those that were up and are now down:
        // 0xFFFF followed by 0xFFFE gives 1. A held button counts once.
        pressed |= uint16_t(~word & previous[port]);
        previous[port] = word;
    }
    return pressed;
}

void RunFrames(int32_t buttonMask)
{
    std::array<uint16_t, 2> pads = {0xFFFF, 0xFFFF};
    // The result is dropped on purpose: buttons already held when the movie starts are recorded
    // here and do not end it.
    NewlyPressed(pads);
    while (!s_cinema.ended) {
        const int32_t decoded = s_cinema.input ^ 1; // the buffer the last Cinema_NextFrame filled
        Mdec_DecodeBlocks({s_cinema.inputs[decoded], INPUT_BUFFER_BYTES / 4});
        // Cleared before the output is requested, as the strip handler may set it at any time
        // afterwards; clearing it later could lose the signal.
        s_handOff.frameDone.store(0);
        // Asks for the first strip only; Cinema_StripDone asks for the rest. The count is in
        // 32-bit words, hence half the strip's 16-bit units.
        Mdec_ReadOutput(s_cinema.strips[s_cinema.strip], CINEMA_STRIP_UNITS * s_cinema.height / 2);
        // Prepares the next frame while the decoder works on this one. Failed reads are restarted
        // up to CINEMA_READ_RETRIES times. Even when this ends the movie, the frame in the decoder
        // is still waited for below.
        for (int32_t retries = 0; Cinema_NextFrame() != 0 && !s_cinema.ended;) {
            if (++retries > CINEMA_READ_RETRIES)
                s_cinema.ended = true;
            else
                Cinema_ReadRetry();
        }
        bool done = false;
        // The limit keeps a strip that never arrives from hanging the game.
        for (int32_t polls = 0; !done && polls < FRAME_DONE_POLLS; ++polls)
            done = Cinema_TakeSyncFlag() != 0;
        if (!done)
            FinishFrame(); // the strips never completed: show what is there and go on
        if (PastTheEnd())
            s_cinema.ended = true;
        if (NewlyPressed(pads) & buttonMask)
            s_cinema.ended = true;
    }
}

} // namespace

// Returns 0 only when the file is not found; a failed allocation or a stream that never starts
// still gives 1. Any buffer count is brought to 2 or 3.
int32_t Cinema_PlayStr(const char* fileName, int32_t buttonMask, int32_t bufferCount)
{
    s_cinema = CinemaState{};
    s_handOff.ready.store(-1);
    s_handOff.frameDone.store(0);
    s_cinema.positionCount = std::clamp(bufferCount, 2, 3);
    const DisplayHandler engineHandler = Display_GetVBlankHandler();
    Display_SetVBlankHandler(nullptr);
    Gpu_SetDisplayMask(0);
    ClearVramHalves();
    // A movie that cannot start leaves the display as it found it.
    const auto giveBackDisplay = [engineHandler] {
        Display_SetVBlankHandler(engineHandler);
        Gpu_SetDisplayMask(1);
    };

    CdFileEntry file;
    if (!CdSearchFile(&file, fileName)) {
        EngineLog_Trace("file not found: %.64s\n", fileName);
        giveBackDisplay();
        return 0;
    }
    s_cinema.start = file.location;
    // Counted in sectors from the start of the file, stopping CINEMA_END_MARGIN short of its end.
    s_cinema.endSector =
        CdImage_MsfToSector(&file.location) + int32_t(file.size / CD_USER_DATA_SIZE) - CINEMA_END_MARGIN;

    SpuMixAttributes savedMix{};
    // Read before the CD volume is changed, so that each later way out can put the old mix back.
    Spu_GetMixAttributes(&savedMix);
    SetCdVolume(CD_FULL_VOLUME);

    if (!AllocateBuffers()) {
        Spu_SetMixAttributes(&savedMix);
        giveBackDisplay();
        return 1;
    }
    StartFilling(0);
    // The location goes first because the seek moves to the location last set.
    CdImage_Command(CD_COMMAND_SET_LOCATION, &s_cinema.start.minute, nullptr);
    CdImage_Command(CD_COMMAND_SEEK_DATA, nullptr, nullptr);
    CdImage_FinishCommand(0, nullptr);
    // Shows nothing while ready is -1, so the screen stays masked until the first frame is
    // complete.
    Display_SetVBlankHandler(Cinema_VBlankHandler);
    const MdecOutputHandler previousOutput = Mdec_SetOutputHandler(Cinema_StripDone);
    CdImage_StreamStart();

    // A stream that gives no first frame after a few restarts is not a movie.
    bool started = false;
    // One first try plus CINEMA_READ_RETRIES more. Reaching the end of the movie also stops the
    // attempts.
    for (int32_t attempt = 0; attempt <= CINEMA_READ_RETRIES && !started && !s_cinema.ended; ++attempt) {
        Cinema_ReadRetry();
        started = Cinema_NextFrame() == 0;
    }
    if (started)
        RunFrames(buttonMask);

    // Both handlers go before anything is cleared or freed: the first would bring the movie's
    // display back, and the second would use freed strips.
    Display_SetVBlankHandler(nullptr);
    Mdec_SetOutputHandler(previousOutput);
    ClearVramHalves();
    Gpu_DrawSync(0);
    // Without the 24-bit flag, this takes the display out of the movie's colour mode.
    DisplayEnv shown{};
    shown.display = {0, 0, 320, 240};
    Gpu_PutDisplayEnv(&shown);
    // The CD audio fades out over six vertical blanks: 81915 / 6 first, 0x3FFF / 6 less each.
    for (int32_t step = 0; step < FADE_STEPS; ++step) {
        // The product is worked out in 32 bits, as 5 * 0x3FFF does not fit in 16. The last step
        // gives 0, so the drive is paused in silence.
        SetCdVolume(int16_t((FADE_STEPS - 1 - step) * CD_FULL_VOLUME / FADE_STEPS));
        Display_WaitVBlank(0);
    }
    CdImage_CommandSync(CD_COMMAND_PAUSE, nullptr, nullptr);
    CdImage_StreamEnd();
    // Restored after the pause; earlier, the CD audio could be heard again at the saved volume.
    Spu_SetMixAttributes(&savedMix);
    FreeBuffers();
    return 1;
}

void Cinema_VBlankHandler()
{
    const int32_t ready = s_handOff.ready.load();
    if (ready < 0)
        return;
    const CinemaPosition& p = s_cinema.positions[ready];
    DisplayEnv env{};
    env.display = {p.x, p.y, SHOWN_WIDTH, SHOWN_HEIGHT};
    env.flags = DISPLAY_ENV_RGB24;
    Gpu_PutDisplayEnv(&env);
    // Repeated at each blank, but it is the first finished frame that lifts the mask set by
    // Cinema_PlayStr.
    Gpu_SetDisplayMask(1);
}

// Called by the decoder when a strip is complete. The two strip buffers take turns, so the next
// output does not land in the one just handed to VRAM.
void Cinema_StripDone()
{
    const CinemaPosition& p = s_cinema.positions[s_cinema.filling];
    const GpuRect rect = {int16_t(s_cinema.stripX), int16_t(s_cinema.stripY), CINEMA_STRIP_UNITS,
                          int16_t(s_cinema.height)};
    Display_LoadVramRect(&rect, s_cinema.strips[s_cinema.strip]);
    s_cinema.strip ^= 1;
    s_cinema.stripX += CINEMA_STRIP_UNITS;
    // The strip's x is absolute in VRAM, so it is compared with the position's right edge and not
    // with its width alone.
    if (s_cinema.stripX < p.x + p.w) {
        Mdec_ReadOutput(s_cinema.strips[s_cinema.strip], CINEMA_STRIP_UNITS * s_cinema.height / 2);
        return;
    }
    // Must come before the flag: once the loop sees it, it requests the next frame's first strip,
    // which needs the new position already set.
    FinishFrame();
    s_handOff.frameDone.store(1);
}

// Returns 0 with a frame unpacked into the input buffer, or -1 without one. The caller tells a
// finished movie from a failed read by the ended flag.
int32_t Cinema_NextFrame()
{
    for (int32_t tries = 0; tries < NEXT_FRAME_TRIES; ++tries) {
        if (PastTheEnd()) {
            s_cinema.ended = true;
            return -1;
        }
        uint32_t *data = nullptr, *header = nullptr;
        if (CdImage_StreamNextFrame(&data, &header) != 0)
            continue;
        const int32_t number = int32_t(header[HEADER_FRAME_NUMBER / 4]);
        // Numbers normally rise, so a step from 300 to 1 means the stream began again. An equal
        // number is accepted.
        if (number < s_cinema.lastFrame) {
            // The stream has looped.
            CdImage_StreamFreeFrame(data);
            s_cinema.ended = true;
            return -1;
        }
        s_cinema.lastFrame = number;
        // Rounded down to whole 16-pixel blocks, the unit the decoder works in: 310 becomes 304.
        const int32_t width = std::min<int32_t>(HeaderHalf(header, HEADER_WIDTH), CINEMA_MAX_WIDTH) & ~15;
        const int32_t height = std::min<int32_t>(HeaderHalf(header, HEADER_HEIGHT), CINEMA_MAX_HEIGHT);
        if (width != s_cinema.width || height != s_cinema.height)
            NewFrameSize(width, height);
        const std::span<const uint8_t> frame(reinterpret_cast<const uint8_t*>(data),
                                             size_t(CD_STREAM_MAX_FRAME_SECTORS) * CD_STREAM_PAYLOAD_SIZE);
        Mdec_DecodeBitstream(frame, {s_cinema.inputs[s_cinema.input], INPUT_BUFFER_BYTES / 4});
        // From here on, input ^ 1 names the buffer just filled, which is what RunFrames relies on.
        s_cinema.input ^= 1;
        // Freed only now, as the bitstream was read straight from the stream's memory.
        CdImage_StreamFreeFrame(data);
        if (width == 0 || height == 0)
            continue; // nothing of it can be shown
        return 0;
    }
    return -1;
}

// Starts the read from the movie's first sector, not from where it stopped. A refused step begins
// the whole sequence again, with the location sent first. Nothing is returned on failure; callers
// notice it when Cinema_NextFrame finds no frame.
void Cinema_ReadRetry()
{
    const uint8_t mode = CD_MODE_DOUBLE_SPEED;
    for (int32_t attempt = 0; attempt < CINEMA_COMMAND_TRIES; ++attempt) {
        if (!SendUntilAccepted(CD_COMMAND_SET_LOCATION, &s_cinema.start.minute) ||
            !SendUntilAccepted(CD_COMMAND_SET_MODE, &mode))
            continue;
        Cradle_WaitVBlanks(3);
        if (CdImage_StartRead(STREAM_READ_MODE))
            return;
    }
    EngineLog_Print(LOG_MOVIE, "the CD refused the stream's read %d times", CINEMA_COMMAND_TRIES);
}

// Stays readable after the movie, until the next one resets it. Frames given up on by the polling
// limit count too.
int32_t Cinema_FramesPlaced()
{
    return s_cinema.framesPlaced;
}

int32_t Cinema_TakeSyncFlag()
{
    // Reads and clears in one step, so a finished frame is reported once and a signal arriving in
    // between is not lost.
    return s_handOff.frameDone.exchange(0);
}
