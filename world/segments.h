// Segment matrices: once a frame every instance gets a fresh set of world matrices, one per model
// segment, from its decoded pose (animated models, moving the instance by its root motion) or from
// its own rotation, scale and position (rigid models); the set lives in the frame's primitive
// pool, and the previous frame's set stays readable beside it. Also the segment dump of the
// debug traces. Main thread only.
#pragma once

#include "engine/core/math_types.h"

#include <cstdint>

struct AnimRecord;
struct Instance;
struct ModelSegment;
struct SegmentPose;
struct AnimController;

// The per-frame pass over the instance list from first.
void Segment_BuildAll(Instance* first);
void Segment_BuildInstance(Instance* instance);
void Segment_DropMatrices(Instance* instance);
void Segment_BuildStatic(Instance* instance);
void Segment_BuildRigid(Instance* instance);
// Fills the current set of a rigid model in place (no new set is taken), then the children.
void Segment_RebuildStatic(Instance* instance);
void Segment_ComputeSegment(Instance* instance, const ModelSegment* segment, MathMatrix* out,
                            const MathMatrix* rotation, int32_t scaled);
void Segment_BuildAnimated(Instance* instance);
// The player model's segments, printed for the segment dump.
void Segment_DumpPlayer();

void Anim_BuildMatrices(AnimRecord* record);
void Anim_BuildMatricesControlled(AnimRecord* record);
// One segment from its pose: parent x the pose's rotation and scale, the pose's translation turned
// by the parent's rotation and added to the parent's; with root set that translation moves the
// parent (the base) instead and the segment's own is 0.
void Anim_SegmentMatrix(MathMatrix* matrix, MathMatrix* parent, int32_t root, const SegmentPose* pose);
void Anim_SegmentMatrixControlled(MathMatrix* matrix, MathMatrix* parent, AnimController* first, int32_t root,
                                  SegmentPose* pose);
