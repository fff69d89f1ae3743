#include "platform/traces.h"

// Will count the frame, capture the listed frames and play the scripted keys.
void Trace_FrameHook()
{
}

// Will print the game state and the CD line every n-th drawn frame.
void Trace_GameState()
{
}

// Will count the table's packets by command and length.
void Display_CheckOrderingTable(uint32_t)
{
}

// Will dump the player model's segments at the n-th drawn frame.
void Display_DumpSegments()
{
}
