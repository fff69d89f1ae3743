// The physical objects' mechanisms: oscillation into the tracker's physics record, switches,
// type-3 attaching and the objects spawned by monsters and the player (force, eggs).

#include "world/character_calls.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/render_calls.h"
#include "world/collision.h"
#include "world/physical_objects.h"
#include "world/physical_objects_local.h"
#include "world/physics.h"

#include "platform/api/console_arithmetic.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t OSC_KEY_UNIT = 4096; // one key of the table per 4096 of the phase
constexpr int16_t SWITCH_QUARTER_TURN = 7;
constexpr int16_t SWITCH_TURN = 1024;
constexpr int32_t EGG_TIME_PER_SECOND = 0x1E000;

// Switch word bits.
constexpr int16_t SWITCH_ON = 0x1;
constexpr int16_t SWITCH_ENABLED = 0x2;
// This is SWITCH_ON plus bit 0x4, with SWITCH_ENABLED dropped. PhysObj_Process clears 0x4 and 0x8
// when the animation ends.
constexpr int16_t SWITCH_TURNED_ON = 5;
constexpr int16_t SWITCH_TURNING_OFF = 8;

// The instance of a named registry object, or null until it loads.
Object* Named(const char* name)
{
    // Names are compared over eight characters, and a row whose object is null is passed over.
    for (const NamedObject& row : Object_NamedRows())
        if (row.object && std::strncmp(row.name, name, 8) == 0)
            return row.object;
    return nullptr;
}

void StartCommon(Instance* instance)
{
    PhysObjState* state = PhysObj_State(instance);
    if (!state)
        return;
    // A negative scale marks a fade-out. Flipping the sign resumes from the same strength upwards:
    // -1000 becomes 1000, and PhysObj_Process raises it from there.
    if (state->oscillationScale < 0)
        state->oscillationScale = int16_t(-state->oscillationScale);
    state->flags |= PHYSOBJ_OSC_FADING | PHYSOBJ_OSC_RUNNING;
    const PhysObjOscillation* table = PhysObj_GetOscillationData(instance);
    if (!table)
        return;
    GameTracker* tracker = Game_GetTracker();
    // The tracker has one oscillating instance at a time, so the latest to start takes the record
    // over. The flags above are set even when the instance has no usable table.
    tracker->physicsInstance = instance;
    PhysObj_Oscillate(table, tracker->physicsRecord.data(), OSC_KEY_UNIT);
}

} // namespace

// Returns the table only if it and all its keys lie inside the object's data. A table without keys
// is refused because PhysObj_Oscillate takes a remainder by the key count. Each key is four 16-bit
// values, hence the 8 bytes.
const PhysObjOscillation* PhysObj_GetOscillationData(const Instance* instance)
{
    const PhysObjTypeData* data = PhysObj_GetTypeData(instance);
    if (!data || !data->oscillation)
        return nullptr;
    const Object* object = instance->object;
    const auto* table = reinterpret_cast<const PhysObjOscillation*>(data->oscillation.get());
    if (!Object_Contains(object, table, sizeof(*table)) || table->keyCount == 0 ||
        !Object_Contains(object, table->keys.get(), uint64_t(table->keyCount) * 8))
        return nullptr;
    return table;
}

uint32_t PhysObj_GetEffectData(const Instance* instance)
{
    const PhysObjTypeData* data = PhysObj_GetTypeData(instance);
    if (!data)
        return 0;
    uint32_t word = 0;
    std::memcpy(&word, data->unused20, sizeof(word));
    return word;
}

// Multiplies the two matrices' columns for one axis. Equal unit axes give about 4096,
// perpendicular ones about 0, and an axis outside 0 to 2 gives 0.
int32_t PhysObj_AxisDot(const MathMatrix* a, const MathMatrix* b, int32_t axis)
{
    if (axis < 0 || axis > 2)
        return 0;
    int32_t dot = 0;
    for (int32_t row = 0; row < 3; ++row)
        dot += a->m[size_t(row)][size_t(axis)] * b->m[size_t(row)][size_t(axis)];
    return dot >> 12;
}

// The effects run only from a scale of 0, so an oscillation that is restarted while still fading
// does not start them a second time.
void PhysObj_RunEffects(Instance* instance)
{
    const PhysObjState* state = PhysObj_State(instance);
    if (state && state->oscillationScale == 0)
        Instance_RunObjectEffects(instance);
}

