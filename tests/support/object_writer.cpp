/*
 * Builds the bytes of an object file in memory for tests, from a plain description.
 * ObjectWriter_Build adds one record after another to a single DrmWriter and ties them together
 * with pointers, so a parent record is added first with zeros in its pointer fields and each child
 * is linked by its record number. AddModel and AddAnimation do the same for their subtrees and
 * return the number of their top record. The data block of a physical object is laid out
 * beforehand by ObjectWriter_AddPhysObjData, which goes through ObjectWriter_SetDataBytes to store
 * it as words and pointers in the description; it must therefore run before the build.
 */
#include "tests/support/object_writer.h"
#include "tests/support/put_words.h"

#include "common/byte_order.h"
#include "tests/support/drm_writer.h"

#include <stdexcept>

namespace {

// First word of a record that stands in for an animation borrowed from another object; see
// AddAnimation.
constexpr uint32_t DEPENDENCY_MARKER_WORD = 0x0FACE0FF;

// Field offsets of the stored records.
constexpr uint32_t OBJ_FLAGS = 0, OBJ_FAMILY = 4, OBJ_MODEL_COUNT = 6, OBJ_ANIMATION_COUNT = 8, OBJ_MODELS = 12,
                   OBJ_ANIMATIONS = 16, OBJ_RADII = 20, OBJ_DATA = 24, OBJ_FAMILY_KEY = 28, OBJ_NAME = 32,
                   OBJ_SOUND = 36, OBJ_FLAGS2 = 40, OBJ_EFFECT_COUNT = 44, OBJ_EFFECTS = 48, OBJ_TEXTURE = 68,
                   OBJ_MODULE = 72, OBJ_MODULE_SIZE = 76;
// Byte offsets within the 64-byte model record. The fields for faces, segments, vertices and
// normals are pairs of a count and a pointer, and the pointer stays zero when the count is zero.
constexpr uint32_t MODEL_SIZE = 64, MODEL_FACE_COUNT = 16, MODEL_FACES = 20, MODEL_SEGMENT_COUNT = 24,
                   MODEL_SEGMENTS = 28, MODEL_UV_ANIMS = 32, MODEL_TEXTURE_FIRST = 40, MODEL_TEXTURE_END = 44,
                   MODEL_PATH = 48, MODEL_COLOUR_TABLE = 60;
// A row of the UV animation list: the target pointer at 0, the frame count at 4, the period at 8.
constexpr uint32_t ENTRY_SIZE = 12, ENTRY_FRAMES = 2;
constexpr uint32_t TEXTURE_RECORD_SIZE = 16;
constexpr uint32_t MODEL_VERTEX_COUNT = 0, MODEL_VERTICES = 4, VERTEX_SIZE = 8, MODEL_NORMAL_COUNT = 8,
                   MODEL_NORMALS = 12, NORMAL_SIZE = 6, MODEL_RADIUS = 36;
constexpr uint32_t SEGMENT_SIZE = 24, SEGMENT_FIRST_VERTEX = 8, SEGMENT_LAST_VERTEX = 10, SEGMENT_REST = 12,
                   SEGMENT_PARENT = 18, SEGMENT_HIT_LIST = 20;
constexpr uint32_t HIT_LIST_SIZE = 24;
constexpr uint32_t FACE_SIZE = 12, FACE_NORMAL = 6, FACE_FLAGS = 7, FACE_WORD2 = 8;
// Indexed by shape kind: 0 faces, 1 spheres, 2 boxes. The hit list's {count, pointer} pairs follow
// the same order, so one index k serves both.
constexpr uint32_t HIT_RECORD_SIZES[3] = {12, 20, 28};

// A fixed-width text field: shorter text is padded with zeros, longer text is cut at size. Text of
// exactly size characters has no terminating zero.
std::vector<uint8_t> Text(const std::string& text, size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    for (size_t i = 0; i < text.size() && i < size; ++i)
        bytes[i] = uint8_t(text[i]);
    return bytes;
}

// Records filled with a pattern, so that a test sees them move with their object.
std::vector<uint8_t> Filled(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    // Values count up from the seed and wrap at 256: seed 0xC0 with 16 bytes gives 0xC0 to 0xCF.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i);
    return bytes;
}

// Packs faces into 12-byte hit records; byte 7 and bytes 10 and 11 stay zero. No faces give an
// empty vector, which AddModel takes to mean that the plain count in the segment applies.
std::vector<uint8_t> FaceShapes(const std::vector<ObjectHitFace>& faces)
{
    std::vector<uint8_t> bytes(HIT_RECORD_SIZES[0] * faces.size(), 0);
    for (size_t i = 0; i < faces.size(); ++i) {
        const uint32_t at = uint32_t(i * HIT_RECORD_SIZES[0]);
        Put16(bytes, at, faces[i].a);
        Put16(bytes, at + 2, faces[i].b);
        Put16(bytes, at + 4, faces[i].c);
        bytes[at + 6] = faces[i].flags;
        Put16(bytes, at + 8, uint16_t(faces[i].normal));
    }
    return bytes;
}

// Packs spheres into 20-byte hit records: flags at 0, id at 4, centre at 8 to 13, radius at 14 and
// its square at 16.
std::vector<uint8_t> SphereShapes(const std::vector<ObjectHitSphere>& spheres)
{
    std::vector<uint8_t> bytes(HIT_RECORD_SIZES[1] * spheres.size(), 0);
    for (size_t i = 0; i < spheres.size(); ++i) {
        const uint32_t at = uint32_t(i * HIT_RECORD_SIZES[1]);
        Put16(bytes, at, spheres[i].flags);
        bytes[at + 4] = spheres[i].id;
        for (uint32_t k = 0; k < 3; ++k)
            Put16(bytes, at + 8 + 2 * k, uint16_t(spheres[i].centre[k]));
        Put16(bytes, at + 14, spheres[i].radius);
        // The stored square must agree with the radius, so it is derived here. It takes 32 bits
        // because a radius of 300 already gives 90000, too much for 16.
        Put32(bytes, at + 16, uint32_t(spheres[i].radius) * spheres[i].radius);
    }
    return bytes;
}

// Packs boxes into 28-byte hit records: flags at 0, the three minimum coordinates at 16 to 21 and
// the three maximum ones at 22 to 27; bytes 2 to 15 stay zero.
std::vector<uint8_t> BoxShapes(const std::vector<ObjectHitBox>& boxes)
{
    std::vector<uint8_t> bytes(HIT_RECORD_SIZES[2] * boxes.size(), 0);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const uint32_t at = uint32_t(i * HIT_RECORD_SIZES[2]);
        Put16(bytes, at, boxes[i].flags);
        for (uint32_t k = 0; k < 3; ++k) {
            Put16(bytes, at + 16 + 2 * k, uint16_t(boxes[i].min[k]));
            Put16(bytes, at + 22 + 2 * k, uint16_t(boxes[i].max[k]));
        }
    }
    return bytes;
}

