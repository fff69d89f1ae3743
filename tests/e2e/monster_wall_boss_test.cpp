// The wall boss's fight in its own unit of the synthetic disc: the boss and its two heads load
// as bound modules and are born from their intros; a head struck down by the player's blade, which
// has the boss launch a projectile, and that projectile lit and thrown back at the boss, which hurts
// it; after a feed, the other head struck down from behind, which has the boss launch its next
// projectile, and that one lit and thrown back too, for the boss's second hurt; then the blade on the
// boss, which has it launch its third, and that one thrown back lit for its last hit: the unit's
// event, once query 30 says the boss is spent, orders its defeat, which ends the heads with it (the
// monster lines of the state trace); and the fight lost: the player who fights back at a head's
// front struck down in the material plane, then by the floor part in the spectral plane until the
// player dies.
#include "tests/e2e/boss_pixels.h"
#include "tests/e2e/game_run.h"
#include "tests/support/monster_writer.h"
#include "tests/support/wall_boss_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

constexpr int WALL_BOSS_RUN_SECONDS = 280;
constexpr int32_t DEAD = 23;
// What one blow of a head costs the player, less a little for the drain counted against it.
constexpr int32_t WALL_HEAD_BLOW = 15000;
constexpr int32_t WALL_BOSS_LEAST_PIXELS = 100;

// The boss's pixels in the small window's capture of that frame.
void ExpectBossInShot(const GameFolder& game, int32_t frame, const char* why)
{
    const CaptureShot shot = LoadCaptureShot(game.folder / ("shot_" + std::to_string(frame) + ".bmp"));
    ASSERT_EQ(shot.pixels.size(), size_t(AREA_WINDOW_W * AREA_WINDOW_H)) << "frame " << frame;
    EXPECT_GE(BossPixels(shot), WALL_BOSS_LEAST_PIXELS) << why;
}

// The fight's disc: the arena's scripted hurts are off, so only the play hurts the boss.
GameDiscOptions WallBossFightDisc()
{
    GameDiscOptions options;
    options.wallBoss = true;
    return options;
}

constexpr int32_t NOTHING_WATCHED = -1;

// A fight played in the arena by the player's keys, on the fixed step in the small window, traced
// every 5 frames to the given frame, one frame captured and one instance watched; the blade (the
// 0x8 ability) given from the start unless asked otherwise.
ProcessResult PlayWallBossFight(GameFolder& game, const std::string& keys, int32_t frames, int32_t shot,
                                int32_t watched, bool blade = true)
{
    game.SetWindow(AREA_WINDOW_W, AREA_WINDOW_H);
    std::vector<std::string> args = {"-area", WALL_BOSS_AREA_UNIT, "-skipmenu", "-skiplogos"};
    if (blade) {
        args.push_back("-abilities");
        args.push_back("0x8");
    }
    std::map<std::string, std::string> env = {{"BRENMORIAT_KEYS", keys},
                                              {"BRENMORIAT_STATETRACE", "5"},
                                              {"BRENMORIAT_FIXEDSTEP", "1"},
                                              {"BRENMORIAT_SHOT_FRAMES", std::to_string(shot)}};
    if (watched != NOTHING_WATCHED)
        env["BRENMORIAT_STATEWATCH"] = std::to_string(watched);
    return game.Run(args, env, "frame " + std::to_string(frames) + " ", WALL_BOSS_RUN_SECONDS);
}

constexpr int32_t RETRACTED = 8;
constexpr int32_t ATTACKING = 6;
// The player comes round behind the heads (left, up past them, then right) and swings the blade at
// the nearer one's back, out of its blow's way; later it walks on to where the boss's projectile
// came down and lifts it.
const std::string HEAD_FIGHT_KEYS = "30:A:34,80:W:60,155:D:27,187:V:3,202:V:3,217:V:3,360:D:30,395:V:3";
constexpr int32_t HEAD_FIGHT_SWING = 187;
constexpr int32_t HEAD_FIGHT_LIFT = 395;
constexpr int32_t HEAD_FIGHT_FRAMES = 470;
// The first instance born in the fight after the floor part and the player's blade: the boss's
// projectile.
constexpr int32_t FIRST_PROJECTILE_ID = 8195;

