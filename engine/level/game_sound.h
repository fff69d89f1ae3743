// Game sound at its owners: an instance's object sound block run at the instance with the
// instance's own entry states, sounds played at an instance, and the sounds of a unit's sound
// sources stopped when the unit unloads. Main thread only.
#pragma once

#include <cstdint>

struct Instance;
struct Level;

// The 3-byte entry states an instance keeps in its 20 bytes.
constexpr int32_t INSTANCE_SOUND_ENTRIES = 6;

// Runs the block of the instance's object (when it has one) at the instance: plane-bound by the
// object, in the plane of its spectral bit, blocked by its flags 0x800, enabled by inWater,
// triggered by its flags 2.
void Sound_RunObjectBlock(Instance* instance, int32_t inWater);
// Sound id at the instance's position; the handle, or 0 when it did not start.
int32_t Sound_PlayAt(Instance* instance, int32_t id, int32_t volume, int32_t pitch, int32_t distance);
// Stops the sounds of the instance's object block (loops and periodic ones at once; triggered
// ones finish) and frees their slots: the instance is leaving.
void Sound_StopInstanceSounds(Instance* instance);
// Runs the block of every sound source of the level at the source's position and planes.
void Sound_RunUnitSources(Level* level);
// Stops the sounds of every sound source of the level and frees their slots.
void Sound_StopUnitSources(Level* level);
