/*
 * Defines the single zero-initialised instance; both accessors return references into it.
 */
#include "characters/player/player_words.h"

PlayerEngineWords g_playerWords;

uint32_t& Player_AbilityWord()
{
    return g_playerWords.abilityMirror;
}

uint32_t& Player_GlyphWord()
{
    return g_playerWords.glyphWord;
}
