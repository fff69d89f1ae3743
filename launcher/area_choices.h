// The areas the launcher offers to start in: 79 rows of a display text (a region's name, a colon,
// a blank and the unit name) and the unit name, grouped by region. The last two regions are the
// ante rooms and the boss areas, whose rows repeat units of the other regions.
#pragma once

constexpr int AREA_CHOICE_COUNT = 79;

struct AreaChoice {
    const char* text; // UTF-8
    const char* unit;
};

extern const AreaChoice AREA_CHOICES[AREA_CHOICE_COUNT];
