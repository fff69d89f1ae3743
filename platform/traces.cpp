/*
 * Turns environment variables into scripted input and diagnostics: key presses, captures of the
 * window and video memory as BMP files, a census of ordering-table packets, state lines and a
 * segment dump. Trace_FrameHook advances the frame number, and the key script and captures then
 * work from it. Trace_GameState, Display_CheckOrderingTable and Display_DumpSegments keep counts
 * of their own calls and read their own variables on the first one. All of them share s_trace,
 * which has no lock; only the presented frame number has an atomic copy. Engine data comes through
 * g_EngineHooks, whose entries are tested for null before use.
 */
#include "platform/traces.h"

#include "platform/api/cd.h"
#include "platform/api/engine_hooks.h"
#include "platform/api/log.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/vram_copy.h"
#include "platform/cradle/renderer.h"
#include "platform/cradle/window.h"
#include "platform/console_ptr.h"
#include "platform/crash.h"
#include "platform/memory_map.h"
#include "common/program_folder.h"
#include "platform/screenshot.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <unistd.h>
#include <vector>

// The bounds of our program's code and static data, where packets and tables may also lie.
extern "C" char __executable_start[];
// Symbols supplied by the linker: only their addresses mean anything, hence the array type, whose
// name yields the address.
extern "C" char _end[];

namespace {

// One press of the script. The release falls on frame start + duration, so start 100 and duration
// 5 press at 100 and release at 105.
struct KeyScriptEntry {
    int32_t start;    // frame of the press
    int32_t duration; // frames held
    SDL_Scancode scancode;
};

// All zero means nothing decided and everything off. The parsed and Decided flags let each entry
// point read its variables once, on its first call, and clearing the whole struct makes them read
// again.
struct TraceState {
    bool parsed;
    int32_t frame; // presented frames, from 1
    std::array<int32_t, TRACE_MAX_SHOT_FRAMES> shotFrames;
    int32_t shotFrameCount;
    std::array<KeyScriptEntry, TRACE_MAX_KEYS> keys;
    int32_t keyCount;
    int32_t keyLoop;              // frames after which the key script starts over; 0: it runs once
    char shotDir[PORT_PATH_SIZE]; // with its '/' when set
    bool shotVram;
    bool shotTpage;
    int32_t tpage[4]; // x, y, CLUT x, CLUT y

    bool otCheckDecided;
    bool otCheck;
    int32_t censusTables;
    std::array<std::array<int32_t, 32>, 256> packetCounts; // [first command byte][length mod 32]
    std::array<uint32_t, TRACE_MAX_SEEN_PAGES> seenPages;  // CLUT << 16 | texture page
    int32_t seenPageCount;

