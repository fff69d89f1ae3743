/*
 * Adds extra blade types and an eighth glyph when the -uncut option is given, and runs the
 * possession step. Uncut_Update drives it: it works out newly pressed buttons, then lets
 * Uncut_SwapBladeVariant turn the menu's request bits into the blade's imbue word, and then steps
 * possession. The glyph functions answer from the same option and the feature mask. All of them
 * share s_uncut, which Uncut_Reset returns to its starting values.
 */
#include "extras/cut_content.h"

#include "characters/player/blade.h"
#include "characters/player/player_words.h"
#include "engine/core/engine_log.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "platform/api/start_options.h"

#include <bit>

// The type is also the request's bit number and, less one, the index into the blade's tables; type
// 6 has no entry here.
const UncutBladeVariant UNCUT_BLADES[UNCUT_BLADE_VARIANTS] = {
    {3, "Sunlight Gravenmark", 0x089691, 0xE0F0F0, 0x10F0F0}, {4, "Water Gravenmark", 0x721F18, 0xF0D0C0, 0xF04030},
    {5, "Stone Gravenmark", 0x808080, 0xE0E0E0, 0xA0A0A0},    {7, "Spirit Gravenmark", 0x2D852F, 0xD0F0D0, 0x40F040},
    {8, "Sound Gravenmark", 0x721050, 0xF0C0E0, 0xF020A0},
};

namespace {

constexpr int32_t GLYPHS_PLAIN = 7, GLYPHS_WITH_EIGHTH = 8;
// A full turn of 4096 divided by the glyph count: 4096 / 7 is 585 rounded down, 4096 / 8 is 512.
constexpr int32_t GLYPH_STEP_PLAIN = 585, GLYPH_STEP_WITH_EIGHTH = 512;
constexpr uint32_t ABILITY_BLADE_HELD = 0x8; // the blade in hand; 0x1 goes with it
constexpr uint32_t ABILITY_BLADE = 0x1 | ABILITY_BLADE_HELD;
constexpr int32_t BLADE_REQUEST_SHIFT = 9;        // type t asks with bit t + 9
constexpr uint32_t BLADE_REQUEST_TYPES = 0x3FC00; // types 1..8
constexpr uint32_t BLADE_REQUEST_SPECTRAL = 0x400;
constexpr int32_t BLADE_VARIANT_FRAMES = 4;      // frames the chosen type is asked for
constexpr uint32_t VARIANT_REQUEST_LOWEST = 0x8; // type 3, the first restored one
constexpr int32_t VARIANT_WORDS = 3 * BLADE_VARIANTS;

struct CutContentState {
    int32_t option = -1; // -1 not looked up yet
    bool possessionSaid = false;
    bool glyphSaid = false;
    uint32_t features = UNCUT_FEATURES_AT_START;
    uint32_t previousPad = 0;
    // The blade variants: the menu's request bits, the last request acted on, the chosen type,
    // the frames it is still asked for and whether the previous frame was material.
    uint32_t request = 0;
    uint32_t actedOn = 0;
    int32_t variant = 0;
    int32_t countdown = 0;
    bool wasMaterial = true;
};

CutContentState s_uncut;

// Needs both the option and the feature bit; the first success is logged once.
bool GlyphOn()
{
    if (!Uncut_OptionOn() || !Uncut_EighthGlyphEnabled())
        return false;
    if (!s_uncut.glyphSaid) {
        s_uncut.glyphSaid = true;
        EngineLog_Print(LOG_UNCUT, "%s (glyph menu, after the plane shift glyph)", UNCUT_EIGHTH_GLYPH_NAME);
    }
    return true;
}

// Gives 0 both for no bits and for bit 0, so bit 0 can't stand for a type.
int32_t LowestBit(uint32_t bits)
{
    return bits ? std::countr_zero(bits) : 0;
}

// A new choice in the menu: only the newest bit stays, and its type is asked for.
void ActOnRequest(GameTracker* tracker)
{
    // A reference, so the menu's own bits are reduced too.
    uint32_t& q = s_uncut.request;
    // Keeps the lowest of the newly set bits. With 0x8 acted on and 0x28 requested, 0x20 is new
    // and type 5 is chosen. If bits were only removed, the rest stays.
    if (const uint32_t added = q & ~s_uncut.actedOn)
        q = added & (0u - added);
    const int32_t k = LowestBit(q);
    uint32_t& blade = Blade_ImbueWord();
    if (k != 0) {
        Player_AbilityWord() |= ABILITY_BLADE;
        const bool material = tracker->plane == 0;
        if (material) {
            s_uncut.variant = k;
            s_uncut.countdown = BLADE_VARIANT_FRAMES;
        } else {
            // No countdown starts in the spectral realm; Uncut_SwapBladeVariant starts it after
            // the return to the material one.
            blade = 0;
        }
        EngineLog_Print(LOG_UNCUT, "gravenmark %d (%s realm)", k, material ? "material" : "spectral");
    } else {
        blade = 0;
        s_uncut.countdown = 0;
        EngineLog_Print(LOG_UNCUT, "plain gravenmark");
    }
    // Stores the reduced request, so the next call sees no change.
    s_uncut.actedOn = q;
}

// The type the blade asks for now: 1 + the highest type bit, 0 without the blade in hand.
int32_t RequestedType(uint32_t request)
{
    if (!(Player_AbilityWord() & ABILITY_BLADE_HELD) || !(request & BLADE_REQUEST_TYPES))
        return 0;
    // For 0x1000, the shift by 10 leaves 4, whose highest bit is 2, so the type is 3.
    return 1 + (31 - std::countl_zero((request >> 10) & 0xFF));
}

} // namespace

