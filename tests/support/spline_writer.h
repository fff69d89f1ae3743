// Splines and multi-splines for the level and object writers: 8-byte spline records with
// their 32-byte Hermite keys or 10-byte rotation keys, the 80-byte multi-spline that points at
// up to three of them, and the camera markers of levels, laid out as the data stores them.
//
// Example:
//   MultiSplineDescription path;
//   path.position = SplineDescription{{{10, {0, 0, 0}}, {0, {1000, 0, 0}}}};
//   const int record = SplineWriter_AddMultiSpline(drm, path);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class DrmWriter;

struct SplineKeyDescription {
    int16_t frames = 0;
    std::array<int16_t, 3> point = {0, 0, 0};
    std::array<int32_t, 3> out = {0, 0, 0};
    std::array<int32_t, 3> in = {0, 0, 0};
};

struct RotationKeyDescription {
    int16_t frames = 0;
    std::array<int16_t, 4> q = {0, 0, 0, 4096}; // x, y, z, w
};

struct SplineDescription {
    std::vector<SplineKeyDescription> keys;           // Hermite keys, or
    std::vector<RotationKeyDescription> rotationKeys; // rotation keys when not empty
    uint8_t flags = 0;                                // 2 or 4: wraps
};

struct MultiSplineDescription {
    std::optional<SplineDescription> position, rotation, scale;
};

struct CameraMarkerDescription {
    std::array<int16_t, 3> a = {0, 0, 0};
    uint16_t tilt = 0;
    uint16_t yaw = 0;
    std::array<int16_t, 3> b = {0, 0, 0};
};

// The multi-spline's record index.
int SplineWriter_AddMultiSpline(DrmWriter& drm, const MultiSplineDescription& description);
// 22 bytes a marker.
std::vector<uint8_t> SplineWriter_CameraMarkers(const std::vector<CameraMarkerDescription>& markers);
constexpr uint32_t SPLINE_WRITER_MARKER_SIZE = 24;
