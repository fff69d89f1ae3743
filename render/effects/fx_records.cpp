/*
 * Keeps the effects that hold state between steps on one singly linked list, and runs, draws and
 * frees them. A creation function takes a zeroed block, fills it and pushes it at the list's head.
 * Fx_ProcessRecords then calls the process of a record that has one, which ages the effect, spawns
 * an emitter's particles or frees a finished record. Fx_DrawRecords turns visible records of the
 * drawn types into packets and also counts colour cycles down. Emitted particles go to the
 * tracker's lists and live on their own. A time of 0 is how plane fades and colour cycles tell
 * their process to free them.
 */
#include "render/effects/fx_records.h"

#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "platform/api/display.h"
#include "render/effects.h"
#include "render/effects/fx_packets.h"
#include "render/effects/fx_tracker.h"
#include "render/instance_effects.h"
#include "render/effects/ribbons.h"
#include "render/effects/rings.h"
#include "engine/core/translated/hasm_frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t DEFAULT_GLOW_COLOUR = 0xFF8010;
constexpr uint32_t INSTANCE2_HAS_GLOWS = 0x200;
constexpr int32_t TINT_ENTRY = 5;
constexpr int32_t PLANE_FLASH_TIME = 8400;
constexpr uint32_t PLANE_FLASH_COLOUR = 0x20FF40;

struct RecordsState {
    FxRecord* first;
};
RecordsState s_records;

// A record without an owner counts as visible, which is what lets screen tints be drawn.
bool Hidden(const Instance* instance)
{
    return instance && ((instance->flags & INSTANCE_HIDDEN) || (instance->flags2 & INSTANCE2_NOT_DRAWN));
}

void Unlink(FxRecord* record)
{
    // Walks the address of each next pointer rather than the records, so removing the head needs
    // no separate case. A record that was never linked is simply not found and the list stays as
    // it was.
    for (FxRecord** link = &s_records.first; *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            return;
        }
    }
}

int32_t FrameMilliseconds()
{
    // A negative frame time is taken as 0, so the millisecond timers cannot run backwards.
    return std::max(Game_GetTracker()->frameMilliseconds, 0);
}

// The emitter's particle colour, red and blue exchanged in the spectral realm, blended while a
// shift runs.
uint32_t SpectralSwap(uint32_t colour, const GameTracker* game)
{
    const bool shifting = game->shiftProgress != SHIFT_PROGRESS_IDLE;
    if (!shifting && game->plane != 1)
        return colour;
    // Green and the top byte stay in place while the low byte and the third byte trade places:
    // 0x020040F0 becomes 0x02F04000.
    const uint32_t swapped = (colour & 0xFF00FF00) | (colour & 0xFF) << 16 | ((colour >> 16) & 0xFF);
    if (!shifting)
        return swapped;
    // Progress runs in thousandths and the blend weight in 4096ths: 250 gives 1024. In plane 1 the
    // weight is turned round to 3072, so there the mix moves from the swapped colour back to the
    // plain one.
    int32_t e = game->shiftProgress * 4096 / 1000;
    if (game->plane == 1)
        e = 4096 - e;
    return (colour & 0xFF000000) | Fx_BlendColour(colour, swapped, e);
}

// A height added to a new particle's z, driven by the frame count so that particles of one frame
// share it. With a cosine between -4096 and 4096, kind 1 swings from -20 to 60, kind 2 from -10 to
// 30, kind 3 from -7 to 23 and kind 4 from -4 to 12.
int32_t Wobble(int32_t kind)
{
    const int32_t frame = int32_t(Pace_FrameCount());
    switch (kind) {
    case 1:
        return Hasm_Cos(frame * 128) * 40 / 4096 + 20;
    case 2:
        return Hasm_Cos(frame * 256) * 20 / 4096 + 10;
    case 3:
        return Hasm_Cos(frame * 256) * 15 / 4096 + 8;
    case 4:
        return Hasm_Cos(frame * 256) / 512 + 4;
    default: // 0 and any other kind: no wobble
        return 0;
    }
}