    bool stateDecided;
    int32_t statePeriod; // 0: off
    bool memoryTrace;    // a memory line after each state line
    bool pointerCheck;   // the held-pointer check after each change of the player's unit
    int32_t watchId;     // the instance whose position the player line shows; 0 none
    int32_t stateFrames;
    bool segmentsDecided;
    int32_t segmentFrame; // 0: off
    int32_t segmentCalls;
};
TraceState s_trace;
std::atomic<int32_t> s_presentedFrames{0}; // s_trace.frame, for the engine's clock on any thread

// Reads a comma-separated list. An item that does not start with a number is skipped and the rest
// still counts: "10,x,30" gives 10 and 30. Frames beyond the array's size are dropped.
void ParseShotFrames(const char* text)
{
    while (*text && s_trace.shotFrameCount < TRACE_MAX_SHOT_FRAMES) {
        char* end;
        const long frame = std::strtol(text, &end, 10);
        if (end != text)
            s_trace.shotFrames[s_trace.shotFrameCount++] = static_cast<int32_t>(frame);
        const char* comma = std::strchr(end, ',');
        if (!comma)
            break;
        text = comma + 1;
    }
}

// Reads entries of the form start:key name:duration, separated by commas. "120:Return:5,200:F5:2"
// holds Return from frame 120 to 125 and F5 from 200 to 202. An entry that does not parse, or
// whose name SDL does not know, is left out without ending the list.
void ParseKeys(const char* text)
{
    while (*text && s_trace.keyCount < TRACE_MAX_KEYS) {
        const char* comma = std::strchr(text, ',');
        char entry[64];
        // Each entry is copied out first so that sscanf cannot read on into the next one. The
        // precision stops the copy at the comma, and the buffer cuts an entry at 63 characters.
        std::snprintf(entry, sizeof(entry), "%.*s", static_cast<int>(comma ? comma - text : std::strlen(text)), text);
        int32_t start, duration;
        char name[32];
        if (std::sscanf(entry, "%d:%31[^:]:%d", &start, name, &duration) == 3) {
            const SDL_Scancode scancode = SDL_GetScancodeFromName(name);
            if (scancode != SDL_SCANCODE_UNKNOWN)
                s_trace.keys[s_trace.keyCount++] = {start, duration, scancode};
        }
        if (!comma)
            break;
        text = comma + 1;
    }
}

// Runs before the first frame is counted. The variables tested only for presence switch their
// feature on even when set to an empty text.
void ParseVariables()
{
    s_trace.parsed = true;
    if (const char* frames = std::getenv("BRENMORIAT_SHOT_FRAMES"))
        ParseShotFrames(frames);
    if (const char* keys = std::getenv("BRENMORIAT_KEYS"))
        ParseKeys(keys);
    if (const char* loop = std::getenv("BRENMORIAT_KEYS_LOOP"))
        s_trace.keyLoop = std::max(0, std::atoi(loop));
    if (std::getenv("BRENMORIAT_NOTEX"))
        GR_SetNoTextures(true);
    if (const char* dir = std::getenv("BRENMORIAT_SHOT_DIR"))
        std::snprintf(s_trace.shotDir, sizeof(s_trace.shotDir), "%s/", dir);
    s_trace.shotVram = std::getenv("BRENMORIAT_SHOT_VRAM") != nullptr;
    const char* tpage = std::getenv("BRENMORIAT_SHOT_TPAGE");
    // All four numbers are needed; with fewer the page capture stays off and the values already
    // stored are not used.
    s_trace.shotTpage = tpage && std::sscanf(tpage, "%d,%d,%d,%d", &s_trace.tpage[0], &s_trace.tpage[1],
                                             &s_trace.tpage[2], &s_trace.tpage[3]) == 4;
}

// Writing to the keyboard array makes no event, so the release is queued by hand for code that
// listens to events. SDL_PushEvent copies the event, so a local one will do. Without a focused
// window the window id stays 0.
void PushKeyUp(SDL_Scancode scancode)
{
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.timestamp = SDL_GetTicks();
    event.key.state = SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    if (SDL_Window* focus = SDL_GetKeyboardFocus())
        event.key.windowID = SDL_GetWindowID(focus);
    SDL_PushEvent(&event);
}

// Presses and releases keys through SDL's keyboard state, which the pads read. Function keys
// also get their key-up event, on which the platform's hot keys act.
void RunKeyScript()
{
    auto* keyboard = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    const int32_t loop = s_trace.keyLoop;
    // With a loop of 300, frame 700 counts as frame 100 of the script. An entry whose start is at
    // or past the loop length is never pressed.
    const int32_t frame = loop > 0 ? s_trace.frame % loop : s_trace.frame;
    for (int32_t i = 0; i < s_trace.keyCount; ++i) {
        const KeyScriptEntry& key = s_trace.keys[i];
        if (frame == key.start) {
            keyboard[key.scancode] = 1;
            std::printf("[brenmoriat] key down %s at frame %d\n", SDL_GetScancodeName(key.scancode), s_trace.frame);
        }
        // The end wraps like the frame does: start 298 held for 5 frames in a loop of 300 ends at
        // 303, which is released on frame 3 of the next round.
        const int32_t end = key.start + key.duration;
        if (frame == (loop > 0 ? end % loop : end)) {
            keyboard[key.scancode] = 0;
            if (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F12)
                PushKeyUp(key.scancode);
        }
    }
}

// The list is searched in full, so its order does not matter, and a frame listed twice is captured
// once.
bool IsCaptureFrame(int32_t frame)
{
    for (int32_t i = 0; i < s_trace.shotFrameCount; ++i) {
        if (s_trace.shotFrames[i] == frame)
            return true;
    }
    return false;
}

// Writes up to three pictures named after the current frame. With no shotDir the names are
// relative to the working directory. The window's pixels come in a malloc buffer that is freed
// here; when they cannot be read, the video memory pictures are still written.
void CaptureFrame()
{
    char path[PORT_PATH_SIZE + 64];
    int width = 0, height = 0;
    // The whole window, so that the bars beside a pillarboxed picture are in it too.
    if (uint8_t* window = GR_ReadWindowPixels(&width, &height)) {
        std::snprintf(path, sizeof(path), "%sshot_%d.bmp", s_trace.shotDir, s_trace.frame);
        Shot_WriteBmp(path, window, width, height, true);
        std::free(window);
    }
    if (s_trace.shotVram) {
        std::snprintf(path, sizeof(path), "%svram_%d.bmp", s_trace.shotDir, s_trace.frame);
        Trace_SaveVramBmp(path, g_VramCopy.pixels.data());
    }
    if (s_trace.shotTpage) {
        std::snprintf(path, sizeof(path), "%svram_tpage_%d.bmp", s_trace.shotDir, s_trace.frame);
        Trace_SaveTexturePageBmp(path, g_VramCopy.pixels.data(), s_trace.tpage[0], s_trace.tpage[1], s_trace.tpage[2],
                                 s_trace.tpage[3]);
    }
    std::printf("[brenmoriat] captured frame %d\n", s_trace.frame);
}

// Expands a 15-bit pixel, red in the lowest five bits, to blue, green, red, alpha. Each channel is
// shifted up by 3, so 31 becomes 248 and not 255. Bit 15 is ignored and alpha is always opaque.
void PutVramPixel(uint8_t* bgra, uint16_t pixel)
{
    bgra[0] = static_cast<uint8_t>((pixel >> 10 & 31) << 3);
    bgra[1] = static_cast<uint8_t>((pixel >> 5 & 31) << 3);
    bgra[2] = static_cast<uint8_t>((pixel & 31) << 3);
    bgra[3] = 255;
}

// Coordinates wrap around at the edges instead of reading outside the array. The masks rely on
// both VRAM sizes being powers of two.
uint16_t VramAt(const uint16_t* vram, int32_t x, int32_t y)
{
    return vram[(y & (VRAM_HEIGHT - 1)) * VRAM_WIDTH + (x & (VRAM_WIDTH - 1))];
}

// Written without address + bytes, which could wrap past 32 bits and pass wrongly. The size test
// comes before the subtraction size - bytes for the same reason. In a range of 16 bytes, 8 bytes
// fit at offset 8 but not at 9.
bool InRange(uint32_t address, uint32_t bytes, uint32_t start, uint32_t size)
{
    return address >= start && bytes <= size && address - start <= size - bytes;
}

// Whether bytes at a console address can be read: the mapped console memory, or our program.
bool IsReadable(uint32_t address, uint32_t bytes)
{
    // Console addresses are 32 bits wide, so the program's bounds are cut to that width as well;
    // the comparison has meaning only for a program loaded below 4 GB.
    const auto programStart = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__executable_start));
    const auto programEnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(_end));
    return InRange(address, bytes, MAIN_RAM_ADDRESS, MAIN_RAM_SIZE + PORT_DATA_SIZE) ||
           InRange(address, bytes, SCRATCHPAD_ADDRESS, SCRATCHPAD_SIZE) ||
           InRange(address, bytes, programStart, programEnd - programStart);
}

