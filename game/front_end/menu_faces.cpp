/*
 * Loads the title faces' pictures from one file into image records, steps a counter for each face
 * and draws the picture that counter picks. The record array is also the on/off switch: loading
 * sets it, freeing clears it, and drawing does nothing while it is null. The update touches only
 * the counters, so it may run with no pictures loaded.
 */
#include "game/front_end/menu_faces.h"
#include "engine/core/engine_log.h"

#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "render/effects/primitives.h"

#include <array>

namespace {

constexpr const char* FACES_PATH = "\\vael2\\game\\psx\\frontend\\faces.tim";
constexpr int32_t FACE_IMAGES = MENU_FACES * MENU_FACE_FRAMES;
constexpr uint32_t FACE_IMAGES_SIZE = FACE_IMAGES * sizeof(ImageRecord);
static_assert(FACE_IMAGES_SIZE == 896);
constexpr int32_t FACE_DIVISOR = 2;
constexpr int32_t FACE_REST_FRAMES = 200;
constexpr int32_t FACE_START_CHANCE = 500; // one in this many frames

constexpr std::array<MenuFace, MENU_FACES> FACES_AT_START = {{
    {236, 49, 48, 48, FACE_DIVISOR, -1, 0, 0},
    {268, 97, 48, 48, FACE_DIVISOR, -1, 0, 0},
    {273, 156, 48, 48, FACE_DIVISOR, -1, 0, 0},
    {326, 49, 48, 48, FACE_DIVISOR, -1, 0, 0},
    {342, 120, 48, 48, FACE_DIVISOR, -1, 0, 0},
    {409, 14, 64, 64, FACE_DIVISOR, -1, 0, 0},
    {383, 78, 48, 48, FACE_DIVISOR, -1, 0, 0},
    {400, 150, 48, 48, FACE_DIVISOR, -1, 0, 0},
}};

std::array<MenuFace, MENU_FACES> s_faces = FACES_AT_START;
// One record per picture, 7 frames of each face in face order; null while the faces are off.
ImageRecord* s_faceImages;

} // namespace

void Menu_FacesLoad()
{
    // A second load would lose the first array and its images, so it is turned away while one
    // exists.
    if (s_faceImages)
        return;
    s_faces = FACES_AT_START;
    void* file = Load_FileSync(FACES_PATH, MEM_TYPE_PICTURE);
    if (!file)
        return;
    s_faceImages = static_cast<ImageRecord*>(Mem_Alloc(FACE_IMAGES_SIZE, MEM_TYPE_MENU));
    if (s_faceImages) {
        const auto* bytes = static_cast<const uint8_t*>(file);
        const uint32_t size = Mem_BlockSize(file);
        uint32_t offset = 0;
        for (int32_t i = 0; i < FACE_IMAGES; ++i) {
            const MenuFace& face = s_faces[i / MENU_FACE_FRAMES];
            // Half a byte per pixel plus 64 bytes: 1216 for a 48x48 face, 2112 for the 64x64 one.
            const uint32_t pictureSize = uint32_t(face.width) * uint32_t(face.height) / 2 + 64;
            s_faceImages[i] = ImageRecord{};
            // The offset never passes the size, so this subtraction cannot wrap. After one short
            // picture the offset sits at the end, all later ones fail too, and their zeroed
            // records are skipped by drawing and freeing.
            if (pictureSize > size - offset) {
                EngineLog_Print(LOG_GENERAL, "faces.tim ends before picture %d", i);
                offset = size;
                continue;
            }
            Draw_LoadTimImage(bytes + offset, pictureSize, &s_faceImages[i]);
            offset += pictureSize;
        }
    }
    Mem_Free(file);
}

void Menu_FacesFree()
{
    if (!s_faceImages)
        return;
    for (int32_t i = 0; i < FACE_IMAGES; ++i) {
        if (s_faceImages[i].node)
            Draw_FreeImage(&s_faceImages[i]);
    }
    Mem_Free(s_faceImages);
    s_faceImages = nullptr;
}

void Menu_FacesDraw()
{
    uint32_t* table = Game_GetTracker()->orderingTable;
    if (!s_faceImages || !table)
        return;
    for (int32_t f = 0; f < MENU_FACES; ++f) {
        const MenuFace& face = s_faces[f];
        // With divisor 2, counters -1 to 1 draw nothing and leave the background visible; 2 to 13
        // give frames 1 to 6.
        if (face.counter < face.divisor)
            continue;
        const ImageRecord& image = s_faceImages[f * MENU_FACE_FRAMES + face.counter / face.divisor];
        if (image.node)
            Draw_SpriteFromImage(&image, face.x, face.y, &table[ORDERING_TABLE_ENTRIES - 1]);
    }
}

void Menu_FacesUpdate()
{
    for (MenuFace& face : s_faces) {
        // 7 * 2 - 1 = 13, whose picture frame is 13 / 2 = 6, the last one.
        const int32_t last = MENU_FACE_FRAMES * face.divisor - 1;
        if (face.delay > 0) {
            face.delay--;
        } else if (face.step != 0) {
            face.counter += face.step;
            if (face.counter >= last || face.counter <= -1) {
                face.counter = face.counter >= last ? last : -1;
                face.step = 0;
                face.delay = FACE_REST_FRAMES;
            }
        } else if (Random_Next() % FACE_START_CHANCE == 0) {
            // A face resting at its last frame runs back; one resting at -1 runs forward.
            face.step = face.counter >= last ? -1 : 1;
        }
    }
}

const MenuFace& Menu_Face(int32_t face)
{
    return s_faces[face];
}