// Builds one particle of the emitter at the segment matrix S. spread holds the random range per
// axis, already multiplied by 32, and g is how far the owner has faded, 0 to 4096. When no
// primitive is free the particle is silently dropped.
void MakeParticle(FxEmitter* e, FxTracker* tracker, const MathMatrix* S, const int32_t (&spread)[3], int32_t g)
{
    FxPrim* prim = Fx_TakePrim(tracker);
    if (!prim)
        return;
    const GameTracker* game = Game_GetTracker();
    int32_t pos[3];
    // The random part is 0 to 127 and spread carries a factor of 32, so together they come to just
    // under the full range after the shift by 12. For a cube spread of 20, spread[a] is 640: the
    // random term gives 0 to 19, and taking off half the spread leaves -10 to 9 around the
    // segment.
    for (int a = 0; a < 3; ++a)
        pos[a] = e->offset[a] + S->t[a] + ((Random_Next() & 127) * spread[a] >> 12) - e->spread / 2;
    pos[2] += Wobble(e->wobble);
    prim->x = int16_t(pos[0]);
    prim->y = int16_t(pos[1]);
    prim->z = int16_t(pos[2]);
    int16_t* v[3] = {&prim->vx, &prim->vy, &prim->vz};
    for (int a = 0; a < 3; ++a) {
        // A streak covers the distance back to the segment in its lifetime, whatever velocity
        // flags are set. Otherwise the velocity is used as given or scaled by a random -255 to 256
        // over 4096: an amplitude of 256 yields -15 to 16 per axis.
        if (e->header.kind == FX_EMIT_STREAK)
            *v[a] = int16_t(Fx_Divide(S->t[a] - pos[a], e->life));
        else if (e->flags & FX_EMITTER_FIXED_VELOCITY)
            *v[a] = e->velocity[a];
        else
            *v[a] = int16_t(e->velocity[a] * ((Random_Next() & 511) - 255) / 4096);
    }
    prim->ax = e->accel[0];
    prim->ay = e->accel[1];
    prim->az = e->accel[2];
    prim->sprite.size = prim->sprite.size2 = e->size;
    prim->sprite.scale = 4096;
    prim->life = e->life;
    prim->flags = FXP_QUAD | FXP_COLOUR_FADE | FXP_GLOW;
    uint32_t start = e->startColour;
    if (e->flags & FX_EMITTER_SPECTRAL_SWAP)
        start = SpectralSwap(start, game);
    uint32_t end = e->endColour;
    // A particle of a partly faded owner starts its fade at g and has only the rest to go. With g
    // 1024 and a life of 16 the step is 3072 / 16 = 192 instead of 256, and both colours are
    // scaled to three quarters. The top byte is masked around the scaling because it carries code
    // bits, not colour.
    prim->fade = {int16_t(g), int16_t(g), int16_t(g), int16_t(g)};
    if (g == 0) {
        prim->fadeStep = int16_t(Fx_Divide(4096, e->life));
    } else {
        prim->fadeStep = int16_t(Fx_Divide(4096 - g, e->life));
        start = (start & 0xFF000000) | Fx_ScaleColour(start, 4096 - g);
        end = (end & 0xFF000000) | Fx_ScaleColour(end, 4096 - g);
    }
    prim->startColour = start;
    prim->endColour = end;
    if (e->texture) {
        prim->flags |= FXP_TEXTURED;
        prim->texture = e->texture;
        // The two low bits of the start colour's top byte survive into the packet code, so the
        // colour itself can choose semi-transparency: 0x021800FF turns the textured quad code 0x2C
        // into 0x2E. The untextured branch replaces the whole byte.
        prim->colour = (start & 0x03FFFFFF) | FX_CODE_TEXTURED_QUAD << 24;
    } else {
        prim->colour = Fx_WithCode(start, FX_CODE_FLAT_TRIANGLE);
    }
    if (e->shrinkRate != 0) {
        prim->flags |= FXP_SCALED;
        prim->sprite.scale = e->startScale;
        prim->v3.w = e->shrinkRate;
    }
    // The owner and segment stored here are what SegmentMotion later reads to carry the particle
    // along with the segment.
    if (e->header.kind == FX_EMIT_CUBE) {
        prim->owner = e->header.instance;
        prim->segment = e->segment;
        prim->flags |= FXP_KEEP_MATRIX;
    }
    prim->process = e->particleProcess ? e->particleProcess : Fx_ProcessParticle;
    // Runs after the fields are filled, so the callback can override them. For streaks, the end
    // points and flags below are still written afterwards: they use the callback's position and
    // velocity but discard its flags.
    if (e->spawnCallback)
        e->spawnCallback(prim, e->header.instance, e, tracker);
    if (e->header.kind == FX_EMIT_STREAK) {
        // The line runs from the particle to where one step of its velocity would take it. The
        // flags are assigned rather than added, which drops the quad, texture and scaling bits set
        // above.
        prim->v0 = {prim->x, prim->y, prim->z, 0};
        prim->v1 = {int16_t(prim->x + prim->vx), int16_t(prim->y + prim->vy), int16_t(prim->z + prim->vz), 0};
        prim->flags = FXP_LINE | FXP_GLOW | FXP_WORLD_SPACE;
        Fx_PushPrim(&tracker->list3D, prim);
    } else {
        Fx_AddPrimToList(&tracker->listParticles, prim);
    }
}