// A new texture page of a textured gouraud triangle (its packet after the tag: colour and
// command, xy0, CLUT and uv0, colour, xy1, page and uv1, colour, xy2, uv2).
void NoteTexturePage(const uint32_t* packet)
{
    const uint32_t clut = packet[2] >> 16, page = packet[5] >> 16;
    // Both halves are 16 bits, so the key is unique for each pair. Once the table is full, new
    // pairs are no longer reported.
    const uint32_t key = clut << 16 | page;
    for (int32_t i = 0; i < s_trace.seenPageCount; ++i) {
        if (s_trace.seenPages[i] == key)
            return;
    }
    if (s_trace.seenPageCount == TRACE_MAX_SEEN_PAGES)
        return;
    s_trace.seenPages[s_trace.seenPageCount++] = key;
    // Page 0085 prints as x 320, y 0, depth 1; CLUT 7801 prints as x 16, y 480.
    std::printf("[ot] GT3 tpage %04x (x %d y %d depth %d) clut %04x (x %d y %d) uv0 %04x\n", page, (page & 15) * 64,
                (((page >> 4) & 1) | ((page >> 11) & 1) << 1) * 256, (page >> 7) & 3, clut, (clut & 0x3F) * 16,
                clut >> 6, packet[2] & 0xFFFF);
}

