#include "game/main/start_options.h"
#include "engine/core/engine_log.h"

#include "characters/player/player.h"
#include "game/front_end/cinema.h"
#include "game/main/game_main.h"
#include "game/front_end/game_pictures.h"
#include "game/main/game_start.h"
#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/level/save_data.h"
#include "extras/gm2_intro.h"
#include "extras/rpl_player.h"
#include "extras/sfd_player.h"
#include "common/settings_record.h"
#include "platform/api/start_options.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t SWIM_ABILITIES = 0x1F;

struct StartOptions {
    bool abilitiesRead = false;
    uint32_t extraAbilities = 0;
    char namedArea[16] = {}; // the start area -area or Area named; empty when neither did
};

StartOptions s_options;

bool LogosSkipped()
{
    return Port_HasOption("-skiplogos") || g_PortSettings.skipIntros != SKIP_INTROS_NONE;
}

bool IsLogoMovie(const char* name)
{
    return strcasecmp(name, "\\PUBLOGO.STR;1") == 0 || strcasecmp(name, "\\DUNLOGO.STR;1") == 0;
}

// The start area from the command line, else from the settings; null when neither gives one.
const char* ChosenArea()
{
    if (const char* area = Port_OptionValue("-area"))
        return area;
    return g_PortSettings.area[0] ? g_PortSettings.area : nullptr;
}

// Why a start area the player named is no unit's name (units are named by letters and digits,
// "under1"; a mod's may hold '_'), or null when it may be one. A path or an empty name would otherwise be taken to a
// load that can only fail.
const char* BadAreaName(const char* area)
{
    if (!area[0])
        return "the name is empty";
    if (std::strlen(area) >= sizeof(StartOptions::namedArea))
        return "the name is longer than 15 characters";
    for (const char* c = area; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_')
            return "a unit's name holds only letters, digits and '_'";
    return nullptr;
}

// The bits -abilities names (a number as C writes it: 0x20, 32, 040); text that is no such
// number, or one wider than the ability word, is named and adds none.
uint32_t AbilityMask(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long mask = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0' || errno != 0 || mask > UINT32_MAX || text[0] == '-') {
        EngineLog_Error(LOG_GENERAL, "the option -abilities takes a number such as 0x20, not '%.32s': ignored", text);
        return 0;
    }
    return uint32_t(mask);
}

} // namespace

void Port_ApplyStartOptions(char* startArea, GameTracker* tracker)
{
    Game_ReadArgumentFile(startArea, tracker);
    GameStartFlags* flags = Game_GetStartFlags();
    if (const char* area = ChosenArea()) {
        if (const char* why = BadAreaName(area)) {
            char text[128];
            std::snprintf(text, sizeof(text), "the start area '%.32s' cannot be loaded: %s", area, why);
            Port_RefuseStart(text);
        }
        std::snprintf(startArea, sizeof(tracker->areaName), "%s", area);
        std::snprintf(s_options.namedArea, sizeof(s_options.namedArea), "%s", area);
    }
    if (Port_HasOption("-skipmenu") || g_PortSettings.skipIntros == SKIP_INTROS_GAME)
        flags->mainMenu = 0;
    if (LogosSkipped())
        Game_IntroTable()[INTRO_LEGAL_ROW].frames = 0;
    if (Port_HasOption("-material"))
        tracker->plane = 0;
    if (Port_HasOption("-skipcutscene"))
        tracker->flags4 |= FLAGS4_SKIP_CUTSCENES;
    if (Port_HasOption("-debugmenu") || g_PortSettings.debugMenu)
        tracker->portFlags |= PORT_FLAG_DEBUG_MENU;
    EngineLog_Print(LOG_GENERAL, "start area '%s'%s", startArea, flags->mainMenu ? "" : " (no main menu)");
}

void Port_SaveInitAsMenu(GameTracker* tracker)
{
    GameStartFlags* flags = Game_GetStartFlags();
    const int32_t mainMenu = flags->mainMenu;
    flags->mainMenu = 1;
    Save_Init(tracker);
    flags->mainMenu = mainMenu;
}

void Port_ShowLegalScreen(const char* imageName)
{
    if (LogosSkipped() && std::strcmp(imageName, Game_IntroTable()[INTRO_LEGAL_ROW].name) == 0)
        return;
    Game_ShowImageFile(imageName);
}

void Port_PlayBootMovie(const char* movieName, int32_t argument, int32_t argument2)
{
    if (LogosSkipped() && IsLogoMovie(movieName))
        return;
    if (Port_HasOption("-skipcutscene") && strncasecmp(movieName, "\\CHRONO", 7) == 0)
        return;
    if (Pss_PlayGm2Intro(movieName, argument) || Sfd_PlayMovie(movieName, argument) ||
        Rpl_PlayMovie(movieName, argument))
        return;
    Cinema_Play(movieName, int16_t(argument), argument2);
}

void Port_PlayerAbilitiesHook(Instance* instance, GameTracker* tracker, GamePad* pad)
{
    if (!s_options.abilitiesRead) {
        s_options.abilitiesRead = true;
        if (const char* mask = Port_OptionValue("-abilities"))
            s_options.extraAbilities |= AbilityMask(mask);
        if (Port_HasOption("-swim"))
            s_options.extraAbilities |= SWIM_ABILITIES;
        if (s_options.extraAbilities) {
            EngineLog_Print(LOG_GENERAL, "extra Talvor abilities 0x%lx",
                            static_cast<unsigned long>(s_options.extraAbilities));
        }
    }
    Player_AbilityWord() |= s_options.extraAbilities;
    Player_Process(instance, tracker, pad);
}

const char* Port_NamedStartArea()
{
    return s_options.namedArea;
}

void Port_ResetStartOptions()
{
    s_options = StartOptions{};
}

void Port_WaitLoading()
{
    if (!g_PortSettings.preloadChunks)
        return;
    const uint32_t start = Game_GetTime();
    while (Load_PendingCount(nullptr) != 0 && Game_GetTime() - start < WAIT_LOADING_MS)
        if (Load_Pump() == 0)
            break;
}
