// The voice envelope (attack, decay, sustain, release), stepped once per output frame.
#pragma once

#include <cstdint>

enum SpuEnvelopePhase : int {
    SPU_PHASE_OFF = 0,
    SPU_PHASE_ATTACK = 1,
    SPU_PHASE_DECAY = 2,
    SPU_PHASE_SUSTAIN = 3,
    SPU_PHASE_RELEASE = 4,
};

constexpr int32_t SPU_ENVELOPE_MAX = 0x7FFF;

// word1: bit 15 exponential attack, 10-14 attack rate, 8-9 attack step, 4-7 decay rate,
// 0-3 sustain level. word2: bit 15 exponential sustain, 14 sustain decreases, 8-12 sustain rate,
// 6-7 sustain step, 5 exponential release, 0-4 release rate.
struct SpuEnvelope {
    uint16_t word1;
    uint16_t word2;
    int phase;   // SpuEnvelopePhase
    int level;   // 0 to 0x7FFF
    int counter; // frames since the last step
};

// Packs the engine's rates, sustain level and modes into the two envelope words.
void Spu_PackEnvelope(SpuEnvelope* envelope, int attackRate, int decayRate, int sustainRate, int releaseRate,
                      int sustainLevel, int attackMode, int sustainMode, int releaseMode);

// What the current phase's rate gives: a step every `cycles` frames of `step`, before the
// exponential modes adjust them to the level. Fixed while the phase and the words stay.
struct SpuEnvelopeRate {
    int cycles;
    int step;
    bool exponential;
    bool decreasing;
};

inline SpuEnvelopeRate Spu_EnvelopeRate(const SpuEnvelope& e)
{
    int rate = 0;
    SpuEnvelopeRate r{1, 0, false, false};
    switch (e.phase) {
    case SPU_PHASE_ATTACK:
        rate = (e.word1 >> 10) & 0x1F;
        r.step = 7 - ((e.word1 >> 8) & 3);
        r.exponential = e.word1 & 0x8000;
        break;
    case SPU_PHASE_DECAY:
        rate = (e.word1 >> 4) & 0xF;
        r.step = -8;
        r.exponential = true;
        r.decreasing = true;
        break;
    case SPU_PHASE_SUSTAIN:
        rate = (e.word2 >> 8) & 0x1F;
        r.decreasing = e.word2 & 0x4000;
        r.step = r.decreasing ? ((e.word2 >> 6) & 3) - 8 : 7 - ((e.word2 >> 6) & 3);
        r.exponential = e.word2 & 0x8000;
        break;
    case SPU_PHASE_RELEASE:
        rate = e.word2 & 0x1F;
        r.step = -8;
        r.exponential = e.word2 & 0x20;
        r.decreasing = true;
        break;
    default:
        return r;
    }
    r.cycles = 1 << (rate > 11 ? rate - 11 : 0);
    r.step <<= (rate < 11 ? 11 - rate : 0);
    return r;
}

// One frame of a running envelope (phase not off) at the rate of its phase.
[[gnu::always_inline]] inline void Spu_AdvanceEnvelope(SpuEnvelope* e, const SpuEnvelopeRate& r)
{
    int cycles = r.cycles;
    int step = r.step;
    if (r.exponential && r.decreasing)
        step = (step * e->level) >> 15;
    else if (r.exponential && e->level > 0x6000)
        cycles *= 4;
    if (++e->counter >= cycles) {
        e->counter = 0;
        const int level = e->level + step;
        e->level = level < 0 ? 0 : (level > SPU_ENVELOPE_MAX ? SPU_ENVELOPE_MAX : level);
    }
    switch (e->phase) {
    case SPU_PHASE_ATTACK:
        if (e->level >= SPU_ENVELOPE_MAX) {
            e->phase = SPU_PHASE_DECAY;
            e->counter = 0;
        }
        break;
    case SPU_PHASE_DECAY:
        if (e->level <= (((e->word1 & 0xF) + 1) << 11)) {
            e->phase = SPU_PHASE_SUSTAIN;
            e->counter = 0;
        }
        break;
    case SPU_PHASE_RELEASE:
        if (e->level <= 0)
            e->phase = SPU_PHASE_OFF;
        break;
    default:
        break;
    }
}

inline void Spu_StepEnvelope(SpuEnvelope* e)
{
    if (e->phase != SPU_PHASE_OFF)
        Spu_AdvanceEnvelope(e, Spu_EnvelopeRate(*e));
}
