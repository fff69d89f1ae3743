/*
 * Evaluates key splines and moves positions along them, a position being a key index plus a
 * fraction counted from that key. Hermite and Rotation turn a position into a value, and the
 * moving functions change key and fraction by the frame counts stored in the keys. The variants
 * that also evaluate return a pointer to a static vector, which the next call of the same function
 * overwrites. Frame numbers add up the stored counts, while Spline_Advance and Spline_Rewind take
 * each key as at least one frame long.
 */
#include "world/splines.h"
#include "engine/core/engine_log.h"

#include "engine/core/fixed_math.h"

namespace {

constexpr int32_t ONE_FRAME = 4096;

const SplineKey* Keys(const Spline* spline)
{
    return static_cast<const SplineKey*>(spline->keys.get());
}

const RotationKey* RotationKeys(const Spline* spline)
{
    return static_cast<const RotationKey*>(spline->keys.get());
}

bool Usable(const Spline* spline)
{
    return spline && spline->keys && spline->count > 0;
}

bool ValidKey(const Spline* spline, int32_t key)
{
    return key >= 0 && key < spline->count;
}

int32_t StoredFrames(const Spline* spline, int32_t key)
{
    return spline->kind == SPLINE_KIND_ROTATION ? RotationKeys(spline)[key].frames : Keys(spline)[key].frames;
}

// A key of 0 frames (or fewer) counts as one when positions move.
int32_t MovingFrames(const Spline* spline, int32_t key)
{
    const int32_t frames = StoredFrames(spline, key);
    // The minimum of 1 lets the loops in Spline_Advance and Spline_Rewind end, since a length of 0
    // would leave the fraction unchanged, and it keeps the division in ToFrameFraction defined.
    return frames > 0 ? frames : 1;
}

// Every operation works on mode-0 fractions.
void ToFrameFraction(const Spline* spline, SplinePos* pos)
{
    if (pos->mode == 0)
        return;
    if (ValidKey(spline, pos->key))
        pos->fraction = int32_t(uint32_t(pos->fraction) * 32768u / uint32_t(MovingFrames(spline, pos->key)));
    pos->mode = 0;
}

// The point between key k and the next at fraction f of F frames; the key itself at a key, and
// held at the last key, which has no next one.
MathVector Hermite(const Spline* spline, int32_t key, int32_t fraction)
{
    const SplineKey& k0 = Keys(spline)[key];
    const int32_t frames = k0.frames;
    if (frames == 0 || fraction == 0 || key + 1 >= spline->count)
        return k0.point;
    // t is the share of the segment covered, with 32768 as the whole: 5 frames of 10 are 20480 * 8
    // / 10 = 16384, one half.
    const int32_t t = fraction * 8 / frames;
    if (t == 0)
        return k0.point;
    const SplineKey& k1 = Keys(spline)[key + 1];
    // The console computed these products in unsigned 32-bit registers.
    const uint32_t ut = uint32_t(t);
    const uint32_t t2 = (ut * ut) >> 15;
    const uint32_t t3 = (ut * t2) >> 15;
    // At t = 16384, t2 is 8192 and t3 is 4096, so h00 and h01 are 16384, h10 is 4096 and h11 is
    // -4096 in wrapped form: half of each point plus an eighth of out minus in.
    const uint32_t h00 = 2 * t3 - 3 * t2 + 32768;
    const uint32_t h01 = 3 * t2 - 2 * t3;
    const uint32_t h10 = t3 - 2 * t2 + ut;
    const uint32_t h11 = t3 - t2;
    const auto axis = [&](int16_t p0, int16_t p1, int32_t out0, int32_t in1) {
        const uint32_t sum =
            h00 * uint32_t(int32_t(p0)) + h01 * uint32_t(int32_t(p1)) + h11 * uint32_t(in1) + h10 * uint32_t(out0);
        // The unsigned shift leaves 17 bits, and the low 16 carry the sign: a sum of -32768 is
        // 0xFFFF8000, shifted 0x1FFFF, which narrows to -1.
        return int16_t(sum >> 15);
    };
    return {axis(k0.point.x, k1.point.x, k0.out.x, k1.in.x), axis(k0.point.y, k1.point.y, k0.out.y, k1.in.y),
            axis(k0.point.z, k1.point.z, k0.out.z, k1.in.z)};
}

Quaternion Rotation(const Spline* spline, int32_t key, int32_t fraction)
{
    const RotationKey& k0 = RotationKeys(spline)[key];
    const int32_t frames = k0.frames;
    if (frames == 0 || fraction == 0 || key + 1 >= spline->count)
        return k0.q;
    Quaternion q{};
    // The quotient runs from 0 to 4096 over the segment: 20480 / 10 = 2048 is halfway.
    Math_Slerp(fraction / frames, &k0.q, &RotationKeys(spline)[key + 1].q, &q, 0);
    return q;
}

int32_t SquaredDistance(const MathVector& a, const MathVector& b)
{
    return Math_LengthSquared(int16_t(a.x - b.x), int16_t(a.y - b.y), int16_t(a.z - b.z));
}

} // namespace