// The program's resident memory, from the kernel's count of its resident pages, and the heap in
// use. Resident pages keep the allocator's high-water mark (a renderer that queued more work on a
// busy machine); the heap in use is what a leak grows.
void PrintMemoryLine()
{
    // The second number in statm is the resident page count; -1 marks a failed read and is printed
    // as such. With 4096-byte pages, pageKb is 4 and 1000 pages print as 4000 kB.
    long pages = -1, resident = -1;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = -1;
        std::fclose(statm);
    }
    const long pageKb = sysconf(_SC_PAGESIZE) / 1024;
    const struct mallinfo2 heap = mallinfo2();
    // hblkhd adds the large blocks malloc maps separately, which uordblks does not count.
    std::printf("[memory] frame %d rss %ld kB heap %zu kB\n", s_trace.stateFrames,
                resident < 0 ? -1 : resident * pageKb, (heap.uordblks + heap.hblkhd) / 1024);
}

// Prints the non-zero counts and clears them, so each report covers only the tables since the
// previous one.
void PrintCensus()
{
    std::printf("[ot] packets by first command / tag length:\n");
    for (int32_t command = 0; command < 256; ++command) {
        for (int32_t length = 0; length < 32; ++length) {
            if (s_trace.packetCounts[command][length])
                std::printf("[ot]   cmd %02x len %2d: %d\n", command, length, s_trace.packetCounts[command][length]);
        }
        s_trace.packetCounts[command].fill(0);
    }
}

} // namespace

// The order matters: the variables are read before the first frame is counted, and the number is
// raised before the key script and the capture test, so frame 1 in a variable means the first
// call.
void Trace_FrameHook()
{
    if (!s_trace.parsed)
        ParseVariables();
    ++s_trace.frame;
    s_presentedFrames = s_trace.frame;
    Crash_CountFrame();
    RunKeyScript();
    if (s_trace.shotFrameCount > 0 && s_trace.frame % TRACE_FRAME_LOG_PERIOD == 0)
        std::printf("[brenmoriat] frame %d at %u ms\n", s_trace.frame, SDL_GetTicks());
    if (IsCaptureFrame(s_trace.frame))
        CaptureFrame();
}

// vram must hold the full VRAM_WIDTH by VRAM_HEIGHT pixels, row after row; every word is shown as
// a colour, texture indices and CLUTs included.
int32_t Trace_SaveVramBmp(const char* path, const uint16_t* vram)
{
    std::vector<uint8_t> bgra(VRAM_WIDTH * VRAM_HEIGHT * 4);
    for (int32_t i = 0; i < VRAM_WIDTH * VRAM_HEIGHT; ++i)
        PutVramPixel(&bgra[i * 4], vram[i]);
    return Shot_WriteBmp(path, bgra.data(), VRAM_WIDTH, VRAM_HEIGHT, false);
}

// Decodes a page as 4-bit texels, whatever depth it was drawn with: 256 columns span 64 words, and
// each texel picks one of 16 colours to the right of clutX in row clutY.
int32_t Trace_SaveTexturePageBmp(const char* path, const uint16_t* vram, int32_t x, int32_t y, int32_t clutX,
                                 int32_t clutY)
{
    constexpr int32_t SIZE = 256;
    std::vector<uint8_t> bgra(SIZE * SIZE * 4);
    for (int32_t row = 0; row < SIZE; ++row) {
        for (int32_t column = 0; column < SIZE; ++column) {
            // Four texels share a word, the leftmost in the lowest bits: column 6 is in word x +
            // 1, shifted down by 8.
            const uint16_t word = VramAt(vram, x + column / 4, y + row);
            const int32_t texel = word >> (column % 4 * 4) & 15;
            PutVramPixel(&bgra[(row * SIZE + column) * 4], VramAt(vram, clutX + texel, clutY));
        }
    }
    return Shot_WriteBmp(path, bgra.data(), SIZE, SIZE, false);
}

