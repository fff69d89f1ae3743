/*
 * Places instances on their multi-spline and steps them along it, writing position, scale and
 * rotation angles into the instance, or the rotation into the multi-spline's own matrix.
 * Spline_FindInstanceSpline picks the path and reports how it is played; Positions turns that
 * answer into the three spline positions to work on. Spline_InitInstance rewinds those to the
 * first key, and the INSTANCE_MATRIX_ROTATION flag it may set decides how later frame changes and
 * steps store the rotation. Instances that play one path in its shared positions move a common
 * state.
 */
#include "world/spline_motion.h"

#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"

namespace {

// The three positions a step or frame change works on.
struct PathPositions {
    SplinePos* position;
    SplinePos* rotation;
    SplinePos* scale;
};

MultiSpline* ModelSpline(const Instance* instance)
{
    const Object* object = instance->object;
    if (!object || object->modelCount <= 0 || !object->models)
        return nullptr;
    const Model* model = object->models.get()[0];
    // The first model's extra word is its multi-spline.
    return model ? static_cast<MultiSpline*>(model->extra.get()) : nullptr;
}

// Private playback ignores the caller's positions. Otherwise the shared ones are used only when
// all three given pointers are null; with even one given, the set is returned as it is, and a null
// member makes the callers skip that spline.
PathPositions Positions(Instance* instance, MultiSpline* multi, int32_t isPrivate, PathPositions given)
{
    if (isPrivate)
        return {&instance->splinePositions[0], &instance->splinePositions[1], &instance->splinePositions[2]};
    if (!given.position && !given.rotation && !given.scale)
        return {&multi->positionPos, &multi->rotationPos, &multi->scalePos};
    return given;
}

MathMatrix IntroMatrix(const Intro* intro)
{
    MathMatrix matrix{};
    Hasm_RotationMatrixFromAnglesAlt(&intro->rotation, &matrix);
    return matrix;
}

// The multi-spline's matrix from a quaternion, turned by the intro's rotation when there is one.
void SetRotationMatrix(Instance* instance, MultiSpline* multi, const Quaternion* q)
{
    Hasm_QuaternionToMatrix(q, &multi->matrix);
    if (instance->intro) {
        const MathMatrix intro = IntroMatrix(instance->intro);
        // The product goes to a separate matrix so that the multiply does not write over its own
        // input. Only m is copied back.
        MathMatrix product = multi->matrix;
        Hasm_MatrixMultiply(&multi->matrix, &intro, &product);
        multi->matrix.m = product.m;
    }
}

void SetRotationAngles(Instance* instance, const MathVector* angles)
{
    instance->rotation = *angles;
    if (instance->intro)
        Spline_CombineRotation(&instance->rotation, angles, &instance->intro->rotation);
}

// The rotation at the position, as a matrix or as Euler angles; 0 when it could not be taken.
int32_t ApplyRotation(Instance* instance, MultiSpline* multi, SplinePos* pos)
{
    // With the flag set the rotation goes to the multi-spline's matrix and instance->rotation is
    // left alone. That branch needs a spline of rotation kind, since Spline_EvaluateRotation
    // refuses others.
    if (instance->flags & INSTANCE_MATRIX_ROTATION) {
        Quaternion q{};
        if (!Spline_EvaluateRotation(multi->rotation, pos, &q))
            return 0;
        SetRotationMatrix(instance, multi, &q);
        return 1;
    }
    MathVector angles{};
    if (!Spline_Evaluate(multi->rotation, pos, &angles))
        return 0;
    SetRotationAngles(instance, &angles);
    return 1;
}

// The key's y and z change places: a value of (4096, 8192, 2048) gives a scale of (4096, 2048,
// 8192).
void ApplyScale(Instance* instance, const MathVector* value)
{
    instance->scale = {value->x, value->z, value->y};
}

void ApplyPosition(Instance* instance, const MathVector* value, int32_t relative)
{
    if (relative)
        Spline_ApplyOffset(instance, value);
    else
        instance->position = *value;
}

// Answers -1 within the first frame of the first key, 1 at the last key of a spline that does not
// wrap, else 0. The start is tested first, so a single key gives -1 there.
int32_t AtEnd(const Spline* spline, const SplinePos* pos)
{
    if (!spline || !pos)
        return 0;
    if (pos->key == 0 && (pos->fraction >> 12) == 0)
        return -1;
    return !Spline_Wraps(spline) && pos->key >= spline->count - 1 ? 1 : 0;
}

// The path's own frame count means its last key; Spline_SetFrame alone would wrap it to the first.
void SetPathFrame(const Spline* spline, SplinePos* pos, int32_t frame)
{
    // With key frames 10, 10 and 0 the total is 20: frame 20 goes to key 2 here, while 20 % 20
    // would give key 0. Frame 0 is excluded because a spline without frames also has a total of 0.
    if (frame == Spline_TotalFrames(spline) && frame > 0)
        *pos = {int16_t(spline->count - 1), 0, 0};
    else
        Spline_SetFrame(spline, pos, uint16_t(frame));
}

} // namespace