// Adds a model and all the records below it, and returns the model record's number for the
// caller's list. The counts are filled in before the model record is added; the pointers follow as
// each child record gets its number.
int AddModel(DrmWriter& drm, const ObjectModelEntry& description)
{
    // Both kinds of face would claim the one MODEL_FACES pointer, so a description may use just
    // one of them. That also makes the sum below simply the count of the kind in use.
    if (description.texturedFaces > 0 && !description.faces.empty())
        throw std::runtime_error("object writer: a model has either textured faces or faces of its own");
    std::vector<uint8_t> model(MODEL_SIZE, 0);
    Put32(model, MODEL_FACE_COUNT, uint32_t(description.texturedFaces + int(description.faces.size())));
    Put32(model, MODEL_VERTEX_COUNT, uint32_t(description.vertices.size()));
    Put32(model, MODEL_SEGMENT_COUNT, uint32_t(description.segments.size()));
    Put32(model, MODEL_NORMAL_COUNT, uint32_t(description.normals.size()));
    Put16(model, MODEL_RADIUS, uint16_t(description.boundingRadius));
    const int modelRecord = drm.AddRecord(model);
    if (!description.normals.empty()) {
        std::vector<uint8_t> normals(NORMAL_SIZE * description.normals.size(), 0);
        for (size_t n = 0; n < description.normals.size(); ++n)
            for (size_t k = 0; k < 3; ++k)
                Put16(normals, uint32_t(n * NORMAL_SIZE + k * 2), uint16_t(description.normals[n][k]));
        drm.AddPointer(modelRecord, MODEL_NORMALS, drm.AddRecord(normals));
    }
    if (description.path)
        drm.AddPointer(modelRecord, MODEL_PATH, SplineWriter_AddMultiSpline(drm, *description.path));

    // With two entries the list has 4 + 2 * 12 = 28 bytes, and row 1 starts at 16: its pointer at
    // 16, its frame count at 20, its period at 24.
    if (description.uvEntries > 0) {
        // The list: a count, then the rows {target, frame count, period}.
        std::vector<uint8_t> list(4 + ENTRY_SIZE * size_t(description.uvEntries), 0);
        Put32(list, 0, uint32_t(description.uvEntries));
        // The period is e + 1, so that each row can be told from its neighbours.
        for (int e = 0; e < description.uvEntries; ++e) {
            Put32(list, uint32_t(4 + e * ENTRY_SIZE + 4), ENTRY_FRAMES);
            Put32(list, uint32_t(4 + e * ENTRY_SIZE + 8), uint32_t(e + 1));
        }
        const int listRecord = drm.AddRecord(list);
        drm.AddPointer(modelRecord, MODEL_UV_ANIMS, listRecord);
        for (int e = 0; e < description.uvEntries; ++e) {
            // Record r (0 the target, then the frames) of row e is filled with 0xA0 + 16 e + r.
            std::vector<uint8_t> records;
            // The bound is inclusive: one target and ENTRY_FRAMES frames make three records, 48
            // bytes in a row. The frames have no pointer of their own and are found by following
            // the target.
            for (uint32_t r = 0; r <= ENTRY_FRAMES; ++r) {
                const std::vector<uint8_t> record = Filled(TEXTURE_RECORD_SIZE, uint8_t(0xA0 + 16 * e + int(r)));
                records.insert(records.end(), record.begin(), record.end());
            }
            drm.AddPointer(listRecord, uint32_t(4 + e * ENTRY_SIZE), drm.AddRecord(records));
        }
    }
    if (description.colourTable)
        drm.AddPointer(modelRecord, MODEL_COLOUR_TABLE, drm.AddRecord(Filled(16, 0xC0)));

    // All segments share one record, since the model holds a single pointer to them; the hit lists
    // are linked to it afterwards by segment offset.
    std::vector<uint8_t> segments(SEGMENT_SIZE * description.segments.size(), 0);
    for (size_t s = 0; s < description.segments.size(); ++s) {
        const ObjectHitSegment& segment = description.segments[s];
        // A parent of -2 asks for the default, a simple chain: segment 3 hangs from segment 2, and
        // segment 0 gets -1, stored as 0xFFFF. Any other value is stored as given.
        const int16_t parent = segment.parent != -2 ? segment.parent : int16_t(s) - 1;
        Put16(segments, uint32_t(s * SEGMENT_SIZE + SEGMENT_PARENT), uint16_t(parent));
        Put16(segments, uint32_t(s * SEGMENT_SIZE + SEGMENT_FIRST_VERTEX), segment.firstVertex);
        Put16(segments, uint32_t(s * SEGMENT_SIZE + SEGMENT_LAST_VERTEX), uint16_t(segment.lastVertex));
        for (uint32_t k = 0; k < 3; ++k)
            Put16(segments, uint32_t(s * SEGMENT_SIZE + SEGMENT_REST + 2 * k), uint16_t(segment.rest[k]));
    }
    if (!description.segments.empty()) {
        const int segmentRecord = drm.AddRecord(segments);
        drm.AddPointer(modelRecord, MODEL_SEGMENTS, segmentRecord);
        for (size_t s = 0; s < description.segments.size(); ++s) {
            const ObjectHitSegment& hits = description.segments[s];
            // Kept in the order of HIT_RECORD_SIZES.
            const std::vector<uint8_t> shapes[3] = {FaceShapes(hits.faceShapes), SphereShapes(hits.sphereShapes),
                                                    BoxShapes(hits.boxShapes)};
            // Shapes given in full override the bare counts: three sphere shapes make 60 bytes,
            // and 60 / 20 = 3 replaces whatever the spheres field says. A kind without shapes
            // keeps its bare count and gets patterned records below.
            int counts[3] = {hits.faces, hits.spheres, hits.boxes};
            for (int k = 0; k < 3; ++k)
                if (!shapes[k].empty())
                    counts[k] = int(shapes[k].size() / HIT_RECORD_SIZES[k]);
            // A segment without hit shapes gets no list record, and its hit list pointer stays
            // zero.
            if (counts[0] + counts[1] + counts[2] == 0)
                continue;
            // Three pairs of {count, pointer}, 8 bytes each: faces at 0, spheres at 8, boxes at
            // 16. A kind with a count of zero keeps a zero pointer.
            std::vector<uint8_t> list(HIT_LIST_SIZE, 0);
            for (int k = 0; k < 3; ++k)
                Put32(list, uint32_t(k * 8), uint32_t(counts[k]));
            const int listRecord = drm.AddRecord(list);
            drm.AddPointer(segmentRecord, uint32_t(s * SEGMENT_SIZE + SEGMENT_HIT_LIST), listRecord);
            for (int k = 0; k < 3; ++k)
                if (counts[k] > 0) {
                    // Placeholder records are seeded with k, so the three kinds start with
                    // different bytes.
                    const int records = drm.AddRecord(
                        shapes[k].empty() ? Filled(size_t(counts[k]) * HIT_RECORD_SIZES[k], uint8_t(k)) : shapes[k]);
                    drm.AddPointer(listRecord, uint32_t(k * 8 + 4), records);
                }
        }
    }
    // Faces wanted just for their texture links: the vertex indices stay zero, and each face
    // points at its own 8 bytes of one shared record, so face 3 points at offset 24.
    if (description.texturedFaces > 0) {
        std::vector<uint8_t> faces(FACE_SIZE * size_t(description.texturedFaces), 0);
        for (int f = 0; f < description.texturedFaces; ++f)
            faces[f * FACE_SIZE + FACE_FLAGS] = 0x2;
        const int faceRecord = drm.AddRecord(faces);
        drm.AddPointer(modelRecord, MODEL_FACES, faceRecord);
        const int textures = drm.AddRecord(Filled(8 * size_t(description.texturedFaces), 0x40));
        for (int f = 0; f < description.texturedFaces; ++f)
            drm.AddPointer(faceRecord, uint32_t(f * FACE_SIZE + FACE_WORD2), textures, uint32_t(f * 8));
    }
    // Stays -1 when the model has no texture records. The range check on the faces below keeps
    // that value from being used as a record number.
    int recordBlock = -1;
    if (!description.textureRecords.empty()) {
        std::vector<uint8_t> records;
        for (const auto& record : description.textureRecords)
            records.insert(records.end(), record.begin(), record.end());
        recordBlock = drm.AddRecord(records);
        drm.AddPointer(modelRecord, MODEL_TEXTURE_FIRST, recordBlock);
        // The end pointer names the byte just past the last record: three records give offset 48
        // in the same block.
        drm.AddPointer(modelRecord, MODEL_TEXTURE_END, recordBlock,
                       uint32_t(description.textureRecords.size() * TEXTURE_RECORD_SIZE));
    }
    if (!description.vertices.empty()) {
        std::vector<uint8_t> vertices(VERTEX_SIZE * description.vertices.size(), 0);
        for (size_t v = 0; v < description.vertices.size(); ++v)
            for (size_t k = 0; k < 4; ++k)
                Put16(vertices, uint32_t(v * VERTEX_SIZE + k * 2), uint16_t(description.vertices[v][k]));
        drm.AddPointer(modelRecord, MODEL_VERTICES, drm.AddRecord(vertices));
    }
    if (!description.faces.empty()) {
        std::vector<uint8_t> faces(FACE_SIZE * description.faces.size(), 0);
        for (size_t f = 0; f < description.faces.size(); ++f) {
            const ObjectFace& face = description.faces[f];
            Put16(faces, uint32_t(f * FACE_SIZE), face.a);
            Put16(faces, uint32_t(f * FACE_SIZE + 2), face.b);
            Put16(faces, uint32_t(f * FACE_SIZE + 4), face.c);
            faces[f * FACE_SIZE + FACE_NORMAL] = face.normal;
            faces[f * FACE_SIZE + FACE_FLAGS] = face.flags;
            // The last word of a face is either a colour or a texture pointer. A textured face
            // leaves it zero here, because the pointer can be added only once the face record
            // exists.
            if (face.texture < 0)
                Put32(faces, uint32_t(f * FACE_SIZE + FACE_WORD2), face.colour);
        }
        const int faceRecord = drm.AddRecord(faces);
        drm.AddPointer(modelRecord, MODEL_FACES, faceRecord);
        for (size_t f = 0; f < description.faces.size(); ++f) {
            const int texture = description.faces[f].texture;
            if (texture < 0)
                continue;
            // With no texture records the size is 0, so any texture number throws here before
            // recordBlock is used as -1.
            if (size_t(texture) >= description.textureRecords.size())
                throw std::runtime_error("object writer: a face's texture record is not the model's");
            drm.AddPointer(faceRecord, uint32_t(f * FACE_SIZE + FACE_WORD2), recordBlock,
                           uint32_t(texture) * TEXTURE_RECORD_SIZE);
        }
    }
    return modelRecord;
}