// The segment's motion since the previous frame, or false without both matrix sets.
bool SegmentMotion(const FxPrim* prim, int32_t (&d)[3])
{
    // On a false return d is left unset, so callers must not read it.
    const MathMatrix* now = Fx_SegmentMatrix(prim->owner, prim->segment);
    const MathMatrix* before = Fx_SegmentMatrix(prim->owner, prim->segment, true);
    if (!now || !before)
        return false;
    for (int a = 0; a < 3; ++a)
        d[a] = now->t[a] - before->t[a];
    return true;
}

// Moves a kind 0 fade's plane and colour on by one frame. The plane passes through a point above
// the owner that starts 512 units up and sinks with elapsed time: a quarter of the way through,
// the offset is 384. Setting the record's time to 0 makes ProcessPlaneFade free it in the same
// step.
void SweepStep(FxPlaneFade* fade)
{
    const Instance* instance = fade->header.instance;
    int32_t off = 512 - Fx_Divide(fade->elapsed * 512, fade->header.time);
    const int32_t angle = int32_t((Game_GetTime() % 1000) * 4096 / 1000);
    if (fade->elapsed >= fade->header.time) {
        fade->elapsed = fade->header.time;
        off = 512;
        fade->header.time = 0;
    }
    // The normal keeps a fixed tilt from the z axis while its x and y parts turn with angle, once
    // per 1000 units of game time. Each product of two 4.12 values is shifted by 12 to stay 4.12.
    const int32_t tilt = Hasm_Sin(200);
    fade->normal[0] = int16_t(Hasm_Sin(angle) * tilt >> 12);
    fade->normal[1] = int16_t(-(Hasm_Cos(angle) * tilt >> 12));
    fade->normal[2] = int16_t(Hasm_Cos(200));
    // The distance is minus the dot product of the normal and the raised owner position, so the
    // plane equation gives about zero at that point. Without an owner the distance set at creation
    // stays.
    if (instance)
        fade->distance = -(((instance->position.z + off) * fade->normal[2] + fade->normal[1] * instance->position.y +
                            fade->normal[0] * instance->position.x) >>
                           12);
    // A time per colour of 0 cannot cycle: the colour stays.
    if (fade->colours && fade->colourCount >= 2 && fade->perColour > 0) {
        const int32_t per = fade->perColour;
        const int32_t k = fade->elapsed == 0 ? 0 : fade->elapsed / per;
        int32_t f = ((fade->elapsed % (per + 1)) * 4096) / per;
        // Once the last colour is reached the weight is pinned to 4096, and the index stops at
        // colourCount - 2 so that i + 1 stays inside the list. With three colours, i is 0 or 1.
        if (k >= fade->colourCount - 1)
            f = 4096;
        const int32_t i = std::min<int32_t>(k, fade->colourCount - 2);
        fade->colour = Fx_BlendColour(fade->colours[i], fade->colours[i + 1], f);
    }
    fade->elapsed += FrameMilliseconds();
}

void ProcessPlaneFade(FxRecord* record, FxTracker*)
{
    auto* fade = reinterpret_cast<FxPlaneFade*>(record);
    // Catches a fade created with no time, since a request of 1 unit already rounds down to 0 ms.
    // The return matters: the record is gone after the free.
    if (record->time == 0) {
        Fx_FreeRecord(record);
        return;
    }
    if (record->kind == 0) {
        SweepStep(fade);
    } else {
        // Kinds other than 0 only age here; their plane and colour are left alone.
        fade->elapsed = std::min<int32_t>(fade->elapsed + FrameMilliseconds(), record->time);
        if (fade->elapsed >= record->time)
            record->time = 0;
    }
    if (record->time == 0)
        Fx_FreeRecord(record);
}

