/*
 * Replaces the models of two named objects with versions read from a Dreamcast disc.
 * DcModel_OnObjectLoad finds or makes the object's slot, DcModel_Prepare fills it at most once
 * through DcModel_Load, and a slot that did not fail has its model written over the object's first
 * model pointer. Loading keeps a fixed order: place and relocate the object file, check it,
 * rewrite its texture records, mark faces, then double faces. The later steps follow pointers that
 * only the check has covered. The disc, the slots and the texture cache are shared through s_dc.
 */
#include "extras/dc_models.h"
#include "engine/core/engine_log.h"

#include "engine/level/objects.h"
#include "common/gdi_disc.h"
#include "common/byte_order.h"
#include "common/files.h"
#include "platform/api/port_data.h"
#include "common/settings_record.h"
#include "engine/level/model.h"
#include "render/model_format.h"
#include "render/model_normals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <strings.h>
#include <vector>

namespace {

struct DcModelRow {
    const char* object;
    uint32_t pathHash; // of the Dreamcast object file in the disc's archive
    // This text must occur somewhere in the file that pathHash finds; DcModel_Load refuses the
    // file otherwise.
    const char* nameText;
};
constexpr std::array<DcModelRow, 2> DC_MODEL_ROWS = {{
    {"talvor", 0x90850620, "talvor__"},
    {"vael", 0x797909d0, "vael____"},
}};

// One more than the last marked segment, so that segments 21 to 27 all exist in a model that gets
// marked.
constexpr int32_t TALVOR_MIN_SEGMENTS = 28;
constexpr int32_t TALVOR_MARKED_FIRST = 21;
constexpr int32_t TALVOR_MARKED_LAST = 27;
// Both ends are included. A face that lies wholly in one of these segments is doubled even without
// the two-sided flag.
constexpr int32_t DOUBLED_SEGMENT_FIRST = 6;
constexpr int32_t DOUBLED_SEGMENT_LAST = 13;
constexpr uint32_t RECORD_SIZE = sizeof(PolygonTexture);
constexpr uint16_t CUSTOM_PAGE = CUSTOM_TEXTURE_PAGE_BIT | 0x100; // 15-bit mode, custom slot in bits 0-4
constexpr uint32_t DC_TEXTURE_COLOUR = 0x34808080;                // gouraud textured triangle, neutral colour
constexpr uint32_t HEADER_UNIT = 2048;

struct DcModelState {
    std::array<DcModelSlot, DC_MODEL_SLOTS> slots;
    int32_t slotCount;
    std::array<uint16_t, DC_TEXTURE_CACHE> textureIds; // entry i: the id in custom slot i
    // Only the first textureCount entries of textureIds are valid. Lookups stop there, so the zero
    // in an unused entry is not taken for texture id 0.
    int32_t textureCount;
    bool discTried;
    GdiDisc* disc;
    uint32_t placed, placedSize; // the last object file placed in the port data area
};
DcModelState s_dc;

// The comparison ignores case. Null means that the object has no replacement, and
// DcModel_OnObjectLoad then leaves it alone.
const DcModelRow* RowOf(const char* name)
{
    for (const DcModelRow& row : DC_MODEL_ROWS)
        if (strcasecmp(row.object, name) == 0)
            return &row;
    return nullptr;
}

// The copy through memcpy allows an odd address; the bytes are taken in the host's order.
uint16_t Half(const uint8_t* bytes, uint32_t at)
{
    uint16_t value;
    std::memcpy(&value, bytes + at, 2);
    return value;
}

void PutHalf(uint8_t* bytes, uint32_t at, uint16_t value)
{
    std::memcpy(bytes + at, &value, 2);
}

// A Dreamcast coordinate (the upper half of a single-precision float) as a texel byte.
uint8_t TexelOf(uint16_t upper)
{
    // The lower half of the float is taken as zero. 0x3F00 becomes 0x3F000000, which is 0.5 and
    // gives texel 128; 0x3F80 is 1.0, which gives 256 and is held at 255.
    const uint32_t bits = uint32_t(upper) << 16;
    float value;
    std::memcpy(&value, &bits, 4);
    const float texel = std::floor(value * 256.0f);
    // Converting a negative or NaN float to an unsigned byte is undefined, so both end here.
    if (!(texel > 0.0f)) // also NaN
        return 0;
    return texel >= 255.0f ? 255 : uint8_t(texel);
}

// A texel widened from 5 bits.
uint8_t Widen(uint32_t five)
{
    // The division cuts off: 0 gives 0, 16 gives 4080 / 31 = 131 and 31 gives exactly 255.
    return uint8_t(five * 255 / 31);
}

// True when size bytes at address lie wholly inside the block. The first test has to come before
// the subtraction, which would wrap for an address below base, and the 64-bit sum keeps a huge
// size from wrapping to a small one.
bool InBlock(uint32_t address, uint32_t size, uint32_t base, uint32_t blockSize)
{
    return address >= base && uint64_t(address - base) + size <= blockSize;
}

// The faces that the load check passes over (two-sided ones share the engine's hidden bit) but
// that are drawn once doubled: their vertices, normal and texture record must be sound too.
const char* CheckTwoSidedFaces(const Model* model, uint32_t base, uint32_t blockSize)
{
    // Model_Check must have passed before this, since the face and segment tables are walked here
    // without any test of their own.
    for (int32_t f = 0; f < model->faceCount; ++f) {
        const ModelFace& face = model->faces.get()[f];
        if (!(face.flags & DC_FACE_TWO_SIDED))
            continue;
        for (uint16_t v : face.vertex)
            if (DcModel_SegmentOfVertex(model, v) < 0)
                return "a two-sided face's vertex is not one the segments place";
        if (face.normal >= MODEL_NORMAL_COUNT)
            return "a two-sided face's normal is not in the normal table";
        // The record address of an untextured face is not looked at, because
        // DcModel_AddTwoSidedFaces copies records of textured faces only.
        if ((face.flags & DC_FACE_TEXTURED) && !InBlock(face.texture.address, RECORD_SIZE, base, blockSize))
            return "a two-sided face's texture record lies outside its file";
    }
    return nullptr;
}

// The first model of the object file in the payload, relocated at its address and checked.
Model* PlaceObjectFile(const char* name, const std::vector<uint8_t>& file)
{
    // The file opens with a count, followed by that many 32-bit offsets of words to relocate. A
    // file too short to hold the count reads as 0 and is refused below.
    const uint32_t count = ByteOrder_ReadLe32(file, 0).value_or(0);
    // The count and its offsets make count + 1 words, and 512 words fill one header unit, rounded
    // up. A count of 511 gives 1023 / 512 = 1 unit; 512 gives 1024 / 512 = 2 units, so the payload
    // starts at byte 4096.
    const uint64_t header = (uint64_t(count) + 512) / 512 * HEADER_UNIT;
    // A header that ends inside the file also means that the whole offset table is there, so the
    // reads in the relocation loop cannot come back empty.
    if (count < 1 || header >= file.size()) {
        EngineLog_Print(LOG_GENERAL, "Dreamcast %s: not an object file", name);
        return nullptr;
    }
    const uint32_t size = uint32_t(file.size() - header);
    const uint32_t base = MemMap_AllocPortData(size);
    if (!base) {
        EngineLog_Print(LOG_GENERAL, "Dreamcast %s: no room left for it", name);
        return nullptr;
    }
    s_dc.placed = base;
    s_dc.placedSize = size;
    auto* payload = HostPointerOf<uint8_t>(base);
    std::memcpy(payload, file.data() + header, size);
    // Each listed word holds an offset from the payload's start; adding base makes it an address
    // in the port data area.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t k = *ByteOrder_ReadLe32(file, 4 + size_t{i} * 4);
        // The sum is taken in 64 bits so that an offset close to 0xFFFFFFFF cannot wrap and pass.
        // An entry outside the payload is skipped and the rest still apply.
        if (uint64_t(k) + 4 > size)
            continue;
        uint32_t word;
        std::memcpy(&word, payload + k, 4);
        word += base;
        std::memcpy(payload + k, &word, 4);
    }
    const auto* object = reinterpret_cast<const Object*>(payload);
    const char* fault = nullptr;
    Model* model = nullptr;
    // The size is tested first, because the fields of the object may be read only when the payload
    // holds a whole one. Four bytes suffice for the pointer table, as only its first entry is
    // used.
    if (size < sizeof(Object) || object->modelCount < 1 || !InBlock(object->models.address, 4, base, size)) {
        fault = "it holds no model";
    } else {
        // This pointer comes from the file, so it is handed to Model_Check as an address before
        // anything behind it is read.
        model = object->models.get()[0];
        fault = Model_Check(std::span<const uint8_t>(payload, size), base, ConsoleAddressOf(model));
        if (!fault)
            fault = CheckTwoSidedFaces(model, base, size);
    }
    if (fault) {
        EngineLog_Print(LOG_GENERAL, "Dreamcast %s: its model is refused: %s", name, fault);
        return nullptr;
    }
    // An empty range is accepted wherever it points, since no record can fit in it.
    const uint32_t first = model->textureFirst.address, end = model->textureEnd.address;
    if (first > end || (first != end && !InBlock(first, end - first, base, size)))
        model->textureFirst = model->textureEnd = nullptr; // no texture range: no record is rewritten
    // The path code follows a model's multi-spline word without a check; the characters that
    // are replaced are moved by their animations, never by a path of their model.
    model->extra = nullptr;
    model->checked = MODEL_CHECKED;
    return model;
}

