#include "extras/presence.h"

// Will note the start time and start the presence thread at below-normal priority.
void Presence_Start()
{
}