// A head struck down by the blade in play: it dies, the other head is ordered back while the boss
// pauses over the loss, then resumes; the boss, asking itself for a projectile after the pause,
// makes one at its hand and launches it. Its launch climbs (z grows upward, and the launch
// accelerates it up): the alcove's roof stops it and it drops to the floor before the boss, where
// the player walks up and lifts it.
TEST(MonsterWallBoss, AHeadStruckDownByTheBladeHasTheBossLaunchAProjectileTheRoofDropsWhereThePlayerLiftsIt)
{
    GameFolder game(WallBossFightDisc());
    const ProcessResult run =
        PlayWallBossFight(game, HEAD_FIGHT_KEYS, HEAD_FIGHT_FRAMES, HEAD_FIGHT_SWING, FIRST_PROJECTILE_ID);
    ExpectClosedCleanly(run, game);
    ExpectBossInShot(game, HEAD_FIGHT_SWING, "the boss beyond the head at the swing");
    const std::vector<MonsterLine> struck = MonsterTrace(run.out, WALL_BOSS_AREA_HEAD_INTROS[0]);
    const std::vector<MonsterLine> other = MonsterTrace(run.out, WALL_BOSS_AREA_HEAD_INTROS[1]);
    ASSERT_FALSE(struck.empty()) << run.out;
    ASSERT_FALSE(other.empty()) << run.out;
    int32_t died = -1, retracted = -1, resumed = -1;
    for (const MonsterLine& line : struck)
        if (line.state == DEAD && died < 0)
            died = line.frame;
    for (const MonsterLine& line : other) {
        if (line.state == RETRACTED && retracted < 0)
            retracted = line.frame;
        if (retracted >= 0 && line.state != RETRACTED && resumed < 0)
            resumed = line.frame;
    }
    ASSERT_GT(died, HEAD_FIGHT_SWING) << run.out;
    EXPECT_EQ(struck.back().state, DEAD);
    EXPECT_GE(retracted, died) << run.out;
    ASSERT_GT(resumed, retracted) << run.out;
    // Behind the heads the player met no blow.
    EXPECT_LE(HealthLostBeyondDrain(run.out, 0, HEAD_FIGHT_LIFT), 0) << run.out;
    // The projectile: none before the loss; born at the boss, up under the roof, then at rest on
    // the floor before the boss, never above the roof.
    int32_t born = -1, landed = -1, lifted = -1, highest = INT32_MIN;
    PlayerLine first, down;
    for (const int32_t frame : StateFrames(run.out)) {
        const PlayerLine line = PlayerAt(run.out, frame);
        if (!line.hasWatch)
            continue;
        if (born < 0) {
            born = frame;
            first = line;
        }
        if (frame < HEAD_FIGHT_LIFT) {
            highest = std::max(highest, line.watch[2]);
            if (landed < 0 && line.watch[2] <= 4) {
                landed = frame;
                down = line;
            }
        } else if (lifted < 0 && line.watch[2] > 200) {
            lifted = frame;
        }
    }
    ASSERT_GT(born, died) << run.out;
    EXPECT_NEAR(first.watch[0], WALL_BOSS_AREA_BOSS_AT[0], 200) << run.out;
    EXPECT_NEAR(first.watch[1], WALL_BOSS_AREA_BOSS_AT[1], 200) << run.out;
    EXPECT_GT(highest, WALL_BOSS_AREA_ROOF_Z / 2) << "it climbs";
    EXPECT_LE(highest, WALL_BOSS_AREA_ROOF_Z) << "the roof stops it";
    ASSERT_GT(landed, born) << run.out;
    EXPECT_NEAR(down.watch[0], WALL_BOSS_AREA_BOSS_AT[0], 300) << run.out;
    EXPECT_GT(down.watch[1], WALL_BOSS_AREA_ROOF_FRONT_Y);
    EXPECT_LT(down.watch[1], WALL_BOSS_AREA_WALL_Y);
    for (int32_t frame = landed; frame < HEAD_FIGHT_LIFT; frame += 5)
        EXPECT_EQ(PlayerAt(run.out, frame).watch[1], down.watch[1]) << "at rest, frame " << frame;
    // Lifted: in the player's hands, over the player.
    ASSERT_GT(lifted, HEAD_FIGHT_LIFT) << run.out;
    const PlayerLine held = PlayerAt(run.out, HEAD_FIGHT_FRAMES - 10);
    const StateLine player = StateAt(run.out, HEAD_FIGHT_FRAMES - 10);
    EXPECT_NEAR(held.watch[0], player.player[0], 100) << run.out;
    EXPECT_NEAR(held.watch[1], player.player[1], 100) << run.out;
    EXPECT_GT(held.watch[2], player.player[2] + 200);
}

// Lifted after the head's loss, the projectile is carried past the fire, which lights it, to
// where the boss stands ahead beyond the heads, and thrown: the throw is aimed at the boss, the lit
// projectile bursts on its body and the boss is hurt, ordering the head left back while it pauses.
// Carrying it drained the player below full health, so the blade stays sheathed; the player then
// feeds (holds Feed) and the nearer of the arena's souls is drawn in and taken: health is full again
// and holds there, the blade drawn at full health stopping the drain. Let go soon enough, the feed
// leaves the farther soul for later.
constexpr int32_t FEED_AT = 560, FEED_FRAMES = 60;
const std::string THROW_BACK_KEYS =
    HEAD_FIGHT_KEYS + ",420:S:70,495:W:12,510:R:3," + std::to_string(FEED_AT) + ":F:" + std::to_string(FEED_FRAMES);
constexpr int32_t THROW_BACK_AT = 510;
constexpr int32_t THROW_BACK_FRAMES = 680;
constexpr int32_t PROJECTILE_LIT_BURST = 4; // the projectile's animation as it bursts lit
constexpr int32_t DRAWN_IN = 10;            // a soul's state while a feeder draws it in

