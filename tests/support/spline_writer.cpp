/*
 * Turns spline descriptions into linked DRM records and camera markers into a flat byte table. A
 * multi-spline record points at up to three spline records, and each of those points at a record
 * of its keys. A record must be added before a pointer can be set in it, as the pointer is placed
 * by the record's index.
 */
#include "tests/support/spline_writer.h"
#include "tests/support/put_words.h"

#include "common/byte_order.h"
#include "tests/support/drm_writer.h"

namespace {

// Rotation keys win when both lists are filled, and the Hermite keys are then ignored.
int AddSpline(DrmWriter& drm, const SplineDescription& spline)
{
    const bool rotation = !spline.rotationKeys.empty();
    std::vector<uint8_t> keys;
    if (rotation) {
        keys.resize(10 * spline.rotationKeys.size());
        for (size_t k = 0; k < spline.rotationKeys.size(); ++k) {
            Put16(keys, uint32_t(10 * k), spline.rotationKeys[k].frames);
            for (uint32_t i = 0; i < 4; ++i)
                Put16(keys, uint32_t(10 * k + 2 + 2 * i), spline.rotationKeys[k].q[i]);
        }
    } else {
        keys.resize(32 * spline.keys.size());
        for (size_t k = 0; k < spline.keys.size(); ++k) {
            const SplineKeyDescription& key = spline.keys[k];
            // Frames at 0, point at 2, outgoing tangent at 8, incoming at 20: key 1 has them at
            // 32, 34, 40 and 52.
            const uint32_t at = uint32_t(32 * k);
            Put16(keys, at, key.frames);
            for (uint32_t i = 0; i < 3; ++i) {
                Put16(keys, at + 2 + 2 * i, key.point[i]);
                Put32(keys, at + 8 + 4 * i, key.out[i]);
                Put32(keys, at + 20 + 4 * i, key.in[i]);
            }
        }
    }
    std::vector<uint8_t> record(8);
    Put16(record, 4, int32_t(rotation ? spline.rotationKeys.size() : spline.keys.size()));
    record[6] = rotation ? 1 : 0;
    record[7] = spline.flags;
    const int recordIndex = drm.AddRecord(record);
    // A spline without keys gets a count of 0 and no pointer.
    if (!keys.empty())
        drm.AddPointer(recordIndex, 0, drm.AddRecord(keys));
    return recordIndex;
}

} // namespace

int SplineWriter_AddMultiSpline(DrmWriter& drm, const MultiSplineDescription& description)
{
    const int multi = drm.AddRecord(std::vector<uint8_t>(80));
    const std::optional<SplineDescription>* splines[] = {&description.position, &description.rotation,
                                                         &description.scale};
    // Position, rotation and scale have their pointers at bytes 0, 4 and 8; an absent one leaves
    // its four bytes zero.
    for (uint32_t i = 0; i < 3; ++i)
        if (*splines[i])
            drm.AddPointer(multi, 4 * i, AddSpline(drm, **splines[i]));
    return multi;
}

// An empty list still gives one zeroed marker. The fields end at byte 22 of each 24-byte step.
std::vector<uint8_t> SplineWriter_CameraMarkers(const std::vector<CameraMarkerDescription>& markers)
{
    std::vector<uint8_t> bytes(SPLINE_WRITER_MARKER_SIZE * std::max<size_t>(markers.size(), 1));
    for (size_t m = 0; m < markers.size(); ++m) {
        const uint32_t at = uint32_t(SPLINE_WRITER_MARKER_SIZE * m);
        for (uint32_t i = 0; i < 3; ++i) {
            Put16(bytes, at + 2 * i, markers[m].a[i]);
            Put16(bytes, at + 16 + 2 * i, markers[m].b[i]);
        }
        Put16(bytes, at + 8, markers[m].tilt);
        Put16(bytes, at + 12, markers[m].yaw);
    }
    return bytes;
}
