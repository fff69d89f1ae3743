// Portal visibility: whether the camera sees a portal and the screen rectangle it covers, the
// colour of the backdrop behind it, and the backdrop quad. The screen is 512 x 240.
//
// Main thread only; the GTE's rotation and translation are left holding the camera's.
#pragma once

#include "platform/api/gpu.h"

#include <cstdint>

struct Level;
struct LevelPoint;
struct Portal;
struct PrimPool;
struct StreamUnit;

constexpr int32_t PORTAL_ORDERING_TABLE_LAST = 3071;

// {x, y, width, height}; callers start from the empty box {512, 240, -512, -240}.
struct PortalRect {
    int16_t x, y, width, height;
};

// A point of the clip polygon, 16.16.
struct PortalPoint {
    int32_t x, y, z;
};

// 1 when the portal is visible: the rectangle becomes its clipped screen extent. 0 leaves the
// rectangle as it was.
int32_t Portal_ClipRect(const Portal* portal, PortalRect* rect);
// 1 when some of the triangle lies inside the five view planes; the rectangle (x0, y0, x1, y1)
// grows to hold every projected point and depth is the smallest projected depth (0xFFFF none).
// A triangle cut down to one or two points counts as visible and leaves the rectangle alone.
int32_t Portal_ClipToView(const LevelPoint* triangle, int32_t* rect, int32_t* depth);
// The projected depth of the point, -1 at or behind the eye; grows the rectangle (x0, y0, x1, y1).
int32_t Portal_ProjectPoint(const PortalPoint* point, int32_t* rect);
// The 24-bit colour of the far unit seen through the portal, blended toward the current unit's
// fog colour by its depth. otIndex (may be null) takes the ordering-table index of the backdrop.
uint32_t Stream_NeighbourFogColour(const Portal* portal, const StreamUnit* current, const Level* far,
                                   int32_t* otIndex = nullptr);
// Appends a shaded four-point polygon over the rectangle in the colour, linked at the index;
// nothing when the pool lacks its 36 bytes.
void Portal_DrawRect(const PortalRect* rect, PrimPool* pool, int32_t otIndex, PacketTag* table, uint32_t colour);
