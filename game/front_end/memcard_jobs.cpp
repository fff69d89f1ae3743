/*
 * Runs one memory-card job at a time and steers it from a card state machine. McCard_Step takes
 * the finished job's result, turns it into a state and status, starts the job that the state asks
 * for or else a presence probe, and lets McJob_Step issue or poll it. A caller asks for work by
 * filling the job's arguments and setting card->state, then keeps stepping until the status is
 * ready. McJob_Reset and McCard_Reset come first; card and job share the caller's entry table and
 * count.
 */
#include "game/front_end/memcard_jobs.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t CHANNEL = 0;

struct CardRow {
    int32_t state, status;
};
// What a new result 1-7 of the card makes of the machine.
constexpr CardRow RESULT_ROWS[8] = {
    {MC_CARD_ACCEPT, MC_STATUS_CHECKING}, // 0: not used
    {MC_CARD_NO_CARD, MC_STATUS_NO_CARD},
    {1, 1},
    {MC_CARD_ACCEPT, MC_STATUS_CHECKING},
    {MC_CARD_UNFORMATTED, MC_STATUS_UNFORMATTED},
    {MC_CARD_FAILED, 6},
    {MC_CARD_FAILED, 6},
    {MC_CARD_FAILED, 6},
};

void Finish(McJob* job, int32_t result)
{
    job->result = result;
    job->state = MC_JOB_IDLE;
}

void ListDirectory(McJob* job)
{
    MemCardDirEntry found[MC_DIRECTORY_SIZE] = {};
    int32_t count = 0;
    const int32_t result = MemCard_ListDirectory(CHANNEL, "*", found, &count, 0, MC_DIRECTORY_SIZE);
    // Bounds the copy to the 15 rows of both tables, whatever count the call reported.
    count = std::clamp(count, 0, MC_DIRECTORY_SIZE);
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(job->entries[i].name, found[i].name, MEMCARD_NAME_SIZE);
        job->entries[i].name[MEMCARD_NAME_SIZE] = '\0';
        job->entries[i].size = found[i].size;
    }
    *job->count = count;
    Finish(job, result);
}

void Issue(McJob* job)
{
    // Calls that only post their work set this and leave the job waiting; the others finish within
    // this call and return directly.
    int posted = 1;
    switch (job->type) {
    case MC_JOB_EXIST:
        posted = MemCard_Exist(CHANNEL);
        break;
    case MC_JOB_ACCEPT:
        posted = MemCard_Accept(CHANNEL);
        break;
    case MC_JOB_READ:
        posted = MemCard_ReadFile(CHANNEL, job->name, job->buffer, 0, job->bytes);
        break;
    case MC_JOB_WRITE:
        posted = MemCard_WriteFile(CHANNEL, job->name, job->buffer, 0, job->bytes);
        break;
    case MC_JOB_CREATE:
        return Finish(job, MemCard_CreateFile(CHANNEL, job->name, job->blocks));
    case MC_JOB_DELETE:
        return Finish(job, MemCard_DeleteFile(CHANNEL, job->name));
    case MC_JOB_FORMAT:
        return Finish(job, MemCard_Format(CHANNEL));
    case MC_JOB_UNFORMAT:
        return Finish(job, MemCard_Unformat(CHANNEL));
    case MC_JOB_DIRECTORY:
        return ListDirectory(job);
    default:
        return Finish(job, MC_RESULT_NONE);
    }
    // A refused call (a result still pending) stays to be issued.
    if (posted)
        job->state = MC_JOB_WAITING;
}

// Starts a job when the machine holds the finished one; false leaves the machine where it is.
bool Start(McCard* card, int32_t type)
{
    McJob* job = card->job;
    // ready is set once McCard_Step has seen the job idle, so a new job cannot displace one whose
    // result was not taken.
    if (!job->ready || job->state != MC_JOB_IDLE)
        return false;
    job->type = type;
    job->state = MC_JOB_TO_ISSUE;
    return true;
}

} // namespace

