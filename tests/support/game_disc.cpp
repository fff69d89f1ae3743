#include "tests/support/game_disc.h"

#include "engine/level/objects.h"
#include "tests/support/adpcm_encoder.h"
#include "tests/support/archive_writer.h"
#include "tests/support/front_end_pictures.h"
#include "tests/support/level_writer.h"
#include "tests/support/mdec_encoder.h"
#include "tests/support/object_writer.h"
#include "tests/support/player_object.h"
#include "tests/support/sound_banks.h"
#include "tests/support/test_files.h"

#include <cmath>
#include <map>

namespace {

constexpr int32_t LOCALE_TEXTS = 128;
constexpr uint16_t MENU_BANK_SERIAL = 1;
constexpr uint16_t MENU_BANK_ID = 1;
constexpr uint16_t MENU_SOUNDS[] = {1, 2, 3, 4}; // an even count: the .snf is whole words

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

ObjectDescription Generic(const std::string& name)
{
    ObjectDescription description;
    description.name = name;
    description.flags2 = OBJECT2_NO_SELF_ANIMATION;
    return description;
}

// A short fading tone of one sound-RAM block per sound, ended by the block's end flag.
std::vector<uint8_t> MenuSamples()
{
    std::vector<SmfSample> samples;
    for (uint16_t id : MENU_SOUNDS) {
        std::vector<int16_t> pcm(ADPCM_BLOCK_SAMPLES);
        for (int i = 0; i < ADPCM_BLOCK_SAMPLES; ++i)
            pcm[i] = static_cast<int16_t>(
                std::lround(8000.0 * std::sin(i * id * 0.4) * (ADPCM_BLOCK_SAMPLES - i) / ADPCM_BLOCK_SAMPLES));
        std::vector<uint8_t> blocks = Adpcm_EncodeBlocks(pcm);
        Adpcm_SetBlockFlags(blocks, 0, 1);
        samples.push_back({id, id, Test_Tone({}), blocks});
    }
    return Smf_Write(MENU_BANK_SERIAL, samples);
}

LevelDescription Unit(int32_t id, std::vector<LevelPortalEntry> portals)
{
    LevelDescription unit;
    unit.name = std::string(GAME_DISC_AREA) + std::to_string(id);
    unit.unitId = id;
    unit.portals = std::move(portals);
    unit.faces = {{{0, 0, 0}, false}};
    return unit;
}

// under1 -(portal 1)- under2 -(portal 2)- under3; the player starts in under1.
std::vector<LevelDescription> Units()
{
    std::vector<LevelDescription> units = {Unit(1, {{"under2,1", 1, 2, {100, 0, 0}}}),
                                           Unit(2, {{"under1,1", 1, 1, {0, 0, 0}}, {"under3,2", 2, 3, {500, 0, 0}}}),
                                           Unit(3, {{"under2,2", 2, 2, {0, 0, 0}}})};
    units[0].intros = {"talvor"};
    // The player stands on a floor around its intro.
    LevelWriter_AddFloor(units[0], 0, 2000);
    return units;
}

} // namespace

std::vector<uint8_t> GameDisc_ArgumentFile(const GameDiscOptions& options)
{
    std::vector<uint8_t> file = Bytes(options.startArea + (options.mainMenu ? " -MAINMENU" : "") + "\r\n");
    file.resize((file.size() + 3) / 4 * 4, 0);
    return file;
}

LocaleTable GameDisc_Locale()
{
    // The font has one case: the table's capitals stand for accented letters.
    static const std::map<int32_t, const char*> WORDS = {
        {14, "back"},          {24, "effects"},      {26, "no"},         {31, "options"},
        {33, "paused"},        {34, "press start"},  {37, "quit game?"}, {38, "quit"},
        {39, "resume"},        {41, "save"},         {44, "music"},      {45, "new game"},
        {49, "vibration off"}, {50, "vibration on"}, {51, "voice"},      {54, "yes"},
        {107, "loading"}};
    LocaleTable table;
    table.voiceLengths = {0};
    for (int32_t i = 0; i < LOCALE_TEXTS; ++i) {
        const auto word = WORDS.find(i);
        table.strings.push_back(word != WORDS.end() ? word->second : "text " + std::to_string(i));
    }
    return table;
}

std::string GameDisc_ObjectPath(const std::string& name)
{
    return "\\vael2\\object\\" + name + "\\" + name + ".drm";
}

