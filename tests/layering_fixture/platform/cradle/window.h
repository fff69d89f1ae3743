#pragma once

#include "platform/api/gpu.h"

#include <SDL.h>
