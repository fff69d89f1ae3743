/*
 * Runs an effect command by using its kind as an index into COMMANDS, whose functions each read
 * the bytes a, b and c in their own way. Kinds that name a table row go through TableRow, which
 * looks up the "particle" object afresh and refuses rows outside its block. The FromTable makers
 * then merge row and command: a zero command byte usually means "take the row's value". The table
 * addresses are absolute, so after the object's block moves, Fx_RelocateParticleObject has to run
 * before the next row is read. Fx_RandomVelocity is installed in an emitter as its spawn callback
 * rather than called from here.
 */
#include "render/effects/effect_commands.h"
#include "engine/core/engine_log.h"

#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/random.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/world_calls.h"
#include "engine/sound/sound.h"
#include "render/character_calls.h"
#include "render/effects.h"
#include "render/effects/fx_tracker.h"
#include "render/effects/ribbons.h"
#include "render/effects/shatter.h"
#include "world/physical_objects.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int32_t MOTOR_UNIT = 4096;   // the motors' durations count frame-time units
constexpr int32_t RUMBLE_RANGE = 8000; // the distance-scaled rumble fades out at this distance
// Bits 24 and 25 of a colour word, just above the 24 colour bits. They are the only part of a
// texture's colour word that an emitter's start colour takes over.
constexpr uint32_t TEXTURE_SEMI_BITS = 0x03000000;
constexpr uint8_t SHATTER_DATA_NO_FLOOR = 0x4; // in the object data's first byte
constexpr uint32_t DEFAULT_GLOW = 0x004080;
// Entry 0 repeats the default, so the indices that commands carry (1 to 5) need no shifting in
// GlowColour.
constexpr std::array<uint32_t, 6> GLOW_COLOURS = {DEFAULT_GLOW, 0x10C810, 0xC81010, 0x1800A0, 0x0093E4, 0xA01010};
constexpr std::array<uint32_t, 6> MONSTER_COLOURS = {0x7F, 0x407F, 0x7F7F, 0x7F00, 0x404000, 0x7F0000};

// The order must follow the fields of ParticleTables and the entries of TABLE_NAMES. TABLE_COUNT
// is also the number of address words that Fx_RelocateParticleObject moves, so a new table needs a
// change in all three places.
enum TableIndex : int32_t {
    TABLE_EMITTERS,
    TABLE_RIBBONS,
    TABLE_COLOUR_CYCLES,
    TABLE_LIGHTNING,
    TABLE_FLASH_RINGS,
    TABLE_TINTS,
    TABLE_COLOURS,
    TABLE_COUNT,
};
constexpr std::array<const char*, TABLE_COUNT> TABLE_NAMES = {"emitter",    "ribbon", "colour-cycle", "lightning",
                                                              "flash-ring", "tint",   "colour"};

// Gives null unless the whole 28-byte head lies inside the object's block, so a caller may read
// any of the seven addresses without a further check.
const ParticleTables* TablesOf(const Object* particle)
{
    if (!particle || !particle->data || !Object_Contains(particle, particle->data.get(), sizeof(ParticleTables)))
        return nullptr;
    return reinterpret_cast<const ParticleTables*>(particle->data.get());
}

// Row r of a table of the particle object, or null when there is no table or the row does not
// lie whole and aligned inside the object's block.
template <typename Row>
const Row* TableRow(const Object* particle, ConsolePtr<Row> ParticleTables::*table, TableIndex which, int32_t r)
{
    const ParticleTables* tables = TablesOf(particle);
    if (!tables || !(tables->*table) || r < 0)
        return nullptr;
    const uint32_t address = (tables->*table).address;
    // Computed in 64 bits so that a large row number cannot wrap round to a low address that looks
    // valid. Emitter row 3 of a table at 0x80010000 is at 0x80010000 + 3 * 48 = 0x80010090. The
    // comparison with UINT32_MAX comes before the narrowing to 32 bits, and Object_Contains then
    // checks the whole row, not just its first byte.
    const uint64_t at = uint64_t(address) + uint64_t(uint32_t(r)) * sizeof(Row);
    if (address % alignof(Row) == 0 && at <= UINT32_MAX - sizeof(Row) &&
        Object_Contains(particle, HostPointerOf<const void>(uint32_t(at)), sizeof(Row)))
        return HostPointerOf<const Row>(uint32_t(at));
    // Said once a run per table.
    EngineLog_Once(ONCE_PARTICLE_TABLE_ROW, which, LOG_EFFECT_COMMAND,
                   "row %d of the particle object's %s table lies outside the object; the effect is not made", r,
                   TABLE_NAMES[which]);
    return nullptr;
}

