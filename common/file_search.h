// File search with a pattern, as the Windows file search behaves: the pattern ("*.cue") matches
// ignoring case, directories are skipped, and entries come in name order ignoring case.
#pragma once

#include "common/files.h"
