/*
 * Interprets a level's command lists: Signal_RunList reads a code word, finds its kind in
 * SIGNAL_KINDS, calls the handler and steps over the argument words. A handler returns 1 to go on
 * with the list or 0 to end it. Handlers act through the camera, the fog, the game tracker or
 * messages to the instance. A move to another unit depends on who triggers it: for the player it
 * only leaves a request in the tracker, which Warp_FinishPending carries out, while another
 * instance is moved or stored at once.
 */
#include "engine/level/terrain_signals.h"
#include "engine/core/engine_log.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/save_data.h"
#include "engine/level/stream_units.h"
#include "engine/level/warp_gates.h"
#include "common/byte_order.h"
#include "platform/api/console_arithmetic.h"
#include "platform/api/gte.h"
#include "platform/console_ptr.h"
#include "engine/level/render_calls.h"
#include "engine/level/world_calls.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Counts nested calls, not lists: the outermost list runs at depth 0, so 16 further lists can be
// open below it and the next call is refused.
constexpr int32_t SIGNAL_CALL_DEPTH = 16;

using SignalHandler = int32_t (*)(Instance* instance, const uint8_t* entry);

// The argument counts are the stored form's (SIGNAL_ARGUMENTS); the rest is the runner's.
struct SignalKind {
    // Returns 0 to stop the list that holds the entry, anything else to continue with the next
    // entry.
    SignalHandler handler;
    // Nonzero makes Signal_RunList pass over the entry for every instance but the player, a null
    // instance included.
    uint16_t playerOnly;
};

// The argument word n (1 first) of the entry; the level check has kept it within the level.
uint32_t Argument(const uint8_t* entry, int32_t n)
{
    // Copied bytewise, so the entry needs no particular alignment. Word 0 is the code itself,
    // which is why arguments count from 1.
    uint32_t word;
    std::memcpy(&word, entry + 4 * n, 4);
    return word;
}

int32_t SignedArgument(const uint8_t* entry, int32_t n)
{
    return static_cast<int32_t>(Argument(entry, n));
}

bool IsPlayer(const Instance* instance)
{
    // The null test matters while there is no player: without it a null instance would equal the
    // null player pointer and run the player-only kinds.
    return instance && instance == Game_GetTracker()->player;
}

int32_t SetLightGroup(Instance* instance, const uint8_t* entry)
{
    if (instance)
        instance->lightGroup = static_cast<uint8_t>(Argument(entry, 1));
    return 1;
}

int32_t CameraMarker(Instance*, const uint8_t* entry)
{
    Camera_ApplyMarker(SignedArgument(entry, 1));
    return 1;
}

int32_t CameraMode(Instance*, const uint8_t* entry)
{
    Camera_SetMode(SignedArgument(entry, 1));
    return 1;
}

int32_t CameraKey(Instance*, const uint8_t* entry)
{
    Camera_SetMarker(Argument(entry, 1));
    return 1;
}

int32_t CameraPush(Instance*, const uint8_t* entry)
{
    Camera_SaveAll(SignedArgument(entry, 1));
    return 1;
}

int32_t CameraLock(Instance*, const uint8_t* entry)
{
    Camera_Lock(SignedArgument(entry, 1));
    return 1;
}

int32_t CameraSetting(Instance*, const uint8_t* entry)
{
    Camera_SetParameter(SignedArgument(entry, 1), SignedArgument(entry, 2));
    return 1;
}

int32_t CameraSetFlags(Instance*, const uint8_t* entry)
{
    Camera_SetFlags(Argument(entry, 1));
    return 1;
}

int32_t CameraClearFlags(Instance*, const uint8_t* entry)
{
    Camera_ClearFlags(Argument(entry, 1));
    return 1;
}

int32_t CameraPushMasked(Instance*, const uint8_t* entry)
{
    Camera_SaveCurrent(SignedArgument(entry, 1));
    return 1;
}

int32_t CameraPop(Instance*, const uint8_t* entry)
{
    Camera_RestoreSaved(SignedArgument(entry, 1));
    return 1;
}

