// The layer's start and shutdown: window and GL context, the interrupt thread, the renderer's
// resources and the pads; at the end every thread of the port stopped before SDL goes. Above
// every other module of the layer.
#pragma once

// Window and GL context, the interrupt thread, the renderer's resources and the pads. On a
// failure the reason is logged and the layer is shut down again: Cradle_HasWindow() tells.
void Cradle_Initialise(const char* title, int width, int height, int fullscreen);
int Cradle_HasWindow();
// Also run at exit. Does nothing without a window.
void Cradle_Shutdown();
