// The start options as the engine looks them up: the program's argument list with the words of
// the settings key Parameters appended.
#pragma once

int Port_ArgumentCount();
char** Port_ArgumentVector();

// The argument after the first one equal to name (ignoring case), searched from the second
// argument to the next-to-last; null when there is none, or when that argument is itself an
// option the program reads ("-area -skipmenu" names no area).
const char* Port_OptionValueIn(int count, char* const* vector, const char* name);
const char* Port_OptionValue(const char* name);

// 1 when any argument after the program name equals name, ignoring case.
int Port_HasOption(const char* name);

// A start the player asked for that cannot be made (a start area that does not load): the text
// as "[brenmoriat] <text>" on the standard error and where it was when the program started, then
// the program ends with exit code 1.
[[noreturn]] void Port_RefuseStart(const char* text);