// Adds one animation in one of three forms, tried in this order: a marker naming the lending
// object, a real keylist from KeylistWriter_Build, or a stub with the given number of sections. A
// lender therefore wins over a keylist given in the same description. Returns the record for the
// object's animation list.
int AddAnimation(DrmWriter& drm, const ObjectAnimationEntry& description)
{
    if (!description.lender.empty()) {
        // The marker word, the 16-bit index of the animation, then the lender's name with a
        // terminating zero: a name of three letters gives 4 + 2 + 3 + 1 = 10 bytes.
        std::vector<uint8_t> marker(6 + description.lender.size() + 1, 0);
        Put32(marker, 0, DEPENDENCY_MARKER_WORD);
        Put16(marker, 4, uint16_t(description.index));
        for (size_t i = 0; i < description.lender.size(); ++i)
            marker[6 + i] = uint8_t(description.lender[i]);
        return drm.AddRecord(marker);
    }
    if (description.keylist) {
        const KeylistImage image = KeylistWriter_Build(*description.keylist);
        const int record = drm.AddRecord(image.header);
        // A keylist without channels still points at a word of its file.
        const int streams = drm.AddRecord(image.streams.empty() ? std::vector<uint8_t>(4, 0) : image.streams);
        // The pointers to the streams follow the 20-byte head, one word for each start. All lead
        // into the one stream record, at the offset the keylist writer reported.
        for (size_t s = 0; s < image.starts.size(); ++s)
            drm.AddPointer(record, uint32_t(20 + 4 * s), streams, image.starts[s]);
        if (!image.events.empty())
            drm.AddPointer(record, 16, drm.AddRecord(image.events));
        return record;
    }
    if (description.sections < 1 || description.sections > 3)
        throw std::runtime_error("object writer: a keylist has 1 to 3 sections");
    // The stub: a 20-byte head, one pointer for each section and one zero word, so 36 bytes for
    // three sections. Each section points at its own 8 patterned bytes of a shared record.
    std::vector<uint8_t> keylist(20 + 4 * size_t(description.sections) + 4, 0);
    keylist[0] = uint8_t(description.sections);
    keylist[1] = 100;
    Put16(keylist, 4, 1);
    Put16(keylist, 6, 100);
    const int record = drm.AddRecord(keylist);
    const int streams = drm.AddRecord(Filled(8 * size_t(description.sections), 0x60));
    for (int s = 0; s < description.sections; ++s)
        drm.AddPointer(record, uint32_t(20 + 4 * s), streams, uint32_t(8 * s));
    return record;
}

} // namespace

