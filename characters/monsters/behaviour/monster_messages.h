// The messages a monster's states drain and do not handle themselves: the default handler (a
// table by message id) and the queue drains the states use. Main thread only.
#pragma once

#include <cstdint>

struct Instance;
struct Message;

// Queues a message for the monster's state to drain; a full queue drops it, said once for the
// monster. Returns data.
uint32_t Monster_QueuePut(Instance* instance, uint32_t id, uint32_t data);
// The default handler of a drained message; its value, 0 for most.
uint32_t Monster_DefaultMessage(Instance* instance, const Message* message);
// The queue drains of the states: every queued message in order.
void Monster_DrainQueue(Instance* instance);
void Monster_AlertDrain(Instance* instance);
// As the alert drain; MSG_DROP_AHEAD when that was among the messages, else 0.
uint32_t Monster_ScriptedDrain(Instance* instance);
void Monster_LurkDrain(Instance* instance);
