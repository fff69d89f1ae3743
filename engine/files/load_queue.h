// The load queue: every file the engine takes from the archive, every queued voice and every
// area directory switch passes through one queue of 40 requests, which Load_Pump advances one
// step at a time on top of the archive reader (engine/archive.h).
//
// Main thread only: the main loop, the synchronous loaders and the wait loops call the pump;
// callbacks run inside it.
#pragma once

#include "engine/core/file_calls.h"
#include "engine/core/debug_flags.h"
#include "engine/core/game_flags.h"
#include "engine/files/archive.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t LOAD_QUEUE_NODES = 40;
constexpr int32_t LOAD_NAME_SIZE = 48;           // 47 characters and the terminator
constexpr uint32_t LOAD_UNSET_WORD = 0xFAFBFCFD; // what an out word holds until the read starts

enum LoadStatus : int16_t {
    LOAD_STATUS_READ = 1,
    LOAD_STATUS_READING = 2,
    LOAD_STATUS_DONE = 4,
    LOAD_STATUS_CHUNKED = 5,
    LOAD_STATUS_CHUNKED_READING = 6,
    LOAD_STATUS_CALLBACK = 7,
    LOAD_STATUS_VOICE = 8,
    LOAD_STATUS_VOICE_PLAYING = 9,
    LOAD_STATUS_DIRECTORY = 10,
    LOAD_STATUS_DIRECTORY_SWITCHING = 11,
};

// The completion callback of a read into memory: the loaded block (null when the request
// failed) and the two arguments given with the request.
using LoadDoneCallback = void (*)(void* destination, void* argument1, void* argument2);

// A request's callback: the completion callback of a read into memory, or the chunk callback
// of a chunked read (memory type 0), whichever the caller gives.
struct LoadCallback {
    LoadDoneCallback done = nullptr;
    BigfileChunkCallback chunk = nullptr;

    LoadCallback() = default;
    LoadCallback(std::nullptr_t) {}
    LoadCallback(LoadDoneCallback callback) : done(callback) {}
    LoadCallback(BigfileChunkCallback callback) : chunk(callback) {}
};

// A node of the static pool. The destination is console memory; the out word receives its
// console address.
struct LoadRequest {
    LoadRequest* next;   // the free list and the queue are singly linked
    int16_t status;      // LoadStatus
    uint8_t relocate;    // apply Bigfile_Relocate when the read ends
    uint8_t lock;        // lock the destination block while it is read, shrink it afterwards
    uint8_t switched;    // a directory switch to the request's directory was queued for it
    uint32_t hash;       // path hash; the voice id of a voice request; 0 for a directory switch
    int32_t directory;   // the area directory the file belongs to
    uint32_t offset;     // from the directory row when the read starts
    void* destination;   // console memory
    uint32_t size;       // bytes
    uint32_t checksum;   // expected sum of the file's words
    int32_t check;       // 1: verify the checksum
    uint32_t memoryType; // MemType; 0 for a chunked read without a destination block
    LoadCallback callback;
    void* argument1;
    void* argument2;
    uint32_t* out; // LOAD_UNSET_WORD when queued, the destination when the read starts
    char name[LOAD_NAME_SIZE];
    int32_t time;        // engine ms: the start of the current phase, then its duration
    const char* refusal; // why it ends without data; null while it may still be served
};

void Load_Init(const char* archivePath, const char* extra);
// Inside a completion callback: why its request ended without data (the text of the queue's
// line about it), null when the request was served.
const char* Load_RefusalReason();
LoadRequest* Load_QueueRequest(const char* path, LoadCallback callback, void* argument1, void* argument2, uint32_t* out,
                               int32_t front);
LoadRequest* Load_QueueReadTyped(const char* path, LoadCallback callback, void* argument1, void* argument2,
                                 uint32_t* out, uint32_t memoryType);
LoadRequest* Load_QueueReadCallback(const char* path, BigfileChunkCallback callback, void* argument1, void* argument2);
LoadRequest* Load_QueueReadForSound(const char* path, LoadCallback callback, void* argument1, void* argument2,
                                    uint32_t* out, uint32_t word);
void Load_ReadIntoSync(const char* path, void* destination, int32_t relocate);
void Load_QueueVoice(uint32_t voiceId);
bool Load_IsVoiceQueued();
void Load_QueueDirectory(const char* areaName);
void Load_CancelDirectory(const char* areaName);
using LoadCancelFunction = void (*)(void* destination, void* argument1, void* argument2);
void Load_CancelFile(const char* path, LoadCancelFunction cancel);
void Load_SetFrontFlag();
void Load_ClearFrontFlag();
int32_t Load_PendingCount(int32_t* out);
int32_t Load_Pump();
// Null (reported) when no node is free.
LoadRequest* Load_TakeNode();
LoadRequest* Load_TakeNodeFront();
void Load_ReleaseHead();
// The head of the queue, null when it is empty.
LoadRequest* Load_Head();
