// Models as object files store them: the records that the engine walks when it builds an
// instance's hit primitives and when it moves an object's block. Drawing reads the rest.
#pragma once

#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

// The three hit lists of one segment: model faces (12 bytes each), spheres (20) and boxes (28).
struct SegmentHitList {
    int32_t faceCount;
    ConsolePtr<uint8_t> faces;
    int32_t sphereCount;
    ConsolePtr<uint8_t> spheres;
    int32_t boxCount;
    ConsolePtr<uint8_t> boxes;
};
static_assert(sizeof(SegmentHitList) == 24);

constexpr uint32_t HIT_FACE_SIZE = 12;
constexpr uint32_t HIT_SPHERE_SIZE = 20;
constexpr uint32_t HIT_BOX_SIZE = 28;

struct ModelSegment {
    uint8_t drawing[12];
    int16_t restTranslation[3];
    int16_t parent; // -1 none
    ConsolePtr<SegmentHitList> hitList;
};
static_assert(sizeof(ModelSegment) == 24);
static_assert(offsetof(ModelSegment, hitList) == 20);

// A drawn face: bit 1 of its flag byte says that it carries a texture record.
struct ModelFace {
    uint16_t vertex[3];
    uint8_t flags;
    uint8_t unused;
    ConsolePtr<void> texture;
};
static_assert(sizeof(ModelFace) == 12);

// A row of a model's list of 12-byte entries (its UV animations): the first word points at
// a record of the model, whose frames follow it.
struct ModelEntry {
    ConsolePtr<uint8_t> target;
    int32_t frameCount;
    int32_t period;
};
static_assert(sizeof(ModelEntry) == 12);

struct Model {
    int32_t vertexCount;
    ConsolePtr<void> vertices;
    int32_t normalCount;
    ConsolePtr<void> normals;
    int32_t faceCount;
    ConsolePtr<ModelFace> faces;
    int32_t segmentCount;
    ConsolePtr<ModelSegment> segments;
    ConsolePtr<void> hitData;
    int16_t boundingRadius;
    int16_t unused38;
    ConsolePtr<uint8_t> textureFirst; // the model's 16-byte texture records, up to textureEnd
    ConsolePtr<uint8_t> textureEnd;
    ConsolePtr<void> extra;
    int32_t entryCount;
    ConsolePtr<ModelEntry> entries;
    ConsolePtr<void> colourTable;
};
static_assert(sizeof(Model) == 64);
static_assert(offsetof(Model, segments) == 28 && offsetof(Model, textureFirst) == 40);
