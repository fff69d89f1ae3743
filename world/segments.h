// Segment matrices: the per-frame pass over the instances and the debug dump.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

// The segment matrices of every instance.
void Segment_BuildAll();
// The player model's segments, printed for the segment dump.
void Segment_DumpPlayer();