void ProcessColourCycle(FxRecord* record, FxTracker*)
{
    if (record->time == 0)
        Fx_FreeRecord(record);
}

// elapsed is kept at 16 times the unit of end, hence the division. At a multiplier of 4096 each
// call adds 256 units, so an end of 2560 is reached on the tenth call.
void ProcessScreenTint(FxRecord* record, FxTracker*)
{
    auto* tint = reinterpret_cast<FxScreenTint*>(record);
    tint->elapsed += Game_GetTracker()->frameTimeMultiplier;
    if (tint->elapsed / 16 >= tint->end)
        Fx_FreeRecord(record);
}

void DrawScreenTint(const FxScreenTint* tint, PrimPool* pool, uint32_t* table)
{
    const int32_t t = tint->elapsed / 16;
    uint32_t colour = tint->colour & 0xFFFFFF;
    // With fadeInEnd at 256 and t at 128 the colour is scaled by 2048, half strength. A fadeInEnd
    // of 0 skips this branch and with it the division. Between fadeInEnd and holdEnd the colour is
    // used unscaled.
    if (t < tint->fadeInEnd) {
        colour = Fx_ScaleColour(colour, std::min(4096, t * 4096 / tint->fadeInEnd));
    } else if (t > tint->holdEnd) {
        const int32_t w = Fx_Divide((t - tint->holdEnd) * 4096, tint->end - tint->holdEnd, 4096);
        colour = Fx_ScaleColour(colour, 4096 - w);
    }
    if (!Fx_PoolHasRoom(pool, 7 * 4))
        return;
    // Seven words: the tag, a draw mode, the colour with its code and four corners of a 512 by 240
    // quad. The draw mode travels in the same packet so that the blending is set just before the
    // quad is drawn.
    uint32_t* p = Fx_TakePacket(pool, 7);
    p[1] = 0xE1000600 | ((tint->colour & FX_COLOUR_SUBTRACTIVE) ? 0x40 : 0x20);
    p[2] = Fx_WithCode(colour, FX_CODE_FLAT_QUAD_SEMI);
    p[3] = Fx_XY(0, 0);
    p[4] = Fx_XY(512, 0);
    p[5] = Fx_XY(0, 240);
    p[6] = Fx_XY(512, 240);
    Fx_Link(table, TINT_ENTRY, p);
}

// The particle object's two ready-made emitters.
struct EmitterPreset {
    int16_t size, life, spread;
    int16_t velocity[3];
    int16_t accelZ;
    int8_t rate;
    int16_t time; // preset B's own; preset A takes its caller's
    int32_t textureEntry;
    uint32_t startColour;
};
constexpr EmitterPreset PRESET_A = {14, 10, 20, {256, 256, 256}, -2, 10, 0, 2, 0x021800FF};
constexpr EmitterPreset PRESET_B = {48, 4, 50, {128, 128, 160}, 1, 2, 2, 1, 0x02004960};

FxEmitter* AddPreset(Instance* instance, int32_t segment, const EmitterPreset& preset, int32_t time)
{
    // The object is looked up before the record is allocated, so a missing object leaves nothing
    // to free. The kind stays 0, so particles are spread along the segment's motion.
    Object* particle = Fx_FindObject("particle");
    if (!particle)
        return nullptr;
    FxEmitter* e = Fx_AddSegmentEmitter(instance, segment);
    if (!e)
        return nullptr;
    e->header.time = int16_t(time);
    e->size = preset.size;
    e->life = preset.life;
    e->spread = preset.spread;
    for (int a = 0; a < 3; ++a)
        e->velocity[a] = preset.velocity[a];
    e->accel[2] = preset.accelZ;
    e->rate = preset.rate;
    e->texture = Fx_ObjectTexture(particle, 0, preset.textureEntry);
    e->startColour = preset.startColour;
    e->endColour = 0;
    Fx_LinkRecord(&e->header);
    return e;
}

// A colour or the default glow colour, the inline list when there are two or more.
template <typename R> void SetColours(R* record, const uint32_t* colours, int32_t count)
{
    if (count >= 2 && colours) {
        auto* list = reinterpret_cast<uint32_t*>(record + 1);
        std::memcpy(list, colours, size_t(count) * 4);
        record->colours = list;
        record->colourCount = int16_t(count);
        record->colour = colours[0];
    } else {
        record->colour = colours ? colours[0] : DEFAULT_GLOW_COLOUR;
        record->colourCount = int16_t(count);
    }
}

} // namespace

