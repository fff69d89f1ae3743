/*
 * Moves camera values toward their targets by one step per call, and converts between positions,
 * angles and lengths. Angles run 4096 to a turn and the frame multiplier has 4096 as one. Scalars
 * and angles share SmoothScalar, while vectors have their own step rules, since their limit bounds
 * the length of the whole move and not one axis. The kind picks how the step follows from the gap,
 * and a limit of 0 jumps straight to the target. Nothing is kept here between calls: the speed
 * lives with the caller, who passes the same one in every frame.
 */
#include "world/camera_local.h"

#include "engine/core/game_tracker.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"
#include "platform/api/gte.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A negative limit is a divisor of 4096: -4 gives 1024. Callers deal with 0 themselves, as it
// means no smoothing.
int32_t LimitOf(int32_t limit)
{
    return limit < 0 ? 4096 / -limit : limit;
}

// kind 1, 5, 6: the shift of the gap a step takes.
int32_t ShiftOf(int32_t kind)
{
    switch (kind) {
    case 1:
        return 2;
    case 5:
        return 1;
    case 6:
        return 3;
    default: // the other kinds take no step
        return -1;
    }
}

// Returns the new value; speed gets the step before frame scaling, step the distance applied. A
// kind without a rule returns the value with both outputs unwritten.
int32_t SmoothScalar(int32_t kind, int32_t value, int32_t target, int16_t* speed, int32_t* step, int32_t limit)
{
    int32_t applied = 0;
    if (limit == 0) {
        applied = target - value;
    } else if (kind == 0) {
        *speed = int16_t(*speed + (((target - value) >> 2) - *speed));
        applied = *speed;
    } else if (const int32_t shift = ShiftOf(kind); shift >= 0) {
        const int32_t bound = LimitOf(limit);
        int32_t s = (target - value) >> shift;
        applied = s;
        if (std::abs(s) > bound) {
            s = s > 0 ? bound : -bound;
            // Only a clamped step is scaled by frame time. With a gap of 1000, kind 1 and limit
            // 100, the step 250 becomes 100, and at multiplier 8192 the value moves 200 while
            // speed stays 100.
            applied = s * Camera_Multiplier() / 4096;
        }
        *speed = int16_t(s);
    } else {
        return value;
    }
    if (step)
        *step = applied;
    // The shift rounds down, so a gap of 3 gives step 0 under kind 1 and would never close; the
    // value takes the target instead. A gap of -3 still steps by -1.
    if (*speed == 0 && limit != 0)
        return target;
    return value + applied;
}

} // namespace

int32_t Camera_Multiplier()
{
    return Game_GetTracker()->frameTimeMultiplier;
}

void Camera_SmoothValue(int32_t kind, int16_t* value, int32_t target, int16_t* speed, int32_t* step, int32_t limit)
{
    *value = int16_t(SmoothScalar(kind, *value, target, speed, step, limit));
}

// Goes the short way round. From 100 to 4000, v becomes 4196 and the gap -196; kind 1 steps -49 to
// 4147, which the mask wraps to 51.
void Camera_SmoothAngle(int32_t kind, int16_t* value, int32_t target, int16_t* speed, int32_t* step, int32_t limit)
{
    int32_t v = *value & 0xFFF;
    target &= 0xFFF;
    // Within half a turn of each other, the smaller side one turn up.
    if (target - v > 2048)
        v += 4096;
    else if (v - target > 2048)
        target += 4096;
    *value = int16_t(SmoothScalar(kind, v, target, speed, step, limit) & 0xFFF);
}

void Camera_SmoothVector(int32_t kind, MathVector* vector, const MathVector* target, MathVector* speed,
                         MathVector* step, int32_t limit)
{
    const int32_t m = Camera_Multiplier();
    const int32_t bound = LimitOf(limit);
    int32_t gap[3] = {target->x - vector->x, target->y - vector->y, target->z - vector->z};
    int32_t s[3] = {speed->x, speed->y, speed->z};
    int32_t applied[3] = {0, 0, 0};
    // Shortens a vector to the bound along its own direction, then scales by frame time; one
    // within the bound passes unscaled. (300, 400, 0) with bound 100 gives (60, 80, 0) at
    // multiplier 4096.
    const auto clamp = [&](int32_t(&v)[3]) {
        const int32_t length = Camera_Length(v[0], v[1], v[2]);
        if (length <= bound)
            return std::array<int32_t, 3>{v[0], v[1], v[2]};
        std::array<int32_t, 3> out{};
        for (int i = 0; i < 3; ++i)
            out[i] = int32_t(int64_t(v[i]) * bound / length) * m / 4096;
        return out;
    };
    // The jump leaves speed and step unwritten.
    if (limit == 0) {
        *vector = *target;
        return;
    }
    switch (kind) {
    case 0:
        for (int i = 0; i < 3; ++i) {
            s[i] += (gap[i] >> 2) - s[i];
            applied[i] = s[i];
        }
        break;
    case 1:
    case 5: {
        for (int i = 0; i < 3; ++i)
            s[i] = gap[i] >> (kind == 1 ? 2 : 1);
        // The clamp works on a copy, so the speed stored below is the unclamped share of the gap.
        const std::array<int32_t, 3> a = clamp(s);
        std::copy(a.begin(), a.end(), applied);
        break;
    }
    // Covers the whole gap up to the bound, without frame scaling; the speed goes back as it came.
    case 3: {
        const int32_t length = Camera_Length(gap[0], gap[1], gap[2]);
        if (length <= bound) {
            std::copy(gap, gap + 3, applied);
        } else {
            for (int i = 0; i < 3; ++i)
                applied[i] = int32_t(int64_t(gap[i]) * bound / length);
        }
        break;
    }
    case 4: {
        for (int i = 0; i < 3; ++i) {
            const int32_t change = (gap[i] >> 2) - s[i];
            // An axis takes the change only when it points the way of the gap, so a speed that
            // already runs ahead of a quarter of the gap is kept from frame to frame.
            if ((change >= 0) == (gap[i] >= 0))
                s[i] += change;
        }
        // A kept speed longer than the gap would overshoot, so the move ends exactly on the
        // target.
        if (Camera_Length(gap[0], gap[1], gap[2]) < Camera_Length(s[0], s[1], s[2])) {
            std::copy(gap, gap + 3, applied);
        } else {
            const std::array<int32_t, 3> a = clamp(s);
            std::copy(a.begin(), a.end(), applied);
        }
        break;
    }
    default: // the other kinds do nothing
        return;
    }
    *speed = {int16_t(s[0]), int16_t(s[1]), int16_t(s[2])};
    if (step)
        *step = {int16_t(applied[0]), int16_t(applied[1]), int16_t(applied[2])};
    *vector = {int16_t(vector->x + applied[0]), int16_t(vector->y + applied[1]), int16_t(vector->z + applied[2])};
}

