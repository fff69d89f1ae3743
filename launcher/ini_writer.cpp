/*
 * Turns a settings record into the whole text of brenmoriat.ini and puts it in place of the old
 * file. Ini_WriteSettings first lets Ini_FindUnsafeValue refuse the record, then has
 * FormatSettings build the text in memory, and only after that makes a file. Put escapes nothing,
 * so the format depends on the checks made before it. ModNameFault judges mod names both for the
 * text and for the player's message, so the two agree on what is left out.
 */
#include "launcher/ini_writer.h"

#include "common/replace_file.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* DISPLAY_NAMES[] = {"Windowed", "Fullscreen", "Borderless"};
constexpr const char* SKIP_INTROS_NAMES[] = {"None", "Menu", "Game"};
constexpr const char* MOUSE_NAMES[] = {"None", "Left", "Middle", "Right", "X1", "X2"};

// The record's fields are filled by our own code, but a name past the table would be a read
// outside it: such a value is written as the reader's fallback (the first name).
template <size_t N> const char* NameOf(const char* const (&names)[N], int32_t value)
{
    // Both ends are tested before the index is used. With the six mouse names, 5 gives "X2", while
    // 6 and -1 both give "None".
    return value >= 0 && value < static_cast<int32_t>(N) ? names[value] : names[0];
}

const char* YesNo(int32_t value)
{
    return value ? "Yes" : "No";
}

// A text field as stored: up to its terminator, never past its size.
template <size_t N> std::string_view Text(const char (&field)[N])
{
    // The view points into the record and copies nothing, so it must not outlive the record.
    // strnlen stops at N when a full field has no terminator.
    return std::string_view(field, strnlen(field, N));
}

void Put(std::string& out, std::string_view key, std::string_view value)
{
    // Key and value go out as they are. A line break in either would start a new line of the file,
    // so it must have been ruled out before.
    out.append(key).append("=").append(value).append("\n");
}

void PutNumber(std::string& out, std::string_view key, int32_t value)
{
    Put(out, key, std::to_string(value));
}

void Section(std::string& out, const char* name)
{
    out.append("\n[").append(name).append("]\n");
}

void PutActions(std::string& out, const char (&names)[SETTINGS_ACTION_COUNT][SETTINGS_BINDING_SIZE])
{
    // The action names are the keys in all three binding sections, so only the section header
    // tells the tables apart. An empty binding still gets its line.
    for (int i = 0; i < SETTINGS_ACTION_COUNT; ++i)
        Put(out, SETTINGS_ACTION_NAMES[i], Text(names[i]));
}

const char* ModNameFault(std::string_view name);

std::string FormatSettings(const PortSettings& s)
{
    std::string out = "; Brenmoriat settings, written by the launcher\n\n[Display]\n";
    Put(out, "Display", NameOf(DISPLAY_NAMES, s.displayMode));
    // Three numbers of up to 11 characters, "x", "@" and the terminator need 36 bytes at most.
    // 1280, 720 and 60 give "1280x720@60"; a refresh rate below 1 leaves out the "@" part.
    char resolution[48];
    if (s.refreshRate >= 1)
        std::snprintf(resolution, sizeof(resolution), "%dx%d@%d", s.width, s.height, s.refreshRate);
    else
        std::snprintf(resolution, sizeof(resolution), "%dx%d", s.width, s.height);
    Put(out, "Resolution", resolution);
    Put(out, "Scaling", s.scaling ? "Bilinear" : "Nearest");
    Put(out, "Renderer", "OpenGL");
    Put(out, "VSync", YesNo(s.vsync));
    Put(out, "Pillarboxing", YesNo(s.pillarboxing));
    Put(out, "DisableLetterboxing", YesNo(s.disableLetterboxing));
    Put(out, "UnderworldChargers", YesNo(s.underworldChargers));
    Put(out, "ForgivingAbbeyJumps", YesNo(s.forgivingAbbeyJumps));
    Put(out, "FocusGameWindow", YesNo(s.focusGameWindow));
    Put(out, "NoPuzzleRespawn", YesNo(s.noPuzzleRespawn));
    Put(out, "Filtering", s.filtering ? "Bilinear" : "Off");
    Put(out, "PGXP", YesNo(s.pgxp));
    PutNumber(out, "Antialiasing", s.antialiasing);

    Section(out, "Game");
    Put(out, "Area", Text(s.area));
    Put(out, "EarlierAreas", Text(s.earlierAreas));
    Put(out, "SkipIntros", NameOf(SKIP_INTROS_NAMES, s.skipIntros));
    Put(out, "Dithering", s.dithering ? "On" : "Off");
    Put(out, "PreloadChunks", YesNo(s.preloadChunks));
    Put(out, "DebugMenu", YesNo(s.debugMenu));
    Put(out, "Logging", YesNo(s.logging));
    PutNumber(out, "FPSLimit", s.fpsLimit);
    Put(out, "DiscordPresence", YesNo(s.discordPresence));
    Put(out, "DreamcastModels", YesNo(s.dreamcastModels));
    Put(out, "ProtoAssets", YesNo(s.protoAssets));
    Put(out, "GameMovies", s.gameMovies == GAME_MOVIES_DC ? "DC" : s.gameMovies == GAME_MOVIES_PC ? "PC" : "PSX");
    Put(out, "Parameters", Text(s.parameters));

    Section(out, "Mods");
    Put(out, "GM2Intro", YesNo(s.gm2Intro));
    // The count is brought into 0 to SETTINGS_MAX_MODS before it is used as a bound: -1 writes no
    // mods, and a count too large stops at the end of the array.
    const int modCount = s.modCount < 0 ? 0 : s.modCount > SETTINGS_MAX_MODS ? SETTINGS_MAX_MODS : s.modCount;
    for (int i = 0; i < modCount; ++i)
        if (!ModNameFault(Text(s.mods[i])))
            Put(out, Text(s.mods[i]), "Yes");

    Section(out, "Keys");
    PutActions(out, s.keys);
    Section(out, "Alternate Keys");
    PutActions(out, s.alternateKeys);
    Section(out, "Mouse");
    Put(out, "Attack", NameOf(MOUSE_NAMES, s.mouseAttack));
    Put(out, "Telekinesis", NameOf(MOUSE_NAMES, s.mouseTelekinesis));
    Put(out, "Aim", NameOf(MOUSE_NAMES, s.mouseAim));
    Put(out, "InvertAim", YesNo(s.invertAim));
    Section(out, "Joystick");
    Put(out, "Enabled", YesNo(s.joystickEnabled));
    PutActions(out, s.joystickBindings);
    return out;
}