FxRecord* Fx_FirstRecord()
{
    return s_records.first;
}

void Fx_LinkRecord(FxRecord* record)
{
    record->next = s_records.first;
    s_records.first = record;
}

FxRecord* Fx_NewRecord(uint32_t size, uint8_t type, Instance* instance)
{
    auto* record = static_cast<FxRecord*>(Mem_Alloc(size, MEM_TYPE_FX_RECORD));
    if (!record)
        return nullptr;
    // The creation functions rely on the zeroing: fields they do not set, such as elapsed, the
    // colours pointer and an emitter's kind, start at 0 or null. It also covers the room for an
    // inline colour list.
    std::memset(static_cast<void*>(record), 0, size);
    record->type = type;
    record->instance = instance;
    return record;
}

// Accepts null and records not yet linked. Ribbons release what they hold while their block is
// still valid, so that call must come before Mem_Free.
void Fx_FreeRecord(FxRecord* record)
{
    if (!record)
        return;
    Unlink(record);
    if (record->type == FX_RECORD_RIBBON)
        Fx_ReleaseRibbon(record);
    Mem_Free(record);
}

void Fx_ForgetRecords()
{
    s_records.first = nullptr;
}

// The next pointer is read before the free because the block is gone afterwards. Passing null
// would match the records without an owner, screen tints among them.
void Fx_RemoveInstanceEffects(Instance* instance)
{
    for (FxRecord* r = s_records.first; r;) {
        FxRecord* next = r->next;
        if (r->instance == instance)
            Fx_FreeRecord(r);
        r = next;
    }
}

void Fx_RemoveInstanceType1(Instance* instance)
{
    for (FxRecord* r = s_records.first; r;) {
        FxRecord* next = r->next;
        if (r->instance == instance && r->type == FX_RECORD_EMITTER)
            Fx_FreeRecord(r);
        r = next;
    }
}

// A process may free its own record, so next is saved first; it must not free the record that
// follows, which the loop already holds. Records added during the walk go in at the head and wait
// for the next call.
void Fx_ProcessRecords(FxTracker* tracker)
{
    for (FxRecord* r = s_records.first; r;) {
        FxRecord* next = r->next;
        if (r->process)
            r->process(r, tracker);
        r = next;
    }
}

void Fx_DrawRecords(const MathMatrix* view, uint8_t* workBuffer, PrimPool* pool, uint32_t* table)
{
    for (FxRecord* r = s_records.first; r;) {
        FxRecord* next = r->next;
        if (r->type >= FX_RECORD_DRAWN && !Hidden(r->instance)) {
            switch (r->type) {
            case FX_RECORD_PLANE_FADE:
                Draw_InstancePlaneFadeOf(r->instance, view, workBuffer, pool, table, reinterpret_cast<FxPlaneFade*>(r));
                break;
            case FX_RECORD_COLOUR_CYCLE:
                // The countdown happens only here, so a cycle with a hidden owner does not age. It
                // stops at 0 and not below, because a negative time means unlimited; the process
                // then frees the record.
                if (r->time > 0)
                    r->time = int16_t(std::max(0, r->time - FrameMilliseconds()));
                Draw_InstanceGlowOf(r->instance, view, pool, table, reinterpret_cast<FxColourCycle*>(r));
                break;
            case FX_RECORD_FLASH_RING:
            case FX_RECORD_BEAM:
            case FX_RECORD_HALO:
            case FX_RECORD_ARC:
                Fx_DrawRingRecord(r, view, pool, table);
                break;
            case FX_RECORD_SCREEN_TINT:
                DrawScreenTint(reinterpret_cast<FxScreenTint*>(r), pool, table);
                break;
            default:
                break;
            }
        }
        r = next;
    }
}

void Fx_ShiftRecords(const MathVector* offset)
{
    for (FxRecord* r = s_records.first; r; r = r->next) {
        if (r->type == FX_RECORD_RIBBON)
            Fx_ShiftRibbon(r, offset);
        else if (r->type == FX_RECORD_FLASH_RING)
            Fx_ShiftFlashRing(r, offset);
    }
}

