// A monster's hit spheres: the attack and body spheres, the grab point, and the knock-back of an
// impact. Main thread only.
#pragma once

#include <cstdint>

struct HitPrim;
struct Instance;
struct MathMatrix;
struct MathVector;

// Hit spheres (flags MON_ATTACK_SPHERES and MON_BODY_SPHERES say which are on).
void Monster_BodySpheresOn(Instance* instance);
void Monster_BodySpheresOff(Instance* instance);
void Monster_AttackSpheresOn(Instance* instance);
void Monster_AttackSpheresOff(Instance* instance);
void Monster_AttackSphereAt(Instance* instance, int32_t segment);
void Monster_FirstAttackSphereOn(Instance* instance);
void Monster_AllSpheresOff(Instance* instance);
void Monster_PrimitiveCentre(const MathMatrix* matrix, const HitPrim* prim, MathVector* out);
// The grab point: the largest sphere of shape flag 2 (the first of equal ones), or null.
HitPrim* Monster_GrabPrimitive(Instance* instance);

// The knock-back of an impact record from the attacker: 1 when the monster turned to face it.
int32_t Monster_KnockBack(Instance* instance, Instance* attacker, const uint8_t* impact);
