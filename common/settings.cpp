/*
 * Reads the ini file line by line into a PortSettings and supplies the defaults it starts from. A
 * key that is absent or refused leaves its field alone, so Settings_SetDefaults has to run before
 * Settings_ReadIni. ReadKey sends each key by its section to the bindings or to the mouse, mods or
 * general reader, and the IniReading passed along carries the line number and the message limit.
 * Antialiasing and FPSLimit are checked only after the last line.
 */
#include "common/settings.h"

#include "common/program_folder.h"
#include "common/regular_file.h"

#include <cerrno>
#include <cstdarg>
#include <iterator>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

PortSettings g_PortSettings;

// The position in this list is the action's index in keys, alternateKeys and joystickBindings, so
// the default tables below must keep the same order.
const char* const SETTINGS_ACTION_NAMES[SETTINGS_ACTION_COUNT] = {
    "Up", "Down", "Left", "Right", "Cross", "Circle", "Square", "Triangle", "L1", "L2", "R1", "R2", "Select", "Start",
};

namespace {

constexpr const char* DEFAULT_KEYS[SETTINGS_ACTION_COUNT] = {
    "W", "S", "A", "D", "Space", "F", "V", "R", "C", "Q", "Left Shift", "E", "Tab", "Escape",
};
// The entries after the fourth are null pointers, which Settings_SetDefaults turns into empty
// names.
constexpr const char* DEFAULT_ALTERNATE_KEYS[SETTINGS_ACTION_COUNT] = {"Up", "Down", "Left", "Right"};
constexpr const char* DEFAULT_JOYSTICK[SETTINGS_ACTION_COUNT] = {
    "dpup",         "dpdown",      "dpleft",        "dpright",      "a",    "b",     "x", "y",
    "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger", "back", "start",
};
// The position is the number stored in the mouse fields: "Right" is stored as 3.
constexpr const char* MOUSE_BUTTON_NAMES[] = {"None", "Left", "Middle", "Right", "X1", "X2"};

// Indexed by displayMode, so the order must follow the DISPLAY_ constants.
constexpr const char* DISPLAY_NAMES[] = {"Windowed", "Fullscreen", "Borderless"};

constexpr int LINE_PIECE = 255; // longer lines are handled in pieces of this many characters
constexpr int SECTION_NAME_SIZE = 32;
constexpr int MAX_NOTES = 8; // lines about one file's input that is not taken; the rest are counted

// The file being read, for the lines about what in it is not taken.
struct IniReading {
    const char* path;
    int line;           // 1-based
    int notes;          // lines written
    int unnoted;        // further input not taken, counted only
    int malformed;      // lines that are neither a section nor key = value
    int firstMalformed; // line number of the first of them
};

// One line on standard error naming input that is not taken and what is used instead.
void Note(IniReading& ini, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Note(IniReading& ini, const char* format, ...)
{
    // With 11 refused inputs, 8 get a line of their own and Settings_ReadIni ends with "3 more".
    if (ini.notes >= MAX_NOTES) {
        ++ini.unnoted;
        return;
    }
    ++ini.notes;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // A file of other bytes must not send control codes to the terminal.
    for (char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
            *c = '?';
    std::fprintf(stderr, "[brenmoriat] %s line %d: %s\n", ini.path, ini.line, text);
}

// Works on arrays only, whose size N the compiler takes from the field, so the bound cannot differ
// from it. A longer value is cut to N - 1 characters.
template <size_t N> void CopyCut(char (&field)[N], const char* value)
{
    std::snprintf(field, N, "%s", value);
}

// %d as the C library scans it: optional blanks, sign and digits; out-of-range values saturate
// instead of being undefined. Returns false when no digit is there.
bool ScanInt(const char*& text, int* out)
{
    char* end = nullptr;
    errno = 0;
    // strtol itself saturates at the range of long, and the clamp below narrows that to int:
    // 2147483648 becomes 2147483647 where long is wider.
    const long value = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    // The caller's pointer moves past the number only on success, which lets ReadResolution go on
    // with the character after it.
    text = end;
    *out = static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
    return true;
}

// Text after the number is ignored: "60 fps" gives 60, and "fast" gives 0.
int LeadingNumber(const char* text)
{
    int value = 0;
    return ScanInt(text, &value) ? value : 0;
}

int ActionIndex(const char* key)
{
    for (int i = 0; i < SETTINGS_ACTION_COUNT; ++i)
        if (strcasecmp(key, SETTINGS_ACTION_NAMES[i]) == 0)
            return i;
    return -1;
}

// "WIDTHxHEIGHT[@REFRESH]"; a value that fails any bound is ignored whole.
void ReadResolution(IniReading& ini, PortSettings* settings, const char* value)
{
    int width = 0, height = 0, refresh = 0;
    const char* p = value;
    // For "1920x1080@60" the first scan stops at the "x", which is stepped over, and the second
    // stops at the "@". Only a lower-case "x" is taken. The && order matters, since each test
    // starts where the one before it left p.
    const bool read = ScanInt(p, &width) && *p++ == 'x' && ScanInt(p, &height);
    const bool hasRefresh = read && *p == '@' && (++p, ScanInt(p, &refresh));
    if (!read || width < 320 || width > 7680 || height < 240 || height > 4320) {
        Note(ini,
             "Resolution = %s is not WIDTHxHEIGHT or WIDTHxHEIGHT@HZ with a width of 320-7680 and a height of "
             "240-4320; %dx%d is used",
             value, settings->width, settings->height);
        return;
    }
    settings->width = width;
    settings->height = height;
    // A refresh rate outside 1-1000 does not cost the size: "1920x1080@5000" sets 1920x1080 with a
    // rate of 0.
    settings->refreshRate = hasRefresh && refresh >= 1 && refresh <= 1000 ? refresh : 0;
}

void ReadMouseKey(IniReading& ini, PortSettings* settings, const char* key, const char* value)
{
    if (strcasecmp(key, "InvertAim") == 0) {
        settings->invertAim = Settings_ParseBool(value);
        return;
    }
    int32_t* field = strcasecmp(key, "Attack") == 0        ? &settings->mouseAttack
                     : strcasecmp(key, "Telekinesis") == 0 ? &settings->mouseTelekinesis
                     : strcasecmp(key, "Aim") == 0         ? &settings->mouseAim
                                                           : nullptr;
    if (!field) {
        Note(ini, "unknown key %s in [Mouse], ignored", key);
        return;
    }
    for (int i = 0; i < static_cast<int>(std::size(MOUSE_BUTTON_NAMES)); ++i) {
        if (strcasecmp(value, MOUSE_BUTTON_NAMES[i]) == 0) {
            *field = i;
            return;
        }
    }
    // The held value comes from the caller's struct, so it is checked before it is used as an
    // index.
    Note(ini, "%s = %s is not None, Left, Middle, Right, X1 or X2; %s is used", key, value,
         *field >= 0 && *field < static_cast<int>(std::size(MOUSE_BUTTON_NAMES)) ? MOUSE_BUTTON_NAMES[*field] : "?");
}

void ReadModsKey(PortSettings* settings, const char* key, const char* value)
{
    // This one key of [Mods] is a setting; the others are taken as mod names.
    if (strcasecmp(key, "GM2Intro") == 0) {
        settings->gm2Intro = Settings_ParseBool(value);
        return;
    }
    // Mods are kept in file order, and one switched on twice is entered twice. A name that is too
    // long is skipped, not cut, because a cut name could be that of another mod. Entries beyond
    // SETTINGS_MAX_MODS are dropped without a message.
    if (Settings_ParseBool(value) && settings->modCount < SETTINGS_MAX_MODS &&
        std::strlen(key) < SETTINGS_MOD_NAME_SIZE)
        CopyCut(settings->mods[settings->modCount++], key);
}

// Ties a key to a member of PortSettings, so a new on/off setting needs only its field and a row
// in BOOL_KEYS.
struct BoolKey {
    const char* key;
    int32_t PortSettings::*field;
};
constexpr BoolKey BOOL_KEYS[] = {
    {"VSync", &PortSettings::vsync},
    {"Pillarboxing", &PortSettings::pillarboxing},
    {"DisableLetterboxing", &PortSettings::disableLetterboxing},
    {"NoPuzzleRespawn", &PortSettings::noPuzzleRespawn},
    {"UnderworldChargers", &PortSettings::underworldChargers},
    {"ForgivingAbbeyJumps", &PortSettings::forgivingAbbeyJumps},
    {"FocusGameWindow", &PortSettings::focusGameWindow},
    {"PGXP", &PortSettings::pgxp},
    {"Dithering", &PortSettings::dithering},
    {"PreloadChunks", &PortSettings::preloadChunks},
    {"DebugMenu", &PortSettings::debugMenu},
    {"Logging", &PortSettings::logging},
    {"DiscordPresence", &PortSettings::discordPresence},
    {"DreamcastModels", &PortSettings::dreamcastModels},
    {"ProtoAssets", &PortSettings::protoAssets},
};

void ReadGeneralKey(IniReading& ini, PortSettings* settings, const char* key, const char* value)
{
    for (const BoolKey& b : BOOL_KEYS) {
        if (strcasecmp(key, b.key) == 0) {
            settings->*b.field = Settings_ParseBool(value);
            return;
        }
    }
    auto is = [key](const char* name) { return strcasecmp(key, name) == 0; };
    auto valueIs = [value](const char* word) { return strcasecmp(value, word) == 0; };
    if (is("Display")) {
        if (valueIs("Windowed"))
            settings->displayMode = DISPLAY_WINDOWED;
        else if (valueIs("Fullscreen"))
            settings->displayMode = DISPLAY_FULLSCREEN;
        else if (valueIs("Borderless"))
            settings->displayMode = DISPLAY_BORDERLESS;
        else
            Note(ini, "Display = %s is not Windowed, Fullscreen or Borderless; %s is used", value,
                 DISPLAY_NAMES[settings->displayMode]);
    } else if (is("Resolution")) {
        ReadResolution(ini, settings, value);
    } else if (is("Scaling")) {
        // Any word but "Nearest" selects 1, without a message; Filtering below treats "Off" the
        // same way.
        settings->scaling = valueIs("Nearest") ? 0 : 1;
    } else if (is("Filtering")) {
        settings->filtering = valueIs("Off") ? 0 : 1;
    } else if (is("Antialiasing")) {
        // Stored unchecked; Settings_ReadIni replaces an unsupported number once the file is read.
        settings->antialiasing = LeadingNumber(value);
    } else if (is("FPSLimit")) {
        settings->fpsLimit = LeadingNumber(value);
    } else if (is("Area")) {
        CopyCut(settings->area, value);
    } else if (is("EarlierAreas")) {
        CopyCut(settings->earlierAreas, value);
    } else if (is("SkipIntros")) {
        settings->skipIntros = valueIs("Menu")   ? SKIP_INTROS_MENU
                               : valueIs("Game") ? SKIP_INTROS_GAME
                                                 : SKIP_INTROS_NONE;
    } else if (is("GameMovies")) {
        settings->gameMovies = valueIs("DC")   ? GAME_MOVIES_DC
                               : valueIs("PC") ? GAME_MOVIES_PC
                                               : GAME_MOVIES_PLAYSTATION;
    } else if (is("PCMovies")) {
        // Writes the same field as GameMovies, so whichever of the two keys comes later in the
        // file wins.
        settings->gameMovies = Settings_ParseBool(value) ? GAME_MOVIES_PC : GAME_MOVIES_PLAYSTATION;
    } else if (is("Parameters")) {
        CopyCut(settings->parameters, value);
    } else if (!is("Renderer")) { // the launcher writes it; the game has one renderer
        Note(ini, "unknown key %s, ignored", key);
    }
}

void ReadKey(IniReading& ini, PortSettings* settings, const char* section, const char* key, const char* value)
{
    const int action = ActionIndex(key);
    // "Enabled" in [Joystick] is a switch, not a binding, so it must not be refused as an unknown
    // action.
    const bool actionSection = strcasecmp(section, "Alternate Keys") == 0 || strcasecmp(section, "Keys") == 0 ||
                               (strcasecmp(section, "Joystick") == 0 && strcasecmp(key, "Enabled") != 0);
    // Past this return, action is a valid index wherever the binding arrays are written below; -1
    // would write in front of them.
    if (actionSection && action < 0) {
        Note(ini,
             "%s in [%s] is not Up, Down, Left, Right, Cross, Circle, Square, Triangle, L1, L2, R1, R2, "
             "Select or Start; ignored",
             key, section);
        return;
    }
    if (strcasecmp(section, "Alternate Keys") == 0) {
        CopyCut(settings->alternateKeys[action], value);
    } else if (strcasecmp(section, "Mouse") == 0) {
        ReadMouseKey(ini, settings, key, value);
    } else if (strcasecmp(section, "Joystick") == 0) {
        if (strcasecmp(key, "Enabled") == 0)
            settings->joystickEnabled = Settings_ParseBool(value);
        else
            CopyCut(settings->joystickBindings[action], value);
    } else if (strcasecmp(section, "Mods") == 0) {
        ReadModsKey(settings, key, value);
    } else if (strcasecmp(section, "Keys") == 0) {
        CopyCut(settings->keys[action], value);
    } else {
        // Keys above the first section header arrive here with an empty section, and so do keys
        // under a section with an unknown name.
        ReadGeneralKey(ini, settings, key, value);
    }
}

void DesktopDefaults(PortSettings* settings, const SettingsDesktopMode* desktop)
{
    settings->width = 1280;
    settings->height = 960;
    settings->refreshRate = 0;
    // A missing desktop mode or one below 640x480 keeps 1280x960. A refresh rate of 0 or 1 is
    // stored as 0.
    if (desktop && desktop->width >= 640 && desktop->height >= 480) {
        settings->width = desktop->width;
        settings->height = desktop->height;
        settings->refreshRate = desktop->refreshRate > 1 ? desktop->refreshRate : 0;
    }
}

} // namespace

void Settings_SetDefaults(PortSettings* settings, const SettingsDesktopMode* desktop)
{
    // Whatever is not set below stays 0 or empty, such as modCount, area and antialiasing.
    // Clearing by bytes requires PortSettings to remain a plain struct.
    std::memset(settings, 0, sizeof(*settings));
    settings->displayMode = DISPLAY_FULLSCREEN;
    DesktopDefaults(settings, desktop);
    settings->vsync = 1;
    settings->pillarboxing = 1;
    settings->noPuzzleRespawn = 1;
    settings->underworldChargers = 1;
    settings->focusGameWindow = 1;
    settings->debugMenu = 1;
    settings->logging = 1;
    settings->fpsLimit = 60;
    settings->discordPresence = 1;
    settings->mouseAttack = MOUSE_LEFT;
    settings->mouseTelekinesis = MOUSE_MIDDLE;
    settings->mouseAim = MOUSE_RIGHT;
    settings->joystickEnabled = 1;
    for (int i = 0; i < SETTINGS_ACTION_COUNT; ++i) {
        CopyCut(settings->keys[i], DEFAULT_KEYS[i]);
        CopyCut(settings->alternateKeys[i], DEFAULT_ALTERNATE_KEYS[i] ? DEFAULT_ALTERNATE_KEYS[i] : "");
        CopyCut(settings->joystickBindings[i], DEFAULT_JOYSTICK[i]);
    }
}

// The result points into text, which is shortened in place, so it lives only as long as that
// buffer. "\r\n" becomes empty: the leading loop leaves it, the trailing one removes it.
char* Settings_Trim(char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    size_t length = std::strlen(text);
    while (length > 0 && std::strchr(" \t\r\n", text[length - 1]))
        text[--length] = '\0';
    return text;
}

// Words other than the three below count as 0 unless they start with a number: "2" gives 1, "off"
// gives 0.
int Settings_ParseBool(const char* text)
{
    if (strcasecmp(text, "yes") == 0 || strcasecmp(text, "on") == 0 || strcasecmp(text, "true") == 0)
        return 1;
    return LeadingNumber(text) != 0;
}

// Returns 0 only when the file cannot be opened, with settings untouched; refused lines still give
// 1.
int Settings_ReadIni(PortSettings* settings, const char* path)
{
    FILE* file = RegularFile_Open(path, "r");
    if (!file)
        return 0;

    IniReading ini{path, 0, 0, 0, 0, 0};
    char section[SECTION_NAME_SIZE] = "";
    // A line of 600 characters arrives in pieces of 255, 255 and 90, and each piece is parsed by
    // itself as if it were a line.
    char buffer[LINE_PIECE + 1];
    // Bounded by the size, for a file that grows while it is read.
    const int64_t size = RegularFile_Size(file);
    bool lineCounted = false; // the line of this piece is counted as malformed already
    for (bool first = true, lineEnded = true; ftello(file) < size && std::fgets(buffer, sizeof(buffer), file);
         first = false) {
        // A piece of a longer line keeps its line's number, and the line is counted once.
        if (lineEnded) {
            ++ini.line;
            lineCounted = false;
        }
        lineEnded = std::strchr(buffer, '\n') != nullptr;
        // Editors that save UTF-8 may start the file with a byte-order mark.
        char* text = buffer;
        if (first && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0)
            text += 3;
        char* line = Settings_Trim(text);
        if (*line == '\0' || *line == '#' || *line == ';')
            continue;
        // A line starting with "[" is never read as a key, even with an "=" in it, and text after
        // the "]" is ignored. For keys the first "=" separates, so a value may contain more of
        // them.
        const char* close = *line == '[' ? std::strchr(line + 1, ']') : nullptr;
        char* equals = *line == '[' ? nullptr : std::strchr(line, '=');
        if (!close && !equals) {
            if (!lineCounted && ini.malformed++ == 0)
                ini.firstMalformed = ini.line;
            lineCounted = true;
            continue;
        }
        if (close) {
            // For "[Keys]" the bracket is 5 characters on, so 4 are copied. Longer names are cut
            // to 31, and blanks inside the brackets stay.
            std::snprintf(section, sizeof(section), "%.*s", static_cast<int>(close - line - 1), line + 1);
            continue;
        }
        *equals = '\0';
        ReadKey(ini, settings, section, Settings_Trim(line), Settings_Trim(equals + 1));
    }
    std::fclose(file);

    // Checked after the loop, so a key given several times is judged by its last value, and these
    // messages do not count towards MAX_NOTES.
    const int aa = settings->antialiasing;
    if (aa != 0 && aa != 2 && aa != 4 && aa != 8) {
        std::fprintf(stderr, "[brenmoriat] %s: Antialiasing = %d is not 0, 2, 4 or 8; 0 is used\n", path, aa);
        settings->antialiasing = 0;
    }
    // 0 is accepted and kept.
    if (settings->fpsLimit < 0) {
        std::fprintf(stderr, "[brenmoriat] %s: FPSLimit = %d is below 0; 30 is used\n", path, settings->fpsLimit);
        settings->fpsLimit = 30;
    }
    if (ini.malformed > 0)
        std::fprintf(stderr, "[brenmoriat] %s: %d %s neither a [section] nor key = value (from line %d), ignored\n",
                     path, ini.malformed, ini.malformed == 1 ? "line is" : "lines are", ini.firstMalformed);
    if (ini.unnoted > 0)
        std::fprintf(stderr, "[brenmoriat] %s: %d more keys or values ignored\n", path, ini.unnoted);
    return 1;
}

const char* Settings_DefaultKeyName(int action)
{
    return action >= 0 && action < SETTINGS_ACTION_COUNT ? DEFAULT_KEYS[action] : "";
}

const char* Settings_Printable(const char* text, char* out, int size)
{
    int at = 0;
    for (const char* c = text; *c && at < size - 1; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte != 0x7F) {
            out[at++] = *c;
            continue;
        }
        // An escape takes 4 characters plus the terminator. With a size of 6 it still fits at
        // position 1, but at position 2 the text ends there instead of with half an escape.
        if (at + 4 >= size)
            break;
        at += std::snprintf(out + at, size_t(size - at), "\\x%02X", byte);
    }
    if (size > 0)
        out[at] = '\0';
    return out;
}

void Settings_IniPath(char* buffer, int size)
{
    Port_ProgramFilePath(buffer, size, "brenmoriat.ini");
}