bool Spline_Wraps(const Spline* spline)
{
    return (spline->flags & (SPLINE_FLAG_WRAP_A | SPLINE_FLAG_WRAP_B)) != 0;
}

int32_t Spline_Evaluate(const Spline* spline, SplinePos* pos, MathVector* out)
{
    if (!Usable(spline) || !pos || !out)
        return 0;
    // This may rewrite the caller's fraction and mode, which is why pos is not const even when
    // only evaluating.
    ToFrameFraction(spline, pos);
    if (!ValidKey(spline, pos->key))
        return 0;
    if (spline->kind != SPLINE_KIND_ROTATION) {
        *out = Hermite(spline, pos->key, pos->fraction);
        return 1;
    }
    const Quaternion q = Rotation(spline, pos->key, pos->fraction);
    EulerAngles angles{};
    Math_QuatToEuler(&q, &angles, EULER_ORDER_XYZ_ROTATING);
    *out = {angles.x, angles.y, angles.z};
    return 1;
}

int32_t Spline_EvaluateRotation(const Spline* spline, SplinePos* pos, Quaternion* out)
{
    if (!Usable(spline) || !pos || !out || spline->kind != SPLINE_KIND_ROTATION)
        return 0;
    ToFrameFraction(spline, pos);
    if (!ValidKey(spline, pos->key))
        return 0;
    *out = Rotation(spline, pos->key, pos->fraction);
    return 1;
}

// The kind decides what the result points to: a Quaternion for a rotation spline, a MathVector
// otherwise, and the caller must cast to match. The pointer leads into the spline's own keys.
const void* Spline_GetFirstValue(const Spline* spline, SplinePos* pos)
{
    if (!Usable(spline) || !pos)
        return nullptr;
    *pos = {0, 0, 0};
    if (spline->kind == SPLINE_KIND_ROTATION)
        return &RotationKeys(spline)[0].q;
    return &Keys(spline)[0].point;
}

int32_t Spline_GetFrame(const Spline* spline, SplinePos* pos)
{
    if (!Usable(spline) || !pos)
        return -1;
    ToFrameFraction(spline, pos);
    int32_t frame = 0;
    // With key frames 10 and 20, key 1 at fraction 12288 gives 10 + 3 = 13.
    for (int32_t k = 0; k < pos->key && k < spline->count; ++k)
        frame += StoredFrames(spline, k);
    return int16_t(frame + (pos->fraction >> 12));
}

int32_t Spline_TotalFrames(const Spline* spline)
{
    if (!Usable(spline))
        return 0;
    int32_t total = 0;
    for (int32_t k = 0; k < spline->count; ++k)
        total += StoredFrames(spline, k);
    return total;
}

