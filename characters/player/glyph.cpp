/*
 * Runs the glyph ring around its holder, the choice of a glyph on it, and the wave that a cast
 * glyph sends out. Messages are queued on the ring's record and drained by one of three handlers
 * (closed, open, casting), which Glyph_FollowHolder runs. A cast is posted to the player, waits
 * for Glyph_TriggerEffect, then starts the wave and posts the cost. The handlers end with
 * Glyph_CastPending, which strikes instances the wave's edge has crossed. The wave's state is
 * shared by the whole file, and the wave stands still while the open ring freezes the world.
 */
#include "characters/player/glyph.h"
#include "engine/core/engine_log.h"

#include "characters/player/player_words.h"
#include "characters/player/upper_calls.h"
#include "engine/core/fixed_math.h"
#include "engine/core/flags4.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/core/memory_pool.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/world_calls.h"
#include "engine/sound/sound.h"
#include "render/character_calls.h"
#include "render/effects/fx_packets.h"
#include "render/effects/fx_records.h"
#include "render/effects/hud_quads.h"
#include "render/effects/primitives.h"
#include "render/effects/rings.h"
#include "world/collision.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr uint32_t RING_FLAGS_AT_INIT = 0x10800; // run the init again when freed; hidden
constexpr uint32_t RING_NOT_DRAWN = 0xC00;       // never drawn as a model
// Seven bits, 18 to 24: glyph 1 gives 1 << 18 = 0x40000 and glyph 7 gives 1 << 24 = 0x1000000.
constexpr uint32_t GLYPH_BITS = 0x1FC0000; // bit g + 17 for glyph g
constexpr int32_t GLYPH_BIT_BASE = 17;
constexpr int32_t TURN_SETTLED = 63; // a step waits until the ring is this near its target
constexpr int32_t RING_RAISE = 448;  // the ring's centre above the player
constexpr int32_t RING_TOP = 72;     // its centre never higher on the screen
constexpr int32_t RING_ICON_RADIUS = 150;
constexpr int32_t NEAREST_FLOOR = 1536; // the icons' nearness, before the scale
constexpr int32_t HALO_SIZE = 320;
constexpr int32_t HALO_DEPTH = 4096;
constexpr uint32_t HALO_COLOUR = 0x808080;
constexpr int32_t HALO_INDEX = 4;
constexpr int32_t DIM_INDEX = 8; // the darkening quad: in front of the world, behind the HUD
constexpr int32_t DIM_SUBTRACT = 2;
constexpr uint32_t TYPES_HIT = 10;      // the kinds a wave strikes
// 42 is 10 plus 32, so an instance whose only kind bit is KIND_SWITCH can be reached by glyph 5
// alone.
constexpr uint32_t TYPES_HIT_FIVE = 42; // glyph 5's
constexpr uint32_t KIND_SWITCH = 32;    // a switch needs 0x4000 in its query-2 answer
constexpr uint32_t SWITCH_GLYPH_HIT = 0x4000;
constexpr int32_t FIVE_SPREAD = 60; // glyph 5's ring thickens each frame

// The ring object's data block: s16 icon size, s16 screen-dim divisor, byte 3 + g the cost of
// glyph g, s16 at 10 + 2g its wave radius.
constexpr uint32_t DATA_ICON_SIZE = 0;
constexpr uint32_t DATA_DIM_DIVISOR = 2;
constexpr uint32_t DATA_COST = 3;
constexpr uint32_t DATA_RADIUS = 10;
// The last entry, the radius of glyph GLYPH_COUNT, starts at DATA_RADIUS + 2 * GLYPH_COUNT; the
// final 2 covers its own two bytes.
constexpr uint32_t DATA_BYTES = DATA_RADIUS + 2 * GLYPH_COUNT + 2;

enum Sound : int32_t {
    SOUND_CLOSE = 15,
    SOUND_REFUSED = 16,
    SOUND_OPEN = 17,
    SOUND_TURN = 18,
};
constexpr int32_t PAN_CENTRE = 64;

