/*
 * Answers the launcher's questions about other editions' files. The three checks return 0, each
 * printing a line to stderr at its first call only, and Movie_MoviesFolder builds a path beside
 * the program.
 */
#include "launcher/edition_checks.h"

#include "platform/api/files.h"

#include <cstdio>

namespace {

struct EditionChecksState {
    bool gdiTold = false;
    bool imagesTold = false;
    bool gm2Told = false;
};
EditionChecksState s_editionChecks;

void SayNotBuilt(bool* told, const char* what)
{
    // Each check passes its own flag, so one that has spoken does not silence the others.
    if (*told)
        return;
    *told = true;
    std::fprintf(stderr, "[brenmoriat] launcher: %s is not built yet\n", what);
}

} // namespace

int Gdi_FindDisc(char* path, int pathSize, char* message, int messageSize)
{
    SayNotBuilt(&s_editionChecks.gdiTold, "the Dreamcast disc check");
    // The path is emptied so that a caller who reads it despite the 0 finds an empty string.
    if (path && pathSize > 0)
        path[0] = '\0';
    if (message && messageSize > 0)
        std::snprintf(message, messageSize, "the Dreamcast disc check is not built yet");
    return 0;
}

void Movie_MoviesFolder(char* buffer, int size)
{
    Port_ProgramFilePath(buffer, size, "movies");
}

int Movie_FindImage(MovieImageTest, void*)
{
    SayNotBuilt(&s_editionChecks.imagesTold, "the search of the movies folder's disc images");
    return 0;
}

int Mods_Gm2IntroCheck(char* message, int size)
{
    SayNotBuilt(&s_editionChecks.gm2Told, "the check of the gm2 folder's disc");
    if (message && size > 0)
        std::snprintf(message, size, "The check of the gm2 folder's disc is not built yet.");
    return 0;
}
