// Head-up display quads: the screen tint and the textured screen quads of the glyph ring (its
// icons, the frame behind the mana counter, the grey darkening quad), and its model pieces. They draw into the frame's
// primitive pool and the current ordering table. Main thread only, while a frame is built.
#pragma once

#include <cstdint>

struct MathVector;
struct Object;

constexpr int32_t HUD_ICON_BLANK = 7;  // the blank icon, from the particle object
constexpr int32_t HUD_ICON_EIGHTH = 8; // the eighth glyph's icon

// A semi-transparent flat quad over the whole 512 x 240 screen, blend mode 0-3, at the entry.
void Fx_DrawScreenTint(int32_t mode, uint32_t colour, int32_t index);
// A gouraud textured quad (x0, y0)-(x1, y1) with the texture record's corners and the four
// corner colours; colour 0's bit 0x02000000 makes it semi-transparent. An index of 0 or less
// means 1. Returns the packet, or null when the pool has no room.
uint32_t* Fx_DrawTexturedScreenQuad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t index,
                                    const uint32_t* texture, uint32_t colour0, uint32_t colour1, uint32_t colour2,
                                    uint32_t colour3);
// One glyph icon of the object, centred on the screen point (x, y of centre), dim unless bright.
void Fx_DrawIconQuad(const MathVector* centre, Object* object, int32_t halfSize, int32_t icon, int32_t bright);
// The frame behind the mana counter.
void Fx_DrawCounterFrame(int32_t x, int32_t y, int32_t w, int32_t h);
// A grey semi-transparent quad of level / 32 (a negative w mirrors it).
void Fx_DrawGreyQuad(int32_t x, int32_t y, int32_t w, int32_t h, int32_t level);
// One model of the object drawn with its own rotation (12-bit angles about x, then y, then z) at
// position + the rotated offset, in view space rather than through the camera, at entry 1 of the
// current table (the glyph ring's pieces). Only faces turned toward the eye are drawn.
void Fx_DrawModelAt(const Object* object, int32_t modelIndex, const MathVector* rotation, const MathVector* position,
                    const MathVector* offset, int32_t translucent);
