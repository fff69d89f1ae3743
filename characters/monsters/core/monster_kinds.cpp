/*
 * Decides at object load which table of functions a monster object runs with, and checks the
 * attribute block its instances will read. Monster_InstallKind takes a module's own head as the
 * table, or looks the attribute type up in the built-in list, and leaves the choice in the
 * object's module word. It then checks the attributes, fills in measured distances and group
 * ranges, and checks again after both fills. Later the per-instance look-ups read that word
 * through SlotOr, where a missing table or a 0 slot means the default function. Data that fails a
 * check is detached from the object.
 */
#include "characters/monsters/core/monster_kinds.h"

#include "characters/monsters/body/monster_body_effects.h"
#include "characters/monsters/core/monster_attributes.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_queries.h"
#include "characters/monsters/kinds/builtin_kinds.h"
#include "characters/monsters/states/death_states.h"
#include "engine/core/engine_log.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/level/overlay.h"

namespace {

uint32_t Text(const char* text)
{
    return ConsoleAddressOf(text);
}

// A null function becomes a 0 word, which SlotOr reads as a request for its fallback. Words not
// set here stay 0 from the initialiser, so a caller adds just the slots in which its table
// differs.
MonsterKindTable Table(MonsterInitFn* init, MonsterEffectFn* effect, MonsterQueryFn* query)
{
    MonsterKindTable table = {};
    table.init = init ? FunctionWordOf(init) : 0;
    table.effect = effect ? FunctionWordOf(effect) : 0;
    table.query = query ? FunctionWordOf(query) : 0;
    table.version.address = Text(Overlay_VersionText());
    return table;
}

// Static data: the object's module word holds their console addresses.
const MonsterKindTable DEFAULT_TABLE = [] {
    MonsterKindTable table = Table(MonKind_DefaultInit, MonKind_DefaultEffect, Monster_Query);
    table.cleanup = FunctionWordOf(MonKind_DefaultCleanup);
    table.message = FunctionWordOf(Monster_Message);
    return table;
}();
// The soul's hit effect does nothing.
void NoEffect(Instance*, const void*)
{
}

// Leaves cleanup and message at 0, so a built-in kind gets MonKind_DefaultCleanup and its
// instances keep the message hook they already have.
MonsterKindTable Builtin(MonsterInitFn* init, MonsterEffectFn* effect, MonsterQueryFn* query,
                         const MonsterStateOverride* overrides)
{
    MonsterKindTable table = Table(init, effect, query);
    table.overrides.address = ConsoleAddressOf(overrides);
    return table;
}

// The empty NoEffect is needed here: a null effect would become 0 and bring in
// MonKind_DefaultEffect. The null query leaves the instance's query hook as it is.
const MonsterKindTable KIND_4 = Builtin(MonKind_Key4Init, NoEffect, nullptr, MONKIND_SOUL_STATES);
const MonsterKindTable KIND_802 =
    Builtin(MonKind_Key802Init, MonKind_Key802Effect, MonKind_Key802Query, MONKIND_GLOW_STATES);
const MonsterKindTable KIND_1002 =
    Builtin(MonKind_FlyerInit, MonKind_Key802Effect, MonKind_Key802Query, MONKIND_FLYER_STATES);
// With a null effect, this kind and the next run MonKind_DefaultEffect.
const MonsterKindTable KIND_2008 = Builtin(MonKind_Key2008Init, nullptr, MonKind_SharedQuery, MONKIND_ARMED_STATES);
const MonsterKindTable KIND_8008 = Builtin(MonKind_VlgrInit, nullptr, MonKind_SharedQuery, MONKIND_PEOPLE_STATES);

// The row with key 0 ends the walk, so an attribute type of 0 can have no built-in table.
const MonsterKindKey BUILTIN_KEYS[] = {
    {4, &KIND_4}, {0x802, &KIND_802}, {0x1002, &KIND_1002}, {0x2008, &KIND_2008}, {0x8008, &KIND_8008}, {0, nullptr},
};

MonsterAttributes* AttributesOf(const Object* object)
{
    return Monster_AttributesAt(object, object->data.address);
}

// With the data pointer cleared, later attribute look-ups for the object find nothing, and
// Monster_Query answers 0 for its instances.
void DropAttributes(Object* object, const char* why)
{
    EngineLog_Print(LOG_OBJECTS, "monster %.8s: %s: its instances are props", Object_BoundedName(object), why);
    object->data = nullptr;
}

// What the object's flags and radius leave out of the fight, said at its load: the frame's pair
// test and the activation pass decide by them alone, so no data read later can make up for it.
void ReportUnreachable(const Object* object)
{
    const char* name = Object_BoundedName(object);
    if (!(object->flags & OBJECT_MEETS_PLAYER))
        EngineLog_Print(LOG_OBJECTS, "monster %.8s: object flags lack 0x10: it is never paired with the player, so "
                                     "its blows never land", name);
    // Both bits must be set. An object with 0x1 alone masks to 0x1 instead of 0x41 and is
    // reported.
    if ((object->flags & (OBJECT_COLLIDES | OBJECT_MEETS_BLADE)) != (OBJECT_COLLIDES | OBJECT_MEETS_BLADE))
        EngineLog_Print(LOG_OBJECTS, "monster %.8s: object flags lack 0x1 | 0x40: the player's blade never meets it",
                        name);
    if (object->activationRadius[0] <= 0 && !(object->flags & OBJECT_ALWAYS_AWAKE))
        EngineLog_Print(LOG_OBJECTS, "monster %.8s: its activation radius is 0: it sleeps unless another instance "
                                     "watches it", name);
}

// The module's head as its kind table, when it is one: 32 bytes inside the file that point at
// the engine's version text.
bool AcceptModule(Object* object)
{
    // The whole head must lie inside the object before its version word is read further down.
    if (object->moduleSize < MONSTER_MODULE_HEAD_SIZE || !object->moduleHead ||
        !Object_Contains(object, object->moduleHead.get(), MONSTER_MODULE_HEAD_SIZE)) {
        DropAttributes(object, "its module head is shorter than a kind table");
        return false;
    }
    // Tested on the address before the cast, since reading the table through a misaligned pointer
    // is undefined.
    if (object->moduleHead.address % alignof(MonsterKindTable) != 0) {
        DropAttributes(object, "its module head lies off the alignment of its words");
        return false;
    }
    const auto* table = reinterpret_cast<const MonsterKindTable*>(object->moduleHead.get());
    // Compares addresses, not characters: a module that carries its own copy of the same text is
    // refused, and one whose pointer was bound to the engine's string passes.
    if (table->version.address != Text(Overlay_VersionText())) {
        DropAttributes(object, "its module is not one of this build");
        return false;
    }
    return true;
}

// The member pointer names the table word to read. The fallback is returned when the instance has
// no object, the object has no table, or the word is 0, so callers need no checks of their own.
template <typename F> F* SlotOr(const Instance* instance, uint32_t MonsterKindTable::*slot, F* fallback)
{
    const MonsterKindTable* table = instance->object ? Monster_KindTable(instance->object.get()) : nullptr;
    return table && table->*slot ? FunctionFromWord<F>(table->*slot) : fallback;
}

} // namespace