// Every texture record of the model's range that a textured face uses, each once.
bool LoadTextures(Model* model)
{
    // Faces can share a record, and DcModel_LoadTexture rewrites a record in place. A second call
    // on the same one would take two bytes of the new colour word for a texture id, hence the list
    // of finished records.
    std::vector<uint32_t> done;
    const uint32_t first = model->textureFirst.address, end = model->textureEnd.address;
    for (int32_t f = 0; f < model->faceCount; ++f) {
        const ModelFace& face = model->faces.get()[f];
        const uint32_t record = face.texture.address;
        if (!(face.flags & DC_FACE_TEXTURED) || record < first || uint64_t(record) + RECORD_SIZE > end)
            continue;
        if (std::find(done.begin(), done.end(), record) != done.end())
            continue;
        // One missing texture gives up the whole model. Records rewritten so far stay that way,
        // which does not matter because DcModel_Load then drops the model.
        if (!DcModel_LoadTexture(HostPointerOf<uint8_t>(record)))
            return false;
        done.push_back(record);
    }
    return true;
}

// A port-data block of count x size bytes, or null.
template <typename T> T* AllocRows(uint32_t count, uint32_t size = sizeof(T))
{
    // The product is formed in 64 bits and held against the size of the whole area before it is
    // narrowed to 32 bits. A count of zero gives null, so callers treat it like a lack of room.
    const uint64_t bytes = uint64_t(count) * size;
    if (bytes == 0 || bytes > PORT_DATA_SIZE)
        return nullptr;
    return HostPointerOf<T>(MemMap_AllocPortData(uint32_t(bytes)));
}

} // namespace

