// The blade's object "grvmrk" (family key "grvmrk__") for tests: model 0 with two segments,
// segment 0 holding one attack sphere (id 9, radius `reach`, 60 by default) and segment 1 the tip
// BLADE_OBJECT_LENGTH along z; and the
// data block of the variant words of types 1..8: the sprite colours, then the first arc colours,
// then the second (BLADE_OBJECT_COLOUR and the two BLADE_OBJECT_ARC rows).
//
// Example:
//   BladeObjectOptions options;
//   options.variantWords = 0; // no data block: no variant has colours
//   Object* blade = InstanceWorld_PlaceObject(ObjectWriter_Build(BladeObject_Description(options)));
#pragma once

#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>

constexpr int32_t BLADE_OBJECT_TYPES = 8;
constexpr int16_t BLADE_OBJECT_LENGTH = 380;
constexpr uint8_t BLADE_OBJECT_ATTACK_SPHERE = 9;
constexpr std::array<uint32_t, BLADE_OBJECT_TYPES> BLADE_OBJECT_COLOUR = {0x101010, 0x202020, 0x303030, 0x404040,
                                                                          0x505050, 0x0000F0, 0x707070, 0x808080};
constexpr std::array<uint32_t, BLADE_OBJECT_TYPES> BLADE_OBJECT_ARC1 = {0x110011, 0x220022, 0x330033, 0x440044,
                                                                        0x550055, 0x660066, 0x770077, 0x880088};
constexpr std::array<uint32_t, BLADE_OBJECT_TYPES> BLADE_OBJECT_ARC2 = {0x001111, 0x002222, 0x003333, 0x004444,
                                                                        0x005555, 0x006666, 0x007777, 0x008888};

struct BladeObjectOptions {
    int32_t variantWords = 3 * BLADE_OBJECT_TYPES; // fewer: the block cut short; 0 none
    // An animation of one still key: the held blade's matrices and position are then built at its
    // holder's grip (a rigid one keeps its own position).
    bool followsHand = false;
    // The attack sphere's radius around the grip. The grip lies inside the holder's own body, so a
    // blade that is to strike a body the holder is pushed away from reaches as far as it is long.
    uint16_t reach = 60;
};

ObjectDescription BladeObject_Description(const BladeObjectOptions& options = {});
