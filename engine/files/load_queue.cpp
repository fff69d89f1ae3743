/*
 * Takes nodes from a fixed pool, links them into a list and works on the one at its head, so the
 * requests share the archive reader one after another. Load_Pump dispatches on the head's status:
 * a start step hands the request to the reader and moves the status on, and later calls poll until
 * the reader is no longer busy. The node then returns to the free list, by way of a separate
 * callback step when a completion callback was given. Load_Init must run before anything is
 * queued, because it builds the free list.
 */
#include "engine/files/load_queue.h"
#include "engine/core/engine_log.h"

#include "engine/core/fatal_error.h"
#include "engine/core/font.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/core/sound_calls.h"
#include "engine/core/extras_calls.h"
#include "platform/api/cd.h"
#include "platform/console_ptr.h"
#include "engine/core/render_calls.h"

#include <array>
#include <cstdio>

namespace {

// Free and queued nodes are chained through the same next field, so a node can be in one of the
// two lists at a time. The tail is null exactly when the head is.
struct LoadQueueState {
    std::array<LoadRequest, LOAD_QUEUE_NODES> nodes;
    LoadRequest* free;
    LoadRequest* head;
    LoadRequest* tail;
    int32_t count;
    bool front;               // the next queued read goes to the front
    int32_t requestDirectory; // the area directory that new requests belong to
    const char* refusal;      // while a callback runs: why its request ended without data
};
LoadQueueState s_loadQueue;

// True for the statuses whose work has not reached the reader or the voice player yet. Such a head
// can still be held back or have another request put before it.
bool NotStarted(int16_t status)
{
    return status == LOAD_STATUS_READ || status == LOAD_STATUS_CHUNKED || status == LOAD_STATUS_VOICE ||
           status == LOAD_STATUS_DIRECTORY;
}

// Takes a node off the free list without linking it into the queue; the two Load_TakeNode
// functions do that.
LoadRequest* TakeFree()
{
    LoadRequest* node = s_loadQueue.free;
    if (!node) {
        Debug_FatalError("CD ERROR: too many queue entries\n");
        return nullptr;
    }
    // The free list has to step on before the reset below, which clears the node's next. The reset
    // also gives callers zeroed fields, so they set just what differs.
    s_loadQueue.free = node->next;
    *node = LoadRequest{};
    ++s_loadQueue.count;
    return node;
}

// The caller passes the node's predecessor, null for the head, because the list has no back links.
// When the last remaining node goes, head and tail both become null.
void Unlink(LoadRequest* node, LoadRequest* before)
{
    if (before)
        before->next = node->next;
    else
        s_loadQueue.head = node->next;
    if (s_loadQueue.tail == node)
        s_loadQueue.tail = before;
    // The node's other fields keep their old values until TakeFree hands it out again, but a
    // caller that needs them after a release copies the request first.
    node->status = LOAD_STATUS_DONE;
    node->next = s_loadQueue.free;
    s_loadQueue.free = node;
    --s_loadQueue.count;
}

// Reads the queue takes the front flag for.
LoadRequest* QueueRead(const char* path, LoadCallback callback, void* argument1, void* argument2, uint32_t* out,
                       uint32_t memoryType)
{
    // The flag is used up by one read: after Load_SetFrontFlag the first read goes to the front
    // and the next one to the back, unless the flag is set again.
    const bool front = s_loadQueue.front;
    s_loadQueue.front = false;
    LoadRequest* node = Load_QueueRequest(path, callback, argument1, argument2, out, front);
    if (!node)
        return nullptr;
    node->memoryType = memoryType;
    node->lock = 1;
    // Memory type 0 means no block is allocated for the file, so its data goes through the chunk
    // callback instead.
    node->status = memoryType ? LOAD_STATUS_READ : LOAD_STATUS_CHUNKED;
    return node;
}

// Waits for the whole queue, not for one request: whatever was queued earlier, and whatever
// callbacks add meanwhile, is finished too.
void PumpUntilEmpty()
{
    while (Load_Pump() != 0) {
    }
}

int32_t Now()
{
    return static_cast<int32_t>(Game_GetTime());
}

// A request that cannot be served ends as a finished one with no data: the out word and the
// completion callback get null, a chunked read's callback one empty last chunk, so that no
// caller waits for it forever.
void EndWithoutData(LoadRequest* request, const char* why)
{
    EngineLog_Print(LOG_LOAD, "%s: %s; the request ends without data", request->name, why);
    // Kept in the node because the callback runs on a later pump; RunCallback then publishes it
    // for Load_RefusalReason.
    request->refusal = why;
    if (request->out)
        *request->out = 0;
    if (request->status == LOAD_STATUS_READ || request->status == LOAD_STATUS_READING) {
        // Memory type 0 here marks a destination supplied by the caller of Load_ReadIntoSync,
        // which is not the queue's to free.
        if (request->destination && request->memoryType != 0)
            Mem_Free(request->destination);
        request->destination = nullptr;
        // The request passes through the callback step with a null destination, so RunCallback has
        // no block to unlock.
        request->relocate = 0;
        if (request->callback.done) {
            request->status = LOAD_STATUS_CALLBACK;
            return;
        }
        Load_ReleaseHead();
        return;
    }
    // The copy is needed because the release puts the node on the free list, where a read queued
    // by the callback could take and reset it.
    const LoadRequest chunked = *request;
    Load_ReleaseHead();
    if (chunked.callback.chunk)
        chunked.callback.chunk(nullptr, 0, 1, chunked.argument1, chunked.argument2);
    if (chunked.callback.chunk == Vram_UploadLoadedImage)
        Vram_FreeLoadBuffer(nullptr, chunked.argument1, chunked.argument2);
}

// A lookup that failed: the first time outside the request's own directory, a switch to it
// goes to the front and the request is retried after it; a miss in its own directory ends it.
void Missed(LoadRequest* request)
{
    // The switched mark limits a request to one directory switch. Without it, a switch that failed
    // to make the directory current would be queued again after each miss.
    if (request->directory == Bigfile_GetCurrentDirectory() || request->switched) {
        EndWithoutData(request, "the file is not in its directory");
        return;
    }
    // The missed request is still unstarted at the head, so the new node lands before it. Once the
    // switch is released, the request is the head again and its lookup is repeated.
    LoadRequest* directory = Load_TakeNodeFront();
    if (!directory) {
        EndWithoutData(request, "no node for its directory switch");
        return;
    }
    std::snprintf(directory->name, sizeof(directory->name), "(%d)", request->directory);
    directory->directory = request->directory;
    directory->hash = 0;
    directory->status = LOAD_STATUS_DIRECTORY;
    request->switched = 1;
}

// On a miss the status stays LOAD_STATUS_READ, which is what lets the same request start again
// after a directory switch.
void StartRead(LoadRequest* request)
{
    request->time = Now();
    Bigfile_StartRead(request);
    if (Bigfile_LastReadFailed()) {
        Missed(request);
        return;
    }
    request->status = LOAD_STATUS_READING;
    if (request->lock)
        Mem_LockBlock(request->destination);
    // The address is published when the read starts, not when it ends, so a changed out word does
    // not mean that the data has arrived.
    if (request->out)
        *request->out = ConsoleAddressOf(request->destination);
}

// Polled on each pump. The failure test comes before the busy test because a failed transfer keeps
// the reader busy until it is aborted; in the other order the request would wait forever.
void FinishRead(LoadRequest* request)
{
    if (Bigfile_TransferFailed()) {
        Bigfile_AbortRead();
        EndWithoutData(request, "the read failed");
        return;
    }
    if (Bigfile_IsBusy())
        return;
    // Turns the start time into a duration: a read started at 5000 and finished at 5120 leaves
    // 120.
    request->time = Now() - request->time;
    if (request->relocate) {
        const uint32_t header = Bigfile_Relocate(request->destination, request->size);
        if (!header) {
            EndWithoutData(request, "its relocation table does not fit the file or points outside it");
            return;
        }
        // Relocation returns the size of the header it no longer needs, and that part of the block
        // goes back to the pool. A block the queue did not lock is left at its full size.
        if (request->lock)
            Mem_Shrink(request->destination, header);
        request->relocate = 0;
    }
    // With a callback the block stays locked until RunCallback; otherwise it is unlocked here and
    // the request is over.
    if (request->callback.done) {
        request->status = LOAD_STATUS_CALLBACK;
        return;
    }
    if (request->lock)
        Mem_UnlockBlock(request->destination);
    Load_ReleaseHead();
}

// The read buffers are allocated before the lookup, so a miss has to free them again before the
// request is retried or ended.
void StartChunkedRead(LoadRequest* request)
{
    request->destination = Bigfile_AllocReadBuffers();
    request->time = Now();
    Bigfile_ReadToBuffer(request);
    if (Bigfile_LastReadFailed()) {
        Bigfile_FreeReadBuffers();
        request->destination = nullptr;
        Missed(request);
        return;
    }
    request->status = LOAD_STATUS_CHUNKED_READING;
}

void FinishChunkedRead(LoadRequest* request)
{
    if (Bigfile_TransferFailed()) {
        Bigfile_AbortRead();
        Bigfile_FreeReadBuffers();
        EndWithoutData(request, "the read failed");
        return;
    }
    if (Bigfile_IsBusy())
        return;
    request->time = Now() - request->time;
    // The callback and its arguments are still needed after the release, hence the copy. The
    // sectors themselves were already delivered while the reader was running.
    const LoadRequest done = *request;
    Load_ReleaseHead();
    Bigfile_FreeReadBuffers();
    if (done.callback.chunk == Vram_UploadLoadedImage)
        Vram_FreeLoadBuffer(done.destination, done.argument1, done.argument2);
}

// Releases the request before calling back, so the callback may queue reads or even pump the queue
// without this request being run a second time.
void RunCallback(LoadRequest* request)
{
    const LoadRequest done = *request;
    Load_ReleaseHead();
    if (done.lock && done.destination)
        Mem_UnlockBlock(done.destination);
    // The first read the callback queues goes ahead of waiting requests, so a follow-up file comes
    // next. The flag is cleared afterwards in case the callback queued nothing.
    s_loadQueue.front = true;
    s_loadQueue.refusal = done.refusal;
    if (done.callback.done)
        done.callback.done(done.destination, done.argument1, done.argument2);
    s_loadQueue.refusal = nullptr;
    s_loadQueue.front = false;
}

// A failed switch is logged and aborted but still releases its node, so the requests behind it go
// on and look their files up in whatever directory is current.
void FinishDirectory(LoadRequest* request)
{
    if (Bigfile_TransferFailed()) {
        EngineLog_Print(LOG_LOAD, "%s: the directory read failed", request->name);
        Bigfile_AbortRead();
    }
    if (Bigfile_IsBusy())
        return;
    request->time = Now() - request->time;
    Load_ReleaseHead();
}

} // namespace

