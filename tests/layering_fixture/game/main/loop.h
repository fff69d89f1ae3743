// The game is engine side: no host header; the events below it it may include.
#pragma once
#include <SDL.h>
#include "game/events/asks_main.cpp"