// No pointer is kept between commands. The result may be null, which TablesOf accepts.
Object* Particle()
{
    return Fx_FindObject("particle");
}

// The instance a row acts on: its child when the row asks for it (null without one).
Instance* Target(Instance* instance, uint8_t useChild)
{
    if (!instance)
        return nullptr;
    return useChild ? instance->firstChild.get() : instance;
}

// Keeps green and the top byte, so flag bits above the colour survive the exchange: 0x0093E4
// becomes 0xE49300.
uint32_t SwapRedBlue(uint32_t colour)
{
    return (colour & 0xFF00FF00) | (colour & 0xFF) << 16 | ((colour >> 16) & 0xFF);
}

// Capped at 32767 because the callers store the result in 16-bit time fields, where a larger value
// would turn negative.
int32_t FramesToMs(int32_t frames)
{
    return std::min(frames * GAME_FRAME_MS, int32_t(INT16_MAX));
}

// Fills slots 0, 4 and 9 of COMMANDS, so that the table holds no null pointer and the dispatcher
// need not test for one.
void RunNothing(Instance*, const EffectCommand&, int32_t)
{
}

// Makes up to three emitters on segment a. The first two are independent of the others: when one
// is not made, the rest are still tried. The third is filled in field by field and linked last,
// once it is complete.
void RunSegmentSparks(Instance* instance, const EffectCommand& command, int32_t)
{
    Object* particle = Particle();
    if (!particle || !instance)
        return;
    if (FxEmitter* e = Fx_AddEmitterFromCommand(instance, command.a, 0, 16, -5)) {
        e->velocity[0] = 48;
        e->velocity[1] = 32;
        e->velocity[2] = 56;
    }
    if (FxEmitter* e = Fx_AddEmitterFromCommand(instance, command.a, 1, 8, -1)) {
        e->velocity[0] = 24;
        e->velocity[1] = 16;
        e->velocity[2] = 16;
    }
    FxEmitter* e = Fx_AddSegmentEmitter(instance, command.a);
    if (!e)
        return;
    e->size = 10;
    e->life = 15;
    e->spread = 20;
    e->texture = Fx_ObjectTexture(particle, 0, 2);
    e->velocity[0] = e->velocity[1] = e->velocity[2] = 128;
    e->accel[2] = 1;
    e->rate = 1;
    e->flags = FX_EMITTER_SPECTRAL_SWAP;
    e->header.time = -1;
    e->startColour = 0x020093E4;
    e->endColour = 0;
    Fx_LinkRecord(&e->header);
}

// Index 0, negative indices and those from 6 up give the default: 4 gives 0x0093E4, 9 gives
// 0x004080.
uint32_t GlowColour(int32_t index)
{
    return index >= 1 && index < int32_t(GLOW_COLOURS.size()) ? GLOW_COLOURS[size_t(index)] : DEFAULT_GLOW;
}

void RunGlow(Instance* instance, const EffectCommand& command, int32_t)
{
    if (!instance)
        return;
    const uint32_t colour = GlowColour(command.b);
    Fx_AddColourCycle(instance, command.a, &colour, 1, 1024, 50, 100);
}

// Here b is the length of the run, so the colour index sits in c, not in b as for RunGlow. A
// length of 0 counts as 1.
void RunGlowRun(Instance* instance, const EffectCommand& command, int32_t)
{
    if (!instance)
        return;
    const uint32_t colour = GlowColour(command.c);
    if (FxColourCycle* cycle = Fx_AddColourCycle(instance, command.a, &colour, 1, 1024, 65, 65))
        cycle->segmentCount = command.b ? command.b : 1;
}

// a is the row, b the segment and c the time; a zero b or c leaves the row's own value in force.
void RunEmitter(Instance* instance, const EffectCommand& command, int32_t fromBirthList)
{
    Fx_AddEmitterFromTable(instance, command.a, command.b, command.c, fromBirthList);
}