const char* Load_RefusalReason()
{
    return s_loadQueue.refusal;
}

void Load_Init(const char* archivePath, const char* extra)
{
    Mods_OnBigfileOpen(archivePath, extra);
    // Chains the nodes in array order: node 0 points to node 1, and so on up to node 39, which
    // ends the list with null.
    for (int32_t i = 0; i < LOAD_QUEUE_NODES; ++i) {
        s_loadQueue.nodes[i] = LoadRequest{};
        s_loadQueue.nodes[i].next = i + 1 < LOAD_QUEUE_NODES ? &s_loadQueue.nodes[i + 1] : nullptr;
    }
    s_loadQueue.free = &s_loadQueue.nodes[0];
    s_loadQueue.head = nullptr;
    s_loadQueue.tail = nullptr;
    s_loadQueue.count = 0;
    s_loadQueue.front = false;
    s_loadQueue.requestDirectory = 0;
}

// Fills in everything but the status, which stays 0. The caller must set one before the next pump,
// or Load_Pump drops the request as unknown.
LoadRequest* Load_QueueRequest(const char* path, LoadCallback callback, void* argument1, void* argument2, uint32_t* out,
                               int32_t front)
{
    LoadRequest* node = front ? Load_TakeNodeFront() : Load_TakeNode();
    if (!node)
        return nullptr;
    std::snprintf(node->name, sizeof(node->name), "%s", path);
    node->hash = Bigfile_HashPath(path);
    // A pending directory applies to one request and is then cleared; later requests fall back to
    // the directory last queued with Load_QueueDirectory.
    if (const int32_t pending = Bigfile_GetPendingDirectory()) {
        node->directory = pending;
        Bigfile_SetPendingDirectory(0);
    } else {
        node->directory = s_loadQueue.requestDirectory;
    }
    node->check = 1;
    node->callback = callback;
    node->argument1 = argument1;
    node->argument2 = argument2;
    node->out = out;
    if (out)
        *out = LOAD_UNSET_WORD;
    return node;
}