// Fog of the player's unit: one of its current pair, then the depth cue and the far plane.
void SetPlayerUnitFog(int16_t Level::*field, int32_t value)
{
    const Instance* player = Game_GetTracker()->player;
    Level* level = player ? Stream_GetLevelOfUnit(player->currentUnit) : nullptr;
    if (!level)
        return;
    level->*field = static_cast<int16_t>(value);
    // Near and far are handed over as a pair, so changing one of them still sends the other as the
    // level holds it now.
    Gte_SetFogNearFar(level->fogNear, level->fogFar, Camera_GetView()->projectionDistance);
    Fog_SetFarPlane(level);
}

int32_t FogNear(Instance*, const uint8_t* entry)
{
    SetPlayerUnitFog(&Level::fogNear, SignedArgument(entry, 1));
    return 1;
}

int32_t FogFar(Instance*, const uint8_t* entry)
{
    SetPlayerUnitFog(&Level::fogFar, SignedArgument(entry, 1));
    return 1;
}

int32_t CameraShake(Instance*, const uint8_t* entry)
{
    Camera_Shake(SignedArgument(entry, 1), SignedArgument(entry, 2));
    return 1;
}

int32_t CallList(Instance* instance, const uint8_t* entry)
{
    // A list that calls itself would never end: calls nest only so deep.
    static int32_t depth;
    // The argument points at the header of the called list, whereas Signal_RunList wants its first
    // entry, hence the header is added below. A null pointer is an empty call.
    const uint32_t list = Argument(entry, 1);
    if (!list)
        return 1;
    if (depth >= SIGNAL_CALL_DEPTH) {
        EngineLog_Print(LOG_GENERAL, "signal lists call each other more than %d deep: stopped", SIGNAL_CALL_DEPTH);
        return 1;
    }
    ++depth;
    // An end entry in the called list stops only that list. The caller goes on with its next
    // entry, because this handler returns 1 whatever happened inside.
    Signal_RunList(instance, HostPointerOf<uint8_t>(list) + SIGNAL_LIST_HEADER);
    --depth;
    return 1;
}

int32_t End(Instance*, const uint8_t*)
{
    return 0;
}

int32_t SetGameFlags(Instance*, const uint8_t*)
{
    // Kinds 16 and 17 set and clear the same two flags without counting, so a single clear undoes
    // any number of sets.
    Game_GetTracker()->gameFlags |= GAME_FLAG_OPTIONAL_SIGNALS_OFF | GAME_FLAG_NO_VIBRATION;
    return 1;
}

int32_t ClearGameFlags(Instance*, const uint8_t*)
{
    Game_GetTracker()->gameFlags &= ~(GAME_FLAG_OPTIONAL_SIGNALS_OFF | GAME_FLAG_NO_VIBRATION);
    return 1;
}