// The flag is set before the search, so a failure is remembered as well and later calls return the
// null still in s_dc.disc. DcModel_Reset clears the flag and thereby allows a new search.
GdiDisc* DcModel_OpenDisc()
{
    if (s_dc.discTried)
        return s_dc.disc;
    s_dc.discTried = true;
    char path[PORT_PATH_SIZE], message[GDI_MESSAGE_SIZE];
    if (!Gdi_FindDisc(path, sizeof(path), message, sizeof(message))) {
        EngineLog_Print(LOG_GENERAL, "Dreamcast models: %s", message);
        return nullptr;
    }
    s_dc.disc = Gdi_Open(path);
    EngineLog_Print(LOG_GENERAL,
                    s_dc.disc ? "Dreamcast models from %s" : "Dreamcast models: %s is not a readable Gravenmark disc",
                    path);
    return s_dc.disc;
}

// Each index byte stands for a block of 2 x 2 pixels, so 128 x 128 = 16384 indices follow the
// 2048-byte codebook and make up the 18432 bytes of a record. The buffers must hold
// DC_TEXTURE_RECORD_SIZE and DC_DECODED_SIZE bytes; neither is tested here.
void DcModel_DecodeVq(const uint8_t* record, uint8_t* pixels)
{
    for (uint32_t r = 0; r < DC_TEXTURE_SIDE / 2; ++r) {
        for (uint32_t c = 0; c < DC_TEXTURE_SIDE / 2; ++c) {
            // The indices are stored with the bits of column and row interleaved, column bits in
            // the even places and row bits in the odd ones. Column 3 and row 1 set bits 0 and 2
            // and bit 1, so m is 7.
            uint32_t m = 0;
            for (uint32_t k = 0; k < 7; ++k)
                m |= ((c >> k) & 1) << (2 * k) | ((r >> k) & 1) << (2 * k + 1);
            const uint8_t* entry = record + uint32_t(record[DC_CODEBOOK_SIZE + m]) * 8;
            // The four texels of an entry run left to right along the upper row of the block, then
            // along the lower one.
            const uint32_t corners[4][2] = {
                {2 * c, 2 * r}, {2 * c + 1, 2 * r}, {2 * c, 2 * r + 1}, {2 * c + 1, 2 * r + 1}};
            for (int t = 0; t < 4; ++t) {
                const uint16_t texel = Half(entry, uint32_t(t) * 2);
                uint8_t* pixel = pixels + (corners[t][1] * DC_TEXTURE_SIDE + corners[t][0]) * 4;
                pixel[0] = Widen((texel >> 10) & 31);
                pixel[1] = Widen((texel >> 5) & 31);
                pixel[2] = Widen(texel & 31);
                pixel[3] = (texel & 0x8000) ? 255 : 0;
            }
        }
    }
}

