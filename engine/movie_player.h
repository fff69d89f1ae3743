// The movie player module "cinemax": its entry, bound through the overlay table.
// Not built yet: the entry point says so once and does nothing more.
#pragma once

#include <cstdint>

int32_t Cinemax_Play(const char* movie, int32_t flags);
