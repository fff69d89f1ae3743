// Primitive builders: small routines that write ready-made GPU packets into a primitive pool and
// link them into an ordering table: the glow halo around glowing segments and glyph icons, the
// line where a plane cuts a model, the soft ground shadow, flat and translucent screen quads for
// fades and menus, and sprites of pictures uploaded to VRAM. Every builder checks the pool's room
// before it writes and drops what does not fit. Main thread only, while a frame is built.
#pragma once

#include "engine/level/render_calls.h"
#include "engine/core/render_calls.h"
#include "engine/core/game_tracker.h"
#include "platform/api/gpu.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Instance;
struct MathMatrix;
struct Model;
struct VramNode;

constexpr uint32_t HALO_SUBTRACTIVE = 0x01000000; // in a halo colour: darken instead of lighten
constexpr int32_t HALO_FADE_BLACK = 4096;         // a halo point's fade: 0 full colour, 4096 black
constexpr int32_t SHADOW_RING_POINTS = 11;        // ten slices, the last point repeats the first
constexpr int32_t PLANE_CUT_SPARKS = 2;           // Draw_ClipTrianglesAtPlane kind: sparks, no line

// A point of a halo on screen.
struct HaloPoint {
    int32_t x, y;
    int32_t fade; // 0..4096
};

// A picture in VRAM, filled by Draw_LoadTimImage. The node's owner points back at the record.
struct ImageRecord {
    uint16_t texturePage;
    uint16_t palette; // palette id; 0 for a direct-colour picture
    int16_t width;    // in 16-bit VRAM units
    int16_t height;
    ConsolePtr<VramNode> node; // null when no block could be had
    int32_t shift;             // 0 for 15-bit direct colour, 2 for 4-bit: texels per unit = 1 << shift
};
static_assert(sizeof(ImageRecord) == 16 && offsetof(ImageRecord, node) == 8);

// A lozenge glow of four halo quads around the centre (whose fade becomes 0), sized by size1 and
// size2 over the depth and turned by the 12-bit angle. Nothing when depth <= 0 or index >= 3072.
void Draw_GlowHalo(HaloPoint* centre, int32_t depth, PrimPool* pool, PacketTag* table, int32_t index, uint32_t colour,
                   int32_t size1, int32_t size2, int32_t angle);
// One gouraud quad over four halo points, each corner's colour faded toward black by its fade;
// additive, or subtractive when the colour has HALO_SUBTRACTIVE.
void Draw_HaloQuad(PrimPool* pool, PacketTag* table, int32_t index, uint32_t colour, const HaloPoint* p0,
                   const HaloPoint* p1, const HaloPoint* p2, const HaloPoint* p3);

// The line where a plane cuts each face of the model. vertices are the model's vertices in plane
// space (8 bytes each, z the signed distance from the plane); matrix maps plane space to view
// space. Kind PLANE_CUT_SPARKS makes sparks along the cut instead. Returns the pool's next free
// address.
uint8_t* Draw_ClipTrianglesAtPlane(const Model* model, const int16_t* vertices, const MathMatrix* matrix,
                                   PrimPool* pool, PacketTag* table, uint32_t colour, int32_t kind);
// The ground shadow: ten subtractive slices around the origin of the transform the caller loaded
// into the GTE, darkest at the centre. A darkness floor of at most 4096 bounds how far the depth
// cue may lighten the centre. Returns the pool's next free address.
uint8_t* Draw_ShadowFan(PrimPool* pool, int32_t ignored, PacketTag* table, int32_t darknessFloor);
// Fills the shadow's ring of radius 128 (at level start).
void Draw_BuildShadowRing();
// The ring's points: x, y, z and a spare half-word each.
const int16_t* Draw_ShadowRing();

// Uploads a TIM picture (size bytes) into a front-end block of VRAM and fills the record. A
// picture that is malformed, or that no block takes, is not uploaded: 0, the record's node null.
int32_t Draw_LoadTimImage(const uint8_t* tim, uint32_t size, ImageRecord* image);
// The whole picture 1:1 with its top-left corner at (x, y), into the frame's pool, at entry.
void Draw_SpriteFromImage(const ImageRecord* image, int32_t x, int32_t y, PacketTag* entry);
// Gives the picture's block back (through the VRAM log); the record keeps no block.
void Draw_FreeImage(ImageRecord* image);