TEST(MonsterWallBoss, ALitProjectileThrownBackAtTheBossBurstsOnItAndHurtsIt)
{
    GameFolder game(WallBossFightDisc());
    const ProcessResult run =
        PlayWallBossFight(game, THROW_BACK_KEYS, THROW_BACK_FRAMES, THROW_BACK_AT, FIRST_PROJECTILE_ID);
    ExpectClosedCleanly(run, game);
    ExpectBossInShot(game, THROW_BACK_AT, "the boss the projectile is thrown at");
    // Held until the throw; then flying, closer to the boss at each line, until it bursts lit.
    int32_t thrown = -1, burst = -1;
    int32_t nearest = INT32_MAX;
    for (const int32_t frame : StateFrames(run.out)) {
        if (frame < HEAD_FIGHT_LIFT + 30 || burst >= 0)
            continue;
        const PlayerLine line = PlayerAt(run.out, frame);
        if (!line.hasWatch)
            continue;
        const StateLine player = StateAt(run.out, frame);
        const int32_t fromPlayer =
            std::max(std::abs(line.watch[0] - player.player[0]), std::abs(line.watch[1] - player.player[1]));
        if (thrown < 0) {
            if (fromPlayer > 100)
                thrown = frame;
            else
                continue;
        }
        const int32_t toBoss = std::max(std::abs(line.watch[0] - WALL_BOSS_AREA_BOSS_AT[0]),
                                        std::abs(line.watch[1] - WALL_BOSS_AREA_BOSS_AT[1]));
        EXPECT_LT(toBoss, nearest) << "flying at the boss, frame " << frame;
        nearest = std::min(nearest, toBoss);
        if (line.watchAnimation == PROJECTILE_LIT_BURST)
            burst = frame;
    }
    ASSERT_GT(thrown, THROW_BACK_AT) << run.out;
    ASSERT_GT(burst, thrown) << "it bursts lit\n" << run.out;
    EXPECT_LE(nearest, WALL_BOSS_AREA_BOSS_RADIUS + WALL_PROJECTILE_RADIUS) << "on the boss's body";
    // Hurt, the boss orders the head left back and pauses; it lives on, as does the head.
    int32_t retracted = -1, resumed = -1;
    for (const MonsterLine& line : MonsterTrace(run.out, WALL_BOSS_AREA_HEAD_INTROS[1])) {
        if (line.frame > THROW_BACK_AT && line.frame < burst - 5) {
            EXPECT_NE(line.state, RETRACTED) << "not yet hurt, frame " << line.frame;
        }
        if (line.frame >= burst - 5 && line.state == RETRACTED && retracted < 0)
            retracted = line.frame;
        if (retracted >= 0 && line.state != RETRACTED && resumed < 0)
            resumed = line.frame;
    }
    EXPECT_NEAR(retracted, burst, 10) << run.out;
    EXPECT_GT(resumed, retracted) << run.out;
    const std::vector<MonsterLine> boss = MonsterTrace(run.out, WALL_BOSS_AREA_BOSS_INTRO);
    ASSERT_FALSE(boss.empty()) << run.out;
    EXPECT_NE(boss.back().state, DEAD);
    EXPECT_LE(HealthLostBeyondDrain(run.out, 0, THROW_BACK_FRAMES), 0) << "no blow met on the way";
    // The feed: the nearer soul gone before the feed ends, health from below full to full and full
    // from then on; the farther soul drawn in (its drawn-in state) while the feed lasts, then let go.
    const int32_t full = ViewAt(run.out, 5).health;
    EXPECT_LT(ViewAt(run.out, FEED_AT).health, full) << "drained while carrying";
    const std::vector<MonsterLine> taken = MonsterTrace(run.out, WALL_BOSS_AREA_SOUL_INTROS[0]);
    ASSERT_FALSE(taken.empty()) << run.out;
    EXPECT_GE(taken.back().frame, FEED_AT) << run.out;
    EXPECT_LT(taken.back().frame, FEED_AT + FEED_FRAMES) << "taken in";
    for (int32_t frame = taken.back().frame + 5; frame <= THROW_BACK_FRAMES; frame += 5)
        EXPECT_EQ(ViewAt(run.out, frame).health, full) << "frame " << frame;
    const std::vector<MonsterLine> left = MonsterTrace(run.out, WALL_BOSS_AREA_SOUL_INTROS[1]);
    ASSERT_FALSE(left.empty()) << run.out;
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const MonsterLine& m) {
        return m.frame > FEED_AT && m.frame <= FEED_AT + FEED_FRAMES && m.state == DRAWN_IN;
    })) << run.out;
    EXPECT_NE(left.back().state, DRAWN_IN) << "let go";
    EXPECT_GE(left.back().frame, THROW_BACK_FRAMES - 5) << "the farther soul is left";
}

// Fed back to full health after the first hurt, the player goes round to the far head's back as a
// player would: the camera turned to aim each walk (the walk key follows the camera), a long walk
// across to the right of that head, the camera turned up the arena and a walk up past the head's
// side, then a step left behind it and the blade. The head dies without landing a blow and the boss,
// asking itself for a projectile once the pause over the loss ends, makes its next one at its hand
// and launches it.
constexpr int32_t SECOND_HEAD_SWING = 1087, SECOND_HEAD_FRAMES = 1260;
// On the walk up past the head's side, the view aimed up the arena at the boss's wall.
constexpr int32_t SECOND_HEAD_WALK_UP_SHOT = 1000;
const std::string SECOND_HEAD_KEYS =
    THROW_BACK_KEYS + ",700:Q:49,760:W:85,870:E:60,945:W:67,1040:A:42,1087:V:3,1102:V:3,1117:V:3";