bool DcModel_LoadTexture(uint8_t* record)
{
    // The id has to be read before the rewrite below, which puts the colour word over it.
    const uint16_t id = Half(record, 12) & DC_TEXTURE_ID_MASK;
    const auto cached = std::find(s_dc.textureIds.begin(), s_dc.textureIds.begin() + s_dc.textureCount, id);
    int32_t slot = int32_t(cached - s_dc.textureIds.begin());
    // When the id is not cached, find stops at the end of the valid entries, so slot equals
    // textureCount and is at once the number of the next free custom slot.
    if (slot == s_dc.textureCount) {
        // A cached texture needs neither disc nor room. With 32 ids cached, a further new one
        // fails, and its model with it.
        if (s_dc.textureCount >= DC_TEXTURE_CACHE || !s_dc.disc)
            return false;
        std::vector<uint8_t> vq(DC_TEXTURE_RECORD_SIZE);
        if (!Gdi_ReadTextures(s_dc.disc, uint32_t(id) * DC_TEXTURE_RECORD_SIZE, DC_TEXTURE_RECORD_SIZE, vq.data())) {
            EngineLog_Print(LOG_GENERAL, "Dreamcast texture %d missing", id);
            return false;
        }
        std::vector<uint8_t> pixels(DC_DECODED_SIZE);
        DcModel_DecodeVq(vq.data(), pixels.data());
        GR_RegisterCustomTexture(slot, pixels.data(), DC_TEXTURE_SIDE, DC_TEXTURE_SIDE);
        // The entry is made only after the read has succeeded, so a missing texture leaves nothing
        // in the cache.
        s_dc.textureIds[size_t(slot)] = id;
        ++s_dc.textureCount;
    }
    // All six coordinates are read before the first byte is written: the results go back over the
    // same bytes, and writing bytes 4 and 5 would destroy the third coordinate.
    std::array<uint8_t, 6> texels;
    for (uint32_t i = 0; i < 6; ++i)
        texels[i] = TexelOf(Half(record, i * 2));
    constexpr std::array<uint32_t, 6> TEXEL_AT = {0, 1, 4, 5, 8, 9};
    for (uint32_t i = 0; i < 6; ++i)
        record[TEXEL_AT[i]] = texels[i];
    PutHalf(record, 2, 0);
    PutHalf(record, 6, uint16_t(CUSTOM_PAGE + slot));
    // This clears byte 11, so DcModel_MarkTalvorFaces can set its mark there only after the
    // textures are loaded.
    PutHalf(record, 10, 0);
    std::memcpy(record + 12, &DC_TEXTURE_COLOUR, 4);
    return true;
}

int32_t DcModel_SegmentOfVertex(const Model* model, int32_t vertex)
{
    for (int32_t s = 0; s < model->segmentCount; ++s) {
        const ModelSegment& segment = model->segments.get()[s];
        // Both ends belong to the segment, so one whose last vertex is below its first owns none.
        if (segment.firstVertex <= vertex && vertex <= segment.lastVertex)
            return s;
    }
    return -1;
}

