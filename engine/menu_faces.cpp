/*
 * Plays the idle animation of the menu faces as a small state machine in one static table. Each
 * update either counts down a face's rest, moves its counter one step, or rolls for a new start.
 * Loading resets the table, and the reader hands out the rows as the last update left them.
 */
#include "engine/menu_faces.h"

#include "engine/not_built.h"
#include "engine/random.h"

#include <array>

namespace {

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

std::array<MenuFace, MENU_FACES> g_faces = FACES_AT_START;

} // namespace

void Menu_FacesLoad()
{
    NOT_BUILT_YET("Menu_FacesLoad");
    g_faces = FACES_AT_START;
}

void Menu_FacesFree()
{
    NOT_BUILT_YET("Menu_FacesFree");
}

void Menu_FacesDraw()
{
    NOT_BUILT_YET("Menu_FacesDraw");
}

void Menu_FacesUpdate()
{
    for (MenuFace& face : g_faces) {
        const int32_t last = MENU_FACE_FRAMES * face.divisor - 1;
        if (face.delay > 0) {
            face.delay--;
        } else if (face.step != 0) {
            face.counter += face.step;
            // The counter stops exactly at -1 or last, since the choice of the next direction
            // tests for last. The rest then takes 200 updates before the first new roll.
            if (face.counter >= last || face.counter <= -1) {
                face.counter = face.counter >= last ? last : -1;
                face.step = 0;
                face.delay = FACE_REST_FRAMES;
            }
        } else if (Random_Next() % FACE_START_CHANCE == 0) {
            // A face left at last plays back down, any other plays up.
            face.step = face.counter >= last ? -1 : 1;
        }
    }
}

const MenuFace& Menu_Face(int32_t face)
{
    // The index is used as it comes, so it must be from 0 to MENU_FACES - 1.
    return g_faces[face];
}