// One row of a glyph's wave: the flash ring's shape and colour.
struct WaveRow {
    int32_t startRadius; // 0: the glyph's wave radius
    int32_t endRadius;   // 0: the glyph's wave radius
    int32_t middleOffset, outerOffset;
    int32_t rate;
    int32_t z0, z1, z2;
    uint32_t colour;
    int32_t displacement;
};
constexpr int32_t RADIUS_OF_GLYPH = 0;
// Glyphs 1..6; 7 makes no wave and 8 has its own row.
constexpr std::array<WaveRow, 6> WAVES = {{
    {1, RADIUS_OF_GLYPH, -640, 0, 0x200000, -256, 256, 768, 0xC0C0C0, 0},
    {640, RADIUS_OF_GLYPH, 640, 832, 0x140000, 0, 0, 0, 0xA0A0A0, 0},
    {1, RADIUS_OF_GLYPH, 640, 832, 0x100000, 0, 64, 128, 0xFFFFFF, 5},
    {1, RADIUS_OF_GLYPH, 640, 832, 0x100000, -512, 0, 512, 0xFF0000, 0},
    {1, RADIUS_OF_GLYPH, 640, 832, 0x100000, -512, 0, 512, 0x0000FF, 0},
    {1, RADIUS_OF_GLYPH, 640, 832, 0x100000, -512, 0, 512, 0xFFFFFF, 0},
}};
// The one wave that runs inwards: it starts at its full radius, ends at 0 and has a negative rate,
// so both the hit test and the end test treat it apart.
constexpr WaveRow EIGHTH_WAVE = {GLYPH_EIGHTH_RADIUS, 0, 80, 160, -0x100000, 0, 512, 1024, 0x00FF00, 0};
constexpr int32_t WAVE_ACCEL = -2048;
constexpr int32_t EIGHTH_ACCEL = 0x3000;
constexpr int32_t EIGHTH_CHANGE = 7168;

// There is one of these for the file, not one per ring, and Glyph_Init clears it when it sets up a
// new ring. Both radii carry 12 fraction bits, like the effect ring's radius they are compared
// with.
struct GlyphModule {
    int16_t pending;   // the glyph whose wave runs, 0 none
    int16_t trigger;   // set by the effect command that releases the cast
    FxFlashRing* wave; // the running wave's ring, or null
    int32_t waveLimit; // << 12
    int32_t lastRadius;
};
GlyphModule s_glyph{};

GlyphRing* Record(const Instance* ring)
{
    return ring ? reinterpret_cast<GlyphRing*>(ring->familyRecord.get()) : nullptr;
}

// The ring object's glyph data, or null (with one line) when the object's block does not hold it.
const uint8_t* GlyphData(const Instance* ring)
{
    const Object* object = ring ? ring->object.get() : nullptr;
    const auto* data = object ? reinterpret_cast<const uint8_t*>(object->data.get()) : nullptr;
    // The whole table is checked against the object's block at once, so callers may read any entry
    // below DATA_BYTES without a check of their own.
    if (data && Object_Contains(object, data, DATA_BYTES))
        return data;
    EngineLog_Once(ONCE_GLYPH_TABLE, 0, LOG_GENERAL, "glyph ring: the object's data holds no glyph table");
    return nullptr;
}

int16_t DataShort(const uint8_t* data, uint32_t offset)
{
    // Low byte first, with the sign restored by the cast: bytes 0x40, 0x01 give 320 and bytes
    // 0xFF, 0xFF give -1.
    return int16_t(data[offset] | data[offset + 1] << 8);
}

// The cost of glyph g; a glyph without data is never affordable.
int32_t CostOf(const Instance* ring, int32_t g)
{
    // Answered before the table is fetched, so this glyph is free even on an object that holds no
    // table.
    if (g == GLYPH_EIGHTH)
        return 0;
    const uint8_t* data = GlyphData(ring);
    if (g < 1 || g > GLYPH_COUNT || !data)
        return INT16_MAX;
    return data[DATA_COST + uint32_t(g)];
}