// Writes one sample of the looping key table into the record, blended between two neighbouring
// keys. The table must have at least one key, which PhysObj_GetOscillationData ensures.
void PhysObj_Oscillate(const PhysObjOscillation* table, uint32_t* record, int32_t scale)
{
    const int32_t n = table->keyCount;
    const int16_t* keys = table->keys.get();
    // The phase is taken unsigned so that a wrapped product still picks a key within the table.
    const uint32_t f = Game_GetHandOff()->vblankCounter.load() & 0xFFFF;
    // With 4 keys, a period of 100 and a counter of 300, the product 30000 leaves 13616 after the
    // remainder by 16384. That is key 3 with 1328 of 4096 towards the next, which wraps to key 0.
    const int32_t e = int32_t(f * uint16_t(table->period) % uint32_t(n * OSC_KEY_UNIT));
    const int32_t i = e >> 12, next = i + 1 < n ? i + 1 : 0, u = e & 0xFFF;
    const int16_t* key = keys + 4 * i;
    const int16_t* after = keys + 4 * next;
    // The fourth value of a key is its strength, scaled by the caller. The floor of 1 protects the
    // division below.
    int32_t g = scale * (key[3] + (u * (after[3] - key[3]) >> 12)) >> 12;
    if (g < 1)
        g = 1;
    // Dividing by the strength makes a weaker oscillation store larger numbers: a steady key value
    // of 1000 gives 1000 at strength 4096 and 2000 at 2048.
    for (int32_t axis = 0; axis < 3; ++axis)
        record[axis] = uint32_t((key[axis] * 4096 + (after[axis] - key[axis]) * u) / g);
    record[3] = uint32_t(g & 0xFFFF) | uint32_t(table->segment) << 16;
}

void PhysObj_StartOscillation(Instance* instance)
{
    PhysObj_RunEffects(instance);
    StartCommon(instance);
}

void PhysObj_StartOscillationQuiet(Instance* instance)
{
    StartCommon(instance);
}

// Ends the effects and the oscillation at once, without a fade. The tracker is cleared only if it
// points to this instance, so that another object's oscillation goes on.
void PhysObj_StopOscillation(Instance* instance)
{
    Fx_RemoveInstanceEffects(instance);
    GameTracker* tracker = Game_GetTracker();
    if (tracker->physicsInstance == instance)
        tracker->physicsInstance = nullptr;
    if (PhysObjState* state = PhysObj_State(instance))
        state->flags &= ~PHYSOBJ_OSC_RUNNING;
}

// Takes two uses to turn a switch off after it went on. From 2 the word becomes 5, then 1 when the
// animation ends; the next use gives 3, and the one after gives 10, which settles to 2. A switch
// that is off and not enabled only plays an animation.
void PhysObj_ToggleSwitch(Instance* instance)
{
    const PhysObjDef* def = PhysObj_Def(instance);
    PhysObjState* state = PhysObj_State(instance);
    if (!def || !state || def->type != PHYSOBJ_SWITCH)
        return;
    // PhysObj_Process steps a mechanism's animation only while this flag is set.
    state->flags |= PHYSOBJ_SWITCH_OPERATED;
    const bool turns = PhysObj_DefWord(def, 10) == SWITCH_QUARTER_TURN;
    if (!(state->word4 & SWITCH_ON)) {
        if (state->word4 & SWITCH_ENABLED) {
            state->word4 = SWITCH_TURNED_ON;
            PhysObj_PlayAnimation(instance, PhysObj_DefByte(def, 12), 1);
            if (turns)
                state->word6 = int16_t(state->word6 + SWITCH_TURN);
            instance->flags |= 0x8;
        } else {
            PhysObj_PlayAnimation(instance, PhysObj_DefByte(def, 14), 1);
        }
        return;
    }
    if (state->word4 & SWITCH_ENABLED) {
        state->word4 = int16_t((state->word4 & ~SWITCH_ON) | SWITCH_TURNING_OFF);
        PhysObj_PlayAnimation(instance, PhysObj_DefByte(def, 13), 1);
        if (turns)
            state->word6 = int16_t(state->word6 - SWITCH_TURN);
    } else {
        PhysObj_PlayAnimation(instance, PhysObj_DefByte(def, 15), 1);
        state->word4 = int16_t(state->word4 | SWITCH_ENABLED);
    }
}