// Drops settings as well as counters, so the environment is read afresh at the next calls.
void Trace_Reset()
{
    s_trace = {};
    s_presentedFrames = 0;
}

// Reads the atomic copy and not s_trace.frame, which may be changing on another thread.
int32_t Trace_PresentedFrames()
{
    return s_presentedFrames;
}

// Walks the linked list from firstTag as the drawing hardware would, checking that each tag and
// its packet are readable and counting packets by command. A tag holds the packet's length in
// words in its top byte and the link to the next tag in the low 24 bits.
void Display_CheckOrderingTable(uint32_t firstTag)
{
    if (!s_trace.otCheckDecided) {
        s_trace.otCheckDecided = true;
        s_trace.otCheck = std::getenv("BRENMORIAT_OTCHECK") != nullptr;
    }
    if (!s_trace.otCheck)
        return;
    // True on the last table of each period; with a period of 100 that is the 100th, the 200th and
    // so on.
    const bool report = s_trace.censusTables % TRACE_CENSUS_PERIOD == TRACE_CENSUS_PERIOD - 1;
    uint32_t address = firstTag;
    // The limit ends the walk when a damaged list links back to itself.
    for (int32_t n = 0; n < TRACE_MAX_OT_TAGS; ++n) {
        const uint32_t* tag = HostPointerOf<uint32_t>(address);
        // The tag is read only once its own four bytes are known to be readable. Otherwise the
        // length is taken as 0 and the next test fails on those same bytes. A length of 9 then
        // requires 40 bytes, tag included.
        const uint32_t length = IsReadable(address, 4) ? tag[0] >> 24 : 0;
        if (!IsReadable(address, 4 + length * 4)) {
            std::printf("[ot] tag at %08x lies outside console memory\n", address);
            break;
        }
        if (length > 0) {
            const uint32_t* packet = tag + 1;
            const uint32_t command = packet[0] >> 24;
            // Lengths of 32 and more fold onto the low ones, so 33 is counted under 1.
            ++s_trace.packetCounts[command][length % 32];
            // Commands 34 to 37 with nine words are the textured gouraud triangles NoteTexturePage
            // expects. The low half of packet[1] is the first corner's x, signed, so the cast
            // keeps negative positions from passing as large ones.
            if (report && (command & 0xFC) == 0x34 && length == 9 && static_cast<int16_t>(packet[1] & 0xFFFF) > 380)
                NoteTexturePage(packet);
        }
        const uint32_t link = tag[0] & 0xFFFFFF;
        if (link == 0xFFFFFF)
            break;
        // A link below 0x400000 is an offset into main RAM and gets its base added; a higher one
        // is used as the address itself, which is how data within the program is reached.
        address = link < 0x400000 ? MAIN_RAM_ADDRESS + link : link;
    }
    if (report)
        PrintCensus();
    ++s_trace.censusTables;
}

