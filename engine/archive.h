// The engine's archive reader (BIGFILE.DAT).
#pragma once

// One step of the reader's state machine, run after every CD pump.
void Bigfile_Step();