void PhysObj_AttachType3(Instance* object, Instance* holder, int32_t segment, int32_t kind)
{
    const PhysObjDef* def = PhysObj_Def(object);
    PhysObjState* state = PhysObj_State(object);
    if (!def || !state || def->type != PHYSOBJ_ATTACHABLE || def->attachSegment == -1 || !holder)
        return;
    // Looked up before anything is attached, so that it finds what the segment held until now.
    Instance* child = Instance_FindChild(holder, segment);
    switch (kind) {
    case 1:
        Instance_AttachToParent(object, holder, segment);
        state->flags = (state->flags & ~PHYSOBJ_AT_REST) | PHYSOBJ_RESTING | PHYSOBJ_ATTACHED;
        // An oscillation already running on the earlier child is restarted without its effects;
        // kind 2 below starts it with them.
        if (child && child != object && (PhysObj_State(child) ? PhysObj_State(child)->flags & PHYSOBJ_OSC_RUNNING : 0))
            PhysObj_StartOscillationQuiet(child);
        break;
    case 2:
        if (child)
            PhysObj_StartOscillation(child);
        break;
    case 9:
        Instance_Post(object, MSG_DEATH, 5);
        break;
    default: // the other attach kinds only attach, below
        break;
    }
    if (const PhysObjTypeData* data = PhysObj_GetTypeData(object)) {
        const int16_t* words = reinterpret_cast<const int16_t*>(data);
        if (kind == words[6])
            object->flags |= 0x8;
        if (kind == words[7])
            object->flags |= 0x10;
    }
    // Bits 4 and 5 choose the animation mode (0 gives 2, 1 gives 1, the rest 0), and bit 7
    // switches the model's primitives off. A byte of 0x90 therefore plays in mode 1 with
    // primitives off.
    const uint8_t modes = PhysObj_DefByte(def, 21);
    if (def->properties & PHYSOBJ_PROP_ANIMATED) {
        const int32_t attached = (modes >> 4) & 3;
        PhysObj_PlayAnimation(object, def->collectAnimation, attached == 0 ? 2 : attached == 1 ? 1 : 0);
    }
    PhysObj_SwitchModelPrims(object, !(modes & 0x80));
    state->word6 = 0;
    state->holder = nullptr;
    PhysObj_ClearMotion(object);
}

// Births the object as a child, attaches it to the segment and stores the variant in word4. It
// returns null if the object is not loaded, and a variant without a row falls back to model 0.
Instance* PhysObj_SpawnForce(Instance* instance, int32_t segment, int32_t variant)
{
    Object* force = Named("force___");
    if (!force || !instance)
        return nullptr;
    const PhysObjVariant* row = PhysObj_VariantRow(force, variant);
    const int32_t model = row ? row->model : 0;
    Instance* spawned = Instance_BirthChild(instance, force, model);
    if (spawned && model == 0)
        Fx_AddForceHalo(spawned);
    PhysObjState* state = PhysObj_State(spawned);
    if (!state)
        return spawned;
    state->word4 = int16_t(variant);
    Instance_AttachToParent(spawned, instance, segment);
    PhysObj_SwitchModelPrims(spawned, false);
    if (row && row->spawnAnimation != 255)
        PhysObj_PlayAnimation(spawned, row->spawnAnimation, 2);
    // A carriable one stays still on its holder; the others get a limited life on the throw timer
    // instead.
    if (PhysObj_Def(spawned)->properties & PHYSOBJ_PROP_CARRIABLE) {
        state->flags = PHYSOBJ_RESTING | PHYSOBJ_ATTACHED;
        PhysObj_ClearMotion(spawned);
    } else {
        state->timer = PHYSOBJ_THROW_TIME;
    }
    return spawned;
}

uint32_t PhysObj_SpawnForceHit(Instance* instance, int32_t a, int32_t b)
{
    return State_MakeQuad(PhysObj_SpawnForce(instance, a, b), a, b);
}

Instance* PhysObj_SpawnEggs(Instance* instance, int32_t x, int32_t y, int32_t z, int32_t secondKind, int32_t seconds)
{
    Object* eggs = Named(secondKind ? "eaggots_" : "eaggot__");
    if (!eggs || !instance)
        return nullptr;
    Instance* spawned = Instance_BirthChild(instance, eggs, 0);
    if (!spawned)
        return nullptr;
    spawned->position = {int16_t(x), int16_t(y), int16_t(z)};
    spawned->oldPosition = spawned->position;
    // Fully faded at birth; RunTimer then lowers the fade by 64 a call, so full visibility takes
    // 64 calls.
    spawned->fade = 4096;
    if (PhysObjState* state = PhysObj_State(spawned)) {
        // Ten seconds make 1228800, too large for 16 bits, so the timer is copied over word4 and
        // the two bytes after it. RunTimer reads it back the same way.
        const int32_t timer = seconds * EGG_TIME_PER_SECOND;
        std::memcpy(&state->word4, &timer, sizeof(timer));
    }
    return spawned;
}
