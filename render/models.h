// The models of a loaded object, checked once before any of them is drawn. Main thread only.
#pragma once

#include "engine/level/render_calls.h"
struct Model;
struct Object;

// Whether the load check took the model.
bool Model_IsDrawable(const Model* model);
