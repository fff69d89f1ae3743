/*
 * Works on the sections of the global g_player without running a frame: messages go into a
 * section's queue, its handler is called, and the deferred queue can then be searched or moved
 * back for another run.
 */
#include "tests/support/player_sections.h"

#include "characters/player/player.h"

void PlayerSections_Enter(StateHandler* handler, uint32_t argument)
{
    State_SwitchAll(&g_player.state, handler, argument);
}

void PlayerSections_Post(int32_t section, uint32_t id, uint32_t data)
{
    State_QueuePut(&g_player.state.section[size_t(section)].queue, id, data);
}

void PlayerSections_PostAll(uint32_t id, uint32_t data)
{
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        PlayerSections_Post(i, id, data);
}

void PlayerSections_Run()
{
    // Each handler is looked up at its section's turn, so a switch made by an earlier section
    // already counts for a later one.
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        if (StateHandler* handler = g_player.state.section[size_t(i)].handler)
            handler(&g_player.state, i, 1);
}

bool PlayerSections_Deferred(int32_t section, uint32_t id)
{
    const MessageQueue& queue = g_player.state.section[size_t(section)].deferred;
    for (int32_t i = queue.head; i != queue.tail; i = (i + 1) & MESSAGE_QUEUE_MASK)
        if (queue.entries[size_t(i)].id == id)
            return true;
    return false;
}

void PlayerSections_NextFrame()
{
    for (StateSection& section : g_player.state.section)
        State_QueueMoveAll(&section.deferred, &section.queue);
}