int32_t WaveRadiusOf(const Instance* ring, int32_t g)
{
    if (g == GLYPH_EIGHTH)
        return GLYPH_EIGHTH_RADIUS;
    const uint8_t* data = GlyphData(ring);
    return g >= 1 && g <= GLYPH_COUNT && data ? DataShort(data, DATA_RADIUS + 2 * uint32_t(g)) : 0;
}

int32_t IconCount()
{
    return std::clamp(Uncut_GlyphCount(), GLYPH_COUNT, GLYPH_EIGHTH);
}

int32_t AngleStep()
{
    // The upper bound keeps GLYPH_COUNT icons within one turn of 4096; the lower one keeps them
    // from all falling on the same angle.
    return std::clamp(Uncut_GlyphAngleStep(), 1, 4096 / GLYPH_COUNT);
}

uint32_t PlayerAnswer(uint32_t code)
{
    Instance* player = Game_GetTracker()->player;
    return player ? Instance_Query(player, code) : 0;
}

uint32_t AvailableMask()
{
    return PlayerAnswer(QUERY_ABILITIES) | g_playerWords.glyphWord;
}

uint32_t GlyphBit(int32_t g)
{
    return 1u << (g + GLYPH_BIT_BASE);
}

bool Available(int32_t g)
{
    if (g == GLYPH_EIGHTH)
        return Uncut_EighthGlyphBit() != 0;
    return g >= 1 && g <= GLYPH_COUNT && (AvailableMask() & GlyphBit(g));
}

bool Owned(int32_t g)
{
    return g >= 1 && g <= GLYPH_EIGHTH && (PlayerAnswer(QUERY_GLYPHS) & GlyphBit(g));
}

int32_t Mana()
{
    return int32_t(PlayerAnswer(QUERY_MANA));
}

int32_t FrameFactor()
{
    return Game_GetTracker()->frameTimeMultiplier;
}

void SizeFromAmount(GlyphRing* record)
{
    // The square makes the ring grow slowly at first and faster later: amount 2048 gives scale
    // 1024 and radius 1024 * 150 / 4096 = 37, while amount 4096 gives 4096 and 150.
    record->scale = int16_t(record->amount * record->amount / 4096);
    record->radius = int16_t(record->scale * RING_ICON_RADIUS / 4096);
}

// Exit to the old handler, entry to the new one, both run at once.
void Switch(Instance* ring, GlyphRing* record, GlyphHandler* handler)
{
    // The old handler is usually the caller, still inside its own loop: it is entered a second
    // time for the exit, and its outer loop goes on with whatever the queue holds after Switch
    // returns. The clear drops messages that waited behind the one causing the switch.
    State_QueueClear(&record->queue);
    State_QueuePut(&record->queue, MSG_STATE_EXIT, 0);
    record->handler(ring, 0, 0);
    State_QueuePut(&record->queue, MSG_STATE_ENTER, 0);
    record->handler = handler;
    handler(ring, 0, 0);
}

// The next (or previous) available glyph, once the ring has settled on the last.
void StepGlyph(GlyphRing* record, int32_t direction)
{
    // The difference is not wrapped. On the way from 4090 up to a target of 0 it still reads 4090,
    // so after such a step the next one waits until the angle has landed on 0.
    if (!(AvailableMask() & GLYPH_BITS) || std::abs(record->angle - record->target) > TURN_SETTLED)
        return;
    const int32_t count = IconCount();
    // Passes over glyphs that are not available. The tries are bounded, and when the current glyph
    // is the only choice the walk comes back to it and leaves the target as it was.
    for (int32_t tries = 0; tries < count; ++tries) {
        record->glyph = int16_t(record->glyph + direction);
        if (record->glyph > count)
            record->glyph = 1;
        if (record->glyph < 1)
            record->glyph = int16_t(count);
        record->direction = int16_t(direction);
        record->target = int16_t(AngleStep() * (record->glyph - 1));
        if (Available(record->glyph))
            break;
    }
    // Silent when the walk ended on the glyph it started from, since the ring then has nowhere to
    // turn.
    if (std::abs(record->angle - record->target) > TURN_SETTLED)
        Sound_Play(SOUND_TURN, 100, PAN_CENTRE, 0);
}

