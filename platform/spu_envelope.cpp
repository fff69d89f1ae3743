/*
 * Folds separate rates, a level and mode numbers into the two words from which Spu_EnvelopeRate
 * takes each phase's rate and step.
 */
#include "platform/spu_envelope.h"

void Spu_PackEnvelope(SpuEnvelope* envelope, int attackRate, int decayRate, int sustainRate, int releaseRate,
                      int sustainLevel, int attackMode, int sustainMode, int releaseMode)
{
    // Attack rate 0x7F becomes 0x7F00: rate 31, step field 3.
    uint32_t word1 = ((attackRate << 8) & 0x7FFF) | ((decayRate << 4) & 0xFF) | (sustainLevel & 0xF);
    if (attackMode == 5 || attackMode == 6)
        word1 |= 0x8000;
    uint32_t word2 = ((sustainRate << 6) & 0x1FFF) | (releaseRate & 0x1F);
    if (releaseMode == 7)
        word2 |= 0x20;
    // Mode 7 also passes the next test, giving 0xC000.
    if (sustainMode == 3 || sustainMode == 4 || sustainMode == 7)
        word2 |= 0x4000;
    if (sustainMode > 4)
        word2 |= 0x8000;
    envelope->word1 = static_cast<uint16_t>(word1);
    envelope->word2 = static_cast<uint16_t>(word2);
}
