#pragma once

// Allowed: a layer below.
#include "engine/core/clean.h"
