// The messages a character test's instances receive: a message hook that records them, with the
// frame the test is in, and a look-up by receiver and id. CharacterFixture_Reset clears them.
#pragma once

#include "platform/console_ptr.h"

#include <cstdint>
#include <vector>

struct Instance;

struct PostedMessage {
    Instance* to;
    uint32_t id;
    uint32_t data;
    int32_t frame;
};

struct PostedMessages {
    std::vector<PostedMessage> all;
    int32_t frame = 0;    // stamped on each message; the test advances it
    uint32_t refused = 0; // a message whose record's fourth word the hook fills with a refusal
};
inline PostedMessages g_posted;

// A message hook that records, and refuses the refused message.
inline uint32_t Posted_Record(Instance* instance, uint32_t id, uint32_t data)
{
    g_posted.all.push_back({instance, id, data, g_posted.frame});
    if (g_posted.refused && id == g_posted.refused && data)
        HostPointerOf<uint32_t>(data)[3] = 1;
    return 0;
}

inline std::vector<PostedMessage> Posted_To(const Instance* to, uint32_t id)
{
    std::vector<PostedMessage> found;
    for (const PostedMessage& message : g_posted.all)
        if (message.to == to && message.id == id)
            found.push_back(message);
    return found;
}