int32_t Spline_SetFrame(const Spline* spline, SplinePos* pos, uint16_t frame)
{
    if (!Usable(spline) || !pos)
        return -1;
    *pos = {0, 0, 0};
    const int32_t total = Spline_TotalFrames(spline);
    if (total <= 0)
        return 0;
    // A frame beyond the total wraps around.
    int32_t remaining = frame % total;
    // With key frames 10, 20 and 0, frame 35 leaves 35 % 30 = 5, so key 0 at fraction 20480. A key
    // of 0 frames is passed over, because remaining is not below 0.
    for (int32_t key = 0;; key = (key + 1) % spline->count) {
        const int32_t frames = StoredFrames(spline, key);
        if (remaining < frames) {
            pos->key = int16_t(key);
            pos->fraction = remaining * ONE_FRAME;
            return 0;
        }
        remaining -= frames;
    }
}

int32_t Spline_Advance(const Spline* spline, SplinePos* pos, int32_t amount)
{
    if (!Usable(spline) || !pos)
        return 0;
    ToFrameFraction(spline, pos);
    if (pos->key < 0 || pos->key >= spline->count) {
        EngineLog_Trace("def->currkey=%d spline->numkeys=%d\n", pos->key, spline->count);
        return 0;
    }
    int32_t result = 1;
    pos->fraction += amount;
    int32_t frames = MovingFrames(spline, pos->key);
    // The test is strict: on a key of 10 frames, 10 whole frames stay on that key, where Hermite
    // reaches the next point, and 11 move on to the next key with 1 frame left over.
    while (frames < (pos->fraction >> 12)) {
        pos->fraction -= frames * ONE_FRAME;
        if (pos->key + 1 < spline->count)
            ++pos->key;
        else if (Spline_Wraps(spline))
            pos->key = 0;
        else
            result = 0;
        frames = MovingFrames(spline, pos->key);
    }
    return result;
}

const MathVector* Spline_StepForward(const Spline* spline, SplinePos* pos)
{
    static MathVector value;
    if (!Usable(spline) || !pos)
        return nullptr;
    ToFrameFraction(spline, pos);
    if (!ValidKey(spline, pos->key))
        return nullptr;
    pos->fraction += ONE_FRAME;
    // Unlike Spline_Advance, this leaves the key as soon as its length is reached and drops any
    // remainder: from frame 9 of 10 the step lands on the next key at fraction 0.
    if ((pos->fraction >> 12) >= StoredFrames(spline, pos->key)) {
        pos->fraction = 0;
        // Passing the last key returns null even when the spline wraps to key 0, so the caller
        // gets no value for that step.
        if (pos->key + 1 >= spline->count) {
            pos->key = int16_t(Spline_Wraps(spline) ? 0 : spline->count - 1);
            return nullptr;
        }
        ++pos->key;
    }
    return Spline_Evaluate(spline, pos, &value) ? &value : nullptr;
}

const MathVector* Spline_AdvanceAndEvaluate(const Spline* spline, SplinePos* pos, int32_t amount)
{
    static MathVector value;
    if (!Spline_Advance(spline, pos, amount))
        return nullptr;
    return Spline_Evaluate(spline, pos, &value) ? &value : nullptr;
}

int32_t Spline_Rewind(const Spline* spline, SplinePos* pos, int32_t amount)
{
    if (!Usable(spline) || !pos)
        return 0;
    ToFrameFraction(spline, pos);
    if (!ValidKey(spline, pos->key))
        return 0;
    pos->fraction -= amount;
    // Going below 0 borrows the previous key's length: key 1 at fraction 1024, moved back by 4096,
    // is at -3072, and a key 0 of 10 frames makes that 40960 - 3072 = 37888.
    while (pos->fraction < 0) {
        if (pos->key > 0) {
            --pos->key;
        } else if (Spline_Wraps(spline)) {
            pos->key = int16_t(spline->count - 1);
        } else {
            pos->fraction = 0;
            return 0;
        }
        pos->fraction += MovingFrames(spline, pos->key) * ONE_FRAME;
    }
    return 1;
}

const MathVector* Spline_RewindAndEvaluate(const Spline* spline, SplinePos* pos, int32_t amount)
{
    static MathVector value;
    if (!Spline_Rewind(spline, pos, amount))
        return nullptr;
    return Spline_Evaluate(spline, pos, &value) ? &value : nullptr;
}