const MonsterKindKey* MonKind_BuiltinKeys()
{
    return BUILTIN_KEYS;
}

const MonsterKindTable* MonKind_DefaultTable()
{
    return &DEFAULT_TABLE;
}

// Does no checking of its own. The object has to go through Monster_InstallKind first, which
// examines a module's head or replaces the word with a built-in table or null.
const MonsterKindTable* Monster_KindTable(const Object* object)
{
    return reinterpret_cast<const MonsterKindTable*>(object->moduleHead.get());
}

void MonKind_LookupBuiltin(Object* object)
{
    const MonsterAttributes* a = AttributesOf(object);
    if (!a)
        return;
    // The whole type word is compared, not its bits: 0x8008 finds KIND_8008, while 0x800A finds no
    // row and leaves the module word unchanged.
    for (const MonsterKindKey* row = BUILTIN_KEYS; row->key; ++row)
        if (row->key == a->type)
            object->moduleHead.address = ConsoleAddressOf(row->table);
}

void Monster_InstallKind(Object* object)
{
    // An unresolved object is left untouched: neither its module word nor its attributes are
    // looked at.
    if (object->flags2 & OBJECT2_UNRESOLVED)
        return;
    if (object->flags & OBJECT_HAS_MODULE) {
        if (!AcceptModule(object))
            return;
    } else {
        // A file's word here means nothing without a module: it becomes the built-in table or none.
        object->moduleHead = nullptr;
        object->moduleSize = 0;
        // Has to follow the clearing above. A type without a row then leaves the word null, and
        // SlotOr answers with the defaults.
        MonKind_LookupBuiltin(object);
    }
    MonsterAttributes* a = AttributesOf(object);
    // Two causes are logged and cleared: a block outside the file and a misaligned one. An object
    // without data, or with an aligned block that lacks the magic, passes silently as a prop.
    if (!a) {
        if (object->data && !Object_Contains(object, object->data.get(), sizeof(MonsterAttributes)))
            DropAttributes(object, "its data block lies outside the file");
        else if (object->data.address % alignof(MonsterAttributes) != 0)
            DropAttributes(object, "its data block lies off the alignment of its words");
        return;
    }
    // The check returns null for good data, else the text for the log. It must pass before the two
    // fill steps, which follow the block's own pointers and counts.
    if (const char* fault = Monster_CheckAttributes(object, a)) {
        DropAttributes(object, fault);
        return;
    }
    Monster_MeasureAnimEntries(object, a->animEntries.get(), a->animEntryCount);
    // The distances measured may lie over the group list the ranges are filled through.
    if (Monster_CheckAttributes(object, a)) {
        DropAttributes(object, "its records overlap the words its load fills in");
        return;
    }
    Monster_FillGroupRanges(a);
    // The distances and ranges just filled in may lie over records checked before them.
    if (Monster_CheckAttributes(object, a)) {
        DropAttributes(object, "its records overlap the words its load fills in");
        return;
    }
    ReportUnreachable(object);
}

MonsterInitFn* MonKind_InitFn(const Instance* instance)
{
    return SlotOr<MonsterInitFn>(instance, &MonsterKindTable::init, MonKind_DefaultInit);
}

MonsterInitFn* MonKind_CleanupFn(const Instance* instance)
{
    return SlotOr<MonsterInitFn>(instance, &MonsterKindTable::cleanup, MonKind_DefaultCleanup);
}

MonsterEffectFn* MonKind_EffectFn(const Instance* instance)
{
    return SlotOr<MonsterEffectFn>(instance, &MonsterKindTable::effect, MonKind_DefaultEffect);
}

// There is no default to fall back on: with a 0 slot the instance keeps the query hook it already
// has.
void MonKind_InstallQuery(Instance* instance)
{
    if (MonsterQueryFn* query = SlotOr<MonsterQueryFn>(instance, &MonsterKindTable::query, nullptr))
        instance->queryHook = FunctionWordOf(query);
}

// The built-in tables leave this slot 0, so they change nothing here; a module's table can replace
// the hook.
void MonKind_InstallMessage(Instance* instance)
{
    if (MonsterMessageFn* message = SlotOr<MonsterMessageFn>(instance, &MonsterKindTable::message, nullptr))
        instance->messageHook = FunctionWordOf(message);
}
