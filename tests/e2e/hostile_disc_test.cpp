// The real program on the synthetic disc with one field of its data changed as an attacker
// would: each run goes on, or ends, with a clear line and no crash, and a close ends it at once.
#include "tests/e2e/game_run.h"

#include "common/archive_format.h"
#include "common/byte_order.h"
#include "engine/level/level.h"
#include "engine/level/model.h"
#include "engine/level/objects.h"
#include "platform/cradle/memory_card.h"
#include "tests/support/monster_area.h"
#include "tests/support/swim_crawl_area.h"
#include "tests/support/text_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace {

// A file of the disc whose words before relocation are offsets into its payload (after the
// header).
struct Payload {
    std::vector<uint8_t>& bytes;
    uint32_t header = Bigfile_CheckRelocations(bytes);
    uint32_t Size() const { return uint32_t(bytes.size()) - header; }
    uint32_t Word(uint32_t at) const { return ByteOrder_ReadLe32(bytes, header + at).value(); }
    void Put(uint32_t at, uint32_t value) { ByteOrder_WriteLe32(bytes, header + at, value); }
    void Put16(uint32_t at, uint16_t value) { ByteOrder_WriteLe16(bytes, header + at, value); }
};

std::function<void(std::vector<GameDiscFile>&)> Change(const std::string& path, std::function<void(Payload&)> change)
{
    return [path, change](std::vector<GameDiscFile>& files) {
        const auto file = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.path == path; });
        if (file == files.end())
            throw std::runtime_error("no file " + path);
        Payload payload{file->bytes};
        change(payload);
    };
}

TEST(HostileDisc, EachChangedRecordIsRefusedOnceAndTheCloseEndsTheRunAtOnce)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<GameDiscFile>&)> change;
        const char* line;     // said once
        const char* stopWhen; // the run has gone past the record (not reached by a run that ends itself)
        int exitCode = 0;     // 1: the start it asked for cannot be made, and the program says so
    };
    const Case cases[] = {
        {"the player's tuning record at its block's end",
         Change(GameDisc_ObjectPath("talvor"), [](Payload& p) { p.Put(offsetof(Object, data), p.Size()); }),
         "player object talvor__: the tuning record is short (its fields): birth refused\n", " frame 30 ", 1},
        {"the player's intro in no plane",
         Change(
             GameDisc_UnitPath("under1"),
             [](Payload& p) { p.bytes[p.header + p.Word(offsetof(Level, intros)) + offsetof(Intro, plane)] = 0xFF; }),
         "[brenmoriat] the start area 'under1' cannot be loaded: its unit file is malformed\n", " frame 30 ", 1},
        {"the player's intro named for no object",
         Change(GameDisc_UnitPath("under1"),
                [](Payload& p) { std::memcpy(&p.bytes[p.header + p.Word(offsetof(Level, intros))], "nobody", 7); }),
         "[brenmoriat] the start area 'under1' cannot be loaded: no player intro\n", " frame 30 ", 1},
        {"a segment of the player's model without a parent",
         Change(GameDisc_ObjectPath("talvor"),
                [](Payload& p) {
                    const uint32_t model = p.Word(p.Word(offsetof(Object, models)));
                    const uint32_t segments = p.Word(model + offsetof(Model, segments));
                    p.Put16(segments + 65 * sizeof(ModelSegment) + offsetof(ModelSegment, parent), 0xFFFF);
                }),
         nullptr, "frame 60 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDiscOptions options;
        options.changeFiles = c.change;
        GameFolder game(options);
        game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
        const ProcessResult r = game.Run(AREA_UNDER1, {{"BRENMORIAT_FIXEDSTEP", "1"}}, c.stopWhen, AREA_RUN_SECONDS);
        if (!c.exitCode) {
            EXPECT_NE(r.out.find(c.stopWhen), std::string::npos) << r.out << r.err;
        }
        if (c.line) {
            EXPECT_EQ(CountOf(r.out + r.err, c.line), 1u) << r.out << r.err;
        }
        // Ended by the close (or by itself), not by the time limit that follows it.
        EXPECT_EQ(r.err.find("still running after the signal to end"), std::string::npos) << r.err;
        if (c.exitCode) {
            EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
            // One refusal, with its reason: the unit's loader does not say it again.
            EXPECT_EQ(CountOf(r.out + r.err, "cannot be loaded"), 1u) << r.out << r.err;
            EXPECT_EQ(CountOf(r.out + r.err, c.line), 1u) << r.out << r.err;
            continue;
        }
        ExpectClosedCleanly(r, game);
    }
}

