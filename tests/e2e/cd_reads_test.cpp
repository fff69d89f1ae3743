// The emulated CD in the real program on our synthetic game disc: the loads of the main menu
// and of play stop the drive at the end of each file, so its head never runs off the disc.
#include "tests/e2e/game_run.h"
#include "tests/support/text_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The head positions of the CD's state lines, and the image's sector count from its log line.
struct CdTrace {
    int sectorCount = -1;
    std::vector<int> heads;
};

CdTrace ReadCdTrace(const std::string& out)
{
    CdTrace trace;
    std::vector<std::string> match;
    if (TextPattern("image, sector size: 2352, frames: ([0-9]+)\n").Search(out, &match))
        trace.sectorCount = std::stoi(match[1]);
    for (const std::vector<std::string>& head :
         TextPattern("\n\\[cd\\] reading [01] streaming [01] lba (-?[0-9]+) ").SearchAll(out))
        trace.heads.push_back(std::stoi(head[1]));
    return trace;
}

TEST(GameCdReads, TheHeadStaysOnTheDiscInTheMenuAndInPlay)
{
    GameFolder game;
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string until;
    } runs[] = {
        {"menu", {"-skiplogos"}, "frame 60 mode 4 "},
        {"play", {"-area", "under1", "-skipmenu", "-skiplogos"}, "frame 60 mode 0 "},
    };
    for (const auto& run : runs) {
        const ProcessResult r = game.Run(run.arguments, {}, run.until);
        ExpectClosedCleanly(r, game);
        const CdTrace trace = ReadCdTrace(r.out);
        ASSERT_GT(trace.sectorCount, 0) << run.name << "\n" << r.out;
        ASSERT_GE(trace.heads.size(), 6u) << run.name << "\n" << r.out;
        EXPECT_LE(*std::max_element(trace.heads.begin(), trace.heads.end()), trace.sectorCount) << run.name << "\n"
                                                                                                << r.out;
    }
}

} // namespace