void Camera_TurnTowardScaled(int16_t* angle, int32_t target, int32_t step)
{
    Math_TurnToward(angle, target, step * Camera_Multiplier() / 4096);
    *angle &= 0xFFF;
}

// The inverse of Camera_AnglesToPoint in layout: rotation x tilts and z turns. The order X, Y, Z
// matters, as rotations do not commute.
void Camera_PositionFromAngles(MathVector* out, const MathVector* from, const MathVector* rotation, int32_t distance)
{
    MathMatrix matrix{};
    Math_SetIdentity(&matrix);
    Hasm_RotateMatrixX(rotation->x, &matrix);
    Hasm_RotateMatrixY(rotation->y, &matrix);
    Hasm_RotateMatrixZ(rotation->z, &matrix);
    // (0, -distance, 0) turned: minus the matrix's second column times the distance.
    *out = {int16_t(from->x - ((matrix.m[0][1] * distance) >> 12)),
            int16_t(from->y - ((matrix.m[1][1] * distance) >> 12)),
            int16_t(from->z - ((matrix.m[2][1] * distance) >> 12))};
}

// The quarter turn of 1024 makes yaw 0 mean a camera on the -y side of the point, where
// Camera_PositionFromAngles puts it for zero angles.
void Camera_AnglesToPoint(MathVector* out, const MathVector* point, const MathVector* camera)
{
    const int32_t dx = camera->x - point->x, dy = camera->y - point->y, dz = camera->z - point->z;
    const int32_t planar = Math_Isqrt(dx * dx + dy * dy);
    *out = {int16_t(-Gte_Atan2(dz, planar) & 0xFFF), 0, int16_t((Gte_Atan2(dy, dx) + 1024) & 0xFFF)};
}

// Same yaw as Camera_AnglesToPoint gives with a as the point and b as the camera.
int32_t Camera_YawBetween(const MathVector* a, const MathVector* b)
{
    return (Gte_Atan2(b->y - a->y, b->x - a->x) + 1024) & 0xFFF;
}

int32_t Camera_AngleDiff(int32_t a, int32_t b)
{
    return std::abs(int32_t(Math_AngleDiff(a, b)));
}

int32_t Camera_Length(int32_t x, int32_t y, int32_t z)
{
    // The sum is made in 64 bits and capped, so the root never sees a negative number; lengths
    // past 46340 read as 46340.
    const int64_t sum = int64_t(x) * x + int64_t(y) * y + int64_t(z) * z;
    return Math_Isqrt(int32_t(std::min<int64_t>(sum, INT32_MAX)));
}

// Here the sum is not capped and must fit 31 bits: differences up to 26754 on all three axes do.
int32_t Camera_DistanceSquared(const MathVector* a, const MathVector* b)
{
    const int32_t dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
    return dx * dx + dy * dy + dz * dz;
}

// Scales to length 4096, so (3, 4, 0) becomes (2457, 3276, 0). A zero vector has no direction and
// stays zero.
void Camera_NormaliseVector(MathLongVector* vector)
{
    const int32_t length = Camera_Length(vector->x, vector->y, vector->z);
    if (length == 0)
        return;
    vector->x = int32_t(int64_t(vector->x) * 4096 / length);
    vector->y = int32_t(int64_t(vector->y) * 4096 / length);
    vector->z = int32_t(int64_t(vector->z) * 4096 / length);
}

// Measured from straight up, which gives 0; a level vector along the yaw gives -1024. The result
// is not wrapped to 0..4095.
int32_t Camera_TiltToward(const MathVector* vector, int32_t yaw)
{
    // Turned by -yaw the view runs along +y: only the y and z of the turned vector matter.
    const int32_t s = Hasm_Sin(yaw), c = Hasm_Cos(yaw);
    const int32_t y = (-s * vector->x + c * vector->y) >> 12;
    return -Gte_Atan2(y, vector->z);
}
