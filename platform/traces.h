// Debug traces switched on by environment variables, and the per-frame debug hook.
#pragma once

#include <cstdint>

// Once per presented frame: captures, scripted keys.
void Trace_FrameHook();
// With BRENMORIAT_STATETRACE: the state line every n drawn frames.
void Trace_GameState();
// From the frame's draw: the ordering-table census (with BRENMORIAT_OTCHECK) and the player's
// segment dump (with BRENMORIAT_SEGDUMP).
void Display_CheckOrderingTable(uint32_t table);
void Display_DumpSegments();