int32_t StreamToLevel(Instance* instance, const uint8_t* entry)
{
    if (!instance)
        return 1;
    GameTracker* tracker = Game_GetTracker();
    // The name fills argument words 3 to 6, 16 bytes that may lack a terminator; the 17th byte
    // stays zero and ends it.
    char name[17] = {};
    std::memcpy(name, entry + 12, 16);
    int32_t number = -1;
    // The name may carry a number after a comma: "cave,12" gives the name "cave" and 12. Without a
    // comma the number stays -1, and a comma with no digit after it gives 0.
    if (char* comma = std::strchr(name, ',')) {
        *comma = 0;
        number = 0;
        for (const char* c = comma + 1; std::isdigit(static_cast<unsigned char>(*c)); ++c)
            number = number * 10 + (*c - '0');
    }
    const bool warp = std::strcmp(name, "warpgate") == 0;
    int32_t target = SignedArgument(entry, 2);
    if (warp) {
        // A warp gate entry names no real area; the target comes from the selected room. The
        // request is dropped unless the instance's own unit is warp active and more than 100 ms
        // have passed since the player's last move, which can also have been an ordinary one:
        // after a move at 1000, 1100 is refused and 1101 accepted.
        const StreamUnit* own = Stream_FindUnitRow(instance->currentUnit);
        if (tracker->lastFrameTime - tracker->lastWarpTime <= SIGNAL_WARP_REPEAT_MS || !own ||
            !(own->flags & STREAM_FLAG_WARP_ACTIVE))
            return 1;
        // The room's unit is null or still loading while the gate changes rooms, so stepping
        // through in the middle of a change does nothing.
        const StreamUnit* room = Stream_WarpRooms()[Stream_SelectedWarpRoom()].unit;
        if (!room || room->state != STREAM_LOADED || !(room->flags & STREAM_FLAG_WARP_ACTIVE))
            return 1;
        target = room->unitId;
        std::snprintf(name, sizeof(name), "%s", room->name);
    }
    if (target == instance->currentUnit)
        return 1;
    if (IsPlayer(instance)) {
        tracker->warpPending = 1;
        tracker->lastWarpTime = tracker->lastFrameTime;
        std::snprintf(tracker->warpAreaName, sizeof(tracker->warpAreaName), "%s", name);
        tracker->warpStart[0] = static_cast<int16_t>(number);
        tracker->warpStart[1] = static_cast<int16_t>(Argument(entry, 1));
        tracker->warpUnit = target;
        tracker->warpRoom = -1;
        if (warp) {
            if (tracker->plane == 0 && std::strcmp(name, "under3") == 0)
                Instance_Post(instance, MSG_SHIFT_TO_SPECTRAL, 0);
            // areaName is still the area being left. Its room index, kept here, lets
            // Warp_FinishPending select the way back; -1 marks a move that did not start from a
            // warp room.
            tracker->warpRoom = static_cast<int16_t>(Warp_FindRoom(tracker->areaName));
        }
        return 1;
    }
    if (instance->parent)
        return 1;
    if (Stream_IsUnitLoaded(target)) {
        // The cached floor belongs to the terrain of the old unit, so it is dropped before the
        // unit changes.
        instance->cachedFloorFace = -1;
        instance->cachedFloorTree = 0;
        instance->currentUnit = target;
        Instance_UpdateChildren(instance);
    } else {
        // The target is not in memory, so the instance cannot live on there: its state is stored
        // first and only then is it marked dead.
        Save_StoreInstance(instance);
        instance->flags |= INSTANCE_DEAD;
    }
    return 1;
}

int32_t CameraLink(Instance*, const uint8_t* entry)
{
    const uint32_t record = Argument(entry, 2);
    // A null record is allowed and passes a link of 0 to the camera.
    uint32_t link = 0;
    if (record)
        std::memcpy(&link, HostPointerOf<uint8_t>(record) + SIGNAL_LINK_RECORD_SIZE - 4, 4);
    Camera_SetLink(SignedArgument(entry, 1), link);
    return 1;
}

int32_t ScreenFade(Instance*, const uint8_t* entry)
{
    GameTracker* tracker = Game_GetTracker();
    const uint32_t word = Argument(entry, 1);
    // One word holds two signed halves: 0xFFE20001 gives kind 1, speed -30 and a start value of
    // 30, since the value takes the speed without its sign.
    const int16_t kind = static_cast<int16_t>(ByteOrder_Low16(word));
    const int16_t speed = static_cast<int16_t>(ByteOrder_High16(word));
    tracker->fadeSpeed = speed;
    tracker->fadeValue = static_cast<int16_t>(speed < 0 ? -speed : speed);
    tracker->fadeKind = kind;
    return 1;
}

int32_t Nop(Instance*, const uint8_t*)
{
    // The kind does nothing but still has a row and one argument word, so that the runner can step
    // over it.
    return 1;
}

int32_t LetterboxColour(Instance*, const uint8_t* entry)
{
    Game_GetTracker()->letterboxColour = Argument(entry, 1) & 0xFFFFFF;
    return 1;
}

int32_t SlideAngle(Instance* instance, const uint8_t* entry)
{
    if (instance)
        Instance_Post(instance, MSG_SLIDE_ANGLE, Argument(entry, 1));
    return 1;
}

int32_t ResetSlideAngle(Instance* instance, const uint8_t*)
{
    // The reset goes out as MSG_WARP_DONE without data, not as a slide angle of 0.
    if (instance)
        Instance_Post(instance, MSG_WARP_DONE, 0);
    return 1;
}

int32_t CameraTilt(Instance* instance, const uint8_t* entry)
{
    if (instance)
        Camera_SetTilt(Signal_TiltAngle(SignedArgument(entry, 1)));
    return 1;
}