void Say(char* message, int size, const char* format, ...)
{
    // Ini_WriteSettings wants only the verdict and passes no buffer. Otherwise vsnprintf cuts a
    // long message to size and still terminates it.
    if (!message || size <= 0)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, size, format, args);
    va_end(args);
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A mod folder name is written as a key: it must come back as the same key of the [Mods] section.
const char* ModNameFault(std::string_view name)
{
    // This test comes first because later ones read the first and last characters, which an empty
    // view does not have. Each reason is worded to follow the colon in Ini_FindLeftOutMod's
    // message.
    if (name.empty())
        return "it is empty";
    if (HasLineBreak(name))
        return "it holds a line break";
    if (name.find('=') != std::string_view::npos)
        return "it holds \"=\"";
    if (name[0] == '[' || name[0] == ';' || name[0] == '#')
        return "it begins with \"[\", \";\" or \"#\"";
    if (IsBlank(name.front()) || IsBlank(name.back()))
        return "it begins or ends with a blank";
    // The size is compared too, as eight characters alone would also match a longer name:
    // "gm2intro" is refused, "GM2Intro2" is kept.
    if (name.size() == 8 && strncasecmp(name.data(), "GM2Intro", 8) == 0)
        return "it is the built-in mod's key GM2Intro";
    return nullptr;
}

struct TextField {
    const char* key;
    std::string_view value;
};

} // namespace

int Ini_FindUnsafeValue(const PortSettings* settings, char* message, int messageSize)
{
    // Parameters is reached below as fields[2], so its place in this list matters.
    const TextField fields[] = {
        {"Area", Text(settings->area)},
        {"EarlierAreas", Text(settings->earlierAreas)},
        {"Parameters", Text(settings->parameters)},
    };
    for (const TextField& field : fields) {
        if (HasLineBreak(field.value)) {
            Say(message, messageSize, "The %s setting holds a line break, which brenmoriat.ini cannot keep.",
                field.key);
            return 1;
        }
    }
    // A longer line would be read in pieces, and a piece holding "=" would set another key.
    if (fields[2].value.size() > INI_PARAMETERS_ROOM) {
        Say(message, messageSize, "The Parameters setting is longer than the %d characters brenmoriat.ini can keep.",
            INI_PARAMETERS_ROOM);
        return 1;
    }
    // The row size stays in the pointer type, where Text finds its limit. The number of rows does
    // not, so the loop supplies it.
    const char(*const bindings[])[SETTINGS_BINDING_SIZE] = {settings->keys, settings->alternateKeys,
                                                            settings->joystickBindings};
    for (const auto* table : bindings) {
        for (int i = 0; i < SETTINGS_ACTION_COUNT; ++i) {
            if (HasLineBreak(Text(table[i]))) {
                Say(message, messageSize, "The binding of %s holds a line break, which brenmoriat.ini cannot keep.",
                    SETTINGS_ACTION_NAMES[i]);
                return 1;
            }
        }
    }
    return 0;
}

int Ini_FindLeftOutMod(const PortSettings* settings, char* message, int messageSize)
{
    for (int i = 0; i < settings->modCount && i < SETTINGS_MAX_MODS; ++i) {
        const std::string_view name = Text(settings->mods[i]);
        if (const char* fault = ModNameFault(name)) {
            Say(message, messageSize,
                "The mod folder \"%.*s\" cannot be kept in brenmoriat.ini: %s. It is left out; rename the folder "
                "to use it.",
                static_cast<int>(name.size()), name.data(), fault);
            return 1;
        }
    }
    return 0;
}

int Ini_WriteSettings(const PortSettings* settings, const char* path)
{
    if (Ini_FindUnsafeValue(settings, nullptr, 0))
        return 0;
    const std::string text = FormatSettings(*settings);

    char target[PATH_MAX];
    if (!ReplaceFile_Target(path, target, sizeof(target)))
        return 0;
    char temporary[PATH_MAX + 16];
    // mkstemp needs the six X at the end, so a name cut short is given up. Building on the full
    // target path puts the temporary file in the same directory, where a rename can replace the
    // target.
    if (std::snprintf(temporary, sizeof(temporary), "%s.XXXXXX", target) >= static_cast<int>(sizeof(temporary)))
        return 0;
    const int descriptor = mkstemp(temporary);
    if (descriptor < 0)
        return 0;
    // mkstemp makes the file private; the settings file keeps the mode of the one it replaces.
    struct stat old;
    // The mask drops the file type bits: 0100600 becomes 0600. With no old file to ask, the mode
    // is 0644.
    const mode_t mode = stat(target, &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (fchmod(descriptor, mode) != 0) {
        close(descriptor);
        unlink(temporary);
        return 0;
    }
    // Nothing here closes the descriptor or removes the temporary file after this call; both are
    // handed over.
    return ReplaceFile_Commit(descriptor, temporary, target, text.data(), text.size()) ? 1 : 0;
}
