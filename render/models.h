// The models of a loaded object, checked once before any of them is drawn. Main thread only.
#pragma once

struct Model;
struct Object;

// Runs the model check over every model of the object. When one fails, a line names it and no
// model of the object is marked drawable, so the object is not drawn.
void Model_CheckObjectModels(Object* object);
// Whether the load check took the model.
bool Model_IsDrawable(const Model* model);
