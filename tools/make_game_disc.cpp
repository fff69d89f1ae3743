// Writes our synthetic game disc (not the game's) for players: the archive with the argument file,
// font, menu pictures, menu sound bank, the movie and memory-card modules, the resident objects,
// the three-unit area, the monster area, the module monsters' areas, the hunt, burrow and
// possession rooms and the boss arenas with their objects and textures, the string table and the
// new-game movie; a cue sheet goes next to the image. Every unit gives a player who has not got
// the blade its gain at its first frames, so that a game has it once from wherever it starts; every
// floor is walled round but where it crosses into the next, and from under3 the crossings lead on
// to every other room of the disc (README.md's table says which edge leads where).
//
//   make_game_disc <image.bin>
//   make_game_disc --help
#include "tests/support/game_disc.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* USAGE = "usage: make_game_disc <image.bin>\n"
                              "Writes our synthetic test disc (not the game) to <image.bin>, and its cue sheet\n"
                              "next to it (<image>.cue). A name that starts with '-' is given as ./-name.\n"
                              "  -h, --help  show this text\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && argv[1][0] == '-') {
        std::fprintf(stderr, "[make_game_disc] unknown option '%s'\n%s", argv[1], USAGE);
        return 2;
    }
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs(USAGE, stderr);
        return 2;
    }
    try {
        const fs::path image = argv[1];
        const std::vector<uint8_t> bytes = GameDisc_Build(GameDisc_PlayerDisc()).Build();
        Disc_WriteFile(image.string(), bytes);
        fs::path cue = image;
        cue.replace_extension(".cue");
        Disc_WriteCueSheet(cue.string(), image.filename().string());
        std::printf("[make_game_disc] %s: our test disc, not the game; %zu sectors; %s\n", image.string().c_str(),
                    bytes.size() / DISC_SECTOR_SIZE, cue.string().c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[make_game_disc] %s\n", error.what());
        return 1;
    }
}