int32_t CameraDistance(Instance* instance, const uint8_t* entry)
{
    if (instance)
        Camera_SetDistance(SignedArgument(entry, 1));
    return 1;
}

// Indexed by the stored kind, so the order is part of the level format and must stay in step with
// SIGNAL_ARGUMENTS. Kinds 0 and 18 can run with a null instance and test for it themselves.
constexpr std::array<SignalKind, SIGNAL_KIND_COUNT> SIGNAL_KINDS = {{
    {SetLightGroup, 0},    // 0
    {CameraMarker, 1},     // 1
    {CameraMode, 1},       // 2
    {CameraKey, 1},        // 3
    {CameraPush, 1},       // 4
    {CameraLock, 1},       // 5
    {CameraSetting, 1},    // 6
    {CameraSetFlags, 1},   // 7
    {CameraClearFlags, 1}, // 8
    {CameraPushMasked, 1}, // 9
    {CameraPop, 1},        // 10
    {FogNear, 1},          // 11
    {FogFar, 1},           // 12
    {CameraShake, 1},      // 13
    {CallList, 1},         // 14
    {End, 0},              // 15
    {SetGameFlags, 1},     // 16
    {ClearGameFlags, 1},   // 17
    {StreamToLevel, 0},    // 18
    {CameraLink, 1},       // 19
    {ScreenFade, 1},       // 20
    {Nop, 1},              // 21
    {LetterboxColour, 1},  // 22
    {SlideAngle, 1},       // 23
    {ResetSlideAngle, 1},  // 24
    {CameraTilt, 1},       // 25
    {CameraDistance, 1},   // 26
}};

// The member pointer picks which of the level's lists to run. A null instance, a unit without a
// level or a level without that list ends quietly.
void RunUnitList(Instance* instance, ConsolePtr<uint8_t> Level::*list)
{
    if (!instance)
        return;
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    if (level && level->*list)
        Signal_RunList(instance, (level->*list).get() + SIGNAL_LIST_HEADER);
}

} // namespace

void Signal_RunList(Instance* instance, const uint8_t* entry)
{
    if (!entry)
        return;
    const bool player = IsPlayer(instance);
    // Read once for the whole list: if an entry changes the game flags, the rest of this list
    // keeps the old setting, while a list it calls reads the new one.
    const bool skipOptional = Game_GetTracker()->gameFlags & GAME_FLAG_SKIP_OPTIONAL_SIGNALS;
    for (;;) {
        const uint32_t code = Argument(entry, 0);
        const uint32_t kind = Signal_KindOf(code);
        // An unknown kind has no known length, so the runner cannot find the entry after it and
        // gives up on the list.
        if (kind >= SIGNAL_KIND_COUNT)
            return;
        const SignalKind& row = SIGNAL_KINDS[kind];
        const bool skipped = (row.playerOnly && !player) || (skipOptional && (code & SIGNAL_OPTIONAL));
        if (!skipped && row.handler(instance, entry) == 0)
            return;
        // The end entry stops the list even when it is skipped.
        if (kind == SIGNAL_KIND_END)
            return;
        // One code word plus the arguments: kind 18 with its six words advances 28 bytes, kind 16
        // with none advances 4.
        entry += 4 + 4 * SIGNAL_ARGUMENTS[kind];
    }
}

int32_t Signal_RunListIf(Instance* instance, const uint8_t* entry, int32_t flag)
{
    if (flag == 0)
        return 0;
    Signal_RunList(instance, entry);
    return 1;
}

void Signal_RunUnitEnter(Instance* instance)
{
    RunUnitList(instance, &Level::waterEntrySignals);
}

void Signal_RunUnitExit(Instance* instance)
{
    RunUnitList(instance, &Level::waterExitSignals);
}

int32_t Signal_TiltAngle(int32_t degrees)
{
    // Negated in 64 bits so that the lowest 32-bit value does not overflow. For 90 degrees the
    // remainder is -90, raised to 270, which gives 3072; for -45 it is 45, which gives 512.
    int32_t angle = Div_SignedRemainder(Console_Wrap32(-int64_t(degrees)), 360);
    if (angle < 0)
        angle += 360;
    return angle * 4096 / 360;
}
