/*
 * Builds small records in one static byte ring and returns the 32-bit console address of each. A
 * builder gets its bytes from State_ScratchAlloc, mostly by way of Piece; the allocator rounds the
 * size, advances the shared cursor and stamps the sixteenths it enters with the current frame,
 * which is how an early overwrite gets logged. The builder then fills the piece, either by byte
 * offset with the Put helpers or through a record struct, and Address turns the pointer into the
 * returned word. Since the cursor is shared, each record built brings the older ones nearer to
 * being overwritten.
 */
#include "characters/player/scratch_records.h"
#include "engine/core/engine_log.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "world/collision.h"

#include <array>
#include <cstring>
#include <initializer_list>

namespace {

// Static storage starts as zeros, so the ring works before any State_ScratchReset. The alignment
// of bytes, with sizes rounded to 4, keeps every piece on a 4-byte boundary for its word fields.
struct ScratchRing {
    alignas(4) std::array<uint8_t, STATE_SCRATCH_BYTES> bytes;
    // It may rest at STATE_SCRATCH_BYTES after an exact fill; the next non-empty piece then wraps
    // to 0.
    int32_t cursor; // offset of the next piece
    // Frame counter when the cursor last entered each sixteenth; 0 never.
    std::array<uint32_t, STATE_SCRATCH_MARKS> stamps;
};
ScratchRing s_ring;

// 16384 / 16 = 1024 bytes.
constexpr int32_t MARK_BYTES = STATE_SCRATCH_BYTES / STATE_SCRATCH_MARKS;

uint32_t FrameNow()
{
    // Stamps count from 1 so that 0 means a sixteenth never used.
    return Game_GetTracker()->frameCounter + 1;
}

// Each sixteenth that the piece [start, end) enters anew: what it held must be two frames old.
void StampMarks(int32_t start, int32_t end)
{
    const uint32_t now = FrameNow();
    // Rounding up skips a sixteenth that the piece merely continues. A piece [1000, 1036) starts
    // at mark 1 and stamps it, as 1024 < 1036; a following [1036, 1048) starts at mark 2 and
    // stamps nothing.
    for (int32_t mark = (start + MARK_BYTES - 1) / MARK_BYTES; mark * MARK_BYTES < end; ++mark) {
        const uint32_t stamp = s_ring.stamps[mark];
        // A difference of 0 or 1 is reported: a sixteenth entered in frame 10 may be entered again
        // silently from frame 12. The piece is handed out either way.
        if (stamp != 0 && now - stamp < STATE_SCRATCH_MIN_FRAMES)
            EngineLog_Once(ONCE_SCRATCH_WRAP, 0, LOG_GENERAL, "scratch records wrapped within %u frames",
                           STATE_SCRATCH_MIN_FRAMES);
        s_ring.stamps[mark] = now;
    }
}

// The builders write through the result without a null test, so the size asked for must fit the
// ring.
uint8_t* Piece(int32_t bytes)
{
    return static_cast<uint8_t*>(State_ScratchAlloc(bytes));
}

// Keeps the low 16 bits only: 40000 is stored as -25536. The builders rely on this to narrow their
// int32_t arguments.
void Put16(uint8_t* piece, int32_t offset, int32_t value)
{
    const auto half = int16_t(value);
    std::memcpy(piece + offset, &half, 2);
}

void Put32(uint8_t* piece, int32_t offset, uint32_t value)
{
    std::memcpy(piece + offset, &value, 4);
}

// Half-words in a row from offset.
void PutShorts(uint8_t* piece, int32_t offset, std::initializer_list<int32_t> values)
{
    for (int32_t value : values) {
        Put16(piece, offset, value);
        offset += 2;
    }
}

// Writes six bytes and leaves the half-word after them alone, so a caller may place another value
// at offset + 6.
void PutVector(uint8_t* piece, int32_t offset, const MathVector& v)
{
    Put16(piece, offset, v.x);
    Put16(piece, offset + 2, v.y);
    Put16(piece, offset + 4, v.z);
}

// Serves both the returned record and the pointers stored inside records, which therefore take
// four bytes each.
uint32_t Address(const void* pointer)
{
    return ConsoleAddressOf(pointer);
}

// The segment must be one the instance has, since no count is consulted here.
const MathMatrix* SegmentMatrix(const void* block, int32_t segment)
{
    return static_cast<const MathMatrix*>(block) + segment;
}

} // namespace