// Born after the first projectile: the boss's next one.
constexpr int32_t SECOND_PROJECTILE_ID = FIRST_PROJECTILE_ID + 1;
constexpr int32_t PROJECTILE_FLYING = 1; // its animation once launched

TEST(MonsterWallBoss, TheOtherHeadStruckFromBehindAfterTheFeedHasTheBossLaunchItsNextProjectile)
{
    GameFolder game(WallBossFightDisc());
    const ProcessResult run =
        PlayWallBossFight(game, SECOND_HEAD_KEYS, SECOND_HEAD_FRAMES, SECOND_HEAD_WALK_UP_SHOT, SECOND_PROJECTILE_ID);
    ExpectClosedCleanly(run, game);
    const std::array<int16_t, 3> headAt = {int16_t(WALL_BOSS_AREA_BOSS_AT[0] + 500),
                                           int16_t(WALL_BOSS_AREA_BOSS_AT[1] - 200), 0};
    const std::vector<MonsterLine> head = MonsterTrace(run.out, WALL_BOSS_AREA_HEAD_INTROS[1]);
    ASSERT_FALSE(head.empty()) << run.out;
    ASSERT_EQ(head.front().position[0], headAt[0]) << run.out;
    ASSERT_EQ(head.front().position[1], headAt[1]) << run.out;
    int32_t died = -1;
    for (const MonsterLine& line : head)
        if (line.state == DEAD && died < 0)
            died = line.frame;
    ASSERT_GT(died, SECOND_HEAD_SWING) << run.out;
    EXPECT_LT(died, SECOND_HEAD_SWING + 30) << "the blade's doing";
    EXPECT_EQ(head.back().state, DEAD);
    EXPECT_EQ(head.back().health, 0);
    // Struck from behind: the player stands between the head and the boss's wall, off its front.
    const StateLine swing = StateAt(run.out, died);
    EXPECT_GT(swing.player[1], headAt[1] + 100) << run.out;
    EXPECT_LT(swing.player[1], WALL_BOSS_AREA_WALL_Y);
    EXPECT_NEAR(swing.player[0], headAt[0], 300) << run.out;
    // From the feed's end to the last line, no blow: neither the head's on the way round nor the
    // boss's behind it.
    EXPECT_LE(HealthLostBeyondDrain(run.out, FEED_AT + FEED_FRAMES, SECOND_HEAD_FRAMES), 0) << run.out;
    const std::vector<MonsterLine> boss = MonsterTrace(run.out, WALL_BOSS_AREA_BOSS_INTRO);
    ASSERT_FALSE(boss.empty()) << run.out;
    EXPECT_NE(boss.back().state, DEAD);
    ExpectBossInShot(game, SECOND_HEAD_WALK_UP_SHOT, "the boss ahead on the walk up");
    // The next projectile: none before the loss, born at the boss's hand, then launched and climbing.
    int32_t born = -1, flying = -1, highest = INT32_MIN;
    PlayerLine first;
    for (const int32_t frame : StateFrames(run.out)) {
        const PlayerLine line = PlayerAt(run.out, frame);
        if (!line.hasWatch)
            continue;
        if (born < 0) {
            born = frame;
            first = line;
        }
        if (flying < 0 && line.watchAnimation == PROJECTILE_FLYING)
            flying = frame;
        highest = std::max(highest, line.watch[2]);
    }
    ASSERT_GT(born, died) << run.out;
    EXPECT_NEAR(first.watch[0], WALL_BOSS_AREA_BOSS_AT[0], 200) << run.out;
    EXPECT_NEAR(first.watch[1], WALL_BOSS_AREA_BOSS_AT[1], 200) << run.out;
    ASSERT_GE(flying, born) << run.out;
    EXPECT_GT(highest, WALL_BOSS_AREA_ROOF_Z / 2) << "launched upward";
}

// With no head left, the player goes for the second projectile where it came down before the boss:
// a step back down the arena and left, out of the boss's blow, to lift it from within reach; then
// carried down and across past the fire, which lights it, turned up the arena at the boss and thrown,
// the camera turned after it to follow. It bursts on the boss, which is hurt: it plays its hurt for its
// hurt pause, then guards again, alive, one hurt short of spent.
constexpr int32_t SECOND_HURT_LIFT = 1385, SECOND_HURT_THROW = 1547, SECOND_HURT_FRAMES = 1660;
// As the projectile bursts on it.
constexpr int32_t SECOND_HURT_SHOT = 1590;
const std::string SECOND_HURT_KEYS = SECOND_HEAD_KEYS + ",1290:S:40,1345:A:30,1385:V:3,1410:S:40,1465:A:55,"
                                                        "1530:W:12,1530:D:12,1547:R:3,1560:Q:20";
constexpr int32_t BOSS_HURT_ANIMATION = MONSTER_ENTRY_REACT; // its hurt and pause slots' entry