bool CanCast(const Instance* ring, int32_t g)
{
    return s_glyph.pending == 0 && Available(g) && Mana() >= CostOf(ring, g) && Owned(g);
}

// The running wave's ring is still one of the effects (a level start frees them all).
bool WaveAlive()
{
    // Only addresses are compared and the wave itself is not read, because the kept pointer can
    // outlive the record. Callers must have ruled out a null wave first.
    for (FxRecord* record = Fx_FirstRecord(); record; record = record->next)
        if (record == &s_glyph.wave->header)
            return true;
    return false;
}

void EndWave()
{
    s_glyph.pending = 0;
    s_glyph.wave = nullptr;
}

void DrawIcons(const Instance* ring, const GlyphRing* record)
{
    const CameraView* camera = Camera_GetView();
    const Instance* holder = ring->creator ? ring->creator.get() : ring;
    const uint8_t* data = GlyphData(ring);
    if (!camera || !camera->matrix || !data)
        return;
    Fx_LoadMatrix(camera->matrix);
    FxScreenPoint centre = Fx_Project(holder->position.x, holder->position.y, holder->position.z + RING_RAISE);
    centre.y = std::max(centre.y, RING_TOP);
    const int32_t iconSize = DataShort(data, DATA_ICON_SIZE);
    const int32_t mana = Mana();
    Object* object = ring->object.get();
    for (int32_t i = 0; i < IconCount(); ++i) {
        // The icon whose i * AngleStep() equals the ring's angle lands on 3072, the front of the
        // ring; turning the ring to a glyph's target therefore brings that glyph forward.
        const int32_t a = (record->angle + 3072 - i * AngleStep()) & 0xFFF;
        // Nearness drops by 2 for each angle unit from the front, down to the floor. At full scale
        // the front icon has 4096 and one 512 units away has 3072; with an icon size of 64 the
        // quads below come out as 32 and 24.
        const int32_t k = std::max(4096 - 2 * std::abs(a - 3072), NEAREST_FLOOR) * record->scale / 4096;
        // The circle is flattened to an eighth of its height. At 3072 the sine is -4096, so the
        // front icon sits radius / 8 below the centre, the same point the halo uses.
        const MathVector at = {int16_t(centre.x + (Hasm_Cos(a) * record->radius >> 12)),
                               int16_t(centre.y - (Hasm_Sin(a) * record->radius >> 12) / 8), 0};
        const int32_t g = i + 1;
        int32_t icon = HUD_ICON_BLANK;
        int32_t bright = 1;
        if (Available(g)) {
            icon = g == GLYPH_EIGHTH ? HUD_ICON_EIGHTH : g - 1;
            bright = Owned(g) && mana >= CostOf(ring, g);
        } else if (g == GLYPH_NO_WAVE) {
            // Other unavailable glyphs show a blank icon; this one keeps its own picture, dimmed.
            icon = g - 1;
            bright = 0;
        }
        Fx_DrawIconQuad(&at, object, iconSize * k / 8192, icon, bright);
    }
    GameTracker* tracker = Game_GetTracker();
    // Testing for equality works because both values are set exactly to their end points: the
    // amount by the cap in Glyph_StateMain, the angle by the snap in Glyph_LayoutRing.
    if (record->amount == GLYPH_FULL_OPEN && record->angle == record->target && mana >= CostOf(ring, record->glyph)) {
        HaloPoint halo = {centre.x, centre.y + record->radius / 8, 0};
        Draw_GlowHalo(&halo, HALO_DEPTH, tracker->primPool, reinterpret_cast<PacketTag*>(tracker->orderingTable),
                      HALO_INDEX, HALO_COLOUR, HALO_SIZE, HALO_SIZE, 0);
    }
    const int32_t divisor = DataShort(data, DATA_DIM_DIVISOR);
    // A zero or negative divisor switches the dimming off and keeps zero out of the division. With
    // a divisor of 32, an amount of 4096 gives grey 128 and the colour 0x808080.
    if (divisor > 0) {
        const uint32_t grey = uint32_t(std::min(record->amount / divisor, 255));
        Fx_DrawScreenTint(DIM_SUBTRACT, grey | grey << 8 | grey << 16, DIM_INDEX);
    }
}

} // namespace

