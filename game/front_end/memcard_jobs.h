// The memory-card pages' job queue and card state machine: one job at a time over the card
// calls (asynchronous ones through the pending result), and a machine that probes the card
// continuously and walks it through accept, directory, format, create, write and read.
// Main thread only.
#pragma once

#include "platform/api/memory_card.h"

#include <cstdint>

constexpr int32_t MC_DIRECTORY_SIZE = 15;
constexpr int32_t MC_NAME_SIZE = MEMCARD_NAME_SIZE + 1; // 20 characters and the terminator

enum McJobType : int32_t {
    MC_JOB_EXIST = 1,
    MC_JOB_ACCEPT = 2,
    MC_JOB_READ = 3,
    MC_JOB_WRITE = 4,
    MC_JOB_CREATE = 5,
    MC_JOB_DELETE = 6,
    MC_JOB_FORMAT = 7,
    MC_JOB_UNFORMAT = 8,
    MC_JOB_DIRECTORY = 9,
};

enum McJobState : int32_t {
    MC_JOB_IDLE = -1,    // idle or finished
    MC_JOB_WAITING = 0,  // for the card layer's pending result
    MC_JOB_TO_ISSUE = 2, // issued on the next step
};

constexpr int32_t MC_RESULT_NONE = 8; // nothing new from the job

// Card status as the pages see it.
enum McCardStatus : int32_t {
    MC_STATUS_NO_CARD = 0,
    MC_STATUS_UNFORMATTED = 2,
    MC_STATUS_CHECKING = 3,
    MC_STATUS_READY = 4,
    MC_STATUS_BUSY = 5,
};

enum McCardState : int32_t {
    MC_CARD_NO_CARD = 0,
    MC_CARD_UNFORMATTED = 2,
    MC_CARD_ACCEPT = 3,
    MC_CARD_DIRECTORY = 4,
    MC_CARD_READY = 5,
    MC_CARD_FORMAT = 6,
    MC_CARD_UNFORMAT = 7,
    MC_CARD_DELETE = 8,
    MC_CARD_CREATE = 9,
    MC_CARD_WRITE = 10,
    MC_CARD_READ = 11,
    MC_CARD_FAILED = 12,
};

// A directory entry as the pages keep it.
struct McDirEntry {
    char name[MC_NAME_SIZE];
    uint32_t size; // bytes
};

struct McJob {
    int32_t type;   // McJobType
    int32_t state;  // McJobState
    int32_t result; // of the last finished job, a MemCardResult
    int32_t ready;  // the machine has taken the finished job
    // Arguments: channel 0 and byte offset 0 always.
    const char* name;
    uint8_t* buffer;
    int32_t bytes;
    int32_t blocks;
    McDirEntry* entries; // MC_DIRECTORY_SIZE rows
    int32_t* count;
};

struct McCard {
    int32_t lastResult;
    int32_t state;  // McCardState
    int32_t status; // McCardStatus
    int32_t counter;
    McDirEntry* entries;
    int32_t* count;
    McJob* job;
};

// Idle with the type; no result pending.
void McJob_Reset(McJob* job, int32_t type);
// A waiting job is polled, a job to be issued is issued (again when the card layer refused it).
void McJob_Step(McJob* job);

void McCard_Reset(McCard* card, McJob* job, McDirEntry* entries, int32_t* count);
// One step of the machine, once per page call; returns the status.
int32_t McCard_Step(McCard* card);