// Only a is read; everything else comes from the row. The row's time is unsigned but is passed on
// as a signed 16-bit value, so 0xFFFF arrives as -1.
void RunRibbon(Instance* instance, const EffectCommand& command, int32_t fromBirthList)
{
    const FxRibbonRow* row = TableRow(Particle(), &ParticleTables::ribbons, TABLE_RIBBONS, command.a);
    if (!row || (fromBirthList && !row->birthAllowed))
        return;
    if (Instance* target = Target(instance, row->useChild))
        Fx_AddRibbon(target, row->firstSegment, row->lastSegment, row->kind, int16_t(row->time), row->quadLife,
                     row->startFade, row->colour1, row->colour2);
}

void RunColourCycle(Instance* instance, const EffectCommand& command, int32_t fromBirthList)
{
    Fx_AddColourCycleFromTable(instance, command.a, command.b, command.c, fromBirthList);
}

void RunGlyphTrigger(Instance*, const EffectCommand&, int32_t)
{
    Glyph_TriggerEffect();
}

void RunWeatherRate(Instance*, const EffectCommand& command, int32_t)
{
    Fx_SetWeatherRate(command.a);
}

void RunWeatherAmount(Instance*, const EffectCommand& command, int32_t)
{
    Fx_SetWeatherAmount(command.a);
}

// An emitter of the row whose velocity and particle life come from the record the instance
// answers query 22 with: {word, velocity x, y, z (s16), ...}, the life being velocity z / 8.
void RunQueriedEmitter(Instance* instance, const EffectCommand& command, int32_t fromBirthList)
{
    if (!instance)
        return;
    // The query's answer is a console address held in an integer. It is tested before the emitter
    // is made, so an instance without a record does not get an emitter running on the row's own
    // velocity.
    const auto* record = HostPointerOf<const int16_t>(Instance_Query(instance, QUERY_OBJECT_RECORD));
    if (!record)
        return;
    FxEmitter* e = Fx_AddEmitterFromTable(instance, command.a, command.b, command.c, fromBirthList);
    if (!e)
        return;
    // The leading word takes up record[0] and record[1], so the velocity starts at index 2 and
    // record[4] is its z.
    for (int a = 0; a < 3; ++a)
        e->velocity[a] = record[2 + a];
    // Read as unsigned, so the life is never negative and always fits: 100 gives 12, and the
    // largest value, 65535, gives 8191.
    e->life = int16_t(uint16_t(record[4]) / 8);
    e->spread = 0;
    e->spawnCallback = Fx_RandomVelocity;
}

// c indexes the colour list directly, with no row in between, so there is no birth flag or child
// choice to apply.
void RunBeam(Instance* instance, const EffectCommand& command, int32_t)
{
    if (!instance)
        return;
    if (const uint32_t* colour = TableRow(Particle(), &ParticleTables::colours, TABLE_COLOURS, command.c))
        Fx_AddSegmentBeam(instance, command.a, command.b, *colour);
}

void RunLightning(Instance* instance, const EffectCommand& command, int32_t)
{
    Fx_AddLightningFromTable(instance, command.a, command.b, command.c);
}

void RunFlashRing(Instance* instance, const EffectCommand& command, int32_t)
{
    Fx_AddFlashRingFromTable(instance, command.a, command.b, command.c);
}

// Flash ring rows have no birthAllowed field, so the refusal for effect lists is made by kind:
// this one is ignored there, while RunFlashRing makes its ring from either source.
void RunEventFlashRing(Instance* instance, const EffectCommand& command, int32_t fromBirthList)
{
    if (!fromBirthList)
        RunFlashRing(instance, command, 0);
}

void RunScreenTint(Instance*, const EffectCommand& command, int32_t fromBirthList)
{
    if (fromBirthList)
        return;
    const FxTintRow* row = TableRow(Particle(), &ParticleTables::tints, TABLE_TINTS, command.a);
    if (!row)
        return;
    // The three times are cumulative ends, not durations, in 1/256 of a step. A fade-in of 10, a
    // hold of 20 and a fade-out of 5 give 2560, 7680 and 8960.
    const int32_t fadeInEnd = row->fadeIn * 256;
    const int32_t holdEnd = fadeInEnd + row->hold * 256;
    if (FxScreenTint* tint = Fx_AddScreenTint(row->colour, fadeInEnd, holdEnd, holdEnd + row->fadeOut * 256))
        tint->header.time = -1;
}