// The bytes themselves are kept. Forgetting the wrap line lets it be logged again after the reset.
void State_ScratchReset()
{
    s_ring.cursor = 0;
    s_ring.stamps.fill(0);
    EngineLog_Forget(ONCE_SCRATCH_WRAP);
}

void* State_ScratchAlloc(int32_t bytes)
{
    // Rounds up to a multiple of 4: 10 becomes 12, and 12 stays 12.
    const int32_t size = (bytes + 3) & ~3;
    if (size < 0 || size > STATE_SCRATCH_BYTES) {
        EngineLog_Print(LOG_GENERAL, "scratch record of %d bytes refused", bytes);
        return nullptr;
    }
    // A piece is never split across the end. With the cursor at 16380, 12 bytes would reach 16392,
    // so the piece starts at 0 and the last four bytes go unused this time round; ending exactly
    // at 16384 is allowed.
    if (s_ring.cursor + size > STATE_SCRATCH_BYTES)
        s_ring.cursor = 0;
    const int32_t start = s_ring.cursor;
    s_ring.cursor += size;
    StampMarks(start, s_ring.cursor);
    return s_ring.bytes.data() + start;
}

uint32_t State_MakeMsg40003(Instance* target, Instance* source, int32_t amount, int32_t x, int32_t y, int32_t mode)
{
    uint8_t* p = Piece(24);
    Put32(p, 0, Address(target));
    Put32(p, 4, Address(source));
    Put32(p, 8, uint32_t(amount));
    Put32(p, 12, uint32_t(x));
    Put32(p, 16, uint32_t(y));
    Put32(p, 20, uint32_t(mode));
    return Address(p);
}

// The assignment fills the whole struct, so nothing old from the ring remains in its fields.
uint32_t State_MakeAnimEventArgs(Instance* instance, uint32_t event, int32_t value, int32_t kind)
{
    auto* record = reinterpret_cast<AnimEventArgs*>(Piece(sizeof(AnimEventArgs)));
    *record = {instance, event, value, kind};
    return Address(record);
}

uint32_t State_MakeMsg8000008(Instance* instance, int32_t a, int32_t b, int32_t c, int32_t d)
{
    auto* record = reinterpret_cast<Msg8000008Record*>(Piece(sizeof(Msg8000008Record)));
    *record = {instance, {a, b, c, d}};
    return Address(record);
}

// A bytewise snapshot: later changes to info do not reach the record. info must not be null.
uint32_t State_CopyCollision(const CollisionInfo* info)
{
    uint8_t* p = Piece(sizeof(CollisionInfo));
    std::memcpy(p, info, sizeof(CollisionInfo));
    return Address(p);
}

uint32_t State_MakeEntryArgs(int32_t a, int32_t b, int32_t c)
{
    auto* record = reinterpret_cast<EntryArgs*>(Piece(sizeof(EntryArgs)));
    *record = {a, b, c};
    return Address(record);
}

// Only the address is stored, so the data must stay alive for as long as the record is read.
uint32_t State_MakeDataRef(int32_t size, const void* pointer)
{
    auto* record = reinterpret_cast<StateDataRef*>(Piece(sizeof(StateDataRef)));
    record->size = size;
    record->pointer = pointer;
    return Address(record);
}

