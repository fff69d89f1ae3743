#include "world/segments.h"

#include "engine/core/not_built.h"

void Segment_BuildAll()
{
    NOT_BUILT_YET("Segment_BuildAll");
}

void Segment_DumpPlayer()
{
    NOT_BUILT_YET("Segment_DumpPlayer");
}
