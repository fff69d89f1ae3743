// The engine font's text calls that the archive reader and the load queue make.
#pragma once

// Formats the text like printf and lays it out at the cursor in lower case.
void Font_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
