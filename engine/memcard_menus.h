// The memory-card menu module "mcardx": its eight entries, bound through the overlay table.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

int32_t McardMenu_Init(void* context);
int32_t McardMenu_Shutdown(void* context);
int32_t McardMenu_Process(void* context);
int32_t McardMenu_Draw(void* context);
int32_t McardMenu_Start(void* context, int32_t mode);
int32_t McardMenu_Stop(void* context);
int32_t McardMenu_Status(void* context);
int32_t McardMenu_Message(void* context, int32_t message);
