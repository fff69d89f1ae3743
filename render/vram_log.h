// The VRAM log: wrappers that the engine calls in place of the VRAM manager's object-area calls,
// each adding a line to "vram.log" next to the program. The log is on with the -vramlog option or
// the Logging setting, decided on the first call; it stays off when the file cannot be opened.
// The wrappers do their work whether or not the log is on. Main thread only.
#pragma once

#include "engine/level/render_calls.h"
#include "platform/api/gpu.h"

#include <cstdint>
#include <cstdio>

struct TrackedObject;
struct VramNode;

// Vram_Rearrange with the free lines muted; for the object area (flag non-zero) a line and the
// map follow.
void VramLog_Rearrange(int32_t objectArea);

// 1 when the log is on (decides it on the first call).
int32_t VramLog_IsOn();
// The owner's name of a used block: the object's name, "(object)", "(font)", "(button)" or
// "(other)".
const char* VramLog_BlockName(const VramNode* node);
// The current level's name, or "?".
const char* VramLog_CurrentUnitName();
// The used blocks of the object area, one line each, then their count and columns used.
void VramLog_DumpMap();

// For tests: the log goes to this stream (null: decided again on the next call, from the
// options and settings).
void VramLog_SetStream(std::FILE* stream);
