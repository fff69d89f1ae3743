// The eight faces on the title background: each now and then runs through its seven frames
// forward or back and rests. Frame 0 is the background itself.
#pragma once

#include <cstdint>

constexpr int32_t MENU_FACES = 8;
constexpr int32_t MENU_FACE_FRAMES = 7;

struct MenuFace {
    int16_t x, y, width, height;
    int32_t divisor; // menu frames per picture frame
    int32_t counter; // -1 (first frame) .. MENU_FACE_FRAMES * divisor - 1 (last)
    int32_t step;    // -1, 0 at rest, 1
    int32_t delay;   // frames of rest left
};

void Menu_FacesLoad();
void Menu_FacesFree();
// Every frame of the front end.
void Menu_FacesUpdate();
void Menu_FacesDraw();
// For tests: one face's row.
const MenuFace& Menu_Face(int32_t face);
