/*
 * Tests a portal's two triangles against the camera, shrinks them to a screen rectangle, mixes the
 * colour that stands behind them and queues a quad in that colour. Portal_ClipRect rejects by
 * facing first, then loads the camera's matrix into the GTE and sends both triangles through
 * Portal_ClipToView, which cuts them in world space and hands the remaining corners to
 * Portal_ProjectPoint. Stream_NeighbourFogColour loads no matrix of its own: it measures depth
 * with whatever rotation and translation the GTE holds, so the camera's must be there already.
 */
#include "engine/level/portal_visibility.h"

#include "engine/core/fixed_math.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "platform/api/console_arithmetic.h"
#include "platform/api/gte.h"
#include "engine/level/world_calls.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t VIEW_PLANE_COUNT = 5;
constexpr int32_t CLIP_POINTS = 16;
// Compared with Facing::a, so its reach depends on the triangle's size. Legs of 1024 at a right
// angle give a normal of 1024 * 1024 >> 12 = 256, and -1024 is then four units behind the plane.
constexpr int32_t BEHIND_LIMIT = -1024;
constexpr int32_t DOORWAY_DEPTH = 64;
constexpr int32_t PROJECTION = 320;
constexpr uint32_t GTE_RTPS = 0x480012;
constexpr uint32_t GTE_RTPT = 0x280030;
constexpr uint32_t GPU_CODE_POLY_G4 = 0x38;
constexpr uint32_t POLY_G4_WORDS = 8;
constexpr int32_t FOG_DEPTH_MARGIN = 128;

struct Facing {
    // Positive on the side the normal points to, which the winding of the three points decides.
    int32_t a;                // the camera's distance from the plane, scaled by the normal's length
    std::array<int32_t, 3> n; // the normal, >> 12
};

std::array<int32_t, 3> Difference(const LevelPoint& a, const LevelPoint& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

int32_t Dot(const std::array<int32_t, 3>& a, const std::array<int32_t, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Facing FacingOf(const LevelPoint* triangle, const MathVector& camera)
{
    const std::array<int32_t, 3> u = Difference(triangle[1], triangle[0]);
    const std::array<int32_t, 3> v = Difference(triangle[2], triangle[0]);
    const std::array<int32_t, 3> n = {(u[1] * v[2] - u[2] * v[1]) >> 12, (u[2] * v[0] - u[0] * v[2]) >> 12,
                                      (u[0] * v[1] - u[1] * v[0]) >> 12};
    const std::array<int32_t, 3> eye = {camera.x - triangle[0].x, camera.y - triangle[0].y, camera.z - triangle[0].z};
    return {Dot(n, eye), n};
}

// A camera without a matrix leaves the GTE as it was. Two 16-bit elements share a control
// register, and the casts through uint16_t stop a negative low element from spreading its sign
// over the high one.
void LoadCameraMatrix(const CameraView* camera)
{
    const MathMatrix* matrix = camera->matrix;
    if (!matrix)
        return;
    auto pair = [](int16_t low, int16_t high) { return uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16; };
    const auto& m = matrix->m;
    Gte_WriteControl(pair(m[0][0], m[0][1]), GTE_RT11RT12);
    Gte_WriteControl(pair(m[0][2], m[1][0]), GTE_RT13RT21);
    Gte_WriteControl(pair(m[1][1], m[1][2]), GTE_RT22RT23);
    Gte_WriteControl(pair(m[2][0], m[2][1]), GTE_RT31RT32);
    Gte_WriteControl(uint32_t(uint16_t(m[2][2])), GTE_RT33);
    Gte_WriteControl(uint32_t(matrix->t[0]), GTE_TRX);
    Gte_WriteControl(uint32_t(matrix->t[1]), GTE_TRY);
    Gte_WriteControl(uint32_t(matrix->t[2]), GTE_TRZ);
}

// Rounds halves away from zero on both sides, so 1.5 becomes 2 and -1.5 becomes -2. A plain shift
// would round negative values towards the lower number.
int32_t RoundFixed(int32_t value)
{
    return value >= 0 ? (value + 0x8000) >> 16 : -((0x8000 - value) >> 16);
}

// n . (point - camera) with the point in 16.16 and the normal in 4.12.
int32_t PlaneDistance(const MathVector& n, const PortalPoint& point, const MathVector& camera)
{
    // Both sides of each subtraction carry four fraction bits, which leaves room for the 4.12
    // normal in 32 bits. One unit in front of a plane with a unit normal reads 4096 * 16 = 65536.
    return n.x * ((point.x >> 12) - (camera.x << 4)) + n.y * ((point.y >> 12) - (camera.y << 4)) +
           n.z * ((point.z >> 12) - (camera.z << 4));
}

// t runs from 0 (a) to 4096 (b). The product is taken in 64 bits because a 16.16 difference times
// 4096 does not fit in 32.
int32_t Lerp(int32_t a, int32_t b, int32_t t)
{
    return a + Console_Wrap32((int64_t(b) - a) * t >> 12);
}

// A weight of 4096 gives a and 0 gives b, with the top byte of the result left 0. The weight must
// stay in that range, since the mask would wrap a byte that left 0-255.
uint32_t PerByte(uint32_t a, uint32_t b, int32_t weightOfA)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t x = (a >> shift) & 0xFF;
        const int32_t y = (b >> shift) & 0xFF;
        result |= uint32_t(((x * weightOfA + y * (4096 - weightOfA)) >> 12) & 0xFF) << shift;
    }
    return result;
}

