// Pads: the key maps, controllers and the mouse-aim state.
#pragma once

// Puts the layer's default key and controller maps in place.
void Pad_SetDefaultMaps();
// Starts the game-controller subsystem and loads the mappings; 1 on success.
int Cradle_Pad_InitSystem();
// A game controller came or went (SDL device index / instance id).
void Pad_OnControllerAdded(int device);
void Pad_OnControllerRemoved(int device);
// 1 while a menu or the pause screen is up (kept by the mouse-aim code each frame).
int Aim_IsMenuOrPaused();
