#include "tests/e2e/game_run.h"
#include "tests/support/text_pattern.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

GameFolder::GameFolder(const GameDiscOptions& options)
{
    GameDisc_WriteProgramFolder(folder.path(), options);
}

ProcessResult GameFolder::Run(std::vector<std::string> arguments, std::map<std::string, std::string> environment,
                              const std::string& stopWhenOutputHas) const
{
    arguments.insert(arguments.begin(), {"-cd", folder / "game.cue"});
    environment.emplace("SDL_AUDIODRIVER", "dummy");
    environment.emplace("BRENMORIAT_NOPAUSE", "1");
    environment.emplace("BRENMORIAT_STATETRACE", "10");
    return RunProgramUntil(program, arguments, environment, folder.path(), {stopWhenOutputHas, 60});
}

void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << "'" << part << "' after offset " << at << " in:\n" << text;
        at = found + part.size();
    }
}

void ExpectClosedCleanly(const ProcessResult& r, const GameFolder& game)
{
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("[brenmoriat] exit() called\n"), std::string::npos) << r.err;
    EXPECT_NE(ReadTextFile(game.folder / "Brenmoriat.log").find("---- LOG CLOSED ----\n"), std::string::npos);
}

std::string StateTrace(const std::string& out)
{
    std::istringstream lines(out);
    std::string trace, line;
    const TextPattern time("^\\[state\\] t [0-9]+ ");
    while (std::getline(lines, line))
        if (line.rfind("[state] ", 0) == 0)
            trace += time.Replace(line, "[state] ") + "\n";
    return trace;
}

bool NearColour(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 8)
            return false;
    return true;
}
