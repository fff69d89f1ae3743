#include "platform/console/draw_splits.h"

// The feedback check comes with the draw splits; until then there is no flag to clear.
void GR_ClearFeedbackFlag()
{
}