// The intro's path takes precedence over the model's. Both out pointers may be null; for a null
// instance they are not written, so callers set their variables to 0 beforehand.
MultiSpline* Spline_FindInstanceSpline(Instance* instance, int32_t* isPrivate, int32_t* modelBased)
{
    if (!instance)
        return nullptr;
    MultiSpline* multi = nullptr;
    int32_t model = 0;
    if (instance->intro && instance->intro->multiSpline) {
        multi = static_cast<MultiSpline*>(instance->intro->multiSpline.get());
    } else {
        multi = ModelSpline(instance);
        model = multi ? 1 : 0;
    }
    // INSTANCE_NO_SPLINE cancels only the other flag's claim to private playback; a model's path
    // stays private whatever the flags say.
    if (isPrivate)
        *isPrivate = model || ((instance->flags & INSTANCE_NOT_INTRO_BOUND) && !(instance->flags & INSTANCE_NO_SPLINE));
    if (modelBased)
        *modelBased = model;
    return multi;
}

SplinePos* Spline_GetInstanceDefs(Instance* instance, MultiSpline* multi, int32_t isPrivate, int32_t modelBased)
{
    if (!instance || !multi)
        return nullptr;
    // A model's path is always played in the instance's own positions.
    return isPrivate || modelBased ? &instance->splinePositions[0] : &multi->positionPos;
}

int32_t Spline_GetInstanceFrameCount(Instance* instance)
{
    const MultiSpline* multi = Spline_FindInstanceSpline(instance);
    if (!multi)
        return 0;
    const Spline* spline = multi->position   ? multi->position.get()
                           : multi->rotation ? multi->rotation.get()
                                             : multi->scale.get();
    return int16_t(Spline_TotalFrames(spline));
}

// pos has to belong to the spline chosen here: the position spline, or the rotation spline when
// there is none. A path with only a scale spline gives -1, the answer of Spline_GetFrame for a
// null spline.
int32_t Spline_GetCurrentFrame(Instance* instance, SplinePos* pos)
{
    const MultiSpline* multi = Spline_FindInstanceSpline(instance);
    if (!multi)
        return 0;
    return Spline_GetFrame(multi->position ? multi->position.get() : multi->rotation.get(), pos);
}

int32_t Spline_GetInstanceFrame(Instance* instance)
{
    int32_t isPrivate = 0, modelBased = 0;
    MultiSpline* multi = Spline_FindInstanceSpline(instance, &isPrivate, &modelBased);
    if (!multi)
        return 0;
    const PathPositions positions = Positions(instance, multi, isPrivate, {});
    return Spline_GetCurrentFrame(instance, multi->position ? positions.position : positions.rotation);
}

void Spline_InitInstance(Instance* instance)
{
    int32_t isPrivate = 0, modelBased = 0;
    MultiSpline* multi = Spline_FindInstanceSpline(instance, &isPrivate, &modelBased);
    if (!multi)
        return;
    const PathPositions positions = Positions(instance, multi, isPrivate, {});
    // Each Spline_GetFirstValue call does two jobs: it resets the spline position to key 0 and
    // returns the first key's value, or null when there is no usable spline, which leaves that
    // part of the instance unchanged.
    if (const auto* q = static_cast<const Quaternion*>(Spline_GetFirstValue(multi->rotation, positions.rotation))) {
        if (isPrivate) {
            EulerAngles angles{};
            Math_QuatToEuler(q, &angles, 0);
            const MathVector rotation = {angles.x, angles.y, angles.z};
            SetRotationAngles(instance, &rotation);
        } else {
            SetRotationMatrix(instance, multi, q);
            instance->flags |= INSTANCE_MATRIX_ROTATION;
        }
    }
    if (const auto* p = static_cast<const MathVector*>(Spline_GetFirstValue(multi->position, positions.position))) {
        // The start of a model's path lies at the base without the intro's rotation.
        if (modelBased)
            instance->position = {int16_t(instance->basePosition.x + p->x), int16_t(instance->basePosition.y + p->y),
                                  int16_t(instance->basePosition.z + p->z)};
        else
            instance->position = *p;
    }
    if (const auto* s = static_cast<const MathVector*>(Spline_GetFirstValue(multi->scale, positions.scale)))
        instance->scale = *s;
}