// Pads an object name with underscores to the 8 characters the file stores: "box" becomes
// "box_____". Throws on an empty name or one of more than 8 characters, so nothing is cut
// silently.
std::string ObjectWriter_StoredName(const std::string& name)
{
    if (name.empty() || name.size() > 8)
        throw std::runtime_error("object writer: an object name has 1 to 8 characters");
    return name + std::string(8 - name.size(), '_');
}

// Turns a description into the bytes of the finished file. The object record comes first, then its
// children in a fixed order; a part the description leaves out adds no record and leaves its
// pointer zero. Throws std::runtime_error when the name, the module size or a part of a model or
// animation breaks its rule.
std::vector<uint8_t> ObjectWriter_Build(const ObjectDescription& description)
{
    DrmWriter drm;
    std::vector<uint8_t> object(OBJECT_FILE_RECORD_SIZE, 0);
    // Some flag bits follow from the contents and are merged with the caller's, so a test need not
    // set them when it asks for a module, a sound block or a borrowed animation.
    uint32_t flags = description.flags | (description.moduleBytes ? 0x8000000u : 0u);
    uint32_t flags2 = description.flags2 | (description.soundBlock ? 0x4u : 0u);
    for (const ObjectAnimationEntry& animation : description.animations)
        if (!animation.lender.empty())
            flags2 |= 0x10000000; // it has markers to resolve
    Put32(object, OBJ_FLAGS, flags);
    Put16(object, OBJ_FAMILY, 0xFFFF);
    Put16(object, OBJ_MODEL_COUNT, uint16_t(description.models.size()));
    Put16(object, OBJ_ANIMATION_COUNT, uint16_t(description.animations.size()));
    Put16(object, OBJ_RADII, uint16_t(description.activationRadius[0]));
    Put16(object, OBJ_RADII + 2, uint16_t(description.activationRadius[1]));
    Put32(object, OBJ_FLAGS2, flags2);
    Put16(object, OBJ_EFFECT_COUNT, uint16_t(description.effects));
    Put16(object, OBJ_TEXTURE, uint16_t(description.textureWidth));
    Put16(object, OBJ_TEXTURE + 2, uint16_t(description.textureHeight));
    Put32(object, OBJ_MODULE_SIZE, description.moduleBytes);
    const int objectRecord = drm.AddRecord(object);

    // Exactly 8 bytes, without a terminating zero. The family key below has 12 bytes, padded with
    // zeros or cut.
    drm.AddPointer(objectRecord, OBJ_NAME, drm.AddRecord(Text(ObjectWriter_StoredName(description.name), 8)));
    if (!description.familyKey.empty())
        drm.AddPointer(objectRecord, OBJ_FAMILY_KEY, drm.AddRecord(Text(description.familyKey, 12)));
    if (!description.models.empty()) {
        // A record of one word for each model, all zero until the loop points each at its model.
        // The animations use the same scheme.
        const int list = drm.AddRecord(std::vector<uint8_t>(4 * description.models.size(), 0));
        drm.AddPointer(objectRecord, OBJ_MODELS, list);
        for (size_t m = 0; m < description.models.size(); ++m)
            drm.AddPointer(list, uint32_t(4 * m), AddModel(drm, description.models[m]));
    }
    if (!description.animations.empty()) {
        const int list = drm.AddRecord(std::vector<uint8_t>(4 * description.animations.size(), 0));
        drm.AddPointer(objectRecord, OBJ_ANIMATIONS, list);
        for (size_t a = 0; a < description.animations.size(); ++a)
            drm.AddPointer(list, uint32_t(4 * a), AddAnimation(drm, description.animations[a]));
    }
    if (!description.data.empty()) {
        std::vector<uint8_t> data(4 * description.data.size(), 0);
        for (size_t i = 0; i < description.data.size(); ++i)
            Put32(data, uint32_t(4 * i), description.data[i]);
        const int dataRecord = drm.AddRecord(data);
        drm.AddPointer(objectRecord, OBJ_DATA, dataRecord);
        // The pointers lead back into the data record itself. The place is counted in words and
        // the target in bytes: {10, 44} makes the word at byte 40 point at byte 44.
        for (const auto& [word, offset] : description.dataPointers)
            drm.AddPointer(dataRecord, 4 * word, dataRecord, offset);
    }
    if (description.effects > 0) {
        std::vector<uint8_t> effects(4 * size_t(description.effects), 0);
        // The shifts bind before the ors, so effect 2 becomes 0x03020102: its own number in the
        // low byte, then the fixed values 1, 2 and 3.
        for (int i = 0; i < description.effects; ++i)
            Put32(effects, uint32_t(4 * i), uint32_t(i) | 1u << 8 | 2u << 16 | 3u << 24);
        drm.AddPointer(objectRecord, OBJ_EFFECTS, drm.AddRecord(effects));
    }
    if (description.soundBlock)
        drm.AddPointer(objectRecord, OBJ_SOUND,
                       drm.AddRecord(description.soundEntries.empty() ? Filled(16, 0x20)
                                                                      : SoundBlock_Write(description.soundEntries)));
    if (description.moduleBytes) {
        // Sizes that are not a multiple of 4 are refused; zero means no module and never gets
        // here.
        if (description.moduleBytes % 4 != 0)
            throw std::runtime_error("object writer: a module head is whole words");
        drm.AddPointer(objectRecord, OBJ_MODULE, drm.AddRecord(Filled(description.moduleBytes, 0x80)));
    }
    return drm.Build();
}