void McJob_Reset(McJob* job, int32_t type)
{
    job->type = type;
    job->state = MC_JOB_IDLE;
    job->result = -1;
    job->ready = 0;
}

void McJob_Step(McJob* job)
{
    if (job->state == MC_JOB_WAITING) {
        int32_t command = 0, result = 0;
        if (MemCard_Sync(1, &command, &result) == 1)
            Finish(job, result);
    } else if (job->state == MC_JOB_TO_ISSUE) {
        Issue(job);
    }
}

void McCard_Reset(McCard* card, McJob* job, McDirEntry* entries, int32_t* count)
{
    *card = McCard{};
    // No result from 1 to 7 equals -1, so the first of them counts as new.
    card->lastResult = -1;
    card->state = MC_CARD_ACCEPT;
    card->status = MC_STATUS_CHECKING;
    card->entries = entries;
    card->count = count;
    card->job = job;
    job->entries = entries;
    job->count = count;
}

int32_t McCard_Step(McCard* card)
{
    McJob* job = card->job;
    int32_t r = MC_RESULT_NONE;
    if (job->state == MC_JOB_IDLE) {
        job->ready = 1;
        r = job->result;
    }
    // A repeated result is ignored: while the probe keeps reporting the same missing card, the
    // machine is set only once.
    if (r != card->lastResult && r >= 1 && r <= 7) {
        card->lastResult = r;
        card->state = RESULT_ROWS[r].state;
        card->status = RESULT_ROWS[r].status;
    }
    if (card->state > MC_CARD_READY)
        card->status = MC_STATUS_BUSY;
    // A failure restarts here: result 5 gives MC_CARD_FAILED, which becomes accept and checking in
    // the same step, so status 6 is not returned. It also keeps card->state at 11 or less, within
    // the 12 rows of STEPS.
    if (card->state > MC_CARD_READ) {
        card->state = MC_CARD_ACCEPT;
        card->status = MC_STATUS_CHECKING;
    }
    // The next job of each state, and the state it leads to.
    constexpr struct {
        int32_t job, next;
    } STEPS[] = {{0, 0},
                 {0, 0},
                 {0, 0},
                 {MC_JOB_ACCEPT, MC_CARD_DIRECTORY},
                 {MC_JOB_DIRECTORY, MC_CARD_READY},
                 {0, 0},
                 {MC_JOB_FORMAT, MC_CARD_DIRECTORY},
                 {MC_JOB_UNFORMAT, MC_CARD_DIRECTORY},
                 {MC_JOB_DELETE, MC_CARD_READY},
                 {MC_JOB_CREATE, MC_CARD_WRITE},
                 {MC_JOB_WRITE, MC_CARD_READY},
                 {MC_JOB_READ, MC_CARD_READY}};
    if (card->state == MC_CARD_NO_CARD) {
        if (r == MEMCARD_DONE)
            card->state = MC_CARD_ACCEPT;
    } else if (card->state == MC_CARD_READY) {
        if (r == MEMCARD_DONE)
            card->status = MC_STATUS_READY;
        else if (r == MEMCARD_NEW_CARD)
            card->state = MC_CARD_ACCEPT;
    } else if (card->state >= MC_CARD_ACCEPT && STEPS[card->state].job && Start(card, STEPS[card->state].job)) {
        // The state moves on when the job starts, not when it ends. For a new save, create starts
        // and the state is write; create ends, write starts and the state is ready, but the status
        // stays busy until the write's result arrives.
        card->state = STEPS[card->state].next;
    }
    if (job->ready) {
        // A finished job gives way to a probe, so that the card is watched continuously.
        if (job->state == MC_JOB_IDLE) {
            job->type = MC_JOB_EXIST;
            job->state = MC_JOB_TO_ISSUE;
        }
        McJob_Step(job);
    }
    return card->status;
}
