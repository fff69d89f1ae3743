// Object files (.drm) for tests: the object record with its fields in order, its name and
// family key, models with their segments' hit lists, drawn faces, UV entries and colour table,
// animations (keylists or dependency markers that borrow another object's animation, flagged as
// unresolved, or keylists of the keylist writer), the data block, effect commands, a sound block and a code module,
// built through DrmWriter with every pointer field relocated.
//
// Example:
//   ObjectDescription description;
//   description.name = "aluka";                      // stored as "aluka___"
//   description.flags2 = 0x80000;                    // a monster
//   description.models = {{{{1, 2, 0}}}};            // one model, one segment: 1 face, 2 spheres
//   description.animations = {{2}, {0, "knife", 3}}; // a keylist of 2 sections; knife's animation 3
//   description.moduleBytes = 32;                    // a code module head of 32 bytes
//   const std::vector<uint8_t> drm = ObjectWriter_Build(description);
#pragma once

#include "tests/support/keylist_writer.h"
#include "tests/support/spline_writer.h"

#include <optional>

#include "tests/support/sound_banks.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Object record offsets that tests read back.
constexpr uint32_t OBJECT_FILE_RECORD_SIZE = 80;

// Hit shapes with contents (segment space); shapes without are filled with a pattern.
struct ObjectHitSphere {
    int16_t centre[3] = {0, 0, 0};
    uint16_t radius = 0;
    uint16_t flags = 0x2000; // seen by probes
    uint8_t id = 0;
};
struct ObjectHitBox {
    int16_t min[3] = {0, 0, 0};
    int16_t max[3] = {0, 0, 0};
    uint16_t flags = 0x2000;
};
struct ObjectHitFace {
    uint16_t a = 0, b = 0, c = 0; // the model's vertices
    uint8_t flags = 0;
    int16_t normal = 0; // row of the model's normal table
};

struct ObjectHitSegment {
    int faces = 0;                           // 12-byte model faces of its first hit list
    int spheres = 0;                         // 20-byte spheres of its second
    int boxes = 0;                           // 28-byte boxes of its third
    std::array<int16_t, 3> rest = {0, 0, 0}; // rest translation from its parent
    int16_t parent = -2;                     // -2: the segment before it (none for segment 0)
    // When given, these are the records of the lists (the counts above are then not used).
    std::vector<ObjectHitFace> faceShapes = {};
    std::vector<ObjectHitSphere> sphereShapes = {};
    std::vector<ObjectHitBox> boxShapes = {};
    uint16_t firstVertex = 0; // the run of the model's vertices it owns
    int16_t lastVertex = -1;  // -1: none
};

// A drawn face of a model: three vertex indices, its face normal (an entry of the normal table),
// its flag byte, and its texture record (an index into the model's textureRecords) or, with
// texture -1, its colour word.
struct ObjectFace {
    uint16_t a = 0, b = 0, c = 0;
    uint8_t flags = 0;
    int texture = -1;
    uint8_t normal = 0;
    uint32_t colour = 0;
};

struct ObjectModelEntry {
    std::vector<ObjectHitSegment> segments;
    int texturedFaces = 0; // drawn faces that carry a texture record
    // The model's own 16-byte texture records, one block that the model's texture range spans.
    std::vector<std::array<uint8_t, 16>> textureRecords = {};
    // Vertices (x, y, z, normal index) and faces of their own; faces exclude texturedFaces.
    std::vector<std::array<int16_t, 4>> vertices = {};
    std::vector<ObjectFace> faces = {};
    // UV animations: the list behind the model's word at +32, a count and 12-byte rows {target,
    // 2 frames, period e + 1}, each target a 16-byte record of its own followed by its frames'
    // records; record r of row e starts with the byte 0xA0 + 16 e + r.
    int uvEntries = 0;
    bool colourTable = false; // a 16-byte colour-table record
    // The normal table's rows {x, y, z} (the terrain's encoding) and the bounding radius.
    std::vector<std::array<int16_t, 3>> normals = {};
    int16_t boundingRadius = 0;
    std::optional<MultiSplineDescription> path = {}; // the model's multi-spline, played from each instance's base
};

struct ObjectAnimationEntry {
    int sections = 1;   // a keylist with this many section streams (and no channels)
    std::string lender; // not empty: a dependency marker on animation `index` of this object
    int16_t index = 0;
    std::optional<KeylistDescription> keylist = {}; // a keylist of the keylist writer instead
};