namespace {

// A data block that grows while it is laid out. Places are kept as byte offsets and not as
// addresses, because each Append may move the vector's storage.
struct PhysObjBlock {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint32_t, uint32_t>> pointers; // {byte offset of the word, target}

    uint32_t Append(uint32_t size)
    {
        const uint32_t at = uint32_t(bytes.size());
        // Rounded up to whole words, so 5 bytes take 8. This keeps each appended part on a word
        // boundary and the total a multiple of 4, as ObjectWriter_SetDataBytes demands.
        bytes.resize(bytes.size() + ((size + 3) & ~3u), 0);
        return at;
    }
    // The leading :: is needed: this member hides the free function of the same name.
    void Put16(uint32_t at, uint16_t value) { ::Put16(bytes, at, value); }
    // Just notes the link; the word itself stays zero in bytes, and ObjectWriter_Build adds the
    // real pointer.
    void Point(uint32_t at, uint32_t target) { pointers.emplace_back(at, target); }

    // The oscillation and shatter parameters of a type-data block at base.
    void FillTypeData(uint32_t base, const PhysObjDataDescription& data)
    {
        Put16(base, uint16_t(data.strength));
        // In type 0 the type data overlays the definition's bytes 8 on: only the values given are written.
        if (data.impactA || data.impactB) {
            // With base 8 these fall on bytes 16 to 19, over the animations and landing sound the
            // caller has already stored. One nonzero value is enough to write both.
            Put16(base + 8, uint16_t(data.impactA));
            Put16(base + 10, uint16_t(data.impactB));
        }
        if (data.hitKind)
            Put16(base + 12, uint16_t(data.hitKind));
        // Must follow the hit kind: that 16-bit value also covers base + 13, where the first
        // segment number belongs.
        for (int i = 0; i < 3; ++i)
            bytes[base + 13 + uint32_t(i)] = data.segments[size_t(i)];
        if (data.oscillation) {
            // Without keys of its own an oscillation still gets two, both all zero, as the copy
            // loop below then has nothing to do. The 8-byte head holds the count, the segment, the
            // period and, at 4, the pointer to the keys.
            const uint32_t count = data.oscillationKeys.empty() ? 2 : uint32_t(data.oscillationKeys.size());
            const uint32_t oscillation = Append(8);
            const uint32_t keys = Append(8 * count);
            bytes[oscillation] = uint8_t(count);
            bytes[oscillation + 1] = data.oscillationSegment;
            Put16(oscillation + 2, uint16_t(data.oscillationPeriod));
            for (uint32_t k = 0; k < data.oscillationKeys.size(); ++k)
                for (uint32_t v = 0; v < 4; ++v)
                    Put16(keys + 8 * k + 2 * v, uint16_t(data.oscillationKeys[k][v]));
            Point(oscillation + 4, keys);
            Point(base + 16, oscillation);
        }
        // The pointer is the last word of the 28-byte type data, and its target is 16 zero bytes.
        if (data.shatter)
            Point(base + 24, Append(16));
    }
};

} // namespace