void Fx_RelocateRecordTextures(uint32_t oldAddress, uint32_t newAddress, uint32_t size)
{
    for (FxRecord* r = s_records.first; r; r = r->next) {
        if (r->type != FX_RECORD_EMITTER)
            continue;
        auto* e = reinterpret_cast<FxEmitter*>(r);
        // Keeps the texture's place inside the moved block: with a move from 0x1000 to 0x3000,
        // 0x1040 becomes 0x3040. The unsigned difference wraps, so a move to a lower address works
        // too.
        const uint32_t a = ConsoleAddressOf(e->texture);
        if (e->texture && a >= oldAddress && a <= oldAddress + size)
            e->texture = HostPointerOf<const uint8_t>(a + (newAddress - oldAddress));
    }
}

// The emitter comes back unlinked, so nothing happens until the caller has filled it and passed it
// to Fx_LinkRecord.
FxEmitter* Fx_AddSegmentEmitter(Instance* instance, int32_t segment)
{
    auto* e = reinterpret_cast<FxEmitter*>(Fx_NewRecord(sizeof(FxEmitter), FX_RECORD_EMITTER, instance));
    if (!e)
        return nullptr;
    e->header.process = Fx_ProcessEmitter;
    e->startScale = 4096;
    e->segment = int8_t(segment);
    return e;
}

FxEmitter* Fx_AddEmitterPresetA(Instance* instance, int32_t segment, int32_t time)
{
    return AddPreset(instance, segment, PRESET_A, time);
}

// The second argument is ignored. The lifetime is the preset's own 2 steps.
FxEmitter* Fx_AddEmitterPresetB(Instance* instance, int32_t, int32_t segment)
{
    return AddPreset(instance, segment, PRESET_B, PRESET_B.time);
}

FxEmitter* Fx_AddEmitterFromCommand(Instance* instance, int32_t segment, int32_t faceIndex, int32_t spread,
                                    int32_t rate)
{
    FxEmitter* e = Fx_AddSegmentEmitter(instance, segment);
    if (!e)
        return nullptr;
    // The cube kind and the damped process belong together: the kind makes MakeParticle store the
    // owner and segment that the process needs.
    e->header.kind = FX_EMIT_CUBE;
    e->particleProcess = Fx_ProcessSegmentParticleDamped;
    e->texture = Fx_ObjectTexture(instance->object, 1, faceIndex + 1);
    e->spread = int16_t(spread);
    e->rate = int8_t(rate);
    e->accel[2] = 1;
    e->flags = FX_EMITTER_SPECTRAL_SWAP;
    // A negative time is not counted down, so the emitter stays until it is removed from outside,
    // for example with its owner.
    e->header.time = -1;
    e->shrinkRate = 100;
    e->size = 48;
    e->life = 16;
    e->startColour = 0x020040F0;
    e->endColour = 0;
    e->startFade = e->fadeStep = 5;
    Fx_LinkRecord(&e->header);
    return e;
}

void Fx_ProcessEmitter(FxRecord* record, FxTracker* tracker)
{
    auto* e = reinterpret_cast<FxEmitter*>(record);
    Instance* instance = record->instance;
    const GameTracker* game = Game_GetTracker();
    int32_t count = e->rate;
    if (count < 0)
        count = Random_Next() % count == 0 ? 1 : 0;
    const bool shown = instance && (instance->flags & INSTANCE_DRAWN) && !(instance->flags & INSTANCE_HIDDEN) &&
                       !(instance->flags2 & INSTANCE2_NOT_DRAWN);
    // Both matrix sets are required even for kinds that do not spread along the motion. While one
    // is missing or the owner is not shown, no particles are made, but the lifetime below still
    // runs.
    const MathMatrix* S = Fx_SegmentMatrix(instance, e->segment);
    const MathMatrix* before = Fx_SegmentMatrix(instance, e->segment, true);
    if (shown && S && before && count > 0) {
        int32_t spread[3];
        // The range on each axis reaches from the segment to T plus the spread. If the segment
        // stood 100 units further along an axis in the previous frame and spread is 20, the range
        // is 120 * 32 = 3840 and particles land from -10 to 109, filling the gap between the
        // frames. Without T the range falls back to the cube's.
        const MathMatrix* T = e->header.kind == FX_EMIT_TOWARD || e->header.kind == FX_EMIT_STREAK
                                  ? Fx_SegmentMatrix(instance, e->segment2)
                                  : before;
        for (int a = 0; a < 3; ++a) {
            if (e->header.kind == FX_EMIT_CUBE)
                spread[a] = e->spread * 32;
            else
                spread[a] = T ? (T->t[a] - S->t[a] + e->spread) * 32 : e->spread * 32;
        }
        int32_t g = 0;
        if (instance != game->player)
            g = game->shiftProgress != SHIFT_PROGRESS_IDLE ? Instance_GetPlaneFade(instance) : instance->fade;
        for (int32_t i = 0; i < count; ++i)
            MakeParticle(e, tracker, S, spread, g);
    }
    // Counted after emission, so the last step still emits. The record is freed as soon as the
    // time reaches 0 or passes it, since a stored 0 or less would mean endless.
    if (record->time > 0) {
        record->time = int16_t(record->time - g_Fx.stepCount);
        if (record->time <= 0)
            Fx_FreeRecord(record);
    }
}

