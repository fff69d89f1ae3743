// Calls of the monster code up into the port's extras, implemented there.
#pragma once

#include <cstdint>

struct ImpactRecord;
struct Instance;
struct Message;
struct MonsterMissile;

// Implemented by extras/qol.cpp.
// With the option that keeps puzzle monsters dead: marks the intro of a puzzle room's
// wall-crawler killed, so that no revival brings it back.
void Qol_OnPuzzleBlock(Instance* instance);

// Implemented by extras/cut_content_monsters.cpp: the restored content's possession of a monster
// and the blade-hit filter of every monster.
// 1 for the monster the player possesses (it turns by the player's steering, not toward a target).
int32_t Uncut_IsPossessed(Instance* instance);
// Offered each message of the alert and scripted drains; 1 when the possession took it.
int32_t Uncut_OnMonsterMessage(Instance* monster, const Message* message);
// Asked first for a blade impact: 1 when it decided the hit, with *taken 1 when the monster is to
// go to its fatal hit at once (the record is then its impact) and *strength the blow's strength (0:
// no blow); 0 leaves the hit to the monster.
int32_t Uncut_FilterMonsterMessage(Instance* monster, ImpactRecord* record, int32_t* taken, int32_t* strength);
// The eighth glyph's cast reached the monster.
void Uncut_StunMonster(Instance* monster);
// A possessed monster's missile, launched at a point ahead of it.
void Uncut_AimAhead(Instance* monster, const MonsterMissile* missile);