// The fog colour as the backdrop takes it: low 3 bits of each byte cleared, raised a half step.
uint32_t Quantised(uint32_t colour)
{
    // Black stays black, and so does anything below 8 in all three bytes. Otherwise the raise
    // reaches even a byte that was cleared: 0x100000 becomes 0x140404. No byte can carry into the
    // next, as the largest is 0xF8 + 4.
    const uint32_t top = colour & 0xF8F8F8;
    return top ? top + 0x040404 : 0;
}

} // namespace

int32_t Portal_ProjectPoint(const PortalPoint* point, int32_t* rect)
{
    const int32_t x = RoundFixed(point->x);
    const int32_t y = RoundFixed(point->y);
    const int32_t z = RoundFixed(point->z);
    Gte_WriteData(uint32_t(uint16_t(x)) | uint32_t(y) << 16, GTE_VXY0);
    Gte_WriteData(uint32_t(z), GTE_VZ0);
    Gte_Execute(GTE_RTPS);
    // The IR registers hold the point in camera space, and the division is done here instead of
    // reading the GTE's own screen coordinates. With ir1 = 100 and ir3 = 200, sx is 100 * 320 /
    // 200 + 256 = 416.
    const int32_t ir1 = int16_t(Gte_ReadData(GTE_IR1));
    const int32_t ir2 = int16_t(Gte_ReadData(GTE_IR2));
    const int32_t ir3 = int16_t(Gte_ReadData(GTE_IR3));
    // Tested before the rectangle is touched, and it keeps the divisor below from being 0.
    if (ir3 <= 0)
        return -1;
    const int32_t sx = ir1 * PROJECTION / ir3 + GAME_SCREEN_WIDTH / 2;
    const int32_t sy = ir2 * PROJECTION / ir3 + GAME_SCREEN_HEIGHT / 2;
    rect[0] = std::min(rect[0], sx);
    rect[2] = std::max(rect[2], sx);
    rect[1] = std::min(rect[1], sy);
    rect[3] = std::max(rect[3], sy);
    return ir3;
}

// Cuts the triangle by one plane after another, reading from one buffer and writing to the other,
// then projects what is left. The rectangle is grown and never reset, so a caller can gather
// several triangles in one box.
int32_t Portal_ClipToView(const LevelPoint* triangle, int32_t* rect, int32_t* depth)
{
    const CameraView* camera = Camera_GetView();
    std::array<std::array<PortalPoint, CLIP_POINTS>, 2> buffers;
    int32_t count = 3;
    for (int32_t i = 0; i < 3; ++i)
        buffers[0][i] = {triangle[i].x << 16, triangle[i].y << 16, triangle[i].z << 16};
    int32_t in = 0;
    *depth = 0xFFFF;
    // A plane adds at most one corner to a convex polygon, so three corners grow to eight at most,
    // within CLIP_POINTS.
    for (int32_t plane = 0; plane < VIEW_PLANE_COUNT; ++plane) {
        const MathVector& n = *Camera_ViewNormal(camera, plane);
        const auto& from = buffers[in];
        auto& to = buffers[in ^ 1];
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i) {
            const PortalPoint& a = from[i];
            const PortalPoint& b = from[(i + 1) % count];
            const int32_t da = PlaneDistance(n, a, camera->position);
            const int32_t db = PlaneDistance(n, b, camera->position);
            if (da > 0 && kept < CLIP_POINTS)
                to[kept++] = a;
            // The edge crosses the plane, so the crossing point joins the polygon. With da = 300
            // and db = -100, t is 300 * 4096 / 400 = 3072, three quarters of the way to b. A
            // corner exactly on the plane counts as outside and comes back through this step when
            // its neighbour is inside.
            if ((da > 0) != (db > 0) && kept < CLIP_POINTS) {
                // The signs differ, so the difference is never 0.
                const int32_t t = int32_t((int64_t(da) << 12) / (int64_t(da) - db));
                to[kept++] = {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
            }
        }
        count = kept;
        in ^= 1;
        // Leaves before any projection, so the depth stays at 0xFFFF.
        if (count < 3)
            return count > 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t z = Portal_ProjectPoint(&buffers[in][i], rect);
        if (z >= 0)
            *depth = std::min(*depth, z);
    }
    return 1;
}