// Adds the segment's full motion to the particle before its ordinary step, so it keeps its place
// relative to the segment. Without both matrices it only takes the ordinary step.
void Fx_ProcessSegmentParticle(FxPrim* prim, FxTracker* tracker)
{
    int32_t d[3];
    if (SegmentMotion(prim, d)) {
        prim->x = int16_t(prim->x + d[0]);
        prim->y = int16_t(prim->y + d[1]);
        prim->z = int16_t(prim->z + d[2]);
    }
    Fx_ProcessParticle(prim, tracker);
}

void Fx_ProcessSegmentParticleDamped(FxPrim* prim, FxTracker* tracker)
{
    int32_t d[3];
    if (SegmentMotion(prim, d)) {
        // The particle follows 110/128 of the motion and so trails behind: 100 units become 85.
        for (int32_t& a : d)
            a = a * 110 / 128;
        const int32_t m = std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]);
        if (m != 0) {
            prim->x = int16_t(prim->x + d[0]);
            prim->y = int16_t(prim->y + d[1]);
            prim->z = int16_t(prim->z + d[2]);
        }
        // Fast motion shrinks the particle and stops its z acceleration. With m at 85 the scale
        // loses 127, from 4096 to 3969, and never drops below 0. At 40 or less the z acceleration
        // returns to 1, the value Fx_AddEmitterFromCommand gives.
        if (m > 40) {
            prim->az = 0;
            prim->sprite.scale = int16_t(std::max(0, prim->sprite.scale - 3 * m / 2));
        } else {
            prim->az = 1;
        }
    }
    Fx_ProcessParticle(prim, tracker);
}

FxPlaneFade* Fx_AddPlaneFade(Instance* instance, int32_t time, const uint32_t* colours, int32_t count, int32_t kind)
{
    const uint32_t listBytes = count >= 2 && colours ? uint32_t(count) * 4 : 0;
    auto* fade =
        reinterpret_cast<FxPlaneFade*>(Fx_NewRecord(sizeof(FxPlaneFade) + listBytes, FX_RECORD_PLANE_FADE, instance));
    if (!fade)
        return nullptr;
    fade->header.kind = uint8_t(kind);
    fade->header.process = ProcessPlaneFade;
    // The caller's time counts 1200 to the second and is stored in milliseconds: 1200 becomes
    // 1000. The result has to fit 16 bits.
    fade->header.time = int16_t(time * 1000 / 1200);
    SetColours(fade, colours, count);
    // The time is shared among the gaps between colours, one fewer than the colours: three colours
    // over 1000 ms get 500 each. listBytes being set guarantees a count of at least 2, so the
    // divisor is not 0.
    if (listBytes)
        fade->perColour = int16_t(fade->header.time / (count - 1));
    fade->normal[2] = 4096;
    fade->distance = instance ? -instance->position.z : 0;
    Fx_LinkRecord(&fade->header);
    return fade;
}

void Fx_SetPlaneFlash(Instance* instance, const MathVector* normal, const MathVector* point)
{
    InstanceCutPlane& plane = instance->cutPlane;
    plane.normal = *normal;
    // Chosen so that the point lies on the plane: a normal of (0, 0, 4096) through a point at z
    // 300 gives -300. The shift by 12 takes out the normal's 4.12 scale.
    plane.distance = -((normal->x * point->x + normal->y * point->y + normal->z * point->z) >> 12);
    const uint32_t colour = PLANE_FLASH_COLOUR;
    // Handing over the address of a local is fine because a single colour is copied by value. The
    // 8400 units come to 7000 ms. Kind 1 is added last, so it sits ahead of kind 2 in the list.
    Fx_AddPlaneFade(instance, PLANE_FLASH_TIME, &colour, 1, 2);
    Fx_AddPlaneFade(instance, PLANE_FLASH_TIME, &colour, 1, 1);
}

