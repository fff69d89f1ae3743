// Dreamcast models: with the DreamcastModels setting and the Dreamcast disc in the dreamcast
// folder, the more detailed models of Talvor and of Vael replace the ones their objects bring,
// on every load of those objects. A replacement is read once from the disc's archive, relocated
// into the port data area and made the engine's own model record: its VQ textures decoded into
// the renderer's custom texture slots, its texture records rewritten for them, its two-sided
// faces doubled. The object relocation and the VRAM texture fix-up leave such a model alone.
// Main thread (object loading); the disc stays open for the run once opened.
#pragma once

#include "engine/core/extras_calls.h"

#include <array>
#include <cstdint>

struct GdiDisc;
struct Model;
struct Object;

constexpr int32_t DC_MODEL_SLOTS = 4;
constexpr int32_t DC_TEXTURE_CACHE = 32; // one custom texture slot each
constexpr int32_t DC_TEXTURE_SIDE = 256;
constexpr uint32_t DC_TEXTURE_RECORD_SIZE = 18432; // in TEXTURES.VQ: codebook, then indices
constexpr uint32_t DC_CODEBOOK_SIZE = 2048;        // 256 entries of four ARGB1555 texels
constexpr uint32_t DC_DECODED_SIZE = DC_TEXTURE_SIDE * DC_TEXTURE_SIDE * 4;
constexpr uint8_t DC_FACE_TEXTURED = 0x02;
constexpr uint8_t DC_FACE_TWO_SIDED = 0x10;
constexpr uint8_t DC_FACE_MARK = 0x01;     // set on every face of a replacement
constexpr uint8_t DC_MARKED_TEXTURE = 253; // byte 11 of the texture records of Talvor's marked faces
constexpr uint16_t DC_TEXTURE_ID_MASK = 0x1FFF;

struct DcModelSlot {
    char name[16];
    bool tried;
    bool failed;
    Model* dcModel;                // in the port data area
    Model* psModel;                // the model the object brought at its last load
    uint32_t payload, payloadSize; // where its object file was placed
};

// DcModel_OnObjectLoad, DcModel_IsDcModel and DcModel_Contains: engine/core/extras_calls.h.

// The models' disc, opened on the first call; null (then and after) when there is none.
GdiDisc* DcModel_OpenDisc();
void DcModel_Prepare(DcModelSlot* slot, const Model* psModel);
// The replacement of talvor or vael from the disc, or null with a line saying why.
Model* DcModel_Load(const char* name);
// Decodes the record's texture into a custom slot (once per texture id) and rewrites the record
// for the engine; false when the texture cannot be had.
bool DcModel_LoadTexture(uint8_t* record);
// A TEXTURES.VQ record as 256 x 256 RGBA pixels, rows of 1024 bytes.
void DcModel_DecodeVq(const uint8_t* record, uint8_t* pixels);
void DcModel_MarkTalvorFaces(Model* model, const char* name);
void DcModel_AddTwoSidedFaces(Model* model, const char* name);
// The first segment that owns the vertex, or -1.
int32_t DcModel_SegmentOfVertex(const Model* model, int32_t vertex);

// Forgets the slots and the texture cache and closes the disc (the port data stays used).
void DcModel_Reset();
