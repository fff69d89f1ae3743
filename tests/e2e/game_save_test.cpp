// A game saved through the card menus of the pause menu, then loaded back through the main
// menu's card pages by a second run of the program in the same folder, on its memory-card file.
#include "tests/e2e/game_run.h"
#include "tests/support/text_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Each run's bound: under ThreadSanitizer on a busy 2-core machine the first took 120 s to frame 190.
constexpr int SAVE_RUN_SECONDS = 280;

// The line a save or a load writes: the bytes of the records and the game clock they hold.
std::string SaveLine(const std::string& out, const std::string& what)
{
    std::vector<std::string> match;
    const TextPattern line("\\[brenmoriat\\] " + what + ": ([0-9]+ bytes of records, game clock [0-9]+ ms)\n");
    return line.Search(out, &match) ? match[1] : "";
}

TEST(GameSave, ASaveMadeInPlayIsLoadedByTheNextRunThroughTheMainMenu)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    // In play once the level has faded in: pause, down to save; the empty card's save page offers
    // a new save (selected), and the saved page its OK.
    const std::string saveKeys = "100:Escape:2,115:Down:2,125:Return:2,170:Return:2,240:Return:2";
    const ProcessResult first = game.Run({"-area", "under1", "-skipmenu", "-skiplogos"},
                                         {{"BRENMORIAT_KEYS", saveKeys}}, "frame 300 ", SAVE_RUN_SECONDS);
    ExpectClosedCleanly(first, game);
    ExpectInOrder(first.out, {"[brenmoriat] game state 1\n", "key down Return at frame 125\n",
                              "[brenmoriat] memcard: created '" + game.folder / "memcard1.mcd" + "'\n",
                              "key down Return at frame 170\n", "SetName: ", "vael a\n",
                              "[brenmoriat] saved info written: ", "key down Return at frame 240\n"});
    const std::string saved = SaveLine(first.out, "saved info written");
    ASSERT_NE(saved, "") << first.out;
    // The saved page let streaming go again: no state line after it holds game flag 0x800.
    const size_t savedPage = first.out.find("key down Return at frame 240");
    ASSERT_NE(savedPage, std::string::npos);
    const std::string afterSave = StateTrace(first.out.substr(savedPage));
    EXPECT_FALSE(TextPattern("flags [0-9a-f]{5}[89a-f]").Search(afterSave)) << afterSave;

    // From the title: start, new game opens the card's load page, whose default is a new game:
    // up to the save and load it.
    const std::string loadKeys = "60:Return:2,110:Return:2,150:Up:2,170:Return:2";
    const ProcessResult second =
        game.Run({"-skiplogos"}, {{"BRENMORIAT_KEYS", loadKeys}}, "frame 300 ", SAVE_RUN_SECONDS);
    ExpectClosedCleanly(second, game);
    EXPECT_EQ(second.out.find("memcard: created"), std::string::npos) << second.out;
    ExpectInOrder(second.out, {"[brenmoriat] game state 9\n", "key down Return at frame 110\n",
                               "[brenmoriat] overlay 'mcardx' bound\n", "key down Return at frame 170\n",
                               "[brenmoriat] saved game loaded: ", "[brenmoriat] game state 2\n",
                               "[brenmoriat] level under1: unit 1, player born\n", "[brenmoriat] game state 1\n"});
    EXPECT_EQ(SaveLine(second.out, "saved game loaded"), saved) << second.out;
    EXPECT_TRUE(TextPattern("frame 300 mode 0 .* unit 1\n").Search(StateTrace(second.out))) << second.out;
}

// A saved game whose killed set has every bit on has the player's own intro killed: loading it
// leaves no player to play, so the game says so once and goes back to the title.
TEST(GameSave, ASavedGameThatKillsThePlayersIntroGoesBackToTheTitleWithItsLine)
{
    GameFolder game;
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    const std::string saveKeys = "100:Escape:2,115:Down:2,125:Return:2,170:Return:2,240:Return:2";
    const ProcessResult first = game.Run({"-area", "under1", "-skipmenu", "-skiplogos"},
                                         {{"BRENMORIAT_KEYS", saveKeys}}, "frame 300 ", SAVE_RUN_SECONDS);
    ExpectClosedCleanly(first, game);
    ASSERT_NE(SaveLine(first.out, "saved info written"), "") << first.out;

    // The killed set's record {type 4, 209 words}, after the card's directory block.
    const std::string card = game.folder / "memcard1.mcd";
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(card, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    constexpr size_t DIRECTORY = 8192, KILLED_BITS = 832;
    std::vector<size_t> killed;
    for (size_t i = DIRECTORY; i + 2 + KILLED_BITS <= bytes.size(); i += 4)
        if (bytes[i] == 4 && bytes[i + 1] == 209)
            killed.push_back(i);
    ASSERT_EQ(killed.size(), 1u);
    std::fill_n(bytes.begin() + long(killed[0] + 2), KILLED_BITS, uint8_t(0xFF));
    {
        std::ofstream out(card, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    const std::string loadKeys = "60:Return:2,110:Return:2,150:Up:2,170:Return:2";
    const ProcessResult second =
        game.Run({"-skiplogos"}, {{"BRENMORIAT_KEYS", loadKeys}}, "frame 300 ", SAVE_RUN_SECONDS);
    ExpectClosedCleanly(second, game);
    const std::string why = "[brenmoriat] area 'under1' cannot be loaded (the saved game has the player's intro "
                            "killed): back to the title\n";
    EXPECT_EQ(CountOf(second.out + second.err, why), 1u) << second.out << second.err;
    ExpectInOrder(second.out,
                  {"[brenmoriat] saved game loaded: ", "[brenmoriat] game state 2\n", "[brenmoriat] game state 1\n",
                   "[brenmoriat] game state 8\n", "[brenmoriat] game state 9\n"});
    EXPECT_EQ(second.out.find("player born"), std::string::npos) << second.out;
}

} // namespace