// Each spline is placed by its own length. With a position spline of 20 frames and a rotation
// spline of 10, frame 20 puts the first on its last key, while the second wraps to 20 % 10 = 0.
void Spline_SetInstanceFrame(Instance* instance, int32_t frame, SplinePos* position, SplinePos* rotation,
                             SplinePos* scale)
{
    int32_t isPrivate = 0, modelBased = 0;
    MultiSpline* multi = Spline_FindInstanceSpline(instance, &isPrivate, &modelBased);
    if (!multi)
        return;
    // -1 asks for the end: the count is the total of the spline it is taken from, which
    // SetPathFrame maps to the last key.
    if (frame == -1)
        frame = Spline_GetInstanceFrameCount(instance);
    const PathPositions positions = Positions(instance, multi, isPrivate, {position, rotation, scale});
    MathVector value{};
    if (multi->position && positions.position) {
        SetPathFrame(multi->position, positions.position, frame);
        if (Spline_Evaluate(multi->position, positions.position, &value))
            ApplyPosition(instance, &value, modelBased);
    }
    if (multi->rotation && positions.rotation) {
        SetPathFrame(multi->rotation, positions.rotation, frame);
        ApplyRotation(instance, multi, positions.rotation);
    }
    if (multi->scale && positions.scale) {
        SetPathFrame(multi->scale, positions.scale, frame);
        if (Spline_Evaluate(multi->scale, positions.scale, &value))
            ApplyScale(instance, &value);
    }
}

// Returns 0 when the deciding spline gave a value and 1 when it did not. The position spline
// decides if it can be played, else the rotation spline if the path has one, else the scale. The
// others are still stepped, but their failure does not show in the result. Direction 0 evaluates
// in place.
int32_t Spline_StepInstance(Instance* instance, MultiSpline* multi, SplinePos* position, SplinePos* rotation,
                            SplinePos* scale, int32_t direction, int32_t relative)
{
    // The step for rotation and position, in 4096ths of a frame. The scale spline does not use it:
    // it moves by whole frames, one per call.
    const int32_t m = Game_GetTracker()->frameTimeMultiplier;
    int32_t scaleResult = 1;
    if (multi->scale && scale) {
        MathVector evaluated{};
        const MathVector* value = nullptr;
        if (direction > 0)
            value = Spline_StepForward(multi->scale, scale);
        else if (direction < 0)
            value = Spline_StepBackwardAndEvaluate(multi->scale, scale);
        else if (Spline_Evaluate(multi->scale, scale, &evaluated))
            value = &evaluated;
        if (value) {
            ApplyScale(instance, value);
            scaleResult = 0;
        }
    }
    int32_t rotationResult = 1;
    if (multi->rotation && rotation) {
        int32_t moved = 1;
        if (direction > 0)
            moved = Spline_Advance(multi->rotation, rotation, m);
        else if (direction < 0)
            moved = Spline_Rewind(multi->rotation, rotation, m);
        if (moved && ApplyRotation(instance, multi, rotation))
            rotationResult = 0;
    }
    if (!multi->position || !position)
        return multi->rotation ? rotationResult : scaleResult;
    MathVector evaluated{};
    const MathVector* value = nullptr;
    if (direction > 0)
        value = Spline_AdvanceAndEvaluate(multi->position, position, m);
    else if (direction < 0)
        value = Spline_RewindAndEvaluate(multi->position, position, m);
    else if (Spline_Evaluate(multi->position, position, &evaluated))
        value = &evaluated;
    if (!value)
        return 1;
    ApplyPosition(instance, value, relative);
    return 0;
}

