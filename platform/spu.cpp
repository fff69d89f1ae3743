#include "platform/spu.h"

// The sound processor fills this in; until then no transfer is ever pending.
void Spu_CompleteTransfer(int)
{
}