// Lays out a physical object's data: a 44-byte definition, then whatever its type appends, linked
// by pointers within the block. The result replaces any data and data pointers already in the
// description. Later writes deliberately land on earlier ones where types share bytes, so the
// order of the steps matters.
void ObjectWriter_AddPhysObjData(ObjectDescription& description, const PhysObjDataDescription& data)
{
    PhysObjBlock block;
    // The first Append starts at 0, so the fixed numbers below are offsets into the definition
    // itself.
    block.Append(44);
    block.Put16(0, data.flags);
    block.Put16(2, uint16_t(data.type));
    block.Put16(4, data.magic);
    block.Put16(6, data.properties);
    block.bytes[16] = data.startAnimation;
    block.bytes[17] = data.collectAnimation;
    block.Put16(20, uint16_t(data.attachSegment));
    block.Put16(28, data.word28);
    // Type 0 keeps its type data inside the definition from byte 8, so its oscillation pointer
    // lands at 24 and its shatter pointer at 32. The words that the other types store in that
    // range are not written for it.
    if (data.type == 0) {
        block.bytes[19] = data.landingSound;
        block.FillTypeData(8, data);
    } else {
        block.Put16(8, uint16_t(data.word8));
        block.Put16(10, uint16_t(data.word10));
        block.Put16(24, data.word24);
        block.bytes[21] = data.modes;
    }
    if (data.type == 2)
        for (uint32_t i = 0; i < 4; ++i)
            block.bytes[12 + i] = data.switchAnimations[i];
    // A 32-bit value written as two halves, the low one first: 0x12345 puts 0x2345 at 12 and 1 at
    // 14.
    if (data.type == 5)
        for (uint32_t half = 0; half < 2; ++half)
            block.Put16(12 + 2 * half, uint16_t(uint32_t(data.pickupRadius) >> (16 * half)));
    // Type 3 has its type data outside the definition: it is appended at byte 44, and the
    // definition's last word, at 40, points there.
    if (data.type == 3) {
        const uint32_t typeData = block.Append(28);
        block.Point(40, typeData);
        block.FillTypeData(typeData, data);
    }
    // The rows are appended together before any type data, so that they stay contiguous. With two
    // variants they fill bytes 44 to 67; the type data of variant 0 starts at 68, and the pointers
    // to type data sit at 52 and 64. Every variant gets its own copy of the same settings.
    if (data.type == 7) {
        block.Put16(8, uint16_t(data.variants));
        const uint32_t rows = block.Append(12 * uint32_t(data.variants));
        block.Point(12, rows);
        for (int v = 0; v < data.variants; ++v) {
            const uint32_t row = rows + 12 * uint32_t(v);
            block.bytes[row] = uint8_t(v);
            block.bytes[row + 3] = data.hitAnimation;
            const uint32_t typeData = block.Append(28);
            block.Point(row + 8, typeData);
            block.FillTypeData(typeData, data);
        }
    }
    // Comes last because the device fields reuse bytes of the common ones, such as 17, 20 and 28,
    // and must replace what was stored there.
    if (const auto& device = data.device) {
        block.bytes[17] = device->times[0];
        block.bytes[18] = device->times[1];
        for (uint32_t i = 0; i < 4; ++i)
            block.bytes[20 + i] = device->animations[i];
        block.Put16(26, device->reach);
        block.bytes[28] = uint8_t(device->low);
        block.bytes[29] = uint8_t(device->high);
    }
    ObjectWriter_SetDataBytes(description, block.bytes, block.pointers);
    description.flags2 |= 0x40000;
}

