// The glyph state: the ring opened, turned and closed, the casts it answers with and the plane
// shift, each playing an animation sequence of the tuning record's sequence table (entries and
// rows checked against the player object's block).
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_combat.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_input.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_relocate.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "characters/player/upper_calls.h"
#include "engine/core/gamepad.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/camera.h"

#include <cstddef>

namespace {

// Event_GetHintState is compared with this number in the plane shift, so the shift clears its own
// hint and leaves a different one showing.
constexpr int32_t SHIFT_HINT = 40;
// Byte offset in the tuning record of the word that holds the table's address. It is not an offset
// to the entries themselves.
constexpr int32_t SEQUENCE_TABLE = 32;
// Bounds two things: the index a caller may start at (0 to 63) and the number of chained entries
// followed when the table is relocated.
constexpr int32_t SEQUENCE_MAX = 64;
// Set on entry to the glyph state and again when a sequence runs out, so that an entry's own speed
// does not outlast the sequence.
constexpr int32_t SPEED_NORMAL = 4096;

bool InWater()
{
    return (g_player.mode & MODE_SWIMMING) != 0;
}

void ToStand(CharacterState* state, int32_t section)
{
    State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
}

// An entry of the animation sequence table.
struct SequenceEntry {
    // Eight bytes: one animation number per section from byte 0, then blend, mode and curve in
    // bytes 3 to 5, and the start frame as a little-endian signed short in bytes 6 and 7.
    ConsolePtr<const uint8_t> row; // an animation-set row
    // Null after the last entry of a sequence. The chain is followed by address, so the next entry
    // need not be the neighbour in the table.
    ConsolePtr<const SequenceEntry> next;
    int16_t condition; // SEQUENCE_*
    // Read only under SEQUENCE_TIMER; under the other conditions a message from the animation ends
    // the entry.
    int16_t frames;
    uint16_t speed;
    uint16_t unused14;
};
// The table is indexed by this size and its entries are read in place from the object's data, so
// the layout must stay at 16 bytes: two 4-byte addresses and four 2-byte fields.
static_assert(sizeof(SequenceEntry) == 16);

// Each condition waits for one message in Player_StepSequence: the animation's end, the player
// tick or the end of the blend. An entry with another value never steps on.
enum SequenceEnd : int16_t {
    SEQUENCE_ANIM_END = 1,
    SEQUENCE_TIMER = 2,
    SEQUENCE_BLEND_END = 3,
};

// PlaySequenceEntry reads up to row[7], so a row must have all eight bytes inside the block.
constexpr uint32_t ANIM_ROW_BYTES = 8;

// The ring word: 0 closed, 1 open, 2 open with the stand pose restored.
bool RingOpen(const StateSection& section)
{
    return section.stateValue0 != 0;
}

// Works on section 0's ring word, whichever section asks. The message goes out only while that
// word is nonzero, so a second call, such as the one on exit after an ordinary close, posts
// nothing.
void GlyphClose(CharacterState* state)
{
    if (g_player.glyphRing && RingOpen(state->section[0]))
        Instance_Post(g_player.glyphRing, MSG_GLYPH_DOWN, 0);
    state->section[0].stateValue0 = 0;
}

// A cast's animation sequence and the sound it ramps in slot 0; the sound sequence takes over at
// `soundStep` once the ramp has run.
struct Cast {
    // Matched through MsgGlyphCast against the incoming message id; it is not an index into CASTS.
    int32_t glyph;
    int32_t sequence;
    // A sound of 0 marks a cast that starts no ramp and no sound sequence, and the other numbers
    // of its row are then not read.
    int32_t sound, pitchFrom, pitchTo, volumeFrom, volumeTo, ramp;
    int32_t soundStep;
};

// Entry 0 of the sequence table belongs to the plane shift, so the casts use 1 to 6, with glyphs 3
// and 8 sharing 4. Glyph 7 has no row, and its message goes on to the default handler.
constexpr Cast CASTS[] = {
    {1, 1, 12, 0, 125, 80, 80, 0x4D000, 3},
    {2, 2, 0, 0, 0, 0, 0, 0, 0},
    {3, 4, 19, 600, 750, 60, 120, 204800, 1},
    {4, 5, 0, 0, 0, 0, 0, 0, 0},
    {5, 3, 0, 0, 0, 0, 0, 0, 0},
    {6, 6, 0, 0, 0, 0, 0, 0, 0},
    {8, 4, 0, 0, 0, 0, 0, 0, 0},
};

constexpr int32_t CAST_DISTANCE = 3500;

// Null tells the state's default case that the message is no cast.
const Cast* FindCast(uint32_t id)
{
    for (const Cast& cast : CASTS)
        if (MsgGlyphCast(cast.glyph) == id)
            return &cast;
    return nullptr;
}

// An entry and its row, when both lie in the player object's block.
const SequenceEntry* CheckedEntry(const SequenceEntry* entry)
{
    const Object* object = g_player.object;
    // The entry's own extent is checked before its row field is read; the other order would read
    // through an address not yet known to lie in the block.
    if (!entry || !Object_Contains(object, entry, sizeof(*entry)))
        return nullptr;
    return entry->row && Object_Contains(object, entry->row.get(), ANIM_ROW_BYTES) ? entry : nullptr;
}

// Expects an entry that has passed CheckedEntry, since neither it nor its row is tested again
// here.
void PlaySequenceEntry(CharacterState* state, const SequenceEntry* entry)
{
    PlayerRecord& p = g_player;
    const uint8_t* row = entry->row.get();
    // The sections share blend, mode, curve and start frame and differ only in the animation.
    // Start bytes 0x2C and 0x01 give 0x012C, frame 300.
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        State_CharAnimPlayCurve(state, i, row[i], int16_t(row[6] | row[7] << 8), row[3], row[4], row[5]);
    Anim_SetCallbackDataAll(&state->instance->anim, entry->speed);
    // The timer counts in 4096ths of a frame, so 30 frames are stored as 122880. Under the other
    // conditions the timer is left as it was.
    if (entry->condition == SEQUENCE_TIMER)
        p.tickTimer = entry->frames << 12;
}

} // namespace