// What a player may hand the program by mistake, or an attacker on purpose: a card file that is
// no card, a start option twice or with a value that is none. Each is named once, the run goes
// on, and no byte of a card file the player named is lost, through the save the run makes.
TEST(HostileCommandLine, EachBadCardFileOrOptionIsNamedOnceAndNoCardFileIsCut)
{
    std::string card(MEMCARD_SIZE, '\0');
    MemCard_FormatImage(reinterpret_cast<uint8_t*>(card.data()));
    struct Case {
        const char* what;
        std::vector<std::string> arguments; // after the start area's
        std::string cardBytes;              // written to card.mcd, named by -memcard1 (empty: none)
        std::string line;                   // said once, on the standard error
        bool cardKept = true;
    };
    const std::string refused = "' is not a 128 KB card image\n";
    const Case cases[] = {
        {"a card with 4 KB more after it", {}, card + std::string(4096, '\x5A'), refused},
        {"the disc image", {}, "disc", refused},
        {"an erased card (all 0xFF)",
         {},
         std::string(MEMCARD_SIZE, '\xFF'),
         "' is not formatted (it does not begin \"MC\"): the card menus offer to format it, which rewrites its "
         "directory\n",
         false},
        {"a second -area",
         {"-area", "under2"},
         "",
         "the option -area is given again ('under2'), ignored: the first "
         "one counts\n"},
        {"a second -cd",
         {"-cd", "other.cue"},
         "",
         "the option -cd is given again ('other.cue'), ignored: the first "
         "one counts\n"},
        {"an ability mask that is no number",
         {"-abilities", "zz"},
         "",
         "the option -abilities takes a number such as 0x20, not 'zz': ignored\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
        std::vector<std::string> arguments = AREA_UNDER1;
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::string cardPath, before;
        if (!c.cardBytes.empty()) {
            cardPath = c.cardBytes == "disc" ? game.folder / "game.bin" : game.folder / "card.mcd";
            if (c.cardBytes != "disc")
                WriteTextFile(cardPath, c.cardBytes);
            before = ReadTextFile(cardPath);
            arguments.insert(arguments.end(), {"-memcard1", cardPath});
        }
        // In play: pause, down to save, into the card's page, and its first item twice.
        const std::string keys = "100:Escape:2,115:Down:2,125:Return:2,170:Return:2,240:Return:2";
        const ProcessResult r = game.Run(arguments, {{"BRENMORIAT_KEYS", keys}}, "frame 300 ", AREA_RUN_SECONDS);
        ExpectClosedCleanly(r, game);
        const std::string line = "[brenmoriat] " + (cardPath.empty() ? "" : "memcard: '" + cardPath) + c.line;
        EXPECT_EQ(CountOf(r.err, line), 1u) << r.out << r.err;
        EXPECT_NE(r.out.find("[brenmoriat] level under1: unit 1, player born\n"), std::string::npos) << r.out;
        if (!cardPath.empty() && c.cardKept) {
            EXPECT_EQ(ReadTextFile(cardPath), before) << "the card file was written";
            EXPECT_EQ(r.out.find("saved info written"), std::string::npos) << r.out;
        }
    }
}

// The intro of the monster area's monster in the unit's file.
Intro* MonsterIntro(Payload& p)
{
    auto* intros = reinterpret_cast<Intro*>(&p.bytes[p.header + p.Word(offsetof(Level, intros))]);
    for (uint32_t i = 0; i < p.Word(offsetof(Level, introCount)); ++i)
        if (intros[i].id == MONSTER_AREA_MONSTER_INTRO)
            return &intros[i];
    throw std::runtime_error("no monster intro");
}

// A record that leaves an intro without its instance, or a level without its player, says so in
// one line; a level without its player does not start.
TEST(HostileDisc, AnIntroOrAPlayerThatCannotBeBornIsSaidOnceAndNoLevelPlaysWithoutItsPlayer)
{
    struct Case {
        const char* what;
        std::function<void(GameDiscOptions&)> disc;
        std::vector<std::string> arguments;
        std::function<void(std::vector<GameDiscFile>&)> change;
        const char* line; // said once
        int exitCode = 0; // 1: the level cannot start
    };
    const auto monsterArea = [](GameDiscOptions& o) { o.monsterArea = MonsterAreaOptions{}; };
    const auto modules = [](GameDiscOptions& o) {
        o.moduleMonsters = true;
        o.monster = true;
    };
    const std::vector<std::string> mons = {"-area", MONSTER_AREA_UNIT, "-skipmenu", "-skiplogos"};
    const std::vector<std::string> modmon = {"-area", SWIM_CRAWL_UNIT, "-skipmenu", "-skiplogos"};
    const Case cases[] = {
        {"the monster's intro names an object the unit does not list", monsterArea, mons,
         Change(GameDisc_UnitPath(MONSTER_AREA_UNIT),
                [](Payload& p) { std::strcpy(MonsterIntro(p)->name, "nothere"); }),
         "[brenmoriat] objects: unit 11: 1 intro names no object the unit loads (the first: intro 2, 'nothere'): "
         "not born\n"},
        {"the monster's intro name fills its 16 bytes", monsterArea, mons,
         Change(GameDisc_UnitPath(MONSTER_AREA_UNIT),
                [](Payload& p) { std::memset(MonsterIntro(p)->name, 'g', sizeof(Intro::name)); }),
         "[brenmoriat] objects: unit 11: 1 intro names no object the unit loads (the first: intro 2, "
         "'gggggggggggggggg'): not born\n"},
        {"the monster's intro has the player's id", monsterArea, mons,
         Change(GameDisc_UnitPath(MONSTER_AREA_UNIT),
                [](Payload& p) { MonsterIntro(p)->id = MONSTER_AREA_PLAYER_INTRO; }),
         "[brenmoriat] objects: intro 1 (ghoul): its id is that of instance 'talvor': not born\n"},
        {"the crawler's module head over its attribute record", modules, modmon,
         Change(GameDisc_ObjectPath("wallcr"),
                [](Payload& p) { p.Put(offsetof(Object, moduleHead), p.Word(offsetof(Object, data))); }),
         "[brenmoriat] object wallcr did not load (its module head lies over its records): not asked for again in "
         "this level\n"},
        {"the crawler's module head over its own header", modules, modmon,
         Change(GameDisc_ObjectPath("wallcr"), [](Payload& p) { p.Put(offsetof(Object, moduleHead), 0); }),
         "[brenmoriat] object wallcr did not load (its module head lies over its header): not asked for again in "
         "this level\n"},
        {"the area's unit without a player intro", monsterArea, mons,
         Change(GameDisc_UnitPath(MONSTER_AREA_UNIT),
                [](Payload& p) {
                    auto* intros = reinterpret_cast<Intro*>(&p.bytes[p.header + p.Word(offsetof(Level, intros))]);
                    for (uint32_t i = 0; i < p.Word(offsetof(Level, introCount)); ++i)
                        if (intros[i].id == MONSTER_AREA_PLAYER_INTRO)
                            std::strcpy(intros[i].name, "nobody");
                }),
         "[brenmoriat] the start area 'mons1' cannot be loaded: no player intro\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDiscOptions options;
        c.disc(options);
        options.changeFiles = c.change;
        GameFolder game(options);
        game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
        const ProcessResult r = game.Run(c.arguments, {{"BRENMORIAT_FIXEDSTEP", "1"}}, "frame 60 ", AREA_RUN_SECONDS);
        EXPECT_EQ(CountOf(r.out + r.err, c.line), 1u) << r.out << r.err;
        // A head over the crawler's records is refused before the binding copies anything over them.
        EXPECT_EQ(r.out.find("overlay 'wallcr' bound"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("still running after the signal to end"), std::string::npos) << r.err;
        if (c.exitCode) {
            // Refused before any frame of play.
            EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
            EXPECT_EQ(CountOf(r.out + r.err, "cannot be loaded"), 1u) << r.out << r.err;
            EXPECT_EQ(r.out.find("game state 1\n"), std::string::npos) << r.out;
            continue;
        }
        EXPECT_NE(r.out.find("frame 60 "), std::string::npos) << r.out << r.err;
        ExpectClosedCleanly(r, game);
    }
}

} // namespace