// Stores a byte block in the description as words, with its links, replacing what was there. The
// block must be whole words and each pointer must sit on a word boundary, or it throws; the
// pointer check comes after the data has been replaced.
void ObjectWriter_SetDataBytes(ObjectDescription& description, const std::vector<uint8_t>& bytes,
                               const std::vector<std::pair<uint32_t, uint32_t>>& pointers)
{
    if (bytes.size() % 4 != 0)
        throw std::runtime_error("object writer: a data block is whole words");
    description.data.assign(bytes.size() / 4, 0);
    // The lowest byte comes first, whatever the machine's own order: 12 34 56 78 in hexadecimal
    // becomes 0x78563412.
    for (size_t w = 0; w < description.data.size(); ++w)
        for (int b = 0; b < 4; ++b)
            description.data[w] |= uint32_t(bytes[4 * w + size_t(b)]) << (8 * b);
    description.dataPointers.clear();
    for (const auto& [field, target] : pointers) {
        // The description counts pointer places in words, so byte 60 becomes word 15 and an odd
        // place could not be expressed. The target stays a byte offset and is not checked.
        if (field % 4 != 0)
            throw std::runtime_error("object writer: a data pointer off a word boundary");
        description.dataPointers.emplace_back(field / 4, target);
    }
}

// Packs the ten 16-bit settings into five words for use as object data. The first of each pair
// goes into the low half: flags 1 and sound 2 give 0x00020001. The order of the array is therefore
// the stored order.
std::vector<uint32_t> ObjectWriter_ShatterSettings(const ShatterDescription& settings)
{
    const uint16_t halves[10] = {
        settings.flags,     uint16_t(settings.sound), settings.speed, settings.rise,
        settings.spread,    settings.jitter,          settings.life,  uint16_t(settings.faceDivisor),
        settings.spinRange, uint16_t(settings.fall)};
    std::vector<uint32_t> words;
    for (int i = 0; i < 10; i += 2)
        words.push_back(uint32_t(halves[i]) | uint32_t(halves[i + 1]) << 16);
    return words;
}
