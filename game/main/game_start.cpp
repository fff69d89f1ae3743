/*
 * Holds the start-up state that the main state machine reads: a working copy of the intro chain
 * and the start flags, both in one static record. The argument file is read whole, split into an
 * area name and a first line, and that line is searched for each known option. A match writes
 * either to the start flags or to the tracker, so results land in two places and only the first is
 * put back by Game_ResetStart.
 */
#include "game/main/game_start.h"
#include "engine/core/engine_log.h"

#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Boot follows 0, 1, 5 through the last column and then stops at -1; the end of the game follows
// 3, 4. Row 5 has skipAfter equal to frames, so Game_StateImages never finds a frame past 165 in
// which the button could cut it short.
constexpr std::array<IntroRow, INTRO_ROWS> INTRO_TABLE = {{
    {"\\PUBLOGO.STR;1", 0, 0, INTRO_MOVIE, 1},
    {"\\DUNLOGO.STR;1", 0, 0, INTRO_MOVIE, 5},
    {"\\VAELINT.STR;1", 0, 0, INTRO_MOVIE, -1},
    {"\\VERSE.STR;1", 0, 0, INTRO_MOVIE, 4},
    {"\\CREDITS.STR;1", 0, 0, INTRO_MOVIE, -1},
    {"\\vael2\\game\\psx\\mainmenu\\legal.tim", 165, 165, INTRO_IMAGE, -1},
}};

struct GameStart {
    std::array<IntroRow, INTRO_ROWS> intro = INTRO_TABLE;
    GameStartFlags flags{};
};

GameStart s_start;

struct ArgumentOption {
    const char* name;
    void (*apply)(GameTracker* tracker, GameStartFlags* flags);
};

// Entries only set values, so the table's order does not matter and an absent option leaves its
// flag as it was.
const ArgumentOption OPTIONS[] = {
    {"-NOSOUND", [](GameTracker*, GameStartFlags* f) { f->soundOff = f->musicOff = 1; }},
    {"-NOMUSIC", [](GameTracker*, GameStartFlags* f) { f->musicOff = 1; }},
    {"-TIMEOUT", [](GameTracker* t, GameStartFlags*) { t->debugFlags |= DEBUG_TIME_OUT; }},
    {"-MAINMENU", [](GameTracker*, GameStartFlags* f) { f->mainMenu = 1; }},
    {"-INSPECTRAL", [](GameTracker* t, GameStartFlags*) { t->plane = 1; }},
    {"-VOICE", [](GameTracker* t, GameStartFlags*) { t->debugFlags |= DEBUG_VOICE_ON; }},
    {"-DEBUG_CD", [](GameTracker* t, GameStartFlags*) { t->debugFlags |= DEBUG_CD_LOG; }},
    {"-LOADGAME", [](GameTracker* t, GameStartFlags*) { t->flags4 |= FLAGS4_LOAD_SAVED_GAME; }},
    {"-ALLWARP", [](GameTracker* t, GameStartFlags*) { t->flags4 |= FLAGS4_ALL_WARP_GATES; }},
};

// The start area: the letters the text begins with, then the digits from its first digit, unless
// a "-" comes before that digit.
std::string AreaOf(const std::string& text)
{
    // "under1 -VOICE" gives "under1", while "under-1" gives "under" because the dash ends the
    // search for digits.
    size_t letters = 0;
    while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters])))
        ++letters;
    std::string digits;
    for (size_t i = 0; i < text.size() && text[i] != '-'; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            for (size_t j = i; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])); ++j)
                digits += text[j];
            break;
        }
    }
    return text.substr(0, letters) + digits;
}

} // namespace

GameStartFlags* Game_GetStartFlags()
{
    return &s_start.flags;
}

IntroRow* Game_IntroTable()
{
    return s_start.intro.data();
}

void Game_ResetStart()
{
    // Assigned in place, so pointers already handed out to the flags or the table stay valid.
    s_start = GameStart{};
}

const char* Game_FindOption(const char* option, const char* text)
{
    // A mismatch starts the option over at the next character of the text, without trying the
    // mismatching character again: "--NOMUSIC" does not hold "-NOMUSIC".
    const char* wanted = option;
    for (const char* at = text; *at; ++at) {
        // Setting bit 0x20 folds letter case and leaves "-" as it is.
        if ((*at | 0x20) == (*wanted | 0x20)) {
            if (*++wanted == 0)
                return at + 1;
        } else {
            wanted = option;
        }
    }
    return nullptr;
}

void Game_ReadArgumentFile(char* areaName, GameTracker* tracker)
{
    auto* block = static_cast<const char*>(Load_FileSync(GAME_ARGUMENT_FILE, MEM_TYPE_ARGUMENTS));
    if (!block) {
        std::snprintf(areaName, sizeof(tracker->areaName), "%s", GAME_DEFAULT_AREA);
        return;
    }
    // The length is bounded by the block, as the text may have no terminating zero.
    const std::string whole(block, strnlen(block, Mem_BlockSize(block)));
    const std::string area = AreaOf(whole);
    // A name of exactly the array's size is refused too, since the terminator needs a byte.
    if (area.size() >= sizeof(tracker->areaName)) {
        EngineLog_Print(LOG_GENERAL, "the argument file's area %.32s is too long: starting in %s", area.c_str(),
                        GAME_DEFAULT_AREA);
        std::snprintf(areaName, sizeof(tracker->areaName), "%s", GAME_DEFAULT_AREA);
    } else {
        std::snprintf(areaName, sizeof(tracker->areaName), "%s", area.c_str());
    }
    // Without a line break the search gives npos and the whole text is taken.
    const std::string firstLine = whole.substr(0, whole.find_first_of("\n\r"));
    for (const ArgumentOption& option : OPTIONS)
        if (Game_FindOption(option.name, firstLine.c_str()))
            option.apply(tracker, &s_start.flags);
    // Set whether or not -VOICE was given; the early return for a missing file skips it.
    tracker->debugFlags |= DEBUG_VOICE_ON;
    Mem_Free(const_cast<char*>(block));
}