void Glyph_Init(Instance* ring, GameTracker*)
{
    // The ring owns its record: it is allocated in the branch below and released here when the
    // init runs again. Clearing the pointer makes later calls that check Record see no record.
    if (ring->flags & INSTANCE_REINIT_DONE) {
        if (GlyphRing* record = Record(ring))
            Mem_Free(record);
        ring->familyRecord = nullptr;
    } else if (auto* record = static_cast<GlyphRing*>(Mem_Alloc(sizeof(GlyphRing), MEM_TYPE_GLYPH_RING))) {
        *record = GlyphRing{};
        State_QueueClear(&record->queue);
        State_QueuePut(&record->queue, MSG_STATE_ENTER, 0);
        record->handler = Glyph_StateInitial;
        record->glyph = GLYPH_AT_ENTRY;
        record->target = record->angle = int16_t((GLYPH_AT_ENTRY - 1) * AngleStep());
        record->direction = 1;
        ring->familyRecord = reinterpret_cast<uint32_t*>(record);
        // Drops any wave and trigger left from an earlier ring, so no old effect pointer is
        // followed.
        s_glyph = GlyphModule{};
        EngineLog_Forget(ONCE_GLYPH_TABLE);
        ring->flags |= RING_FLAGS_AT_INIT;
    }
    Glyph_ResetHud();
}

uint32_t Glyph_Message(Instance* ring, uint32_t id, uint32_t data)
{
    GlyphRing* record = Record(ring);
    // Nothing is acted on here; the message waits for the next handler run. For a ring without a
    // record it is dropped.
    if (record && id != MSG_RESTORE_DATA)
        State_QueuePut(&record->queue, id, data);
    return 0;
}

void Glyph_DefaultMessage(Instance* ring, const Message* message)
{
    GlyphRing* record = Record(ring);
    // Works through the rest of the queue as well as the given message, so the calling loop has
    // nothing left of what was queued behind it.
    for (; message; message = State_QueueTake(&record->queue))
        if (message->id == MSG_GLYPH_DOWN)
            Switch(ring, record, Glyph_StateMain);
}

void Glyph_StateInitial(Instance* ring, int32_t, int32_t)
{
    GlyphRing* record = Record(ring);
    Glyph_CloseStep(ring, record);
    while (const Message* message = State_QueueTake(&record->queue)) {
        if (message->id == MSG_STATE_ENTER || message->id == MSG_STATE_EXIT)
            continue;
        if (message->id == MSG_GLYPH_DOWN)
            Switch(ring, record, Glyph_StateMain);
        else
            Glyph_DefaultMessage(ring, message);
    }
    // The stored handler tells whether the loop switched, directly or through
    // Glyph_DefaultMessage. During the nested exit run it is still Glyph_StateInitial, so the
    // sound is played once, by the outer run.
    if (record->handler == Glyph_StateMain)
        Sound_Play(SOUND_OPEN, 127, PAN_CENTRE, 0);
    Glyph_CastPending(ring);
}