// The shatter settings of the instance's object (a physical object's effect data, else its data
// block, both one word in), and the extra flags the data asks for.
const ShatterSettings* ShatterSettingsOf(const Instance* instance, int32_t* flags)
{
    // The caller must have checked the instance's object, which is read here without a test. The
    // no-floor flag is taken only from an object's own data, not from physical effect data. It may
    // already be set in flags when the checks below reject the settings and null is returned.
    const Object* object = instance->object;
    const uint8_t* base = nullptr;
    if (object->flags2 & OBJECT2_PHYSICAL) {
        base = HostPointerOf<const uint8_t>(PhysObj_GetEffectData(instance));
    } else if (object->data && Object_Contains(object, object->data.get(), 1)) {
        base = reinterpret_cast<const uint8_t*>(object->data.get());
        if (base[0] & SHATTER_DATA_NO_FLOOR)
            *flags |= SHATTER_NO_FLOOR;
    }
    if (!base || !Object_Contains(object, base, 4 + sizeof(ShatterSettings)) ||
        ConsoleAddressOf(base) % alignof(ShatterSettings) != 0)
        return nullptr;
    return reinterpret_cast<const ShatterSettings*>(base + 4);
}

void RunShatter(Instance* instance, const EffectCommand&, int32_t fromBirthList)
{
    if (fromBirthList || !instance || !Mem_IsValidBlock(instance->object.get()))
        return;
    int32_t flags = 0;
    const ShatterSettings* settings = ShatterSettingsOf(instance, &flags);
    // Drops a no-floor flag picked up from data whose settings were then refused. The shatter
    // itself still goes ahead without settings.
    if (!settings)
        flags = 0;
    Fx_ShatterInstance(instance, 0, nullptr, 0, int32_t(ConsoleAddressOf(settings)), nullptr, nullptr, nullptr, flags);
}

// a is the motor's value and b the duration: a b of 10 gives 10 * 4096 = 40960.
void RunSmallMotor(Instance*, const EffectCommand& command, int32_t)
{
    Gamepad_SetSmallMotor(command.a, command.b * MOTOR_UNIT);
}

void RunLargeMotor(Instance*, const EffectCommand& command, int32_t)
{
    Gamepad_SetLargeMotor(command.a, command.b * MOTOR_UNIT);
}

void RunRumble(Instance* instance, const EffectCommand& command, int32_t)
{
    if (!instance)
        return;
    const int32_t d = Math_Distance(&instance->position, &Camera_GetView()->position);
    // Falls off linearly with the distance from the camera to the instance. With a = 200 at
    // distance 4000, v is 4000 * 200 / 8000 = 100 and the motor gets 150. The added 50 keeps a
    // faint rumble noticeable, while the minimum stops it from exceeding a. From 8000 on, v is
    // zero or negative and the motor is left alone.
    const int32_t v = (RUMBLE_RANGE - d) * command.a / RUMBLE_RANGE;
    if (v > 0)
        Gamepad_SetLargeMotor(std::min<int32_t>(command.a, v + 50), command.b * MOTOR_UNIT);
}

using CommandRun = void(Instance* instance, const EffectCommand& command, int32_t fromBirthList);
// The position in this list is the command's kind, so the order must match EffectCommandKind,
// including the numbers that the enum leaves out.
constexpr std::array<CommandRun*, FXC_KIND_COUNT> COMMANDS = {
    RunNothing,        RunSegmentSparks, RunGlow,         RunGlowRun,        RunNothing,     RunEmitter,
    RunRibbon,         RunColourCycle,   RunGlyphTrigger, RunNothing,        RunWeatherRate, RunWeatherAmount,
    RunQueriedEmitter, RunBeam,          RunLightning,    RunEventFlashRing, RunScreenTint,  RunShatter,
    RunFlashRing,      RunSmallMotor,    RunLargeMotor,   RunRumble,
};
// Checks positions spread over the list, up to the last one, so a dropped entry, which shifts
// those after it, stops the build.
static_assert(COMMANDS[FXC_SEGMENT_SPARKS] == RunSegmentSparks && COMMANDS[FXC_GLOW_RUN] == RunGlowRun &&
              COMMANDS[FXC_EMITTER] == RunEmitter && COMMANDS[FXC_GLYPH_TRIGGER] == RunGlyphTrigger &&
              COMMANDS[FXC_WEATHER_RATE] == RunWeatherRate && COMMANDS[FXC_QUERIED_EMITTER] == RunQueriedEmitter &&
              COMMANDS[FXC_EVENT_FLASH_RING] == RunEventFlashRing && COMMANDS[FXC_SHATTER] == RunShatter &&
              COMMANDS[FXC_FLASH_RING] == RunFlashRing && COMMANDS[FXC_RUMBLE] == RunRumble);

} // namespace

