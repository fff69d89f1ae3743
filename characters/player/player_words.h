// Engine-wide words that the player reads and other code writes, owned here because no part of
// the engine core defines them. Main thread only.
#pragma once

#include <array>
#include <cstdint>

struct PlayerEngineWords {
    uint32_t abilityMirror;             // PlayerAbility bits; copied into the player's abilities each frame
    uint32_t glyphWord;                 // the glyph bits the debug menu and the cheats change
    uint32_t bladeTypeRequest;          // blade-type bits 0x400..0x8000 or-ed into the mirror each frame
    uint8_t pushContact;                // set by the push states, cleared by the player's init
    uint8_t ringSwitch;                 // non-zero: the player's position ring records
    uint8_t hudRequest;                 // non-zero: the health display is asked for
    uint16_t slowCounter;               // frames of the engine's slow counter, the high half of the frame stamp
    std::array<int32_t, 2> followWords; // the camera's follow memories, cleared by a world shift
    int16_t lockOnHeading;              // heading from the player to the lock-on target
    int32_t playerMoved;                // -1 after the player's frame moved it
    uint8_t collisionOff;               // 1: no instance-pair tests against the player, forces frozen
};

extern PlayerEngineWords g_playerWords;

// The mirror and the glyph word, changed in place by the debug menu, the cheats and the start options.
uint32_t& Player_AbilityWord();
uint32_t& Player_GlyphWord();
