// The restored content's side of the monsters: the player possesses the monster nearest the view
// (aim, then Feed) and steers it with the pad, the monster's hooks into that possession, the
// blade-hit filter every monster asks, the eighth glyph's hit and the possessed monster's aimed
// missile.
#include "extras/cut_content.h"

#include "characters/monsters/behaviour/monster_combat.h"
#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_states.h"
#include "engine/core/engine_log.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/instance_flags.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "platform/api/gte.h"
#include "world/camera.h"
#include "world/character_calls.h"

#include <cstdlib>
#include <cstring>

namespace {

// What the possession posts to the monster it steers.
constexpr uint32_t POSSESSED_STOP = 0;
constexpr uint32_t POSSESSED_MOVE = MSG_PLAYER_MOVE; // data: the heading
constexpr uint32_t POSSESSED_RUN = 0x1000;           // with the move: R1 held
constexpr uint32_t POSSESSED_ATTACK = MSG_BUTTON_DOWN;
constexpr uint32_t POSSESSED_MISSILE = MSG_GRAB_DOWN;
constexpr uint32_t POSSESSION_TAKES = 0xF2000000; // ids the possession takes, with 0
constexpr int32_t SCRIPT_MODE_HELD = 0x80000;     // apiMode: a script holds the monster

constexpr uint32_t FEED_BUTTON = BUTTON_CIRCLE;
constexpr uint32_t AIM_BUTTONS = BUTTON_L2 | BUTTON_R2;
constexpr uint32_t PAD_KEPT = BUTTON_START | BUTTON_SELECT; // the player still sees these
constexpr uint32_t PLAYER_INPUT_BLOCKED = INSTANCE_HELD_STILL;
constexpr uint32_t NOT_POSSESSABLE_FLAGS2 = INSTANCE2_NO_POST_COLLIDE | INSTANCE2_HIDDEN;

constexpr int32_t REACH = 8000;      // units from the player
constexpr int32_t AIM_CONE = 640;    // angle units off the view
constexpr int32_t AIM_WEIGHT = 8;    // score = distance + weight x angle
constexpr int32_t STEP_AHEAD = 1500; // the goal's distance in front
constexpr int32_t STICK_FULL = 128;
constexpr int32_t STICK_SCALE = 96;
constexpr int32_t WATCH_TURN_ONLY = 512; // in the watch state a larger turn is only a turn

constexpr uint32_t SWITCH_TYPE = 0x20;   // query 1
constexpr uint32_t SWITCH_WORKED = 0x40; // query 2
constexpr int32_t SWITCH_REACH_EXTRA = 400, SWITCH_HEIGHT_EXTRA = 256, SWITCH_FACING = 1024;
constexpr int32_t SWITCH_CLASS_WORD = 9, SWITCH_CLASS_HELD = 6;

constexpr int32_t AIM_AHEAD = 125, AIM_UP = 300;

constexpr int32_t HIT_PLAIN_STRENGTH = 0x3000;

constexpr int32_t RESTORE_FRAMES = 2; // frames after a cutscene the player is put back again

// A live instance is kept with its serial: one freed and born again under the same address is
// another instance.
struct Held {
    Instance* instance = nullptr;
    uint32_t serial = 0;
};

struct PossessionState {
    Held monster;
    char name[sizeof(Instance::name)] = {}; // the monster's, for the line after it has left the list
    bool moving = false; // the last post was a move
    Held heldSwitch;     // a switch of class 6, released with the square button
    bool cutscene = false;
    bool placeSaved = false;
    MathVector savedPosition{};
    MathVector savedRotation{};
    int32_t restoreCountdown = 0;
};

PossessionState s_possession;

Instance* Player()
{
    return Game_GetTracker()->player;
}

bool Lives(const Held& held)
{
    const InstanceList* list = Game_GetTracker()->instanceList;
    for (Instance* i = list && held.instance ? list->first.get() : nullptr; i; i = i->next.get())
        if (i == held.instance)
            return i->serial == held.serial;
    return false;
}

void Post(Instance* instance, uint32_t id, uint32_t data = 0)
{
    Instance_Post(instance, id, data);
}

bool Possessable(Instance* instance)
{
    return instance != Player() && Monster_Attributes(instance) && Monster_Data(instance) &&
           !Uncut_CannotPossess(instance);
}

// The monster nearest the view's centre within reach of the player, null when none.
Instance* FindTarget(GameTracker* tracker)
{
    Instance* player = tracker->player;
    const MathVector camera = Camera_GetView()->position;
    const int32_t view = Math_HeadingTo(&camera, &player->position);
    Instance* best = nullptr;
    int32_t bestScore = INT32_MAX;
    for (Instance* i = tracker->instanceList ? tracker->instanceList->first.get() : nullptr; i; i = i->next.get()) {
        if (!Possessable(i))
            continue;
        const int32_t d = Math_ApproxDistance3D(i->position.x - player->position.x, i->position.y - player->position.y,
                                                i->position.z - player->position.z);
        const int32_t a = std::abs(Math_AngleDiff(view, Math_HeadingTo(&camera, &i->position)));
        if (d > REACH || a > AIM_CONE)
            continue;
        const int32_t score = d + AIM_WEIGHT * a;
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

void Possess(GameTracker* tracker, Instance* monster)
{
    s_possession.monster = {monster, monster->serial};
    std::memcpy(s_possession.name, monster->name, sizeof(s_possession.name));
    s_possession.moving = false;
    Post(monster, MSG_CUTSCENE, 1);
    Camera_SetTarget(monster);
    tracker->player->flags |= PLAYER_INPUT_BLOCKED;
    EngineLog_Print(LOG_UNCUT, "Talvor possesses %.16s", monster->name);
}

// The stick (or the directions) as a heading in front of the camera: the goal ahead and the move.
void Steer(GameTracker* tracker, Instance* monster)
{
    const GamePad& pad = tracker->pads[0];
    int32_t x = pad.horizontal, y = pad.vertical;
    if (x == 0 && y == 0) {
        if (!(pad.held & BUTTON_DIRECTIONS)) {
            if (s_possession.moving)
                Post(monster, POSSESSED_STOP);
            s_possession.moving = false;
            return;
        }
        x = (pad.held & BUTTON_LEFT) ? -STICK_FULL : (pad.held & BUTTON_RIGHT) ? STICK_FULL : 0;
        y = (pad.held & BUTTON_UP) ? -STICK_FULL : (pad.held & BUTTON_DOWN) ? STICK_FULL : 0;
    }
    const int32_t theta = Gte_Atan2(y * 4096 / STICK_SCALE, x * 4096 / STICK_SCALE);
    const int32_t heading = (Camera_Yaw() - theta + 1024) & 0xFFF;
    if (MonsterData* data = Monster_Data(monster)) {
        data->goal.x = int16_t(monster->position.x + (Hasm_Sin(heading) * STEP_AHEAD >> 12));
        data->goal.y = int16_t(monster->position.y - (Hasm_Cos(heading) * STEP_AHEAD >> 12));
        data->goal.z = monster->position.z;
    }
    Post(monster, (pad.held & BUTTON_R1) ? POSSESSED_MOVE | POSSESSED_RUN : POSSESSED_MOVE, uint32_t(heading));
    s_possession.moving = true;
}

void SteerPossessed(GameTracker* tracker, uint32_t newly)
{
    Instance* monster = s_possession.monster.instance;
    if (!Lives(s_possession.monster) || !Possessable(monster)) {
        EngineLog_Print(LOG_UNCUT, "%.16s is dead or gone", s_possession.name);
        Uncut_EndPossession(0);
        return;
    }
    GamePad& pad = tracker->pads[0];
    if (newly & FEED_BUTTON) {
        Uncut_EndPossession(1);
        pad.pressed &= ~FEED_BUTTON;
        return;
    }
    Steer(tracker, monster);
    if (s_possession.heldSwitch.instance && !(pad.held & BUTTON_SQUARE)) {
        if (Lives(s_possession.heldSwitch))
            Post(s_possession.heldSwitch.instance, MSG_PHYSOBJ_OPERATE);
        s_possession.heldSwitch = {};
    }
    if ((newly & BUTTON_SQUARE) && !Uncut_WorkSwitch(monster))
        Post(monster, POSSESSED_ATTACK);
    if (newly & BUTTON_TRIANGLE)
        Post(monster, POSSESSED_MISSILE);
    pad.pressed &= PAD_KEPT;
    pad.released &= PAD_KEPT;
    pad.horizontal = pad.vertical = 0;
}

// The turn rate of a steered monster by its state (behaviour bytes 32, 28 and 30).
int32_t TurnRate(const MonsterData* data)
{
    const MonsterBehaviour* behaviour = data->behaviour.get();
    if (!behaviour)
        return 0;
    switch (data->state) {
    case MONSTER_STATE_PURSUE:
        return behaviour->turnRates[2];
    case MONSTER_STATE_WATCH:
        return behaviour->turnRates[0];
    case MONSTER_STATE_WANDER:
        return behaviour->turnRates[1];
    default:
        return 0;
    }
}

void SteeredMove(Instance* monster, MonsterData* data, const Message* message)
{
    const int32_t heading = int32_t(message->data & 0xFFF);
    const int32_t s = data->state;
    bool onlyTurned = false;
    if (heading != (monster->rotation.z & 0xFFF)) {
        onlyTurned =
            s == MONSTER_STATE_WATCH && std::abs(Math_AngleDiff(monster->rotation.z, heading)) > WATCH_TURN_ONLY;
        const int32_t step = TurnRate(data) * Game_GetTracker()->frameTimeMultiplier >> 12;
        Math_TurnToward(&monster->rotation.z, heading, step);
    }
    if (onlyTurned)
        return;
    if (message->id & POSSESSED_RUN) {
        if (s == MONSTER_STATE_PURSUE || s == MONSTER_STATE_WATCH)
            Monster_SwitchState(monster, MONSTER_STATE_WANDER);
    } else if (s == MONSTER_STATE_WATCH || s == MONSTER_STATE_WANDER) {
        Monster_SwitchState(monster, MONSTER_STATE_PURSUE);
    }
}

// The reach record of query 23: its reach (u16 at 26) and height band (s8 at 28 and 29).
struct SwitchReach {
    uint8_t unused0[26];
    uint16_t reach;
    int8_t below, above;
};
static_assert(sizeof(SwitchReach) == 30);

bool InReach(Instance* monster, Instance* other, int32_t* distance)
{
    const auto* reach = HostPointerOf<const SwitchReach>(Instance_Query(other, QUERY_DEVICE_RECORD));
    if (!reach)
        return false;
    const int32_t b =
        Math_ApproxDistance3D(other->position.x - monster->position.x, other->position.y - monster->position.y, 0);
    const int32_t dz = other->position.z - monster->position.z;
    const int32_t facing = int16_t(Monster_AngleToPoint(monster, other) & 0xFFFF);
    *distance = b;
    return b <= reach->reach + SWITCH_REACH_EXTRA && dz >= reach->below - SWITCH_HEIGHT_EXTRA &&
           dz <= reach->above + SWITCH_HEIGHT_EXTRA && std::abs(facing) <= SWITCH_FACING;
}

} // namespace

void Uncut_PossessionStep(GameTracker* tracker, uint32_t newly)
{
    if (Game_GetState() != GAME_STATE_PLAY || !tracker->player)
        return;
    if (s_possession.restoreCountdown > 0 && !s_possession.cutscene) {
        Uncut_RestorePlayer();
        --s_possession.restoreCountdown;
    }
    if (tracker->gameMode != GAME_MODE_PLAY || s_possession.cutscene)
        return;
    if (!Uncut_PossessionEnabled()) {
        if (s_possession.monster.instance)
            Uncut_EndPossession(1);
        return;
    }
    if (s_possession.monster.instance) {
        SteerPossessed(tracker, newly);
        return;
    }
    if ((tracker->pads[0].held & AIM_BUTTONS) != AIM_BUTTONS || !(newly & FEED_BUTTON))
        return;
    if (Instance* monster = FindTarget(tracker)) {
        Possess(tracker, monster);
        tracker->pads[0].pressed &= ~FEED_BUTTON;
    }
}

Instance* Uncut_PossessedMonster()
{
    return s_possession.monster.instance;
}

int32_t Uncut_IsPossessed(Instance* instance)
{
    return instance && instance == s_possession.monster.instance ? 1 : 0;
}

int32_t Uncut_CannotPossess(Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    if ((instance->flags & INSTANCE_MONSTER_HIDDEN) || (instance->flags2 & NOT_POSSESSABLE_FLAGS2) || !data)
        return 1;
    const int32_t s = data->state;
    return s == MONSTER_STATE_DRAINED || s == MONSTER_STATE_FATAL_HIT || s == MONSTER_STATE_DEAD ||
           s == MONSTER_STATE_IMPALED;
}

int32_t Uncut_OnMonsterMessage(Instance* monster, const Message* message)
{
    if (!message || !Uncut_IsPossessed(monster) || (message->id != POSSESSED_STOP && !(message->id & POSSESSION_TAKES)))
        return 0;
    Uncut_PossessedMessage(monster, message);
    return 1;
}

void Uncut_PossessedMessage(Instance* monster, const Message* message)
{
    MonsterData* data = Monster_Data(monster);
    if (!data)
        return;
    const int32_t s = data->state;
    if (message->id == POSSESSED_STOP) {
        if (s == MONSTER_STATE_WANDER || s == MONSTER_STATE_PURSUE)
            Monster_SwitchState(monster, MONSTER_STATE_WATCH);
        return;
    }
    if (data->apiMode == SCRIPT_MODE_HELD)
        return;
    if (message->id == POSSESSED_ATTACK) {
        SenseRecord anyDistance{};
        anyDistance.flags = SENSE_PREY;
        if (Monster_PickAttack(monster, &anyDistance))
            Monster_SwitchState(monster, MONSTER_STATE_ATTACK);
    } else if (message->id == POSSESSED_MISSILE) {
        const MonsterCombat* combat = data->behaviour ? data->behaviour->combat.get() : nullptr;
        if (combat && combat->missile != -1)
            Monster_SwitchState(monster, MONSTER_STATE_MISSILE);
    } else if (message->id & POSSESSED_MOVE) {
        SteeredMove(monster, data, message);
    }
}

void Uncut_EndPossession(int32_t post)
{
    Instance* monster = s_possession.monster.instance;
    if (post && monster) {
        Post(monster, POSSESSED_STOP);
        Post(monster, MSG_CUTSCENE, 0);
    }
    if (s_possession.heldSwitch.instance && Lives(s_possession.heldSwitch))
        Post(s_possession.heldSwitch.instance, MSG_PHYSOBJ_OPERATE);
    s_possession.heldSwitch = {};
    s_possession.monster = {};
    s_possession.moving = false;
    if (Instance* player = Player()) {
        player->flags &= ~PLAYER_INPUT_BLOCKED;
        Camera_SetTarget(player);
    }
    EngineLog_Print(LOG_UNCUT, "Talvor is himself again");
}

void Uncut_OnCutscene(int32_t starting)
{
    s_possession.cutscene = starting != 0;
    Instance* player = Player();
    if (starting && s_possession.monster.instance) {
        EngineLog_Print(LOG_UNCUT, "a cutscene starts");
        if (player) {
            s_possession.placeSaved = true;
            s_possession.savedPosition = player->position;
            s_possession.savedRotation = player->rotation;
        }
        Uncut_EndPossession(1);
    } else if (!starting && s_possession.placeSaved) {
        Uncut_RestorePlayer();
        s_possession.restoreCountdown = RESTORE_FRAMES;
        s_possession.placeSaved = false;
    }
}

void Uncut_RestorePlayer()
{
    Instance* player = Player();
    if (!player)
        return;
    Instance_MoveToPoint(player, &s_possession.savedPosition);
    player->oldPosition = player->position;
    player->rotation = s_possession.savedRotation;
}

int32_t Uncut_WorkSwitch(Instance* monster)
{
    const GameTracker* tracker = Game_GetTracker();
    Instance* nearest = nullptr;
    int32_t nearestDistance = INT32_MAX;
    for (Instance* i = tracker->instanceList ? tracker->instanceList->first.get() : nullptr; i; i = i->next.get()) {
        int32_t distance = 0;
        if (i == monster || i == tracker->player || (i->flags & INSTANCE_MONSTER_HIDDEN) ||
            !(Instance_Query(i, QUERY_TYPE) & SWITCH_TYPE) || !(Instance_Query(i, QUERY_PROPERTIES) & SWITCH_WORKED) ||
            !InReach(monster, i, &distance))
            continue;
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = i;
        }
    }
    if (!nearest)
        return 0;
    const int32_t kind = int32_t(Instance_Query(nearest, QUERY_CLASS));
    if (kind == SWITCH_CLASS_WORD)
        Post(nearest, MSG_PHYSOBJ_SWITCH_WORD, Instance_Query(nearest, QUERY_SWITCH_WORD) & ~1u);
    Post(nearest, MSG_PHYSOBJ_OPERATE);
    if (kind == SWITCH_CLASS_HELD)
        s_possession.heldSwitch = {nearest, nearest->serial};
    EngineLog_Print(LOG_UNCUT, "%.16s works a switch (class %d)", monster->name, kind);
    return 1;
}

void Uncut_AimAhead(Instance* monster, const MonsterMissile* missile)
{
    const int32_t yaw = monster->rotation.z & 0xFFF;
    const MathVector point = {int16_t(monster->position.x + (Hasm_Sin(yaw) * AIM_AHEAD >> 7)),
                              int16_t(monster->position.y - (Hasm_Cos(yaw) * AIM_AHEAD >> 7)),
                              int16_t(monster->position.z + AIM_UP)};
    Monster_LaunchObject(monster, missile, &point, LAUNCH_AT_POINT);
}

int32_t Uncut_FilterMonsterMessage(Instance* monster, ImpactRecord* record, int32_t* taken, int32_t* strength)
{
    MonsterData* data = Monster_Data(monster);
    const MonsterAttributes* attributes = Monster_Attributes(monster);
    *taken = 0;
    *strength = 0;
    if (!data || !attributes || !record)
        return 0;
    const bool stunEffect = data->flags & MON_STUN_EFFECT;
    const uint8_t burns = data->behaviour ? data->behaviour->hazards[2] : 0;
    switch (int16_t(record->strength & 0xFFFF)) {
    case DAMAGE_BURN:
        if (burns == 0)
            return 1;
        [[fallthrough]];
    case DAMAGE_WATER:
        if (stunEffect)
            *taken = 1;
        else
            *strength = HIT_PLAIN_STRENGTH;
        break;
    case DAMAGE_STUN:
        *taken = (attributes->type & TYPE_GRABBABLE) ? 1 : 0;
        break;
    case DAMAGE_SHATTER:
        // The frozen state's glow is the instance's glyph value, which is 0 outside that state.
        if (stunEffect || data->state == MONSTER_STATE_FROZEN)
            *taken = 1;
        else
            Monster_SwitchState(monster, MONSTER_STATE_FROZEN);
        break;
    case DAMAGE_FEED:
        *taken = 1;
        if (Instance* player = Player())
            Post(player, MSG_HEAL, uint32_t(int32_t(data->spawnValue)));
        data->spawnValue = 0;
        break;
    default:
        return 0;
    }
    if (*taken)
        data->impact = reinterpret_cast<uint8_t*>(record);
    return 1;
}

void Uncut_StunMonster(Instance* monster)
{
    MonsterData* data = Monster_Data(monster);
    if (!data || data->state == MONSTER_STATE_FATAL_HIT || data->state == MONSTER_STATE_DEAD)
        return;
    MonsterHitRecord point{};
    Monster_MakeTargetPoint(monster, &point, DAMAGE_FEED, 1);
    if (MonsterEffectFn* effect = MonKind_EffectFn(monster))
        effect(monster, &point);
    data->impact = HostPointerOf<uint8_t>(State_MakeImpact(Player(), monster, 0, 0, 0));
    data->damageKind = DAMAGE_FEED;
    Monster_SwitchState(monster, MONSTER_STATE_FATAL_HIT);
}

void Uncut_ResetPossession()
{
    s_possession = PossessionState{};
}