TEST(MonsterWallBoss, TheSecondProjectileLitAndThrownBackAfterBothHeadsFallHurtsTheBossAgain)
{
    GameFolder game(WallBossFightDisc());
    // The boss is watched here: its animation shows the hurt, which leaves its health as it is.
    const ProcessResult run =
        PlayWallBossFight(game, SECOND_HURT_KEYS, SECOND_HURT_FRAMES, SECOND_HURT_SHOT, WALL_BOSS_AREA_BOSS_INTRO);
    ExpectClosedCleanly(run, game);
    ExpectBossInShot(game, SECOND_HURT_SHOT, "the boss the second projectile bursts on");
    for (const int32_t head : WALL_BOSS_AREA_HEAD_INTROS) {
        const std::vector<MonsterLine> lines = MonsterTrace(run.out, head);
        ASSERT_FALSE(lines.empty()) << run.out;
        ASSERT_EQ(lines.back().state, DEAD) << "id " << head;
    }
    // Lifted: full health until the lift, the carry's drain from then on.
    const int32_t full = ViewAt(run.out, 5).health;
    EXPECT_EQ(ViewAt(run.out, SECOND_HURT_LIFT).health, full);
    EXPECT_LT(ViewAt(run.out, SECOND_HURT_THROW).health, full) << "drained while carrying";
    // The hurt: none from the lift until the throw, then the hurt for its pause and back
    // to guarding.
    int32_t hurt = -1, over = -1;
    for (const int32_t frame : StateFrames(run.out)) {
        const PlayerLine boss = PlayerAt(run.out, frame);
        if (!boss.hasWatch)
            continue;
        if (frame > SECOND_HURT_LIFT && frame <= SECOND_HURT_THROW) {
            EXPECT_NE(boss.watchAnimation, BOSS_HURT_ANIMATION) << "not yet hurt, frame " << frame;
        }
        if (frame > SECOND_HURT_THROW && hurt < 0 && boss.watchAnimation == BOSS_HURT_ANIMATION)
            hurt = frame;
        if (hurt >= 0 && over < 0 && boss.watchAnimation != BOSS_HURT_ANIMATION)
            over = frame;
    }
    ASSERT_GT(hurt, SECOND_HURT_THROW) << run.out;
    EXPECT_LT(hurt, SECOND_HURT_THROW + 60) << "as the throw arrives";
    ASSERT_GT(over, hurt) << run.out;
    const int32_t pause = 2 * WallBossTuningRecord{}.hurtPause; // its frames are 30 Hz ones
    EXPECT_NEAR(over - hurt, pause, 10) << run.out;
    const std::vector<MonsterLine> boss = MonsterTrace(run.out, WALL_BOSS_AREA_BOSS_INTRO);
    ASSERT_FALSE(boss.empty()) << run.out;
    EXPECT_NE(boss.back().state, DEAD) << "one hurt left";
    EXPECT_LE(HealthLostBeyondDrain(run.out, FEED_AT + FEED_FRAMES, SECOND_HURT_FRAMES), 0) << "no blow met";
}

// The fight won by play. With both heads down and the boss hurt twice, the player goes for the
// farther soul, left for later and back at its place by now: fed, health is full and the blade drawn
// again. Walked round to the boss's front and stopped short of its blow, the player strikes it with
// the blade: it costs the boss health, and the boss, no head left to fight for it, asks itself for a
// projectile and launches it; the roof drops it before the boss. Lifted, carried down past the fire,
// which lights it, turned up the arena and thrown, it bursts lit on the boss, whose last hit it
// spends: the arena's event defeats it, and its heads with it. The boss stays fixed to its wall
// throughout, and nothing of the fight is refused or missing.
constexpr int32_t FAR_FEED_AT = 1710, FAR_FEED_FRAMES = 90;
constexpr int32_t THIRD_HURT_STRIKE = 1962, THIRD_HURT_LIFT = 2080, THIRD_HURT_THROW = 2192;
constexpr int32_t THIRD_HURT_FRAMES = 2260;
// The lit projectile on its way up the arena at the boss.
constexpr int32_t THIRD_HURT_SHOT = 2215;
const std::string THIRD_HURT_KEYS = SECOND_HURT_KEYS + ",1620:W:78,1650:A:18," + std::to_string(FAR_FEED_AT) +
                                    ":F:" + std::to_string(FAR_FEED_FRAMES) +
                                    ",1800:S:90,1800:D:90,1900:W:52,1938:D:14,1962:V:3,2080:V:3,"
                                    "2110:S:62,2175:W:12,2192:R:3";
constexpr int32_t THIRD_PROJECTILE_ID = SECOND_PROJECTILE_ID + 1;

