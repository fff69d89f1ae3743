// The generic states of a monster's attacks: the attack and the special attack (whose process is
// the attack's), choose attack, feed and the missile. Main thread only.
#pragma once

struct Instance;
struct MonsterMissile;

void MonState_AttackEntry(Instance* instance);
void MonState_AttackProcess(Instance* instance);
void MonState_SpecialAttackEntry(Instance* instance);
void MonState_ChooseAttackEntry(Instance* instance);
void MonState_ChooseAttackProcess(Instance* instance);
void MonState_FeedEntry(Instance* instance);
void MonState_FeedProcess(Instance* instance);
void MonState_MissileEntry(Instance* instance);
void MonState_MissileProcess(Instance* instance);

// The missile row the behaviour's combat record names, or null.
const MonsterMissile* Monster_CombatMissile(Instance* instance);
