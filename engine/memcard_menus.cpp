/*
 * Eight entry points that each print a notice on their first call, ignore their arguments and
 * return 0 every time. The reported flag is a static inside each use of the macro, so each
 * function gives its own notice.
 */
#include "engine/memcard_menus.h"

#include "engine/not_built.h"

int32_t McardMenu_Init(void*)
{
    NOT_BUILT_YET("McardMenu_Init");
    return 0;
}

int32_t McardMenu_Shutdown(void*)
{
    NOT_BUILT_YET("McardMenu_Shutdown");
    return 0;
}

int32_t McardMenu_Process(void*)
{
    NOT_BUILT_YET("McardMenu_Process");
    return 0;
}

int32_t McardMenu_Draw(void*)
{
    NOT_BUILT_YET("McardMenu_Draw");
    return 0;
}

int32_t McardMenu_Start(void*, int32_t)
{
    NOT_BUILT_YET("McardMenu_Start");
    return 0;
}

int32_t McardMenu_Stop(void*)
{
    NOT_BUILT_YET("McardMenu_Stop");
    return 0;
}

int32_t McardMenu_Status(void*)
{
    NOT_BUILT_YET("McardMenu_Status");
    return 0;
}

int32_t McardMenu_Message(void*, int32_t)
{
    NOT_BUILT_YET("McardMenu_Message");
    return 0;
}