// The four bytes are copied out, so the command may start at any address. The instance may be
// null: functions that need one return early, while weather, motors and the screen tint work
// without it.
void Fx_RunEffectCommand(Instance* instance, const uint8_t* command, int32_t fromBirthList)
{
    if (!command)
        return;
    EffectCommand c;
    std::memcpy(&c, command, sizeof(c));
    if (c.kind < FXC_KIND_COUNT)
        COMMANDS[c.kind](instance, c, fromBirthList);
}

// Expects the head to lie in the object's block and must run once per move, since a second run
// would shift the addresses again. Zero words stay zero because zero means "no table". A negative
// distance works through unsigned wrap-around: -0x100 turns 0x80010000 into 0x8000FF00.
void Fx_RelocateParticleObject(Object* object, int32_t distance)
{
    if (!object || !object->data || !Object_Contains(object, object->data.get(), sizeof(ParticleTables)))
        return;
    auto* words = reinterpret_cast<uint32_t*>(object->data.get());
    for (int32_t i = 0; i < TABLE_COUNT; ++i)
        if (words[i] != 0)
            words[i] += uint32_t(distance);
}

// Everything that can refuse the row is tested before the emitter is requested, and the record is
// linked only after its fields are filled. The returned emitter is therefore already linked, and
// RunQueriedEmitter changes it in place.
FxEmitter* Fx_AddEmitterFromTable(Instance* instance, int32_t r, int32_t segment, int32_t time, int32_t fromBirthList)
{
    Object* particle = Particle();
    const FxEmitterRow* row = TableRow(particle, &ParticleTables::emitters, TABLE_EMITTERS, r);
    if (!row || (fromBirthList && !row->birthAllowed))
        return nullptr;
    Instance* target = Target(instance, row->useChild);
    if (!target)
        return nullptr;
    // Own textures come from the object of the instance the command was given, even when the
    // emitter itself sits on the child.
    Object* textures = row->ownTextures ? instance->object.get() : particle;
    if (!textures)
        return nullptr;
    FxEmitter* e = Fx_AddSegmentEmitter(target, 0);
    if (!e)
        return nullptr;
    e->rate = row->rate;
    e->size = int16_t(row->size);
    e->header.kind = row->kind;
    e->spread = int16_t(row->spread);
    // Zero stands for "not given", so a command cannot ask for segment 0; only a row can. The same
    // holds for the time.
    e->segment = int8_t(segment ? segment : row->segment);
    e->segment2 = int8_t(row->segment2);
    for (int a = 0; a < 3; ++a) {
        e->velocity[a] = row->velocity[a];
        e->accel[a] = row->accel[a];
        e->offset[a] = row->offset[a];
    }
    // The top bytes hold texture indices rather than colour, so they are cut off here and read
    // from the row again further down.
    e->startColour = row->startColour & 0xFFFFFF;
    e->endColour = row->endColour & 0xFFFFFF;
    e->header.time = int16_t(time ? time : row->time);
    e->life = row->life;
    e->startFade = int16_t(row->startFade);
    e->fadeStep = row->fadeStep;
    // Spreads what is left up to 4096 evenly over the life: a start of 1024 and a life of 12 give
    // (4096 - 1024) / 12 = 256. With a life of 0 the step stays -1, which avoids the division.
    if (row->fadeStep == -1 && row->life != 0)
        e->fadeStep = int16_t((4096 - row->startFade) / row->life);
    e->startScale = int16_t(row->startScale);
    e->shrinkRate = int16_t(row->shrinkRate);
    e->wobble = int8_t(row->wobble);
    // The signed reading turns 0xFF into -1, meaning untextured. Other values are one less than
    // the entry to look up, so 2 asks for entry 3.
    const auto entry = int8_t(row->endColour >> 24);
    if (entry != -1) {
        e->texture = Fx_ObjectTexture(textures, int8_t(row->startColour >> 24), entry + 1);
        if (e->texture)
            e->startColour |= reinterpret_cast<const FxTexture*>(e->texture)->colour & TEXTURE_SEMI_BITS;
    }
    if (row->kind == FX_EMIT_CUBE)
        e->particleProcess = Fx_ProcessSegmentParticle;
    if (row->colourMode == 1)
        e->flags |= FX_EMITTER_SPECTRAL_SWAP;
    if (row->fixedVelocity)
        e->flags |= FX_EMITTER_FIXED_VELOCITY;
    // Comes after the texture's bits have been added to the start colour; SwapRedBlue leaves the
    // top byte alone, so they are kept.
    if (row->colourMode == 2 && Blade_IsType6()) {
        e->startColour = SwapRedBlue(e->startColour);
        e->endColour = SwapRedBlue(e->endColour);
    }
    Fx_LinkRecord(&e->header);
    return e;
}