// Shared by the casts and the plane shift. The blade is put away first, then the object still
// held, if there is one, gets a fade from 0 to 4096; MSG_STATE_NEXT in the glyph state runs the
// same fields back to 0.
void Player_PrepareCast(Instance* instance)
{
    PlayerRecord& p = g_player;
    Player_BladeOff(instance);
    if (Instance* held = Player_HeldObject(instance)) {
        held->fade = 0;
        p.fadeValue = 0;
        p.fadeLimit = 4096;
        p.fadeRate = 256;
        p.fadeAcc = 0;
        p.fadeFlags |= FADE_ON | FADE_HELD;
        p.fadeTarget = held;
    }
    g_playerStatics.probeWord |= PROBE_NO_IMPACTS;
}

void Player_StartSequence(CharacterState* state, int32_t n)
{
    PlayerRecord& p = g_player;
    // Cleared before any check, so each failure below leaves no sequence. The glyph state takes
    // that as finished and still leaves on its next tick or animation message, instead of waiting
    // for an end that cannot come.
    p.sequence = nullptr;
    if (n < 0 || n >= SEQUENCE_MAX)
        return;
    // Asks for all the entries up to and including n, so the one indexed next lies inside the
    // checked range: n = 4 needs 5 * 16 = 80 bytes.
    const uint8_t* table = Player_TuningTable(SEQUENCE_TABLE, uint32_t(n + 1) * sizeof(SequenceEntry));
    const auto* entry = table ? CheckedEntry(reinterpret_cast<const SequenceEntry*>(table) + n) : nullptr;
    if (!entry)
        return;
    p.sequence = reinterpret_cast<const uint8_t*>(entry);
    PlaySequenceEntry(state, entry);
}

void Player_RelocateSequences(TuningMove& move)
{
    // Every entry Player_StartSequence may start, each with its row and the chain of entries
    // after it; a chain is followed for at most SEQUENCE_MAX entries, so one that loops ends.
    const uint8_t* table = move.MoveDataWord(SEQUENCE_TABLE, sizeof(SequenceEntry));
    for (int32_t n = 0; table && n < SEQUENCE_MAX; ++n) {
        const uint8_t* entry = table + n * sizeof(SequenceEntry);
        // The entry is tested against the block before its words are touched, because `next` may
        // lead outside the table.
        for (int32_t step = 0;
             entry && Object_Contains(move.object(), entry, sizeof(SequenceEntry)) && step < SEQUENCE_MAX; ++step) {
            move.MoveWord(entry + offsetof(SequenceEntry, row), ANIM_ROW_BYTES);
            entry = move.MoveWord(entry + offsetof(SequenceEntry, next), sizeof(SequenceEntry));
        }
    }
    // The running sequence is a host pointer kept outside the tables, so it has to follow the data
    // as well, or Player_StepSequence would read the entry at its old place.
    move.MoveCopy(g_player.sequence);
}