TEST(MonsterWallBoss, TheFightIsWonByPlayTheBladeOnTheBossBringsTheThirdProjectileWhichThrownBackLitDefeatsIt)
{
    GameFolder game(WallBossFightDisc());
    const ProcessResult run =
        PlayWallBossFight(game, THIRD_HURT_KEYS, THIRD_HURT_FRAMES, THIRD_HURT_SHOT, THIRD_PROJECTILE_ID);
    ExpectClosedCleanly(run, game);
    EXPECT_EQ(run.out.find("not available on PC yet"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("monster walbos"), std::string::npos) << run.out; // nothing refused
    ExpectBossInShot(game, THIRD_HURT_SHOT, "the boss the third projectile flies at");
    // The feed: the farther soul taken while it lasts; health from below full to full, and full until
    // the blade's blow (drawn, the blade stops the drain).
    const std::vector<MonsterLine> fed = MonsterTrace(run.out, WALL_BOSS_AREA_SOUL_INTROS[1]);
    ASSERT_FALSE(fed.empty()) << run.out;
    EXPECT_GE(fed.back().frame, FAR_FEED_AT) << run.out;
    EXPECT_LT(fed.back().frame, FAR_FEED_AT + FAR_FEED_FRAMES) << "taken in";
    const int32_t full = ViewAt(run.out, 5).health;
    EXPECT_LT(ViewAt(run.out, FAR_FEED_AT).health, full) << "drained by the second carry";
    for (int32_t frame = fed.back().frame + 10; frame <= THIRD_HURT_STRIKE + 10; frame += 5)
        EXPECT_EQ(ViewAt(run.out, frame).health, full) << "frame " << frame;
    EXPECT_LE(HealthLostBeyondDrain(run.out, FAR_FEED_AT, THIRD_HURT_FRAMES), 0) << "no blow met";
    // The boss: fixed to its wall; the blade's blow costs it health, not a hit; alive until the throw,
    // defeated as the lit projectile arrives.
    const std::vector<MonsterLine> boss = MonsterTrace(run.out, WALL_BOSS_AREA_BOSS_INTRO);
    ASSERT_GE(boss.size(), 3u) << run.out;
    const int32_t whole = boss.front().health;
    int32_t defeated = -1;
    for (const MonsterLine& line : boss) {
        EXPECT_EQ(line.kind, WALL_BOSS_TYPE_WORD);
        EXPECT_EQ(line.position[0], WALL_BOSS_AREA_BOSS_AT[0]);
        EXPECT_EQ(line.position[1], WALL_BOSS_AREA_BOSS_AT[1]);
        if (line.frame < THIRD_HURT_STRIKE) {
            EXPECT_EQ(line.health, whole) << "frame " << line.frame;
        } else if (line.frame > THIRD_HURT_STRIKE + 10) {
            EXPECT_LT(line.health, whole) << "frame " << line.frame;
        }
        if (line.state == DEAD && defeated < 0)
            defeated = line.frame;
    }
    ASSERT_GT(defeated, THIRD_HURT_THROW) << run.out;
    EXPECT_LT(defeated, THIRD_HURT_THROW + 60) << "as the throw arrives";
    EXPECT_EQ(boss.back().state, DEAD);
    // The boss and both heads end together, the arena's souls aside.
    size_t fighters = 0;
    for (const MonsterLine& line : MonstersAt(run.out, boss.back().frame)) {
        if (line.kind != WALL_BOSS_TYPE_WORD && line.kind != WALL_HEAD_TYPE_WORD)
            continue;
        ++fighters;
        EXPECT_EQ(line.state, DEAD) << "id " << line.id;
    }
    EXPECT_EQ(fighters, 3u) << run.out;
    // The third projectile: none before the blow; born at the boss; at rest before it; over the
    // player once lifted; thrown, and bursting lit on the boss's body.
    int32_t born = -1, rested = -1, lifted = -1, thrown = -1, burst = -1;
    PlayerLine first, last;
    for (const int32_t frame : StateFrames(run.out)) {
        const PlayerLine line = PlayerAt(run.out, frame);
        if (!line.hasWatch)
            continue;
        const StateLine player = StateAt(run.out, frame);
        if (born < 0) {
            born = frame;
            first = line;
        }
        if (rested < 0 && line.watch[2] <= 4)
            rested = frame;
        if (frame > THIRD_HURT_LIFT && frame < THIRD_HURT_THROW && lifted < 0 &&
            line.watch[2] > player.player[2] + 200 && std::abs(line.watch[0] - player.player[0]) < 100)
            lifted = frame;
        if (frame > THIRD_HURT_THROW && thrown < 0 &&
            std::max(std::abs(line.watch[0] - player.player[0]), std::abs(line.watch[1] - player.player[1])) > 100)
            thrown = frame;
        if (thrown > 0 && burst < 0 && line.watchAnimation == PROJECTILE_LIT_BURST) {
            burst = frame;
            last = line;
        }
    }
    ASSERT_GT(born, THIRD_HURT_STRIKE) << run.out;
    EXPECT_NEAR(first.watch[0], WALL_BOSS_AREA_BOSS_AT[0], 200) << run.out;
    EXPECT_NEAR(first.watch[1], WALL_BOSS_AREA_BOSS_AT[1], 200) << run.out;
    ASSERT_GT(rested, born) << run.out;
    EXPECT_LT(rested, THIRD_HURT_LIFT) << run.out;
    EXPECT_GT(lifted, THIRD_HURT_LIFT) << run.out;
    ASSERT_GT(thrown, THIRD_HURT_THROW) << run.out;
    ASSERT_GT(burst, thrown) << "it bursts lit\n" << run.out;
    EXPECT_LE(std::max(std::abs(last.watch[0] - WALL_BOSS_AREA_BOSS_AT[0]),
                       std::abs(last.watch[1] - WALL_BOSS_AREA_BOSS_AT[1])),
              WALL_BOSS_AREA_BOSS_RADIUS + WALL_PROJECTILE_RADIUS)
        << "on the boss's body";
    EXPECT_LE(burst, defeated) << run.out;
}

// Walked up to a head's front, the player is struck: the head faces it within its turn limit and
// its blow reaches the player, again and again while it stays (walking in again, bearing right,
// after a blow knocks it back and aside).
TEST(MonsterWallBoss, AHeadStrikesThePlayerWhoWalksUpToItsFront)
{
    constexpr int32_t ARRIVED = 100, STAYED = 300, SHOT = 140;
    GameFolder game(WallBossFightDisc());
    const ProcessResult run =
        PlayWallBossFight(game, "88:W:62,200:W:30,200:D:20,262:D:22", STAYED, SHOT, NOTHING_WATCHED, false);
    ExpectClosedCleanly(run, game);
    const std::vector<MonsterLine> head = MonsterTrace(run.out, WALL_BOSS_AREA_HEAD_INTROS[0]);
    ASSERT_FALSE(head.empty()) << run.out;
    EXPECT_TRUE(std::any_of(head.begin(), head.end(), [](const MonsterLine& m) { return m.state == ATTACKING; }));
    EXPECT_EQ(head.back().state, ATTACKING) << "it keeps at the player";
    EXPECT_GE(HealthLostBeyondDrain(run.out, ARRIVED, STAYED), 2 * WALL_HEAD_BLOW) << run.out;
    ExpectBossInShot(game, SHOT, "the boss behind its heads");
}

constexpr int32_t DESTROYED = 16;
constexpr int32_t PLAYER_FULL = 200000, PLAYER_MATERIAL_FLOOR = 100000, PLAYER_SHIFTED = 83334, PLAYER_DEAD = 50000;
constexpr int32_t PLAYER_BLOW = 20000; // a blow of strength 4096
// The floor part's blow: its strength word (0x2000) is twice a head's.
constexpr int32_t FLOOR_PART_BLOW = PLAYER_BLOW * WALL_FLOOR_PART_STRENGTH / 4096;
// The player's mode word: struck and knocked back; in a swing of the combo.
constexpr uint32_t PLAYER_KNOCKED_BACK = 0x8000, PLAYER_SWINGING = 0x200000;
// The first instance the fight births, before the player's blade: the boss's floor part.
constexpr int32_t FLOOR_PART_ID = FIRST_PROJECTILE_ID - 2;

// The player walks up to the nearer head's front and swings; then, again and again, walks in
// (bearing right the first times, as the blow knocks the player back and aside to the left; once
// in front of it, straight on), swings on arriving, and swings again where the next blow has thrown
// the player.
std::string WalkInAndSwing(int32_t from, int32_t times)
{
    constexpr int32_t WALK = 26, BEARING = 24, BEARING_ROUNDS = 2, SWING_AGAIN = 35, EVERY = 90;
    std::string keys = "88:W:62,150:V:3";
    for (int32_t i = 0, at = from; i < times; ++i, at += EVERY) {
        const std::string start = std::to_string(at);
        keys += "," + start + ":W:" + std::to_string(WALK);
        if (i < BEARING_ROUNDS)
            keys += "," + start + ":D:" + std::to_string(BEARING);
        keys += "," + std::to_string(at + WALK) + ":V:3," + std::to_string(at + WALK + SWING_AGAIN) + ":V:3";
    }
    return keys;
}

// The lost fight: a player who walks up to a head's front and fights back there is struck down
// blow by blow. The head faces the player and strikes first, and the swings at its front do not
// hurt it (the first blow puts the material blade away, drawn only at full health, so the later
// swings are the bare hands'). Each blow knocks the player back; walked in again, the player is
// struck again, until the material body falls below its floor and, once the blow's grace ends, is
// forced into the spectral plane with what a body struck down keeps (83334). There the heads, busy
// with the planes, leave off, and the boss's floor part rises out of the arena's floor under the
// player, again and again, until the spectral body dies (50000 kept) and the player is taken out
// of the arena. The boss and its heads are alive and whole to the player's death.
TEST(MonsterWallBoss, APlayerWhoFightsBackAtAHeadsFrontFallsAndTheFloorPartStrikesTheSpectralBodyToDeath)
{
    constexpr int32_t SHOT = 300, FRAMES = 1300;
    GameFolder game(WallBossFightDisc());
    // Five rounds bring the fall; the fallen player then stands where the last blow left it.
    const ProcessResult run = PlayWallBossFight(game, WalkInAndSwing(200, 5), FRAMES, SHOT, FLOOR_PART_ID);
    ExpectClosedCleanly(run, game);
    ASSERT_EQ(ViewAt(run.out, 5).health, PLAYER_FULL) << run.out;
    const int32_t fallen = FirstFrameAtHealth(run.out, PLAYER_SHIFTED);
    const int32_t dead = FirstFrameAtHealth(run.out, PLAYER_DEAD, fallen);
    ASSERT_GT(fallen, 0) << run.out;
    ASSERT_GT(dead, fallen) << run.out;
    EXPECT_LT(ViewAt(run.out, fallen - 5).health, PLAYER_MATERIAL_FLOOR) << "fallen below the material floor";

    // The material body's blows, the fall's own drop to 83334 last: each a head's, in its attack,
    // knocking the player back; as many as take the body from full below its floor.
    const std::vector<std::pair<int32_t, int32_t>> blows = BlowsBeyondDrain(run.out, 0, fallen);
    ASSERT_FALSE(blows.empty()) << run.out;
    ASSERT_EQ(blows.back().first, fallen);
    ASSERT_EQ(blows.size() - 1, size_t((PLAYER_FULL - PLAYER_MATERIAL_FLOOR) / PLAYER_BLOW)) << run.out;
    const int32_t striker = WALL_BOSS_AREA_HEAD_INTROS[0];
    for (size_t i = 0; i + 1 < blows.size(); ++i) {
        const int32_t frame = blows[i].first;
        EXPECT_NEAR(blows[i].second, PLAYER_BLOW, 100) << "frame " << frame;
        bool attacking = false;
        for (const int32_t at : {frame - 5, frame})
            for (const MonsterLine& line : MonstersAt(run.out, at))
                attacking |= line.id == striker && line.state == ATTACKING;
        EXPECT_TRUE(attacking) << "frame " << frame;
        EXPECT_NE(PlayerAt(run.out, frame).mode & PLAYER_KNOCKED_BACK, 0u) << "frame " << frame;
    }
    // Between the blows the player swings, again and again.
    int32_t swings = 0;
    bool swinging = false;
    for (const int32_t frame : StateFrames(run.out)) {
        const uint32_t mode = PlayerAt(run.out, frame).mode;
        const bool now =
            frame > blows.front().first && frame < fallen && (mode & PLAYER_SWINGING) && !(mode & PLAYER_KNOCKED_BACK);
        swings += now && !swinging;
        swinging = now;
    }
    EXPECT_GE(swings, 3) << run.out;

    // The floor part stays down by the boss while the body is material; in the spectral plane each
    // blow is its own, risen where the player stands, and no head attacks any more.
    for (const int32_t frame : StateFrames(run.out)) {
        const PlayerLine part = PlayerAt(run.out, frame);
        if (frame >= fallen || !part.hasWatch)
            continue;
        EXPECT_EQ(part.watch[0], WALL_BOSS_AREA_BOSS_AT[0]) << "frame " << frame;
        EXPECT_EQ(part.watch[1], WALL_BOSS_AREA_BOSS_AT[1]) << "frame " << frame;
    }
    const std::vector<std::pair<int32_t, int32_t>> spectral = BlowsBeyondDrain(run.out, fallen, dead);
    ASSERT_GE(spectral.size(), size_t(PLAYER_SHIFTED / FLOOR_PART_BLOW)) << run.out;
    for (const auto& [frame, lost] : spectral) {
        EXPECT_NEAR(lost, FLOOR_PART_BLOW, 1000) << "frame " << frame;
        // Risen where the player stood on the line before, the blow knocking the player back.
        const PlayerLine part = PlayerAt(run.out, frame);
        const StateLine player = StateAt(run.out, frame - 5);
        ASSERT_TRUE(part.hasWatch) << "frame " << frame;
        EXPECT_NEAR(part.watch[0], player.player[0], WALL_FLOOR_PART_RADIUS) << "frame " << frame;
        EXPECT_NEAR(part.watch[1], player.player[1], WALL_FLOOR_PART_RADIUS) << "frame " << frame;
    }
    for (const MonsterLine& line : MonsterTrace(run.out, striker))
        if (line.frame > fallen + 5) {
            EXPECT_NE(line.state, ATTACKING) << "frame " << line.frame;
        }
    // Dead, the player is taken out of the arena.
    EXPECT_NE(StateAt(run.out, FRAMES).unit, WALL_BOSS_AREA_UNIT_ID) << run.out;

    // The boss and both heads alive and whole to the player's death.
    for (const int32_t id : {WALL_BOSS_AREA_BOSS_INTRO, WALL_BOSS_AREA_HEAD_INTROS[0], WALL_BOSS_AREA_HEAD_INTROS[1]}) {
        const std::vector<MonsterLine> lines = MonsterTrace(run.out, id);
        ASSERT_FALSE(lines.empty()) << run.out;
        EXPECT_GE(lines.back().frame, dead - 5) << "id " << id;
        for (const MonsterLine& line : lines) {
            EXPECT_NE(line.state, DEAD) << "id " << id << " frame " << line.frame;
            EXPECT_NE(line.state, DESTROYED) << "id " << id << " frame " << line.frame;
            EXPECT_EQ(line.health, lines.front().health) << "id " << id << " frame " << line.frame;
        }
    }
    ASSERT_LT(SHOT, fallen);
    ExpectBossInShot(game, SHOT, "the boss behind its heads as the player is struck down");
}

} // namespace
