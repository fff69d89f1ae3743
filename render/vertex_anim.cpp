#include "render/vertex_anim.h"

#include "engine/not_built.h"

void VertexAnim_BlendUnit(Level*, int32_t)
{
    NOT_BUILT_YET("VertexAnim_BlendUnit");
}
