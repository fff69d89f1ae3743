// The sound processor.
#pragma once

// Delivers a finished transfer into sound RAM: at once when immediate, else only once its due
// time has passed.
void Spu_CompleteTransfer(int immediate);