std::string GameDisc_UnitPath(const std::string& unit)
{
    return std::string("\\vael2\\area\\") + GAME_DISC_AREA + "\\bin\\" + unit + ".drm";
}

std::vector<GameDiscFile> GameDisc_ArchiveFiles(const GameDiscOptions& options)
{
    std::vector<GameDiscFile> files = {
        {"", "\\vael2\\game\\psx\\vael2.arg", GameDisc_ArgumentFile(options)},
        {"", "\\vael2\\game\\font.tim", ReadableFont_Write()},
        {"", "\\vael2\\game\\psx\\mainmenu\\legal.tim",
         ScreenPicture_Write(GAME_DISC_LEGAL_COLOURS[0], GAME_DISC_LEGAL_COLOURS[1])},
        {"", "\\vael2\\game\\psx\\loading.tim",
         ScreenPicture_Write(GAME_DISC_LOADING_COLOURS[0], GAME_DISC_LOADING_COLOURS[1])},
        {"", "\\vael2\\sfx\\object\\mainmenu\\mainmenu.snf", Snf_Write(MENU_BANK_SERIAL, MENU_BANK_ID, MENU_SOUNDS)},
        {"", "\\vael2\\sfx\\object\\mainmenu\\mainmenu.smf", MenuSamples()},
        {"Menustuff", "\\vael2\\game\\psx\\frontend\\title1.tim",
         ScreenPicture_Write(GAME_DISC_TITLE_COLOURS[0], GAME_DISC_TITLE_COLOURS[1])},
        {"Menustuff", "\\vael2\\game\\psx\\bkgdmenu.tim",
         ScreenPicture_Write(GAME_DISC_MENU_COLOURS[0], GAME_DISC_MENU_COLOURS[1])},
        {"Menustuff", "\\vael2\\game\\psx\\frontend\\faces.tim", FacesFile_Write()},
    };
    for (const char* name : GAME_DISC_MODULE_OBJECTS) {
        ObjectDescription module = Generic(name);
        module.moduleBytes = GAME_DISC_MODULE_BYTES;
        files.push_back({"", GameDisc_ObjectPath(name), ObjectWriter_Build(module)});
    }
    for (const char* name : GAME_DISC_RESIDENT_OBJECTS) {
        ObjectDescription object = Generic(name);
        // A level start's objects stay when the level's own objects are sorted out.
        object.flags |= OBJECT_RESIDENT;
        if (std::string(name) == "talvor") {
            object = PlayerObject_Description();
            object.flags |= OBJECT_RESIDENT;
        }
        files.push_back({"", GameDisc_ObjectPath(name), ObjectWriter_Build(object)});
    }
    for (const LevelDescription& unit : Units())
        files.push_back({GAME_DISC_AREA, GameDisc_UnitPath(unit.name), LevelWriter_Build(unit)});
    return files;
}

DiscWriter GameDisc_Build(const GameDiscOptions& options)
{
    ArchiveWriter archive;
    for (const GameDiscFile& file : GameDisc_ArchiveFiles(options)) {
        if (file.area.empty())
            archive.AddFile(file.path, file.bytes);
        else
            archive.AddAreaFile(file.area, file.path, file.bytes);
    }
    DiscWriter disc;
    archive.WriteTo(disc);
    disc.AddFile(GAME_DISC_LOCALE, LocaleTable_Write(GameDisc_Locale()));
    const auto movie = [](int32_t frames = GAME_DISC_MOVIE_FRAMES) {
        return MdecEncoder_FlatMovie(std::vector<MdecMovieFrame>(size_t(frames), {320, 240, -1, 10}), 8);
    };
    if (options.introMovie)
        disc.AddSectors(GAME_DISC_MOVIE, movie());
    if (options.logoMovie)
        disc.AddSectors(GAME_DISC_LOGO_MOVIE, movie(GAME_DISC_LOGO_MOVIE_FRAMES));
    if (options.inGameMovie >= 0)
        disc.AddSectors("\\CHRONO" + std::to_string(options.inGameMovie) + ".STR;1", movie());
    return disc;
}

void GameDisc_WriteProgramFolder(const std::string& folder, const GameDiscOptions& options)
{
    GameDisc_Build(options).WriteImage(folder + "/game.bin");
    Disc_WriteCueSheet(folder + "/game.cue", "game.bin");
    WriteTextFile(folder + "/brenmoriat.ini", "Logging=0\nDisplay=Windowed\nResolution=640x480\n");
}