LoadRequest* Load_QueueReadTyped(const char* path, LoadCallback callback, void* argument1, void* argument2,
                                 uint32_t* out, uint32_t memoryType)
{
    LoadRequest* node = QueueRead(path, callback, argument1, argument2, out, memoryType);
    if (node)
        node->relocate = 1;
    return node;
}

LoadRequest* Load_QueueReadCallback(const char* path, BigfileChunkCallback callback, void* argument1, void* argument2)
{
    return QueueRead(path, callback, argument1, argument2, nullptr, 0);
}

LoadRequest* Load_QueueReadForSound(const char* path, LoadCallback callback, void* argument1, void* argument2,
                                    uint32_t* out, uint32_t word)
{
    // Only the low byte is the memory type: 0x1205 gives type 0x05.
    return QueueRead(path, callback, argument1, argument2, out, word & 0xFF);
}

void* Load_FileSync(const char* path, uint32_t memoryType)
{
    uint32_t block = 0;
    if (!QueueRead(path, nullptr, nullptr, nullptr, &block, memoryType))
        return nullptr;
    PumpUntilEmpty();
    // The word is still unset if the read never started, and is then reported as null rather than
    // turned into a pointer.
    return block == LOAD_UNSET_WORD ? nullptr : HostPointerOf<void>(block);
}