// -1 means that the instance has no path, as distinct from the 0 and 1 of Spline_StepInstance.
// modelBased is passed as relative, so a model's path moves the instance around its base.
int32_t Spline_StepInstanceDefault(Instance* instance, SplinePos* position, SplinePos* rotation, SplinePos* scale,
                                   int32_t direction)
{
    int32_t isPrivate = 0, modelBased = 0;
    MultiSpline* multi = Spline_FindInstanceSpline(instance, &isPrivate, &modelBased);
    if (!multi)
        return -1;
    const PathPositions positions = Positions(instance, multi, isPrivate, {position, rotation, scale});
    return Spline_StepInstance(instance, multi, positions.position, positions.rotation, positions.scale, direction,
                               modelBased);
}

void Spline_ApplyOffset(Instance* instance, const MathVector* offset)
{
    MathVector turned = *offset;
    const Intro* intro = instance->intro;
    if (intro && (intro->rotation.x || intro->rotation.y || intro->rotation.z)) {
        const MathMatrix matrix = IntroMatrix(intro);
        const int32_t v[3] = {offset->x, offset->y, offset->z};
        int16_t out[3];
        // Matrix entries are in 4.12, with 4096 as 1. Each product is shifted before the sum, so
        // fractions are dropped per term: two terms of 2048 * 1 give 0 + 0, where shifting their
        // sum would give 1.
        for (int row = 0; row < 3; ++row)
            out[row] = int16_t(((matrix.m[row][0] * v[0]) >> 12) + ((matrix.m[row][1] * v[1]) >> 12) +
                               ((matrix.m[row][2] * v[2]) >> 12));
        turned = {out[0], out[1], out[2]};
    }
    // The offset is added to basePosition, not to the current position, so repeated calls do not
    // accumulate.
    instance->position = {int16_t(instance->basePosition.x + turned.x), int16_t(instance->basePosition.y + turned.y),
                          int16_t(instance->basePosition.z + turned.z)};
}

// Builds a matrix from each set of angles, multiplies them with the intro's as the first operand
// and reads the angles back from the product. out is written last, so it may be the same vector as
// an input.
void Spline_CombineRotation(MathVector* out, const MathVector* rotation, const MathVector* introRotation)
{
    MathMatrix intro{}, own{}, product{};
    Hasm_RotationMatrixFromAnglesAlt(introRotation, &intro);
    Hasm_RotationMatrixFromAnglesAlt(rotation, &own);
    Hasm_MatrixMultiply(&intro, &own, &product);
    EulerAngles angles{};
    Math_MatrixToEuler(&product, EULER_ORDER_XYZ_ROTATING, &angles);
    *out = {angles.x, angles.y, angles.z};
}

int32_t Spline_MultiAtEnd(Instance* instance)
{
    int32_t isPrivate = 0;
    MultiSpline* multi = Spline_FindInstanceSpline(instance, &isPrivate);
    if (!multi)
        return 0;
    const PathPositions positions = Positions(instance, multi, isPrivate, {});
    const std::pair<const Spline*, const SplinePos*> splines[] = {
        {multi->position, positions.position}, {multi->rotation, positions.rotation}, {multi->scale, positions.scale}};
    // The first answer other than 0 wins. A position spline in mid-path gives 0 and passes the
    // question on, so the rotation or scale spline can still report a start or an end.
    for (const auto& [spline, pos] : splines)
        if (const int32_t answer = AtEnd(spline, pos))
            return answer;
    return 0;
}

int32_t Spline_IsLooping(Instance* instance)
{
    const MultiSpline* multi = Spline_FindInstanceSpline(instance);
    return multi && multi->position && Spline_Wraps(multi->position) ? 1 : 0;
}

// Tests WRAP_B alone: a spline with just WRAP_A set gives 1 here although Spline_Wraps is true for
// it.
int32_t Spline_TurnsAtEnd(Instance* instance)
{
    const MultiSpline* multi = Spline_FindInstanceSpline(instance);
    const Spline* first = !multi ? nullptr : multi->position ? multi->position.get() : multi->rotation.get();
    return first && !(first->flags & SPLINE_FLAG_WRAP_B) ? 1 : 0;
}

void Spline_SetLoopMode(Instance* instance, int32_t mode)
{
    MultiSpline* multi = Spline_FindInstanceSpline(instance);
    if (!multi)
        return;
    // The flags lie in the splines themselves, so the mode holds for every instance on this path.
    // Only the low three bits change: flags 0x0B with mode 4 become 0x08 | 4 = 0x0C.
    for (ConsolePtr<Spline> spline : {multi->position, multi->rotation, multi->scale})
        if (spline)
            spline->flags = uint8_t((spline->flags & ~SPLINE_LOOP_BITS) | (mode & SPLINE_LOOP_BITS));
}
