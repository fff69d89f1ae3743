// The local connection to the presence service's desktop client, as the Unix domain socket the
// client opens on Linux ($XDG_RUNTIME_DIR, else $TMPDIR, else /tmp, then "discord-ipc-N" for N 0
// to 9, also under the Flatpak and Snap sub-folders), and the below-normal thread that talks to
// it. Writes never raise SIGPIPE: a client that quits only fails the write.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t PRESENCE_PIPE_COUNT = 10;

// The first socket that accepts a connection, or -1.
int32_t PresencePipe_Open();
void PresencePipe_Close(int32_t pipe);
// Bytes that wait to be read; -1 when the connection failed or the client closed it.
int32_t PresencePipe_BytesWaiting(int32_t pipe);
// Exactly length bytes (waiting at most a second for them); 0 on a failure or a short read.
int32_t PresencePipe_Read(int32_t pipe, uint8_t* destination, size_t length);
// All of the bytes; 0 on a failure (a write of 0 bytes fails too).
int32_t PresencePipe_Write(int32_t pipe, const uint8_t* bytes, size_t length);
// Starts the body on a thread of its own at below-normal priority and lets it go; 0 when it
// cannot be started.
int32_t PresencePipe_StartThread(int (*body)(void*), void* data);
// Milliseconds of a steady clock, and a sleep, for the thread's pacing.
uint64_t PresencePipe_Ticks();
void PresencePipe_Sleep(uint32_t milliseconds);