// Gives each textured face with at least one vertex in segments 21 to 27 its own copy of its
// texture record and marks the copy. The mark cannot go into the original, because an unmarked
// face may share it. Without room for the copies the model stays unmarked but usable.
void DcModel_MarkTalvorFaces(Model* model, const char* name)
{
    if (strcasecmp(name, "talvor") != 0 || model->segmentCount < TALVOR_MIN_SEGMENTS)
        return;
    auto marked = [model](const ModelFace& face) {
        if (!(face.flags & DC_FACE_TEXTURED))
            return false;
        for (uint16_t v : face.vertex) {
            const int32_t segment = DcModel_SegmentOfVertex(model, v);
            if (segment >= TALVOR_MARKED_FIRST && segment <= TALVOR_MARKED_LAST)
                return true;
        }
        return false;
    };
    ModelFace* faces = model->faces.get();
    // The faces are counted first so that one block holds all the copies. The loop below changes
    // only texture pointers, which the test does not read, so it picks the same faces and stays
    // inside the block.
    const auto count = uint32_t(std::count_if(faces, faces + model->faceCount, marked));
    auto* copies = count ? AllocRows<uint8_t>(count, RECORD_SIZE) : nullptr;
    if (!copies)
        return;
    for (int32_t f = 0; f < model->faceCount; ++f) {
        if (!marked(faces[f]))
            continue;
        std::memcpy(copies, faces[f].texture.get(), RECORD_SIZE);
        copies[11] = DC_MARKED_TEXTURE;
        faces[f].texture = copies;
        copies += RECORD_SIZE;
    }
}

// Builds a new face table: the old faces, then a reversed twin for each face that has the
// two-sided flag, spans several segments or lies in segments 6 to 13. It runs after the marking so
// that twins copy the marked records. Without room the model keeps its old table.
void DcModel_AddTwoSidedFaces(Model* model, const char* name)
{
    auto doubled = [model](const ModelFace& face) {
        if (face.flags & DC_FACE_TWO_SIDED)
            return true;
        const int32_t segment = DcModel_SegmentOfVertex(model, face.vertex[0]);
        if (DcModel_SegmentOfVertex(model, face.vertex[1]) != segment ||
            DcModel_SegmentOfVertex(model, face.vertex[2]) != segment)
            return true;
        return segment >= DOUBLED_SEGMENT_FIRST && segment <= DOUBLED_SEGMENT_LAST;
    };
    const ModelFace* faces = model->faces.get();
    const auto count = uint32_t(std::count_if(faces, faces + model->faceCount, doubled));
    if (count == 0)
        return;
    const uint32_t total = uint32_t(model->faceCount) + count;
    // One block holds the faces and, after them, a record for each twin. With 100 faces of which
    // 20 are doubled, that is 120 faces and 20 records; untextured twins leave their record's room
    // unused.
    auto* block = AllocRows<uint8_t>(1, total * sizeof(ModelFace) + count * RECORD_SIZE);
    if (!block) {
        EngineLog_Print(LOG_GENERAL, "Dreamcast %s: no room for its two-sided faces", name);
        return;
    }
    auto* out = reinterpret_cast<ModelFace*>(block);
    uint8_t* records = block + total * sizeof(ModelFace);
    std::copy(faces, faces + model->faceCount, out);
    ModelFace* added = out + model->faceCount;
    for (int32_t f = 0; f < model->faceCount; ++f) {
        // The test reads the old table, where the two-sided flag is still set, so it agrees with
        // the count above.
        if (!doubled(faces[f]))
            continue;
        // The flag shares a bit with the engine's hidden faces, so it must go from the face and,
        // through the copy, from its twin, or neither would be drawn.
        out[f].flags &= uint8_t(~DC_FACE_TWO_SIDED);
        *added = out[f];
        // Exchanging two vertices reverses the winding, which turns the twin to the other side.
        added->vertex[1] = out[f].vertex[2];
        added->vertex[2] = out[f].vertex[1];
        if (out[f].flags & DC_FACE_TEXTURED) {
            std::memcpy(records, out[f].texture.get(), RECORD_SIZE);
            // Bytes 4-5 and 8-9 are the texel coordinates of the second and third vertex and must
            // change places with them. The page in bytes 6-7 stays where it is.
            std::swap_ranges(records + 4, records + 6, records + 8);
            added->texture = records;
            records += RECORD_SIZE;
        }
        ++added;
    }
    model->faces = out;
    model->faceCount = int32_t(total);
}