void Glyph_StateMain(Instance* ring, int32_t, int32_t)
{
    GlyphRing* record = Record(ring);
    bool layout = true;
    while (const Message* message = State_QueueTake(&record->queue)) {
        switch (message->id) {
        case MSG_STATE_ENTER:
            record->glyph = GLYPH_AT_ENTRY;
            record->target = record->angle = int16_t((GLYPH_AT_ENTRY - 1) * AngleStep());
            // The entry run only resets the choice; freezing the world and growing the ring begin
            // with the next run.
            layout = false;
            break;
        case MSG_STATE_EXIT:
            layout = false;
            break;
        case MSG_GLYPH_NEXT:
            StepGlyph(record, 1);
            break;
        case MSG_GLYPH_PREVIOUS:
            StepGlyph(record, -1);
            break;
        case MSG_BUTTON_DOWN:
            if (!CanCast(ring, record->glyph)) {
                Sound_Play(SOUND_REFUSED, 100, PAN_CENTRE, 0);
                break;
            }
            Switch(ring, record, Glyph_StateCast);
            // Glyph_StateCast has already made its first closing step inside Switch. A layout now
            // would freeze the world again and undo that step.
            layout = false;
            break;
        case MSG_GLYPH_DOWN:
            Switch(ring, record, Glyph_StateInitial);
            Sound_Play(SOUND_CLOSE, 127, PAN_CENTRE, 0);
            layout = false;
            break;
        default:
            Glyph_DefaultMessage(ring, message);
            break;
        }
    }
    if (layout) {
        GameTracker* tracker = Game_GetTracker();
        g_glyphHud.costShown = int16_t(CostOf(ring, record->glyph));
        tracker->flags4 |= FLAGS4_FREEZE_WORLD;
        // A frame multiplier of 4096 opens the ring by 512 a run. The cap is applied before the
        // value is narrowed to 16 bits.
        record->amount = int16_t(std::min(record->amount + FrameFactor() / 8, GLYPH_FULL_OPEN));
        SizeFromAmount(record);
        Glyph_LayoutRing(ring, record);
        Glyph_SlideCounter(true, FrameFactor());
        record->open = 1;
    }
    // After a layout the freeze flag is set and this returns without moving on, so a wave still
    // running is held until the ring closes.
    Glyph_CastPending(ring);
}

void Glyph_StateCast(Instance* ring, int32_t, int32_t)
{
    GlyphRing* record = Record(ring);
    Glyph_CloseStep(ring, record);
    while (const Message* message = State_QueueTake(&record->queue)) {
        switch (message->id) {
        case MSG_BUTTON_DOWN:
            Switch(ring, record, Glyph_StateInitial);
            break;
        case MSG_STATE_ENTER:
            // Entry only announces the cast to the player. The wave and the cost wait for the
            // trigger, so a cast left before its trigger is not charged here.
            if (Instance* player = Game_GetTracker()->player) {
                const bool known = record->glyph >= 1 && record->glyph <= GLYPH_EIGHTH;
                Instance_Post(player, known ? MsgGlyphCast(record->glyph) : 0, 0);
            }
            break;
        case MSG_STATE_EXIT:
            break;
        default:
            Glyph_DefaultMessage(ring, message);
            break;
        }
    }
    // The trigger is cleared once used, so one release makes one wave and one cost message. The
    // cost is posted even for a glyph that makes no wave.
    if (s_glyph.trigger) {
        Glyph_CastEffect(ring, record->glyph);
        s_glyph.trigger = 0;
        if (Instance* player = Game_GetTracker()->player)
            Instance_Post(player, MSG_GLYPH_COST, uint32_t(CostOf(ring, record->glyph)));
    }
    Glyph_CastPending(ring);
}

void Glyph_CloseStep(Instance* ring, GlyphRing* record)
{
    // The world runs again from the first closing step, while the ring is still shrinking on the
    // screen. The shown cost stays until the amount has reached 0.
    Game_GetTracker()->flags4 &= ~FLAGS4_FREEZE_WORLD;
    if (record->amount > 0) {
        record->amount = int16_t(std::max(record->amount - FrameFactor() / 8, 0));
        SizeFromAmount(record);
        if (record->amount > 0)
            Glyph_LayoutRing(ring, record);
    }
    if (record->amount == 0)
        g_glyphHud.costShown = GLYPH_COST_NONE;
    Glyph_SlideCounter(false, FrameFactor());
    record->open = 0;
}