void Trace_GameState()
{
    if (!s_trace.stateDecided) {
        s_trace.stateDecided = true;
        if (const char* value = std::getenv("BRENMORIAT_STATETRACE")) {
            const int32_t n = std::atoi(value);
            // A value that is not a number, or is below 2, selects the default period, so setting
            // the variable to 1 simply turns the trace on.
            s_trace.statePeriod = n < 2 ? TRACE_STATE_PERIOD : n;
        }
        s_trace.memoryTrace = std::getenv("BRENMORIAT_MEMTRACE") != nullptr;
        s_trace.pointerCheck = std::getenv("BRENMORIAT_POINTERCHECK") != nullptr;
        if (const char* watch = std::getenv("BRENMORIAT_STATEWATCH"))
            s_trace.watchId = std::atoi(watch);
    }
    if (s_trace.pointerCheck && g_EngineHooks.checkHeldPointers)
        g_EngineHooks.checkHeldPointers(s_trace.stateFrames + 1);
    // With a period of 60, lines come at counts 60, 120 and so on. The counter moves only while a
    // period is set.
    if (!s_trace.statePeriod || ++s_trace.stateFrames % s_trace.statePeriod != 0)
        return;
    EngineStateSample sample = {};
    // 0 would pass for a real unit, so -1 stands for none when the hook is absent or leaves the
    // field alone.
    sample.unit = -1;
    if (g_EngineHooks.sampleState)
        g_EngineHooks.sampleState(s_trace.watchId, &sample);
    std::printf("[state] t %u frame %d mode %ld flags %08lx dbg %08lx player %d,%d,%d unit %ld\n", sample.time,
                s_trace.stateFrames, static_cast<long>(sample.mode), static_cast<unsigned long>(sample.gameFlags),
                static_cast<unsigned long>(sample.debugFlags), sample.x, sample.y, sample.z,
                static_cast<long>(sample.unit));
    if (sample.unit >= 0 || sample.hasWatch) {
        std::printf("[player] frame %d mode %08x abilities %08x", s_trace.stateFrames, sample.playerMode,
                    sample.playerAbilities);
        if (sample.hasWatch)
            std::printf(" watch %d %d,%d,%d anim %d", s_trace.watchId, sample.watch[0], sample.watch[1],
                        sample.watch[2], sample.watchAnimation);
        std::printf("\n");
    }
    if (sample.hasView) {
        const auto& m = sample.matrix;
        std::printf("[view] frame %d camera %d,%d,%d matrix %d %d %d %d %d %d %d %d %d t %d,%d,%d health %d units",
                    s_trace.stateFrames, sample.camera[0], sample.camera[1], sample.camera[2], m[0][0], m[0][1],
                    m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2], sample.translation[0],
                    sample.translation[1], sample.translation[2], sample.health);
        // Here and in the loops below, the count from the hook is also held to a fixed limit, so a
        // larger count cannot read past the sample.
        for (int32_t i = 0; i < sample.unitCount && i < 8; ++i)
            std::printf(" %d", sample.units[i]);
        std::printf("\n");
    }
    if (sample.sectionCount > 0 || sample.pathCount > 0) {
        std::printf("[moving] frame %d sections", s_trace.stateFrames);
        for (int32_t i = 0; i < sample.sectionCount && i < STATE_SAMPLE_MOVING; ++i)
            std::printf(" %d.%d:%d,%d,%d", sample.sections[i].unit, sample.sections[i].id, sample.sections[i].x,
                        sample.sections[i].y, sample.sections[i].z);
        std::printf(" paths");
        for (int32_t i = 0; i < sample.pathCount && i < STATE_SAMPLE_MOVING; ++i)
            std::printf(" %d:%d,%d,%d", sample.paths[i].id, sample.paths[i].x, sample.paths[i].y, sample.paths[i].z);
        std::printf("\n");
    }
    for (int32_t i = 0; i < sample.monsterCount && i < STATE_SAMPLE_MONSTERS; ++i) {
        const auto& m = sample.monsters[i];
        std::printf("[monster] frame %d id %d kind %08x state %d health %d at %d,%d,%d target %d death %d facing %d\n",
                    s_trace.stateFrames, m.id, m.kind, m.state, m.health, m.x, m.y, m.z, m.target, m.death, m.facing);
    }
    if (s_trace.memoryTrace)
        PrintMemoryLine();
    CdImage_TraceState();
}

void Display_DumpSegments()
{
    if (!s_trace.segmentsDecided) {
        s_trace.segmentsDecided = true;
        if (const char* value = std::getenv("BRENMORIAT_SEGDUMP"))
            s_trace.segmentFrame = std::atoi(value);
    }
    // The count goes up by one per call and is compared for equality, so the dump happens once, on
    // the call with that number. If the hook is not set at that call, there is no later try.
    if (s_trace.segmentFrame > 0 && ++s_trace.segmentCalls == s_trace.segmentFrame && g_EngineHooks.dumpSegments)
        g_EngineHooks.dumpSegments();
}