FxColourCycle* Fx_AddColourCycle(Instance* instance, int32_t firstSegment, const uint32_t* colours, int32_t count,
                                 int32_t period, int32_t size, int32_t size2)
{
    const uint32_t listBytes = count >= 2 && colours ? uint32_t(count) * 4 : 0;
    instance->flags2 |= INSTANCE2_HAS_GLOWS;
    auto* cycle = reinterpret_cast<FxColourCycle*>(
        Fx_NewRecord(sizeof(FxColourCycle) + listBytes, FX_RECORD_COLOUR_CYCLE, instance));
    if (!cycle)
        return nullptr;
    cycle->header.process = ProcessColourCycle;
    cycle->header.time = -1;
    cycle->segmentCount = 1;
    cycle->segmentSpan = 1;
    cycle->firstSegment = int16_t(firstSegment);
    cycle->size = int16_t(size);
    cycle->size2 = int16_t(size2);
    SetColours(cycle, colours, count);
    // With a list, the period is split over the gaps between colours; with a single colour it is
    // kept whole.
    cycle->perColour = int16_t(listBytes ? period * GAME_FRAME_MS / (count - 1) : period * GAME_FRAME_MS);
    Fx_LinkRecord(&cycle->header);
    return cycle;
}

FxColourCycle* Fx_AddColourCycleTimed(Instance* instance, int32_t firstSegment, const uint32_t* colours, int32_t count,
                                      int32_t period, int32_t size, int32_t size2, int32_t frames)
{
    FxColourCycle* cycle = Fx_AddColourCycle(instance, firstSegment, colours, count, period, size, size2);
    if (cycle)
        cycle->header.time = int16_t(frames * GAME_FRAME_MS);
    return cycle;
}

FxColourCycle* Fx_AddColourCycleRange(Instance* instance, int32_t a, int32_t b, const uint32_t* colours, int32_t count,
                                      int32_t period, int32_t size)
{
    // The ends may come in either order: 7 and 3 give a first segment of 3 and a span of 4.
    FxColourCycle* cycle = Fx_AddColourCycle(instance, std::min(a, b), colours, count, period, size, size);
    if (cycle) {
        cycle->segmentCount = 2;
        cycle->segmentSpan = uint8_t(std::abs(b - a));
    }
    return cycle;
}

void Fx_EndColourCycle(FxRecord* record, int32_t frames)
{
    if (frames == 0) {
        Fx_FreeRecord(record);
        return;
    }
    auto* cycle = reinterpret_cast<FxColourCycle*>(record);
    // Replaces whatever time was left, so an unlimited cycle now gets an end, with the fade-out as
    // long as the remaining life. The product has to fit 16 bits.
    cycle->header.time = cycle->fadeOut = int16_t(frames * GAME_FRAME_MS);
}

void Fx_EndColourCycles(Instance* instance, int32_t frames)
{
    for (FxRecord* r = s_records.first; r;) {
        FxRecord* next = r->next;
        if (r->instance == instance && r->type == FX_RECORD_COLOUR_CYCLE)
            Fx_EndColourCycle(r, frames);
        r = next;
    }
}

// The three times are points counted from the start, not durations, and should not decrease: 256,
// 512 and 768 give three equal phases. The tint has no owner, so removing an instance's effects
// leaves it running.
FxScreenTint* Fx_AddScreenTint(uint32_t colour, int32_t fadeInEnd, int32_t holdEnd, int32_t end)
{
    auto* tint = reinterpret_cast<FxScreenTint*>(Fx_NewRecord(sizeof(FxScreenTint), FX_RECORD_SCREEN_TINT, nullptr));
    if (!tint)
        return nullptr;
    tint->header.process = ProcessScreenTint;
    tint->fadeInEnd = fadeInEnd;
    tint->holdEnd = holdEnd;
    tint->end = end;
    tint->colour = colour;
    Fx_LinkRecord(&tint->header);
    return tint;
}
