/*
 * Describes a two-segment blade for the object writer, with its strike sphere, reach and colour
 * block set by the options.
 */
#include "tests/support/blade_object.h"

ObjectDescription BladeObject_Description(const BladeObjectOptions& options)
{
    ObjectDescription object;
    object.name = "grvmrk";
    object.familyKey = "grvmrk__";
    ObjectModelEntry model;
    ObjectHitSegment hilt;
    ObjectHitSphere attack;
    attack.radius = options.reach;
    attack.id = BLADE_OBJECT_ATTACK_SPHERE;
    hilt.sphereShapes = {attack};
    hilt.firstVertex = 0;
    hilt.lastVertex = 2;
    ObjectHitSegment tip;
    tip.rest = {0, 0, BLADE_OBJECT_LENGTH};
    model.segments = {hilt, tip};
    model.vertices = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 0, BLADE_OBJECT_LENGTH, 0}};
    model.normals = {{4096, 0, 0}};
    model.boundingRadius = 400;
    object.models = {model};
    // The still key's segment count is read from the model, so the segments must be filled in
    // before this point.
    if (options.followsHand) {
        KeylistDescription still;
        still.segmentCount = int32_t(model.segments.size());
        object.animations = {{1, "", 0, still}};
    }
    for (int32_t row = 0; row < 3; ++row) {
        const auto& words = row == 0 ? BLADE_OBJECT_COLOUR : row == 1 ? BLADE_OBJECT_ARC1 : BLADE_OBJECT_ARC2;
        // The cap counts words across all three rows: 10 keeps the eight sprite colours and the
        // first two of the first arc row, and 0 leaves the data empty.
        for (uint32_t word : words)
            if (int32_t(object.data.size()) < options.variantWords)
                object.data.push_back(word);
    }
    return object;
}