uint32_t State_MakeHitRecord(Instance* instance, int32_t segment, int32_t a, int32_t b)
{
    uint8_t* p = Piece(sizeof(HitRecord));
    // Without both matrix blocks the position and movement keep the ring's old bytes, while a and
    // b are still written.
    if (instance && instance->matrices && instance->oldMatrices) {
        const MathMatrix* now = SegmentMatrix(instance->matrices, segment);
        const MathMatrix* before = SegmentMatrix(instance->oldMatrices, segment);
        for (int32_t axis = 0; axis < 3; ++axis) {
            Put16(p, 2 * axis, now->t[axis]);
            // Movement is the difference between the two matrices: 120 now and 100 before gives
            // 20. The position takes bytes 0 to 5 and the movement 8 to 13.
            Put16(p, 8 + 2 * axis, now->t[axis] - before->t[axis]);
        }
    }
    Put16(p, 16, a);
    Put16(p, 18, b);
    return Address(p);
}

uint32_t State_MakeMsg1000011(Instance* instance, const MathVector* vector, int32_t value)
{
    uint8_t* p = Piece(12);
    Put32(p, 0, Address(instance));
    if (vector)
        PutVector(p, 4, *vector);
    Put16(p, 10, value);
    return Address(p);
}

// The shorts sit before strength in the record, unlike in the parameter list. Their casts are
// needed because braces refuse a narrowing conversion.
uint32_t State_MakeImpact(Instance* source, Instance* other, int32_t strength, int32_t a, int32_t b)
{
    auto* record = reinterpret_cast<ImpactRecord*>(Piece(sizeof(ImpactRecord)));
    *record = {source, other, int16_t(a), int16_t(b), strength};
    return Address(record);
}

// Both vectors are required. Bytes 10 and 11 stay unwritten between them, and value follows the
// second directly.
uint32_t State_MakeHurtArgs(Instance* instance, const MathVector* first, const MathVector* second, int32_t value)
{
    uint8_t* p = Piece(20);
    Put32(p, 0, Address(instance));
    PutVector(p, 4, *first);
    PutVector(p, 12, *second);
    Put16(p, 18, value);
    return Address(p);
}

uint32_t State_MakeInstancePoint(Instance* instance, int32_t x, int32_t y, int32_t z)
{
    uint8_t* p = Piece(12);
    Put32(p, 0, Address(instance));
    PutVector(p, 4, {int16_t(x), int16_t(y), int16_t(z)});
    return Address(p);
}

// Unlike State_MakeMsg1000011, the vector is required and value sits at 12, not 10.
uint32_t State_MakeMsg1000003(Instance* instance, const MathVector* vector, int32_t value)
{
    uint8_t* p = Piece(16);
    Put32(p, 0, Address(instance));
    PutVector(p, 4, *vector);
    Put16(p, 12, value);
    return Address(p);
}

uint32_t State_MakeInstancePair(Instance* instance, int32_t a, int32_t b)
{
    uint8_t* p = Piece(8);
    Put32(p, 0, Address(instance));
    Put16(p, 4, a);
    Put16(p, 6, b);
    return Address(p);
}

uint32_t State_MakeQuad(Instance* instance, int32_t a, int32_t b)
{
    auto* record = reinterpret_cast<QuadRecord*>(Piece(sizeof(QuadRecord)));
    *record = {instance, a, b, 0};
    return Address(record);
}

uint32_t State_MakeInstanceShorts(Instance* instance, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)
{
    uint8_t* p = Piece(16);
    Put32(p, 0, Address(instance));
    PutShorts(p, 4, {a, b, c, d, e, f});
    return Address(p);
}

// e is stored before the address of d, to fill the half-word at 6; bytes 12 to 15 are not written.
uint32_t State_MakeShortsPtr(int32_t a, int32_t b, int32_t c, const void* d, int32_t e)
{
    uint8_t* p = Piece(16);
    Put16(p, 0, a);
    Put16(p, 2, b);
    Put16(p, 4, c);
    Put16(p, 6, e);
    Put32(p, 8, Address(d));
    return Address(p);
}

uint32_t State_MakeFiveShorts(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    uint8_t* p = Piece(12);
    PutShorts(p, 0, {a, b, c, d, e});
    return Address(p);
}

