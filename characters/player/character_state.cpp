/*
 * Runs the message rings and handler changes of a character's sections, and sends some camera
 * calls to the player or monster code. Messages are put at a ring's tail and taken from its head,
 * normally by the section's own handler. A switch empties the ring, so messages still waiting
 * there are lost, and runs the new handler at once on its entry message. The sync step stands
 * apart: it reads the handlers only to decide which animation sections belong together.
 */
#include "characters/player/character_state.h"
#include "engine/core/engine_log.h"

#include "characters/player/upper_calls.h"
#include "characters/player/player.h"
#include "characters/player/player_senses.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/query_ids.h"
#include "platform/api/log.h"
#include "world/animation.h"
#include "world/animation_playback.h"

uint32_t State_QueuePut(MessageQueue* queue, uint32_t id, uint32_t data)
{
    if (State_QueueFull(queue)) {
        // A 16th message would make the ring look empty and lose the other fifteen.
        EngineLog_Print(LOG_GENERAL, "message queue full: message 0x%X dropped", id);
        return data;
    }
    queue->entries[queue->tail] = {id, data};
    // The mask wraps the index: after slot 15 the tail becomes 16 & 15 = 0.
    queue->tail = (queue->tail + 1) & MESSAGE_QUEUE_MASK;
    return data;
}

void State_QueuePutPair(MessageQueue* queue, const Message* message)
{
    State_QueuePut(queue, message->id, message->data);
}

Message* State_QueueTake(MessageQueue* queue)
{
    if (queue->head == queue->tail)
        return nullptr;
    // The pointer leads into the ring, not to a copy, so it must not be relied on once later puts
    // have come round to this slot.
    Message* message = &queue->entries[queue->head];
    queue->head = (queue->head + 1) & MESSAGE_QUEUE_MASK;
    return message;
}

Message* State_QueuePeek(MessageQueue* queue)
{
    return queue->head == queue->tail ? nullptr : &queue->entries[queue->head];
}

void State_QueueClear(MessageQueue* queue)
{
    queue->tail = 0;
    queue->head = 0;
}

void State_PairClear(MessageQueue* queue)
{
    queue->head = 0;
    queue->tail = 0;
}

void State_QueueMoveAll(MessageQueue* from, MessageQueue* to)
{
    // The two queues must differ: with one ring as both, every take would be followed by a put and
    // the loop would not end. Messages the target has no room for are dropped, yet the source is
    // still emptied.
    while (const Message* message = State_QueueTake(from))
        State_QueuePutPair(to, message);
}

void State_Switch(CharacterState* state, int32_t section, StateHandler* handler, uint32_t argument)
{
    StateSection& target = state->section[section];
    State_QueueClear(&target.queue);
    State_QueuePut(&target.queue, MSG_STATE_ENTER, argument);
    // Stored before the run, so that a switch the new handler makes itself is not overwritten
    // afterwards.
    target.handler = handler;
    handler(state, section, 0);
    // Two exits: the old handler's pending take removes the first, its next peek finds the second.
    State_QueuePut(&target.queue, MSG_STATE_EXIT, 0);
    State_QueuePut(&target.queue, MSG_STATE_EXIT, 0);
}

void State_SwitchRunOld(CharacterState* state, int32_t section, StateHandler* handler, uint32_t argument)
{
    // Read before the switch replaces it. The old handler runs after the new one has entered, on
    // the exit messages left in the queue.
    StateHandler* old = state->section[section].handler;
    State_Switch(state, section, handler, argument);
    if (old)
        old(state, section, 0);
}

void State_SwitchAll(CharacterState* state, StateHandler* handler, uint32_t argument)
{
    for (int32_t i = 0; i < state->count; ++i) {
        StateSection& target = state->section[i];
        State_QueueClear(&target.queue);
        // Here the old handler gets a single exit and runs before the new one enters, the reverse
        // of State_SwitchRunOld, and no exit is left behind.
        State_QueuePut(&target.queue, MSG_STATE_EXIT, 0);
        if (target.handler)
            target.handler(state, i, 0);
        State_QueueClear(&target.queue);
        State_QueuePut(&target.queue, MSG_STATE_ENTER, argument);
        target.handler = handler;
        handler(state, i, 0);
    }
}

void State_SwitchAllRunOld(CharacterState* state, StateHandler* handler, uint32_t argument)
{
    for (int32_t i = 0; i < state->count; ++i)
        State_SwitchRunOld(state, i, handler, argument);
}

void State_CharSyncSections(CharacterState* state, int32_t blendFrames)
{
    AnimRecord* record = &state->instance->anim;
    for (int32_t i = 1; i <= 2; ++i) {
        if (i >= record->sectionCount)
            return;
        AnimSection* leader = &record->sections[i - 1];
        AnimSection* follower = &record->sections[i];
        if (state->section[i - 1].handler != state->section[i].handler || !leader->keylist || !follower->keylist)
            continue;
        if (leader->animationId != follower->animationId || Anim_IsSectionBlending(leader) ||
            Anim_IsSectionBlending(follower))
            continue;
        int32_t remainder = 0;
        const int32_t frame = Anim_GetSectionFrame(leader, &remainder);
        if (frame == Anim_GetSectionFrame(follower, &remainder))
            continue;
        Keylist* keylist = leader->keylist;
        const int32_t frames = Anim_GetKeylistFrameCount(keylist);
        if (frames <= 0)
            continue;
        // The follower is sent to a point ahead of the leader by the blend's length, wrapped at
        // the end: leader at frame 18 of 20 with a blend of 4 gives (18 + 4) % 20 = 2, over 400
        // time units.
        Anim_PlaySectionBlendedAtFrame(follower, keylist, leader->animationId, (frame + blendFrames) % frames,
                                       blendFrames * 100);
    }
}

namespace {

bool IsPlayer(Instance* instance)
{
    return Instance_Query(instance, QUERY_TYPE) & TYPE_PLAYER;
}

} // namespace

int32_t Player_ApiTestState(Instance* instance)
{
    return IsPlayer(instance) ? Player_TestState() : Monster_ApiTestState(instance);
}

void Player_ApiLookOff(Instance* instance)
{
    if (IsPlayer(instance))
        Player_LookOff(instance);
    else
        Monster_ApiLookOff(instance);
}

void Player_ApiLookOn(Instance* instance)
{
    if (IsPlayer(instance))
        Player_LookOn(instance);
    else
        Monster_ApiLookOn(instance);
}

void Player_ApiTurnHead(Instance* instance, int16_t* pitch, int16_t* yaw, GameTracker* tracker)
{
    if (IsPlayer(instance))
        Player_TurnHead(instance, pitch, yaw, tracker);
    else
        Monster_ApiTurnHead(instance, pitch, yaw, tracker);
}

uint32_t State_ReturnZero(Instance*, uint32_t)
{
    return 0;
}