struct ObjectDescription {
    std::string name;      // up to 8 characters, padded with '_'
    std::string familyKey; // 8 characters, or empty for none
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    int16_t activationRadius[2] = {0, 0};
    std::vector<ObjectModelEntry> models;
    std::vector<ObjectAnimationEntry> animations;
    std::vector<uint32_t> data; // the data block's words; empty for none
    // Data words that point into the data block: {word index, byte offset in the block}.
    std::vector<std::pair<uint32_t, uint32_t>> dataPointers = {};
    int effects = 0;           // 4-byte effect commands {kind, a, b, c} = {i, 1, 2, 3}
    bool soundBlock = false;   // also sets flags 2 0x4
    uint32_t moduleBytes = 0;  // a code module head of this size (sets flag 0x8000000); 0 for none
    int16_t textureWidth = -1; // -1: no texture area
    int16_t textureHeight = 0;
    // With soundBlock: the sound block's entries (SoundBlock_Write); none: 16 filler bytes.
    std::vector<SoundBlockEntry> soundEntries = {};
};

std::vector<uint8_t> ObjectWriter_Build(const ObjectDescription& description);
// The 8-character stored form of an object name.
std::string ObjectWriter_StoredName(const std::string& name);

// A data block given as bytes (whole words) with its pointer fields {byte offset of the field,
// byte offset of its target}, in place of the description's data.
void ObjectWriter_SetDataBytes(ObjectDescription& description, const std::vector<uint8_t>& bytes,
                               const std::vector<std::pair<uint32_t, uint32_t>>& pointers);

// A physical object's data block (the "physical" family's definition), written into the
// description's data with its pointers: the 44-byte head, then per type its type data (type 0
// inline from byte 8, type 3 a 28-byte block at the pointer at 40, type 7 a table of 12-byte
// variant rows at the pointer at 12, each row pointing at a type-data block), and in each type
// data an oscillation record with its keys (pointer at 16) and shatter parameters (pointer at 24)
// when asked for. Also sets the object's physical flag (flags 2 0x40000).
struct PhysObjDataDescription {
    uint16_t flags = 0;
    int16_t type = 0;
    uint16_t magic = 0xB00B;
    uint16_t properties = 0;
    uint8_t startAnimation = 255;
    uint8_t collectAnimation = 255;
    uint8_t landingSound = 0; // type 0
    int16_t attachSegment = -1;
    uint16_t word24 = 0; // type 0: the type data's oscillation pointer instead
    uint16_t word28 = 0;
    int16_t word8 = 0;  // type 5 the pick-up's kind, type 6 bit 0 of byte 8 (type 0: its type data's strength)
    int16_t word10 = 0; // type 2 the turn selector, type 1 the landing sound, type 5 the pick-up's amount
    int32_t pickupRadius = 0; // type 5: bytes 12-15, the reach within which the player collects it
    std::array<uint8_t, 4> switchAnimations = {255, 255, 255, 255}; // type 2: bytes 12-15
    uint8_t modes = 0;                                              // type 3: byte 21
    int16_t strength = 0;
    int16_t impactA = 0, impactB = 0;
    int16_t hitKind = 0;
    std::array<uint8_t, 3> segments = {0, 0, 0};
    bool oscillation = false;                                 // with two keys, all zero unless given
    std::vector<std::array<int16_t, 4>> oscillationKeys = {}; // {x, y, z, scale}
    int16_t oscillationPeriod = 1;
    uint8_t oscillationSegment = 1;
    bool shatter = false;       // 16 bytes of parameters
    int variants = 0;           // type 7
    uint8_t hitAnimation = 255; // type 7: every row's
    // A mechanism's (property 0x40) device record over the block's bytes 17-29: the times by
    // side (17, 18), the animations by state bits 0x1 and 0x2 (20-23), the reach (26) and the
    // height band (signed bytes 28, 29). It is written last, over the fields it shares.
    struct Device {
        std::array<uint8_t, 2> times = {0, 0};
        std::array<uint8_t, 4> animations = {255, 255, 255, 255};
        uint16_t reach = 0;
        int8_t low = 0, high = 0;
    };
    std::optional<Device> device = std::nullopt;
};
void ObjectWriter_AddPhysObjData(ObjectDescription& description, const PhysObjDataDescription& data);

// Shatter settings as object data holds them: ten half-words in order, packed into five data
// words (the first of a pair in the low half).
struct ShatterDescription {
    uint16_t flags = 0;
    int16_t sound = 0;
    uint16_t speed = 0, rise = 0, spread = 0, jitter = 0, life = 0;
    int16_t faceDivisor = 0;
    uint16_t spinRange = 0;
    int16_t fall = 0;
};
std::vector<uint32_t> ObjectWriter_ShatterSettings(const ShatterDescription& settings);
