// The character state machine: messages and their queues, the sections of a character, each
// with the state handler that drains its queue once a frame, and the switch protocol between
// handlers (entry message, exit messages, runs of the old handler). Also the character calls of
// the camera, which go to the player or to the monster side by the instance's kind.
// Main thread only.
#pragma once

#include "world/character_calls.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct Instance;
struct GameTracker;
struct CharacterState;

struct Message {
    uint32_t id;
    uint32_t data; // a value, or the address of a scratch or engine record
};
static_assert(sizeof(Message) == 8);

constexpr int32_t MESSAGE_QUEUE_SLOTS = 16;
constexpr int32_t MESSAGE_QUEUE_MASK = MESSAGE_QUEUE_SLOTS - 1;

// A ring of 16 slots holding at most 15 messages: empty when head equals tail.
struct MessageQueue {
    int32_t head; // the next message to take
    int32_t tail; // the next free slot
    std::array<Message, MESSAGE_QUEUE_SLOTS> entries;
};
static_assert(sizeof(MessageQueue) == 8 + 8 * MESSAGE_QUEUE_SLOTS);

// mode 1: the once-a-frame run by the owner's frame; 0: a run made by a switch.
using StateHandler = void(CharacterState* state, int32_t section, int32_t mode);

struct StateSection {
    StateHandler* handler;
    MessageQueue queue;    // this frame's messages
    MessageQueue deferred; // moved into queue at the start of the next frame
    int32_t stateValue0;   // per-state values, carried along when one section follows another
    int32_t stateValue1;
};

constexpr int32_t CHARACTER_MAX_SECTIONS = 3;

struct CharacterState {
    Instance* instance;
    int32_t count; // sections in use
    std::array<StateSection, CHARACTER_MAX_SECTIONS> section;
};

// Puts {id, data}; a full queue (15 messages) drops the new one with a line instead of
// overwriting the oldest. Returns data.
uint32_t State_QueuePut(MessageQueue* queue, uint32_t id, uint32_t data);
void State_QueuePutPair(MessageQueue* queue, const Message* message);
// Null when empty; the message stays valid until its slot is written again.
// A queue holds 15 messages: a 16th put would make it look empty.
inline bool State_QueueFull(const MessageQueue* queue)
{
    return ((queue->tail + 1) & MESSAGE_QUEUE_MASK) == queue->head;
}
Message* State_QueueTake(MessageQueue* queue);
Message* State_QueuePeek(MessageQueue* queue);
void State_QueueClear(MessageQueue* queue);
void State_PairClear(MessageQueue* queue);
// Every message of from put into to, in order.
void State_QueueMoveAll(MessageQueue* from, MessageQueue* to);

// The switches: the new handler finds {MSG_STATE_ENTER, argument}; the old one its exit.
void State_Switch(CharacterState* state, int32_t section, StateHandler* handler, uint32_t argument);
void State_SwitchRunOld(CharacterState* state, int32_t section, StateHandler* handler, uint32_t argument);
void State_SwitchAll(CharacterState* state, StateHandler* handler, uint32_t argument);
void State_SwitchAllRunOld(CharacterState* state, StateHandler* handler, uint32_t argument);

// What a state handler did with the message at the head of its section's queue.
enum MessageAnswer : int32_t {
    MESSAGE_HANDLED,    // taken
    MESSAGE_TO_DEFAULT, // passed to the owner's default handler, then taken
    MESSAGE_KEPT,       // the handler took it or rewrote the queue itself: the head is read again
    MESSAGE_STOP,       // the run ends here; what is left stays queued for the next run
};

// Every character's state loop: peek, handle, take. Each message at the head of the section's
// queue goes to handle(id, data) (a MessageAnswer, or a bool where false is
// MESSAGE_TO_DEFAULT), a message left to the default goes to fallback(state, section, data),
// and then it is taken. A switch made inside handle refills the queue (the new handler has taken
// its entry, two exits follow), which the loop reads afresh: its take removes the first exit and
// the old handler so sees exactly one.
template <typename Handle, typename Fallback>
void State_EachMessage(CharacterState* state, int32_t section, Handle&& handle, Fallback&& fallback)
{
    MessageQueue* queue = &state->section[size_t(section)].queue;
    while (const Message* message = State_QueuePeek(queue)) {
        const uint32_t data = message->data;
        const auto answer = handle(message->id, data);
        MessageAnswer taken;
        if constexpr (std::is_same_v<std::remove_cv_t<decltype(answer)>, bool>)
            taken = answer ? MESSAGE_HANDLED : MESSAGE_TO_DEFAULT;
        else
            taken = answer;
        if (taken == MESSAGE_STOP)
            return;
        if (taken == MESSAGE_KEPT)
            continue;
        if (taken == MESSAGE_TO_DEFAULT)
            fallback(state, section, data);
        State_QueueTake(queue);
    }
}

// Sections 1 and 2 made to follow the section before them when both run the same handler and
// play the same animation at different frames (neither blending).
void State_CharSyncSections(CharacterState* state, int32_t blendFrames);

// A query hook that answers 0 to every code.
uint32_t State_ReturnZero(Instance* instance, uint32_t code);
