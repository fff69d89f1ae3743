/*
 * Feeds points to the GTE and carves packets out of the frame's primitive pool for the effect
 * modules. A matrix must be loaded before projecting, and room must be checked before a packet is
 * taken, because taking does no check itself.
 */
#include "render/effects/fx_packets.h"

#include "platform/api/gte.h"
#include "engine/core/translated/hasm_matrix.h"

namespace {

constexpr uint32_t GTE_RTPS = 0x180001;
constexpr uint32_t GTE_RTPT = 0x280030;

void WriteVector(int reg, int32_t x, int32_t y, int32_t z)
{
    Gte_WriteData(Fx_XY(int16_t(x), int16_t(y)), reg);
    Gte_WriteData(uint32_t(int32_t(int16_t(z))), reg + 1);
}

FxScreenPoint Read(int sxy, int sz)
{
    const uint32_t xy = Gte_ReadData(sxy);
    // The casts bring back the sign, so points left of or above the origin stay negative.
    return {int16_t(xy & 0xFFFF), int16_t(xy >> 16), int32_t(Gte_ReadData(sz))};
}

} // namespace

bool Fx_PoolHasRoom(const PrimPool* pool, uint32_t bytes)
{
    // The comparison is strict: a packet ending exactly on the end mark is refused.
    return pool->next.address + bytes < pool->end.address;
}

uint32_t* Fx_TakePacket(PrimPool* pool, uint32_t words)
{
    auto* packet = reinterpret_cast<uint32_t*>(pool->next.get());
    pool->next = pool->next.get() + words * 4;
    pool->count++;
    packet[0] = (words - 1) << 24;
    return packet;
}

void Fx_Link(uint32_t* table, int32_t index, uint32_t* packet)
{
    Gpu_AddPrimitive(&table[index], packet);
}

void Fx_LoadMatrix(const MathMatrix* matrix)
{
    Hasm_SetRotationMatrix(matrix);
    Hasm_SetTranslation(matrix);
}

FxScreenPoint Fx_Project(int32_t x, int32_t y, int32_t z)
{
    WriteVector(GTE_VXY0, x, y, z);
    Gte_Execute(GTE_RTPS);
    return Read(GTE_SXY2, GTE_SZ3);
}

void Fx_ProjectThree(const MathVector* v, FxScreenPoint* out)
{
    WriteVector(GTE_VXY0, v[0].x, v[0].y, v[0].z);
    WriteVector(GTE_VXY1, v[1].x, v[1].y, v[1].z);
    WriteVector(GTE_VXY2, v[2].x, v[2].y, v[2].z);
    Gte_Execute(GTE_RTPT);
    // RTPT leaves its three depths in SZ1 to SZ3, so the depth index runs one ahead of the
    // point's.
    out[0] = Read(GTE_SXY0, GTE_SZ1);
    out[1] = Read(GTE_SXY1, GTE_SZ2);
    out[2] = Read(GTE_SXY2, GTE_SZ3);
}
