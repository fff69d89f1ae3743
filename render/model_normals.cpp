/*
 * Computes at start-up the directions that model normals index: a tetrahedron's corners, then ten
 * points along each edge, then 45 inside each face, 4 + 60 + 180 = 244 in all. Models store
 * positions in this table, so the order of the loops, edges and faces must not change.
 */
#include "render/model_normals.h"

#include <cmath>

namespace {

struct Direction {
    double x, y, z;
};

Direction Slerp(const Direction& a, const Direction& b, double t)
{
    const double dot = a.x * b.x + a.y * b.y + a.z * b.z;
    // Rounding can push dot past 1, where acos gives no number. s is 0 for equal or opposite
    // directions, which the calls here never pass.
    const double omega = std::acos(std::fmax(-1.0, std::fmin(1.0, dot)));
    const double s = std::sin(omega);
    const double wa = std::sin((1.0 - t) * omega) / s;
    const double wb = std::sin(t * omega) / s;
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

ModelNormal Stored(const Direction& d)
{
    // Truncated toward zero, as the table was made.
    return {int16_t(d.x * 4096.0), int16_t(d.y * 4096.0), int16_t(d.z * 4096.0), 0};
}

std::array<ModelNormal, MODEL_NORMAL_COUNT> BuildTable()
{
    const double r2 = std::sqrt(2.0), r6 = std::sqrt(6.0);
    const Direction corners[4] = {{0.0, 0.0, 1.0},
                                  {-r2 / 3.0, -r6 / 3.0, -1.0 / 3.0},
                                  {2.0 * r2 / 3.0, 0.0, -1.0 / 3.0},
                                  {-r2 / 3.0, r6 / 3.0, -1.0 / 3.0}};
    constexpr int edges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {3, 1}};
    constexpr int faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    std::array<ModelNormal, MODEL_NORMAL_COUNT> table{};
    size_t n = 0;
    for (const Direction& corner : corners)
        table[n++] = Stored(corner);
    for (const auto& edge : edges)
        for (int k = 1; k <= 10; ++k)
            table[n++] = Stored(Slerp(corners[edge[0]], corners[edge[1]], k / 11.0));
    for (const auto& face : faces)
        for (int r = 1; r <= 9; ++r) {
            // Row r holds r points between p and q. For r = 1 these lie 2/11 down their edges, and
            // the single point is halfway between them.
            const Direction p = Slerp(corners[face[0]], corners[face[1]], (r + 1) / 11.0);
            const Direction q = Slerp(corners[face[0]], corners[face[2]], (r + 1) / 11.0);
            for (int c = 1; c <= r; ++c)
                table[n++] = Stored(Slerp(p, q, double(c) / (r + 1)));
        }
    return table;
}

} // namespace

const std::array<ModelNormal, MODEL_NORMAL_COUNT> g_ModelNormalTable = BuildTable();
