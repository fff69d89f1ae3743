// Dreamcast models: which models are replacements, and the hook on each object load.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Model;
struct Object;

int32_t DcModel_IsDcModel(const Model* model);
void DcModel_OnObjectLoad(Object* object);
