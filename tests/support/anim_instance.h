// The animated instance that the animation, segment and benchmark code share: the instance world
// with the animation pools and a frame's primitive pool, an object whose model has the given
// segments (by default three: a root, a child 100 up and a grandchild 50 further) and whose
// animation 0 is keylist K, and an instance of it playing K.
#pragma once

#include "tests/support/keylist_writer.h"
#include "tests/support/object_writer.h"

#include <cstdint>
#include <vector>

struct Instance;
struct Object;

constexpr uint32_t ANIM_INSTANCE_PRIM_BYTES = 256 * 1024;

// The world started afresh (InstanceWorld_Start), the animation pools made and a primitive pool
// of ANIM_INSTANCE_PRIM_BYTES made current.
void AnimInstance_StartWorld();

// The three segments of the default model.
std::vector<ObjectHitSegment> AnimInstance_ThreeSegments();

// An object of one model with these segments and these keylists (animation n = keylists[n]),
// placed as its load leaves it.
Object* AnimInstance_PlaceObject(const std::vector<KeylistDescription>& keylists,
                                 const std::vector<ObjectHitSegment>& segments = AnimInstance_ThreeSegments());

// An instance of the object, born as objects' instances are: its record plays animation 0.
Instance* AnimInstance_Birth(Object* object);

// The world, the object and the instance playing K on the three-segment model.
Instance* AnimInstance_Playing(const KeylistDescription& keylist);

// The current primitive pool emptied, as a new frame finds it.
void AnimInstance_NextFrame();