Model* DcModel_Load(const char* name)
{
    const DcModelRow* row = RowOf(name);
    GdiDisc* disc = DcModel_OpenDisc();
    if (!row || !disc)
        return nullptr;
    const char* refusal = nullptr;
    const std::vector<uint8_t> file = Gdi_ReadArchiveFile(disc, row->pathHash, &refusal);
    if (refusal) {
        EngineLog_Print(LOG_GENERAL, "Dreamcast %s: %s", name, refusal);
        return nullptr;
    }
    const size_t textLength = std::strlen(row->nameText);
    // The archive is searched by hash alone, so the name text confirms that the hash led to the
    // expected file.
    if (file.size() < textLength ||
        std::search(file.begin(), file.end(), row->nameText, row->nameText + textLength) == file.end()) {
        EngineLog_Print(LOG_GENERAL, "Dreamcast %s: not found on this disc", name);
        return nullptr;
    }
    Model* model = PlaceObjectFile(name, file);
    if (!model)
        return nullptr;
    if (!LoadTextures(model)) {
        EngineLog_Print(LOG_GENERAL, "Dreamcast %s: a texture is missing, keeping the PlayStation model", name);
        return nullptr;
    }
    // The mark is set before the faces are copied, so the twins carry it too.
    for (int32_t f = 0; f < model->faceCount; ++f)
        model->faces.get()[f].flags |= DC_FACE_MARK;
    DcModel_MarkTalvorFaces(model, name);
    DcModel_AddTwoSidedFaces(model, name);
    return model;
}

// The first outcome, good or bad, stands until DcModel_Reset. Repeated loads of the object
// therefore neither read the disc again nor take more of the port data area.
void DcModel_Prepare(DcModelSlot* slot, const Model* psModel)
{
    if (slot->tried)
        return;
    slot->tried = true;
    slot->dcModel = DcModel_Load(slot->name);
    slot->failed = slot->dcModel == nullptr;
    // This range covers the object file only, not the blocks taken later for copied records and
    // doubled faces.
    slot->payload = s_dc.placed;
    slot->payloadSize = s_dc.placedSize;
    if (slot->failed)
        return;
    if (slot->dcModel->segmentCount != psModel->segmentCount) {
        EngineLog_Print(LOG_GENERAL, "Dreamcast %s has %d segments, not %d: not used", slot->name,
                        slot->dcModel->segmentCount, psModel->segmentCount);
        // dcModel stays set although the slot has failed, so it is the failed flag that decides
        // whether the model may be used.
        slot->failed = true;
        return;
    }
    EngineLog_Print(LOG_GENERAL, "Dreamcast model for %s: %d vertices, %d faces", slot->name,
                    slot->dcModel->vertexCount, slot->dcModel->faceCount);
}

void DcModel_OnObjectLoad(const char* name, Object* object)
{
    if (!name || !RowOf(name) || !object || object->modelCount < 1 || !Object_Contains(object, object->models, 4))
        return;
    // The object's own model must lie wholly inside the object before DcModel_Prepare reads its
    // segment count.
    Model* psModel = object->models.get()[0];
    if (!Object_Contains(object, psModel, sizeof(Model)))
        return;
    DcModelSlot* slot = nullptr;
    for (int32_t i = 0; i < s_dc.slotCount && !slot; ++i)
        if (strcasecmp(s_dc.slots[size_t(i)].name, name) == 0)
            slot = &s_dc.slots[size_t(i)];
    if (!slot) {
        // Only names in DC_MODEL_ROWS come this far, and they are matched without case, so two
        // slots at most are ever taken.
        if (s_dc.slotCount >= DC_MODEL_SLOTS)
            return;
        slot = &s_dc.slots[size_t(s_dc.slotCount++)];
        *slot = {};
        std::snprintf(slot->name, sizeof(slot->name), "%s", name);
    }
    slot->psModel = psModel;
    // With the setting off the slot stays untried, so switching it on takes effect at the object's
    // next load.
    if (!g_PortSettings.dreamcastModels)
        return;
    DcModel_Prepare(slot, psModel);
    if (!slot->failed)
        object->models.get()[0] = slot->dcModel;
}

int32_t DcModel_IsDcModel(const Model* model)
{
    // A slot that was not tried or whose load failed holds a null model, so a null argument must
    // not count as a match.
    for (int32_t i = 0; i < s_dc.slotCount; ++i)
        if (model && s_dc.slots[size_t(i)].dcModel == model)
            return 1;
    return 0;
}

int32_t DcModel_Contains(const Model* model, const void* pointer, uint64_t size)
{
    for (int32_t i = 0; i < s_dc.slotCount; ++i) {
        const DcModelSlot& slot = s_dc.slots[size_t(i)];
        const uint64_t address = reinterpret_cast<uintptr_t>(pointer);
        // The address is compared with payload first, since the subtraction would wrap for a
        // pointer below it.
        if (model && slot.dcModel == model && address >= slot.payload &&
            address - slot.payload + size <= slot.payloadSize)
            return 1;
    }
    return 0;
}

void DcModel_Reset()
{
    Gdi_Close(s_dc.disc);
    // This also empties the texture cache, so custom slots are handed out from 0 again.
    s_dc = {};
}
