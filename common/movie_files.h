// Where the other editions' movies are found: the folders next to the program, the movies folder
// with the PC edition's files loose or inside a disc image there, and the movie name an engine
// path gives. Stateless; the launcher builds the folder and image search too. Nothing is logged.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t MOVIE_NAME_SIZE = 32; // at most 31 characters of the engine path's name

// "<program folder>/<name>", or name alone when the program's folder cannot be had or the
// joined path does not fit.
void Movie_FolderNextToProgram(const char* name, char* buffer, int size);
void Movie_MoviesFolder(char* buffer, int size);

// The name of an engine movie path: leading '/' and '\' skipped, then the characters up to the
// first '.' or ';' (at most 31), upper- or lower-cased; 0 when it is empty.
int Movie_NameFromPath(const char* path, bool upper, char* name, int size);

// What the image search looks for and what it found.
struct MovieImageRead {
    const char* name;           // the file wanted in an image's root
    std::vector<uint8_t> bytes; // its bytes once found
};
using MovieImageTest = int (*)(const char* imagePath, MovieImageRead* read);

// The file's bytes: loose in the movies folder, else from the first disc image there (*.iso,
// then *.bin, then *.img, each in listing order) that holds it. Empty when none gives it.
std::vector<uint8_t> Movie_LoadFile(const char* name);
// The path of the movies folder's loose file of that name, ignoring case (a copy of the disc may
// spell it INTRO.RPL): 1 when there is one.
int Movie_FindLooseFile(const char* name, char* path, int size);
// 1 when an image of the movies folder passes the test.
int Movie_FindImage(MovieImageTest test, MovieImageRead* read);
// 1 when the wanted file, above 0 bytes, was read out of the image's ISO 9660 root.
int Movie_ReadFromImage(const char* imagePath, MovieImageRead* read);