uint32_t State_MakeMsg800010(const void* target, const void* modeData, int32_t kind, int32_t mode, int32_t a, int32_t b,
                             int32_t c, int32_t d)
{
    uint8_t* p = Piece(28);
    // A null pointer turns its selector to 0 before the selectors are stored, so the record never
    // announces data that was not copied.
    if (!target)
        kind = 0;
    if (!modeData)
        mode = 0;
    PutShorts(p, 0, {kind, mode});
    // Bytes 4 to 11 depend on kind: an address, eight copied bytes or six copied bytes. Any other
    // kind leaves them unwritten.
    if (kind == 1) {
        Put32(p, 4, Address(target));
    } else if (kind == 3) {
        std::memcpy(p + 4, target, 8);
    } else if (kind == 2 || kind == 4) {
        // A position: x and y as a word, then z.
        std::memcpy(p + 4, target, 4);
        std::memcpy(p + 8, static_cast<const uint8_t*>(target) + 4, 2);
    }
    // Any other mode is still stored in the record, but bytes 12 to 19 keep their old contents.
    if (mode == 2)
        std::memcpy(p + 12, modeData, 8);
    // d goes before c here.
    PutShorts(p, 20, {a, b, d, c});
    return Address(p);
}

uint32_t State_MakeGroundProbe(const MathVector* point, int32_t a, int32_t b)
{
    uint8_t* p = Piece(20);
    // The probe starts 25 above the point, so z 100 is stored as 125; b goes before a.
    PutShorts(p, 0, {point->x, point->y, point->z + 25, b, a});
    return Address(p);
}

uint32_t State_MakeDropProbe(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    uint8_t* p = Piece(12);
    PutShorts(p, 0, {a, b, c, d});
    Put32(p, 8, uint32_t(e));
    return Address(p);
}

// The three pointers are stored, not followed, so their targets must outlive the record's use.
// Bytes 24 to 35 are left unwritten.
uint32_t State_MakeWallProbe(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, const void* point,
                             const void* first, const void* second)
{
    uint8_t* p = Piece(36);
    PutShorts(p, 0, {a, b, c, d, e, f});
    Put32(p, 12, Address(point));
    Put32(p, 16, Address(first));
    Put32(p, 20, Address(second));
    return Address(p);
}

uint32_t State_MakeGroundCheck(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t slopeLimit)
{
    uint8_t* p = Piece(12);
    PutShorts(p, 0, {a, b, c, d, e, slopeLimit});
    return Address(p);
}

// A null vector leaves move or turn with the ring's old bytes.
uint32_t State_MakePlatformArgs(Instance* platform, int32_t value, const MathVector* first, const MathVector* second)
{
    auto* record = reinterpret_cast<PlatformArgs*>(Piece(sizeof(PlatformArgs)));
    record->platform = platform;
    record->segment = int16_t(value);
    if (first)
        record->move = *first;
    if (second)
        record->turn = *second;
    return Address(record);
}

// a is stored apart from b, c and d, at 24 with e, f and g after it. Bytes 6 to 23 and 32 to 39
// are not written.
uint32_t State_MakePushArgs(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g)
{
    uint8_t* p = Piece(40);
    PutShorts(p, 0, {b, c, d});
    PutShorts(p, 24, {a, e, f, g});
    return Address(p);
}

uint32_t State_MakeWaterCheck(int32_t flag, const void* point, int32_t a, int32_t b, int32_t c)
{
    uint8_t* p = Piece(24);
    PutShorts(p, 0, {flag, a, b, c});
    Put32(p, 8, Address(point));
    return Address(p);
}

// Only the first 8 of the 44 bytes are filled.
uint32_t State_MakeClingProbe(int32_t a, int32_t b, int32_t c, int32_t d)
{
    uint8_t* p = Piece(44);
    PutShorts(p, 0, {a, b, c, d});
    return Address(p);
}

uint32_t State_MakePosition(int32_t x, int32_t y, int32_t z)
{
    uint8_t* p = Piece(8);
    PutVector(p, 0, {int16_t(x), int16_t(y), int16_t(z)});
    return Address(p);
}

// Reserves three words but sets only the first.
uint32_t State_MakeTriple(int32_t a)
{
    uint8_t* p = Piece(12);
    Put32(p, 0, uint32_t(a));
    return Address(p);
}
