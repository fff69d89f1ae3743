// Restored cut content, behind the -uncut option: the player possesses a monster and steers it,
// the glyph ring gains an eighth glyph, the blade gains five variants with their own colours, and
// the debug menu gains a "Cut Content..." submenu that toggles them. Two features sit behind the
// feature mask the submenu toggles (possession and the eighth glyph, both on at start). The
// monsters' blade-hit filter runs for every monster, with the option or without: no blade of the
// released game sends the kinds it decides. Main thread only.
//
// cut_content.cpp holds the frame step, the mask, the glyph ring's answers, the blade variants and
// the cutscene hook; cut_content_monsters.cpp the possession and the monsters' hooks
// (characters/monsters/core/monster_upper_calls.h).
#pragma once

#include "characters/monsters/core/monster_upper_calls.h"
#include "characters/player/upper_calls.h"
#include "engine/core/extras_calls.h"

#include <cstdint>

struct GameTracker;
struct Instance;
struct Message;

// Feature mask bits.
constexpr uint32_t UNCUT_POSSESSION = 0x1;
constexpr uint32_t UNCUT_EIGHTH_GLYPH = 0x2;
constexpr uint32_t UNCUT_FEATURES_AT_START = UNCUT_POSSESSION | UNCUT_EIGHTH_GLYPH;

// The eighth glyph's name, in the submenu and the log.
constexpr const char* UNCUT_EIGHTH_GLYPH_NAME = "Soul Glyph";
constexpr uint32_t UNCUT_EIGHTH_GLYPH_BIT = 0x2000000; // the player's glyph mask

// The blade variants the submenu offers: the request bit is 1 << type.
struct UncutBladeVariant {
    int32_t type;
    const char* name;
    uint32_t colour, value1, value2;
};
constexpr int32_t UNCUT_BLADE_VARIANTS = 5;
extern const UncutBladeVariant UNCUT_BLADES[UNCUT_BLADE_VARIANTS];

// The words the submenu's toggles change in place.
uint32_t& Uncut_FeatureMask();
uint32_t& Uncut_VariantRequest();

// 1 when the program was started with -uncut (looked up once).
int32_t Uncut_OptionOn();
int32_t Uncut_PossessionEnabled();
int32_t Uncut_EighthGlyphEnabled();

// Each frame with the option: the debug menu's submenu row shown, and the variant chosen in the
// menu kept on the blade (it returns after a shift back to the material plane).
void Uncut_SwapBladeVariant();

// The possession's frame step (cut_content_monsters.cpp), after the blade variants.
void Uncut_PossessionStep(GameTracker* tracker, uint32_t newlyPressed);
// The possessed monster, null when none.
Instance* Uncut_PossessedMonster();
// The possession's handling of a message it took.
void Uncut_PossessedMessage(Instance* monster, const Message* message);
// 1 when the instance cannot be possessed: hidden, going with its hiding, or drained, dead,
// dying or impaled.
int32_t Uncut_CannotPossess(Instance* instance);
// Ends the possession; with post the monster is told that its steering and scripting end.
void Uncut_EndPossession(int32_t post);
// The player put back where it stood when a cutscene ended a possession.
void Uncut_RestorePlayer();
// The nearest switch in front of the monster worked; 1 when one was.
int32_t Uncut_WorkSwitch(Instance* monster);

// Everything back to its state at start, the option looked up again (tests).
void Uncut_Reset();
void Uncut_ResetPossession();