void Glyph_LayoutRing(Instance* ring, GlyphRing* record)
{
    const int32_t turn = FrameFactor() * 64 / 4096;
    // Measured in the direction of travel and wrapped to one turn: from 3584 forwards to 0 it is
    // -3584 & 0xFFF = 512, and from 0 backwards to 3584 it is 512 too.
    const int32_t remaining = ((record->target - record->angle) * record->direction) & 0xFFF;
    // Snapping to the target prevents overshoot, which would wrap the remaining distance to nearly
    // a full turn. With a multiplier of 4096 the ring turns 64 units a run, so a step of 512 takes
    // eight.
    if (remaining <= turn)
        record->angle = record->target;
    else
        record->angle = int16_t((record->angle + record->direction * turn) & 0xFFF);
    DrawIcons(ring, record);
}

void Glyph_CastEffect(Instance* ring, int32_t glyph)
{
    s_glyph.pending = 0;
    const int32_t r = WaveRadiusOf(ring, glyph);
    s_glyph.waveLimit = r << 12;
    // From 0, a growing wave's first step can strike all that lay outside the centre. The inward
    // wave strikes nothing on its first step, as no distance is below 0; its real radius is
    // recorded after that.
    s_glyph.lastRadius = 0;
    if (glyph == 2)
        Camera_Shake(60, 2048);
    // Returning here leaves pending at 0, so another glyph can be cast without waiting for a wave
    // to end.
    if (glyph < 1 || glyph > GLYPH_EIGHTH || glyph == GLYPH_NO_WAVE)
        return;
    const bool eighth = glyph == GLYPH_EIGHTH;
    const WaveRow& row = eighth ? EIGHTH_WAVE : WAVES[size_t(glyph - 1)];
    MathMatrix identity;
    Math_SetIdentity(&identity);
    FxFlashRing* wave = Fx_AddFlashRing(nullptr, &ring->position, &identity, -1, row.startRadius,
                                        eighth ? row.endRadius : r, eighth ? EIGHTH_CHANGE : r - r / 4,
                                        row.middleOffset, row.outerOffset, row.rate, eighth ? EIGHTH_ACCEL : WAVE_ACCEL,
                                        row.z0, row.z1, row.z2, row.colour, 0, row.displacement, FX_RING_FOREVER, 0);
    if (!wave)
        return;
    // Set only once the effect ring exists: when none could be added, pending stays 0 and the next
    // cast is not blocked.
    s_glyph.pending = int16_t(glyph);
    s_glyph.wave = wave;
}

int32_t Glyph_TriggerEffect()
{
    // Ignored while a wave runs. Otherwise the flag stays set until Glyph_StateCast uses it; the
    // result is 1 either way.
    if (s_glyph.pending == 0)
        s_glyph.trigger = 1;
    return 1;
}

void Glyph_CastPending(Instance* ring)
{
    const GameTracker* tracker = Game_GetTracker();
    if (tracker->gameMode == GAME_MODE_PAUSE || (tracker->flags4 & FLAGS4_FREEZE_WORLD) || s_glyph.pending == 0)
        return;
    // The effect list may have lost the ring since the last step, so it is looked up before its
    // fields are read. A lost ring ends the wave quietly and frees the way for a new cast.
    if (!s_glyph.wave || !WaveAlive()) {
        EndWave();
        return;
    }
    // The hit test must come before lastRadius moves on, because it works on the band between the
    // previous radius and the present one. It also comes before the end test, so the final step
    // still strikes.
    Glyph_CastStep(ring, s_glyph.pending);
    FxFlashRing* wave = s_glyph.wave;
    s_glyph.lastRadius = wave->radius;
    const bool eighth = s_glyph.pending == GLYPH_EIGHTH;
    // A growing wave ends once it is past its limit. The inward one ends when its radius falls
    // below 0 or when its rate, negative at the start, has risen to 0 and it no longer shrinks.
    if (wave->radius > s_glyph.waveLimit || (eighth && (wave->radius < 0 || wave->rate >= 0))) {
        // The ring was added with FX_RING_FOREVER, so its time is set to 0 here, before EndWave
        // gives up the pointer to it.
        wave->header.time = 0;
        EndWave();
        return;
    }
    if (s_glyph.pending == 5) {
        wave->z0 -= FIVE_SPREAD;
        wave->z2 += FIVE_SPREAD;
    }
}