// True means that nothing is left to play: either no sequence was running or its last entry has
// just ended. False means that the current entry still waits or the next one has started.
bool Player_StepSequence(CharacterState* state, uint32_t id)
{
    PlayerRecord& p = g_player;
    const auto* entry = reinterpret_cast<const SequenceEntry*>(p.sequence);
    if (!entry)
        return true;
    const bool met = (entry->condition == SEQUENCE_ANIM_END && id == MSG_ANIM_END) ||
                     (entry->condition == SEQUENCE_TIMER && id == MSG_PLAYER_TICK) ||
                     (entry->condition == SEQUENCE_BLEND_END && id == MSG_ANIM_BLEND_DONE);
    if (!met)
        return false;
    // A `next` that fails the check ends the sequence just as a null one does.
    const SequenceEntry* next = CheckedEntry(entry->next.get());
    p.sequence = reinterpret_cast<const uint8_t*>(next);
    if (next) {
        PlaySequenceEntry(state, next);
        return false;
    }
    Anim_SetCallbackDataAll(&state->instance->anim, SPEED_NORMAL);
    return true;
}

// Runs once for each body section. Section 0 does the work that must happen once (ring, sequence,
// fades, sounds), while every section keeps its own ring word and switches itself out of the
// state.
void Player_StateGlyph(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    // Renewed on each call, and before the messages are read, so that a handler below can still
    // put another value in its place.
    p.damageCooldown = 0x3000;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                // With data 0 the ring is opened, the player's address in the message telling it
                // from the 0 that GlyphClose sends. With other data the ring is not called and the
                // plane shift is queued instead.
                if (data == 0 && p.glyphRing)
                    Instance_Post(p.glyphRing, MSG_GLYPH_DOWN, ConsoleAddressOf(instance));
                p.mode |= MODE_STANDING;
                statics.probeWord = 0x1100008;
                Player_SetSteeringMode(instance, 16);
                Anim_DisableController(&instance->anim, 0, 34);
                p.eventFlags = 0;
                Anim_SetCallbackDataAll(&instance->anim, SPEED_NORMAL);
            }
            statics.forceMode = FORCE_MODE_FROZEN;
            // Set in every section, even when no ring is shown, because the plane shift message is
            // ignored by a section whose word is 0.
            me.stateValue0 = 1;
            if (data)
                State_QueuePut(&me.deferred, MSG_GLYPH_PLANE_SHIFT, 0);
            break;
        case MSG_PLAYER_MOVE:
            if (section == 0 && p.glyphRing && statics.pad) {
                if (statics.pad->held & BUTTON_LEFT)
                    Instance_Post(p.glyphRing, MSG_GLYPH_PREVIOUS, data);
                else if (statics.pad->held & BUTTON_RIGHT)
                    Instance_Post(p.glyphRing, MSG_GLYPH_NEXT, data);
            }
            break;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_INTERACT:
            if (section == 0 && RingOpen(me)) {
                if (p.glyphRing)
                    Instance_Post(p.glyphRing, MSG_BUTTON_DOWN, 0);
                // The queue is emptied here, so MESSAGE_KEPT tells the loop that there is no
                // handled message left to remove.
                State_QueueClear(&me.queue);
                return MESSAGE_KEPT;
            }
            break;
        case MSG_GLYPH_DOWN:
            if (!RingOpen(me))
                break;
            // GlyphClose must come before the word is cleared, since it posts to the ring only
            // while it still finds it open.
            if (section == 0)
                GlyphClose(state);
            me.stateValue0 = 0;
            if (InWater())
                State_Switch(state, section, Player_StateSwim, 0);
            else
                ToStand(state, section);
            break;
        case MSG_GLYPH_PLANE_SHIFT:
            // Still open once the stand pose is back: a request that comes after it must not leave
            // the player held in the glyph state.
            if (!RingOpen(me))
                break;
            // Cleared in each section before the others drop out, so that MSG_STATE_NEXT later
            // takes all of them out of the state.
            me.stateValue0 = 0;
            if (section != 0)
                break;
            Player_PrepareCast(instance);
            Player_StartSequence(state, 0);
            Player_PlaneShift(instance);
            if (InWater()) {
                Camera_EndCloseFollow(Camera_GetState(), instance);
                Player_SetSteeringMode(instance, 6);
            }
            Player_SetSteeringMode(instance, 0);
            if (Event_GetHintState() == SHIFT_HINT) {
                p.storyFlags |= STORY_SHIFT_HINT_SUPPRESS;
                Event_GetHintText(SHIFT_HINT); // clears the hint it names when that one shows
            }
            p.damageCooldown = 0x1E000;
            break;
        case MSG_PLAYER_TICK:
        case MSG_ANIM_END:
        case MSG_ANIM_BLEND_DONE:
            // Only section 0 steps the sequence; the end is posted to the instance because the
            // other sections must act on it too. With the ring open and no sequence running, the
            // same post brings the stand pose back.
            if (section == 0 && (!p.sequence || Player_StepSequence(state, id))) {
                p.sequence = nullptr;
                Instance_Post(instance, MSG_STATE_NEXT, 0);
            }
            break;
        case MSG_STATE_NEXT:
            // A word of 0 means that a cast or the shift has used up the ring, so the section
            // leaves. Otherwise the ring is still up and the player stays.
            if (me.stateValue0 == 0) {
                if (section == 0) {
                    p.fadeFlags |= FADE_ON | FADE_HELD;
                    p.fadeValue = 4096;
                    p.fadeLimit = 0;
                    p.fadeAcc = 0;
                    p.fadeRate = 256;
                }
                if (InWater() && p.plane == PLAYER_PLANE_MATERIAL)
                    State_Switch(state, section, Player_StateSwim, 0);
                else
                    ToStand(state, section);
                break;
            }
            // The step from 1 to 2 lets the pose start once; later ticks would otherwise restart
            // it each time.
            if (!InWater() && me.stateValue0 == 1) {
                Player_StandEntryAnim(state, section, 0);
                me.stateValue0 = 2;
            }
            break;
        case MSG_STATE_EXIT:
            if (section == 0) {
                Player_BladeOn(instance);
                // Covers a state change that comes while the ring is still up.
                GlyphClose(state);
            }
            p.damageCooldown = 0;
            break;
        case MSG_IMPACT:
            break;
        case MSG_PLAY_SOURCE_ANIMATION:
            // The six words are copied into a message of their own, so the deferred entry does not
            // rely on the sender's record.
            if (const auto* record = HostPointerOf<const int32_t>(data))
                State_QueuePut(&me.deferred, id,
                               State_MakeMsg40003(HostPointerOf<Instance>(uint32_t(record[0])),
                                                  HostPointerOf<Instance>(uint32_t(record[1])), record[2], record[3],
                                                  record[4], record[5]));
            break;
        case MSG_STUN:
        case MSG_STUN_OTHER:
            State_QueuePut(&me.deferred, id, data);
            break;
        case MSG_GROUND_NONE:
            // Entry froze the forces; with no ground underfoot they are freed again so that the
            // player can fall. In water they stay frozen.
            if (!InWater()) {
                statics.forceMode = FORCE_MODE_FREE;
                Player_ForceSetDefault();
            }
            break;
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_SLIDING:
        case MSG_WATER:
        case MSG_CROUCH_DOWN:
        case MSG_GRAB_DOWN:
            break;
        default:
            if (const Cast* cast = FindCast(id)) {
                // Each section marks the ring as used, but only section 0 starts the sequence and
                // the sound, which keeps them from starting once per section.
                me.stateValue0 = 0;
                if (section == 0) {
                    Player_PrepareCast(instance);
                    Player_StartSequence(state, cast->sequence);
                    if (cast->sound) {
                        Player_StartSoundRamp(instance, 0, cast->sound, cast->pitchFrom, cast->pitchTo,
                                              cast->volumeFrom, cast->volumeTo, cast->ramp, CAST_DISTANCE);
                        p.fadeFlags |= FADE_SOUND0;
                        Player_StartSoundSequence(cast->soundStep, cast->ramp);
                    }
                }
                break;
            }
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
}