FxColourCycle* Fx_AddColourCycleFromTable(Instance* instance, int32_t r, int32_t b, int32_t c, int32_t fromBirthList)
{
    Object* particle = Particle();
    const FxColourCycleRow* row = TableRow(particle, &ParticleTables::colourCycles, TABLE_COLOUR_CYCLES, r);
    if (!row || (fromBirthList && !row->birthAllowed))
        return nullptr;
    Instance* target = Target(instance, row->useChild);
    if (!target)
        return nullptr;
    // The row's colours: colourCount words of the colour list from its index (one at least).
    const uint32_t* colours = TableRow(particle, &ParticleTables::colours, TABLE_COLOURS, row->colourIndex);
    // Checking the first and the last colour is enough, because the words between them lie in the
    // same block. Index 4 with a count of 3 checks entries 4 and 6.
    const int32_t count = row->colourCount;
    if (!colours ||
        (count > 1 && !TableRow(particle, &ParticleTables::colours, TABLE_COLOURS, row->colourIndex + count - 1)))
        return nullptr;
    const auto period = int32_t(row->period);
    FxColourCycle* cycle = nullptr;
    if (row->mode <= 1) {
        cycle = Fx_AddColourCycle(target, b ? b : row->firstSegment, colours, count, period, row->size, row->size2);
    } else if (row->mode == 2) {
        // The two segments are replaced as a pair: with b = 0 and c = 5 the glow stretches from
        // segment 0 to 5, and the row's first segment is not used.
        const bool own = b == 0 && c == 0;
        cycle = Fx_AddColourCycleRange(target, own ? row->firstSegment : b, own ? row->secondSegment : c, colours,
                                       count, period, row->size);
    } else {
        // From 3 up, the mode is itself the length of the run: mode 4 covers four segments from
        // the row's first. A command with b = 2 and c = 3 instead covers three segments from 2.
        // size serves for both sizes here and size2 is not read.
        const bool given = b != 0 || c != 0;
        cycle = Fx_AddColourCycle(target, given ? b : row->firstSegment, colours, count, period, row->size, row->size);
        if (cycle)
            cycle->segmentCount = uint8_t(given ? c : row->mode);
    }
    // The fades are set only together with a lifetime; otherwise the cycle keeps the timing it was
    // created with.
    if (cycle && row->lifetime > 0) {
        cycle->header.time = int16_t(FramesToMs(row->lifetime));
        cycle->fadeIn = int16_t(FramesToMs(row->fadeIn));
        cycle->fadeOut = int16_t(FramesToMs(row->fadeOut));
    }
    return cycle;
}