// The destination belongs to the caller: lock and memory type stay 0, so the queue neither locks,
// shrinks nor frees it.
void Load_ReadIntoSync(const char* path, void* destination, int32_t relocate)
{
    LoadRequest* node = Load_QueueRequest(path, nullptr, nullptr, nullptr, nullptr, 0);
    if (!node)
        return;
    node->destination = destination;
    node->relocate = relocate != 0;
    node->status = LOAD_STATUS_READ;
    PumpUntilEmpty();
}

void Load_QueueVoice(uint32_t voiceId)
{
    LoadRequest* node = Load_TakeNode();
    if (!node)
        return;
    node->status = LOAD_STATUS_VOICE;
    node->hash = voiceId;
    std::snprintf(node->name, sizeof(node->name), "voice");
}

bool Load_IsVoiceQueued()
{
    for (const LoadRequest* node = s_loadQueue.head; node; node = node->next)
        if (node->status == LOAD_STATUS_VOICE || node->status == LOAD_STATUS_VOICE_PLAYING)
            return true;
    return false;
}

void Load_QueueDirectory(const char* areaName)
{
    LoadRequest* node = Load_TakeNode();
    if (!node)
        return;
    node->directory = Bigfile_HashName(areaName);
    // Takes effect at queueing time, before the switch itself has run, so files queued after this
    // call already belong to the new area.
    s_loadQueue.requestDirectory = node->directory;
    node->status = LOAD_STATUS_DIRECTORY;
    node->hash = 0;
    std::snprintf(node->name, sizeof(node->name), "dir %s", areaName);
}

void Load_CancelDirectory(const char* areaName)
{
    if (!s_loadQueue.head)
        return;
    const int32_t id = Bigfile_HashName(areaName);
    // The search begins at the second node, so a switch at the head, which may already be under
    // way, is not cancelled. Just the first match is removed.
    for (LoadRequest *before = s_loadQueue.head, *node = before->next; node; before = node, node = node->next) {
        if (node->status == LOAD_STATUS_DIRECTORY && node->directory == id) {
            Unlink(node, before);
            return;
        }
    }
}