uint32_t& Uncut_FeatureMask()
{
    return s_uncut.features;
}

uint32_t& Uncut_VariantRequest()
{
    return s_uncut.request;
}

// The command line is consulted once and the answer kept until Uncut_Reset.
int32_t Uncut_OptionOn()
{
    if (s_uncut.option < 0)
        s_uncut.option = Port_HasOption("-uncut") ? 1 : 0;
    return s_uncut.option;
}

int32_t Uncut_PossessionEnabled()
{
    return (s_uncut.features & UNCUT_POSSESSION) ? 1 : 0;
}

int32_t Uncut_EighthGlyphEnabled()
{
    return (s_uncut.features & UNCUT_EIGHTH_GLYPH) ? 1 : 0;
}

void Uncut_Update(GameTracker* tracker)
{
    const uint32_t held = tracker->pads[0].held;
    const uint32_t newly = held & ~s_uncut.previousPad;
    // Updated before the option test, so the previous state always matches the last call.
    s_uncut.previousPad = held;
    if (!Uncut_OptionOn())
        return;
    if (!s_uncut.possessionSaid) {
        s_uncut.possessionSaid = true;
        EngineLog_Print(LOG_UNCUT, "possession (aim, then Feed)");
    }
    Uncut_SwapBladeVariant();
    Uncut_PossessionStep(tracker, newly);
}

// Each call does one of three things: act on a changed request, keep asking for the chosen type,
// or correct the blade after a change of realm. Without a player, neither the blade nor
// wasMaterial is touched.
void Uncut_SwapBladeVariant()
{
    Debug_ShowCutContentRow();
    GameTracker* tracker = Game_GetTracker();
    if (!tracker->player)
        return;
    const bool material = tracker->plane == 0;
    uint32_t& blade = Blade_ImbueWord();
    if (s_uncut.request != s_uncut.actedOn) {
        ActOnRequest(tracker);
    } else if (s_uncut.countdown > 0) {
        // Type 3 sets bit 12, 0x1000. The word is written again on each call, but the countdown
        // only falls in play mode.
        blade = 1u << (s_uncut.variant + BLADE_REQUEST_SHIFT);
        if (tracker->gameMode == GAME_MODE_PLAY)
            --s_uncut.countdown;
    } else {
        const int32_t t = RequestedType(blade);
        const uint32_t q = s_uncut.request;
        // Types 1 and 2 are left alone here.
        if (!material && t >= 3 && t <= 8) {
            // The restored types are material blades: the spectral blade comes back.
            blade = BLADE_REQUEST_SPECTRAL;
        } else if (material && !s_uncut.wasMaterial && q && t != 0) {
            // Back in the material realm, the menu's choice is asked for again; bits below type 3
            // are masked out.
            s_uncut.variant = LowestBit(q & ~(VARIANT_REQUEST_LOWEST - 1));
            s_uncut.countdown = BLADE_VARIANT_FRAMES;
        }
    }
    s_uncut.wasMaterial = material;
}

uint32_t Uncut_EighthGlyphBit()
{
    return GlyphOn() ? UNCUT_EIGHTH_GLYPH_BIT : 0;
}

int32_t Uncut_GlyphCount()
{
    return GlyphOn() ? GLYPHS_WITH_EIGHTH : GLYPHS_PLAIN;
}

int32_t Uncut_GlyphAngleStep()
{
    return GlyphOn() ? GLYPH_STEP_WITH_EIGHTH : GLYPH_STEP_PLAIN;
}

// The blade's data starts with three tables of BLADE_VARIANTS words: colours, first values, second
// values. The size is checked before writing, since a smaller object would be overrun.
void Uncut_InitBlade(Instance* blade)
{
    if (!Uncut_OptionOn() || !blade)
        return;
    uint32_t* words = blade->objectData.get();
    if (!words || !Object_Contains(blade->object.get(), words, VARIANT_WORDS * 4))
        return;
    for (const UncutBladeVariant& variant : UNCUT_BLADES) {
        words[variant.type - 1] = variant.colour;
        words[variant.type - 1 + BLADE_VARIANTS] = variant.value1;
        words[variant.type - 1 + 2 * BLADE_VARIANTS] = variant.value2;
    }
}

void Uncut_Reset()
{
    // The option returns to -1, so the next Uncut_OptionOn looks it up again.
    s_uncut = CutContentState{};
    Uncut_ResetPossession();
}