FxArc* Fx_AddLightningFromTable(Instance* instance, int32_t r, int32_t s1, int32_t s2)
{
    const FxLightningRow* row = TableRow(Particle(), &ParticleTables::lightning, TABLE_LIGHTNING, r);
    if (!row || row->time == 0)
        return nullptr;
    Instance* target = Target(instance, row->useChild);
    // A null instance is allowed and leaves the arc without a target. Only an instance that lacks
    // the child its row asks for is refused.
    if (instance && !target)
        return nullptr;
    // Works on copies, because the row is shared by every arc made from it and the blade's type
    // can differ next time.
    uint32_t inner = row->innerColour, outer = row->outerColour;
    if (row->colourMode == 1 && Blade_IsType6()) {
        inner = SwapRedBlue(inner);
        outer = SwapRedBlue(outer);
    }
    FxArc* arc = Fx_AddLightningArc(target, int16_t(row->time), row->startPhase, row->phaseStep, row->outerWidth,
                                    row->innerWidth, row->points, row->amplitude, row->jitter, inner, outer);
    const MathVector start = {row->startOffset[0], row->startOffset[1], row->startOffset[2]};
    const MathVector end = {row->endOffset[0], row->endOffset[1], row->endOffset[2]};
    // Both ends hang on the same target, each with its own segment and offset; a zero s1 or s2
    // takes the row's segment.
    Fx_UpdateLightningArc(arc, target, s1 ? s1 : row->firstSegment, &start, target, s2 ? s2 : row->secondSegment, &end,
                          row->localSegment);
    return arc;
}

FxFlashRing* Fx_AddFlashRingFromTable(Instance* instance, int32_t r, int32_t positionSegment, int32_t drawingSegment)
{
    const FxFlashRingRow* row = TableRow(Particle(), &ParticleTables::flashRings, TABLE_FLASH_RINGS, r);
    if (!row)
        return nullptr;
    Instance* target = Target(instance, row->useChild);
    if (!target)
        return nullptr;
    const MathMatrix* m = Fx_SegmentMatrix(target, positionSegment ? positionSegment : row->positionSegment);
    // Without a matrix for the segment, the centre falls back to the target's position. The row's
    // offset is then added along the world axes, not turned with the segment.
    MathVector centre = m ? MathVector{int16_t(m->t[0]), int16_t(m->t[1]), int16_t(m->t[2])} : target->position;
    centre.x = int16_t(centre.x + row->offset[0]);
    centre.y = int16_t(centre.y + row->offset[1]);
    centre.z = int16_t(centre.z + row->offset[2]);
    const int32_t drawSegment = drawingSegment ? drawingSegment : int16_t(row->drawSegment);
    // The row's rate is in whole units, while the ring takes 1/4096 units: 3 becomes 12288. The
    // acceleration is passed on unscaled.
    FxFlashRing* ring = Fx_AddFlashRing(target, &centre, nullptr, drawSegment, row->startRadius, row->endRadius,
                                        row->changeRadius, row->middleOffset, row->outerOffset, row->rate * 4096,
                                        row->rateAccel, row->heights[0], row->heights[1], row->heights[2], row->colour,
                                        row->outerColour, row->displacement, int16_t(row->time), row->ownDepth);
    if (ring)
        ring->centreMode = row->centreMode;
    return ring;
}

// Reads only x and z of the emitter's velocity: x is the greatest horizontal speed and z the
// vertical one. x and y draw separate random factors, so the angle does not alone decide the
// direction. With x = 64, a cosine of 4096, a draw of 2048 and a life of 8, vx is 64 * 2048 / 8 /
// 4096 = 4.
void Fx_RandomVelocity(FxPrim* prim, Instance*, FxEmitter* emitter, FxTracker*)
{
    const int32_t angle = Random_Next() & 4095;
    const int32_t life = emitter->life;
    const int32_t vx = emitter->velocity[0], vz = emitter->velocity[2];
    // A life of 0 (a record's life word below 8) spreads nothing rather than dividing by it.
    prim->vx = int16_t(Fx_Divide((Hasm_Cos(angle) * vx / 4096) * (Random_Next() & 4095), life) / 4096);
    prim->vy = int16_t(Fx_Divide((Hasm_Sin(angle) * vx / 4096) * (Random_Next() & 4095), life) / 4096);
    prim->vz = int16_t(Fx_Divide(vz, life) + Random_Next() % 8);
}

uint32_t Fx_ColourFromTable(int32_t index)
{
    // Indices are 1-based and clamped to the ends of the table. The mask clears the low two bits
    // of each colour channel: index 3 turns 0x7F7F into 0x7C7C, and 9 counts as 6 and gives
    // 0x7C0000.
    const int32_t i = std::clamp(index, 1, int32_t(MONSTER_COLOURS.size())) - 1;
    return MONSTER_COLOURS[size_t(i)] & 0xFFFCFCFC;
}