// Removes the first request with this path hash. Its completion callback is not run; the cancel
// function gets the destination and arguments instead, so that the caller can clean up.
void Load_CancelFile(const char* path, LoadCancelFunction cancel)
{
    const uint32_t hash = Bigfile_HashPath(path);
    for (LoadRequest *before = nullptr, *node = s_loadQueue.head; node; before = node, node = node->next) {
        if (node->hash != hash)
            continue;
        if (node == s_loadQueue.head)
            Bigfile_AbortRead();
        if (node->status == LOAD_STATUS_CHUNKED_READING)
            Bigfile_FreeReadBuffers();
        if (cancel)
            cancel(node->destination, node->argument1, node->argument2);
        Unlink(node, before);
        return;
    }
}

void Load_SetFrontFlag()
{
    s_loadQueue.front = true;
}

void Load_ClearFrontFlag()
{
    s_loadQueue.front = false;
}

int32_t Load_PendingCount(int32_t* out)
{
    if (out)
        *out = s_loadQueue.count;
    return s_loadQueue.count;
}

// One call does at most one step for the head and returns the number of requests left, 0 when the
// queue is empty.
int32_t Load_Pump()
{
    Port_CdPoll();
    LoadRequest* head = s_loadQueue.head;
    if (!head)
        return 0;
    if (Game_GetTracker()->debugFlags & DEBUG_CD_LOG)
        Font_Print("%s status %d\n", head->name, head->status);
    // The hold stops new work from starting, while a request already under way is still polled to
    // its end.
    if ((Game_GetTracker()->gameFlags & GAME_FLAG_HOLD_LOADS) && NotStarted(head->status))
        return s_loadQueue.count;
    switch (head->status) {
    case LOAD_STATUS_READ:
        StartRead(head);
        break;
    case LOAD_STATUS_READING:
        FinishRead(head);
        break;
    case LOAD_STATUS_CHUNKED:
        StartChunkedRead(head);
        break;
    case LOAD_STATUS_CHUNKED_READING:
        FinishChunkedRead(head);
        break;
    case LOAD_STATUS_CALLBACK:
        RunCallback(head);
        break;
    case LOAD_STATUS_VOICE:
        head->status = LOAD_STATUS_VOICE_PLAYING;
        Voice_Queue(head->hash, 0);
        break;
    case LOAD_STATUS_VOICE_PLAYING:
        if (!Voice_IsPlaying()) {
            // The CD is reset after the voice ends and before the next request can use the reader.
            Bigfile_ResetCd();
            Load_ReleaseHead();
        }
        break;
    case LOAD_STATUS_DIRECTORY:
        head->time = Now();
        if (!Bigfile_SwitchDirectory(head->directory))
            Debug_FatalError("Could not read directory hash %d\n", head->directory);
        head->status = LOAD_STATUS_DIRECTORY_SWITCHING;
        break;
    case LOAD_STATUS_DIRECTORY_SWITCHING:
        FinishDirectory(head);
        break;
    default:
        EngineLog_Print(LOG_LOAD, "%s has unknown status %d; it is dropped", head->name, head->status);
        Load_ReleaseHead();
        break;
    }
    return s_loadQueue.count;
}

LoadRequest* Load_TakeNode()
{
    LoadRequest* node = TakeFree();
    if (!node)
        return nullptr;
    if (s_loadQueue.tail)
        s_loadQueue.tail->next = node;
    else
        s_loadQueue.head = node;
    s_loadQueue.tail = node;
    return node;
}

// An unstarted head is overtaken, a started one is not, since the pump must keep polling it. With
// A reading and B waiting, adding X gives A, X, B, and adding Y after that gives A, Y, X, B.
LoadRequest* Load_TakeNodeFront()
{
    LoadRequest* node = TakeFree();
    if (!node)
        return nullptr;
    LoadRequest* head = s_loadQueue.head;
    if (!head) {
        s_loadQueue.head = node;
        s_loadQueue.tail = node;
    } else if (NotStarted(head->status)) {
        node->next = head;
        s_loadQueue.head = node;
    } else {
        node->next = head->next;
        head->next = node;
        // When the started head was the sole entry, the new node is also the last one; otherwise a
        // later Load_TakeNode would append behind the wrong node.
        if (s_loadQueue.tail == head)
            s_loadQueue.tail = node;
    }
    return node;
}

void Load_ReleaseHead()
{
    if (s_loadQueue.head)
        Unlink(s_loadQueue.head, nullptr);
}

LoadRequest* Load_Head()
{
    return s_loadQueue.head;
}