void Glyph_CastStep(Instance* ring, int32_t glyph)
{
    const GameTracker* tracker = Game_GetTracker();
    if (glyph == GLYPH_NO_WAVE || !s_glyph.wave || !tracker->instanceList)
        return;
    const uint32_t types = glyph == 5 ? TYPES_HIT_FIVE : TYPES_HIT;
    const uint32_t id = MsgGlyphCast(glyph);
    const int32_t radius = s_glyph.wave->radius >> 12;
    const int32_t last = s_glyph.lastRadius >> 12;
    // Instances too far above or below are spared: a wave limit of 800 reaches less than 700 units
    // up or down.
    const int32_t reach = (s_glyph.waveLimit >> 12) * 7 / 8;
    const bool shrinking = glyph == GLYPH_EIGHTH;
    for (Instance* other = tracker->instanceList->first.get(); other; other = other->next.get()) {
        if (other == ring)
            continue;
        const uint32_t kind = Instance_Query(other, QUERY_TYPE);
        if (!(kind & types) || !Instance_IsInCurrentPlane(other, tracker->plane))
            continue;
        // The comparison is for equality, so the extra property is asked only of instances with no
        // other kind bit set.
        if (kind == KIND_SWITCH && !(Instance_Query(other, QUERY_PROPERTIES) & SWITCH_GLYPH_HIT))
            continue;
        const auto* now = static_cast<const MathMatrix*>(other->matrices.get());
        const auto* before = static_cast<const MathMatrix*>(other->oldMatrices.get());
        if (!now || !before)
            continue;
        const int32_t m = Math_ApproxDistance2D(now->t[0] - ring->position.x, now->t[1] - ring->position.y);
        const int32_t o = Math_ApproxDistance2D(before->t[0] - ring->position.x, before->t[1] - ring->position.y);
        // An instance is struck when the edge crosses it between two steps, using its own old and
        // new positions. With the radius going from 300 to 340, one that moved from 320 to 330 is
        // hit (330 <= 340, 320 > 300), while one that was at 290 had already been passed. For the
        // inward wave both comparisons turn round.
        const bool passed = shrinking ? (m >= radius && o < last) : (m <= radius && o > last);
        if (passed && std::abs(now->t[2] - ring->position.z) < reach)
            Instance_Post(other, id, 0);
    }
}

void Glyph_FollowHolder(Instance* ring, GameTracker*)
{
    if (GlyphRing* record = Record(ring); record && record->handler)
        record->handler(ring, 0, 0);
    // The copy follows the handler, so the wave tests in that run measure from the position taken
    // over in the previous call. Old and new position are set alike, which leaves the ring no
    // movement of its own between frames.
    if (const Instance* holder = ring->creator.get()) {
        ring->position = holder->position;
        ring->oldPosition = holder->position;
        ring->currentUnit = holder->currentUnit;
    }
    ring->flags |= RING_NOT_DRAWN;
}

int32_t Glyph_IsOpen(Instance* ring)
{
    const GlyphRing* record = Record(ring);
    return record ? record->open : 0;
}

int32_t Glyph_PendingGlyph()
{
    return s_glyph.pending;
}

FxFlashRing* Glyph_Wave()
{
    return s_glyph.wave;
}