int32_t Portal_ClipRect(const Portal* portal, PortalRect* rect)
{
    const CameraView* camera = Camera_GetView();
    const LevelPoint* first = portal->triangles[0];
    // The first triangle's facing stands for the portal unless the camera is close to its plane.
    Facing facing = FacingOf(first, camera->position);
    const int32_t length = Math_SqrtFixed(Dot(facing.n, facing.n));
    const bool horizontal = first[0].z == first[1].z && first[0].z == first[2].z;
    // facing.a has the normal's length as a factor, so the band is measured against that length
    // and not against a fixed number.
    const bool edgeOn = std::abs(facing.a) < length;
    if (edgeOn) {
        // Near the plane the two triangles can disagree, and the one more in favour of visibility
        // wins. Its normal comes along and serves the tests below.
        const Facing second = FacingOf(portal->triangles[1], camera->position);
        if (second.a > facing.a)
            facing = second;
    }
    bool forced = false;
    const Instance* player = Game_GetTracker()->player;
    // With the camera almost in the portal's plane, the facing sign is a poor guide. The portal is
    // kept if the camera lies further along the normal than the player's first matrix. Level
    // portals and far sides starting with "warpgate" are left out.
    if (edgeOn && std::strncmp(portal->farSide, "warpgate", 8) != 0 && !horizontal && player && player->matrices) {
        const MathMatrix* segment = static_cast<const MathMatrix*>(player->matrices.get());
        const std::array<int32_t, 3> eye = {camera->position.x - segment->t[0], camera->position.y - segment->t[1],
                                            camera->position.z - segment->t[2]};
        forced = Dot(eye, facing.n) > 0;
    }
    if (facing.a < BEHIND_LIMIT && !forced)
        return 0;

    // Works on corners in a copy, so a rejected portal leaves the caller's rectangle alone. The
    // empty box becomes (512, 240) to (0, 0), inside out, and opens around the points as they
    // arrive.
    int32_t box[4] = {rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
    LoadCameraMatrix(camera);
    int32_t depths[2];
    // Both triangles are always clipped, since the box needs the corners of both even when the
    // first is already visible.
    const int32_t visible0 = Portal_ClipToView(portal->triangles[0], box, &depths[0]);
    const int32_t visible1 = Portal_ClipToView(portal->triangles[1], box, &depths[1]);
    if (!visible0 && !visible1)
        return 0;
    // This close, the projected corners no longer bound the opening, so the whole screen is taken.
    if (forced && std::min(depths[0], depths[1]) < DOORWAY_DEPTH) {
        *rect = {0, 0, GAME_SCREEN_WIDTH, GAME_SCREEN_HEIGHT};
        return 1;
    }
    box[0] = std::max(box[0], 0);
    box[1] = std::max(box[1], 0);
    box[2] = std::min(box[2], GAME_SCREEN_WIDTH);
    box[3] = std::min(box[3], GAME_SCREEN_HEIGHT);
    PortalRect clipped = {int16_t(box[0]), int16_t(box[1]), int16_t(box[2] - box[0]), int16_t(box[3] - box[1])};
    // A level portal seen from within its plane projects to a thin strip, so the strip is
    // stretched to one screen edge, chosen by the normal's z. Rows 100 to 140 become 0 to 140 when
    // z is zero or negative, and 100 to 240 when it is positive.
    if (horizontal && edgeOn) {
        if (facing.n[2] <= 0) {
            clipped.y = 0;
            clipped.height = int16_t(box[3]);
        } else {
            clipped.height = int16_t(GAME_SCREEN_HEIGHT - box[1]);
        }
    }
    if (clipped.width <= 0 || clipped.height <= 0)
        return 0;
    *rect = clipped;
    return 1;
}

uint32_t Stream_NeighbourFogColour(const Portal* portal, const StreamUnit* current, const Level* far, int32_t* otIndex)
{
    const GameTracker* tracker = Game_GetTracker();
    const bool spectral = tracker->plane == 1;
    uint32_t colour;
    if (tracker->shiftProgress == SHIFT_PROGRESS_IDLE) {
        colour = spectral ? far->spectralFogColour : far->fogColour;
    } else {
        // The weight of the spectral colour. During a shift the plane is still the one being left,
        // so at progress 250 it is 1024 when leaving material and 4096 - 1024 = 3072 when leaving
        // spectral.
        int32_t w = tracker->shiftProgress * 4096 / 1000;
        if (spectral)
            w = 4096 - w;
        colour = PerByte(far->spectralFogColour, far->fogColour, w);
    }

    int32_t depth = 0;
    for (const auto& triangle : portal->triangles) {
        for (int32_t i = 0; i < 3; ++i) {
            // The vertex registers alternate between an xy pair and a z, hence the step of two.
            Gte_WriteData(uint32_t(uint16_t(triangle[i].x)) | uint32_t(uint16_t(triangle[i].y)) << 16,
                          GTE_VXY0 + 2 * i);
            Gte_WriteData(uint32_t(triangle[i].z), GTE_VZ0 + 2 * i);
        }
        Gte_Execute(GTE_RTPT);
        // The transform leaves its three depths in SZ1 to SZ3, and the farthest of the six corners
        // is kept.
        for (int reg = GTE_SZ1; reg <= GTE_SZ3; ++reg)
            depth = std::max(depth, int32_t(Gte_ReadData(reg) & 0xFFFF));
    }
    depth = std::min(depth + FOG_DEPTH_MARGIN, int32_t(far->fogFar));
    // One table slot covers four depth units: 4000 goes to 1000, while 16000 would give 4000 and
    // is held at 3071.
    if (otIndex)
        *otIndex = std::clamp(depth >> 2, 0, PORTAL_ORDERING_TABLE_LAST);

    const uint32_t own = current->fogColour & 0xFFFFFF;
    colour &= 0xFFFFFF;
    if (colour == own)
        return Quantised(colour);
    const int32_t nearValue = far->fogNear;
    const int32_t farValue = far->fogFar;
    if (depth < nearValue)
        return colour;
    // Near and far may be equal: the console's quotient then reads as "no fog".
    const int32_t f = std::max(Div_Signed((depth - nearValue) << 16, farValue - nearValue) >> 4, 0);
    // f is the weight of the current unit's colour, 4096 at the far distance. With near 2000, far
    // 6000 and depth 3000 it is (1000 << 16) / 4000 >> 4 = 1024, a quarter.
    if (f > 4096)
        return Quantised(own);
    const uint32_t blend = PerByte(own, colour, f);
    return f < 4091 ? blend : Quantised(blend);
}

void Portal_DrawRect(const PortalRect* rect, PrimPool* pool, int32_t otIndex, PacketTag* table, uint32_t colour)
{
    constexpr uint32_t bytes = 4 * (POLY_G4_WORDS + 1);
    // The order matters: the subtraction is unsigned, so an end below next would wrap to a huge
    // amount of room.
    if (!pool->next || pool->end.address < pool->next.address || pool->end.address - pool->next.address < bytes)
        return;
    uint32_t* packet = reinterpret_cast<uint32_t*>(pool->next.get());
    pool->next.address += bytes;
    const int32_t x0 = rect->x, y0 = rect->y, x1 = rect->x + rect->width, y1 = rect->y + rect->height;
    // The GPU takes a four-point polygon as two triangles sharing the middle two points, so the
    // corners go row by row and not around the edge.
    const int32_t corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    packet[0] = POLY_G4_WORDS << 24;
    for (int32_t i = 0; i < 4; ++i) {
        // The first colour word alone carries the command code in its top byte. All four corners
        // get the same colour, so the quad comes out flat.
        packet[1 + 2 * i] = (colour & 0xFFFFFF) | (i == 0 ? GPU_CODE_POLY_G4 << 24 : 0);
        packet[2 + 2 * i] = uint32_t(uint16_t(corners[i][0])) | uint32_t(uint16_t(corners[i][1])) << 16;
    }
    // The index is used as given and must lie inside the table; Stream_NeighbourFogColour clamps
    // the one it returns.
    Gpu_AddPrimitive(&table[otIndex], packet);
}