int32_t Spline_StepBackward(const Spline* spline, SplinePos* pos)
{
    if (!Usable(spline) || !pos)
        return 0;
    ToFrameFraction(spline, pos);
    if (!ValidKey(spline, pos->key))
        return 0;
    // One frame or less past the key already leads to the previous key: from key 1 at fraction
    // 4096 the step goes to key 0, at 9 * 4096 = 36864 if that has 10 frames.
    if (pos->fraction >= ONE_FRAME + 1) {
        pos->fraction -= ONE_FRAME;
        return 1;
    }
    if (pos->key > 0) {
        --pos->key;
    } else if (Spline_Wraps(spline)) {
        // The last key has no segment after it, so the last stretch of the path starts at the key
        // before: with 5 keys, key 3.
        pos->key = int16_t(spline->count >= 2 ? spline->count - 2 : 0);
    } else {
        *pos = {0, 0, 0};
        return 0;
    }
    // A key of 0 frames counts as one when positions move back, as in Spline_Rewind.
    pos->fraction = (MovingFrames(spline, pos->key) - 1) * ONE_FRAME;
    return 1;
}

const MathVector* Spline_StepBackwardAndEvaluate(const Spline* spline, SplinePos* pos)
{
    static MathVector value;
    if (!Spline_StepBackward(spline, pos))
        return nullptr;
    return Spline_Evaluate(spline, pos, &value) ? &value : nullptr;
}

// Finds the nearest key first, then samples one neighbouring segment at whole frames, so the
// answer is never finer than a frame. On equal distances the earlier key or frame is kept.
const MathVector* Spline_FindNearest(const Spline* spline, const MathVector* point, SplinePos* out)
{
    static MathVector value;
    if (!Usable(spline) || !point || !out || spline->kind == SPLINE_KIND_ROTATION)
        return nullptr;
    const SplineKey* keys = Keys(spline);
    const int32_t last = spline->count - 1;
    int32_t nearest = 0;
    int32_t best = SquaredDistance(keys[0].point, *point);
    for (int32_t k = 1; k <= last; ++k) {
        const int32_t d = SquaredDistance(keys[k].point, *point);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    int32_t start = nearest;
    // Of the two segments that meet at the nearest key, the one leading to the closer neighbour is
    // searched; a tie, or the last key, takes the segment before.
    if (nearest != 0 && (nearest == last || SquaredDistance(keys[nearest + 1].point, *point) >=
                                                SquaredDistance(keys[nearest - 1].point, *point)))
        start = nearest - 1;
    // One key has no segment to search: the key itself.
    int32_t bestFrame = 0;
    bool nearerSample = false;
    if (start < last) {
        int32_t bestSample = 0;
        // The samples stop short of the segment's end, which is the next key itself. When the
        // segment lies before the nearest key, that key is therefore compared separately, through
        // best.
        for (int32_t frame = 0; frame < keys[start].frames; ++frame) {
            const int32_t d = SquaredDistance(Hermite(spline, start, frame * ONE_FRAME), *point);
            if (frame == 0 || d < bestSample) {
                bestSample = d;
                bestFrame = frame;
            }
        }
        nearerSample = keys[start].frames > 0 && bestSample < best;
    }
    if (start != nearest && !nearerSample)
        *out = {int16_t(nearest), 0, 0};
    else
        *out = {int16_t(start), 0, bestFrame * ONE_FRAME};
    Spline_Evaluate(spline, out, &value);
    return &value;
}

void Spline_SetFractionMode(const Spline* spline, SplinePos* pos, int16_t mode)
{
    if (!Usable(spline) || !pos || pos->mode == mode)
        return;
    ToFrameFraction(spline, pos);
    // The division drops the remainder, so a change there and back can lose precision: on a key of
    // 10 frames, 20480 becomes 204800 / 32768 = 6, and 6 turns back into 196608 / 10 = 19660.
    if (mode != 0 && ValidKey(spline, pos->key))
        pos->fraction = int32_t(uint32_t(pos->fraction) * uint32_t(MovingFrames(spline, pos->key)) / 32768u);
    pos->mode = mode;
}
