// Presence reporting: a below-normal thread tells the presence service's desktop client what the
// player is doing (starting, in the menu, loading, or the area, unit, realm and pause of play),
// in framed JSON messages over the client's local connection; at most one activity a second and
// only when the texts change. It reads the engine's words without locks; a torn read is mended
// by the next look a second later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t PRESENCE_TEXT_SIZE = 128;
constexpr int32_t PRESENCE_UNIT_SIZE = 16;
constexpr uint32_t PRESENCE_RECONNECT_MS = 15000;
constexpr uint32_t PRESENCE_PERIOD_MS = 1000;
constexpr uint32_t PRESENCE_MAX_FRAME = 16384; // a frame's text of this length or more closes the link
constexpr int32_t PRESENCE_FRAME_HEADER = 8;
constexpr int32_t PRESENCE_QUOTE_MAX = 127;

enum PresenceOpcode : uint32_t {
    PRESENCE_HANDSHAKE = 0,
    PRESENCE_FRAME = 1,
    PRESENCE_CLOSE = 2,
    PRESENCE_PING = 3,
    PRESENCE_PONG = 4,
};

enum PresenceRealm : int32_t { PRESENCE_REALM_NONE = 0, PRESENCE_REALM_MATERIAL = 1, PRESENCE_REALM_SPECTRAL = 2 };

struct PresenceActivity {
    char details[PRESENCE_TEXT_SIZE];
    char state[PRESENCE_TEXT_SIZE];
    int32_t realm;
};

// The engine's words the thread reads.
struct PresenceEngineWords {
    int32_t mainState;
    char unitName[PRESENCE_UNIT_SIZE];
    int32_t realmWord; // non-zero: spectral
    int32_t gameMode;  // 6: paused
};

// The thread's own record.
struct PresenceLink {
    int32_t pipe = -1; // -1: not connected
    bool attempted = false;
    uint64_t lastAttemptMs = 0;
    PresenceActivity lastSent{{}, {}, -1}; // realm -1: the first activity is always sent
    int64_t nonce = 0;
    int64_t startSeconds = 0; // the game's start, seconds since 1970
    std::vector<uint8_t> buffer = std::vector<uint8_t>(PRESENCE_MAX_FRAME);
};

// Starts the thread unless DiscordPresence is 0 or -nodiscord is given.
void Presence_Start();
// The thread body; never returns.
int Presence_Thread(void* link);
// One pass of the thread's loop at the given time: the milliseconds to sleep before the next.
uint32_t Presence_Step(PresenceLink* link, uint64_t nowMs);
void Presence_BuildTexts(const PresenceEngineWords* words, char* details, int detailsSize, char* state, int stateSize,
                         int32_t* realm);
// The text quoted for JSON (without the quotes); returns the characters of the text taken.
int32_t Presence_JsonQuote(char* destination, int size, const char* text);
int32_t Presence_SendFrame(PresenceLink* link, uint32_t opcode, const char* text);
int32_t Presence_WriteAll(PresenceLink* link, const uint8_t* bytes, size_t length);

// Implemented by the engine's main state machine: its words read as relaxed atomics.
void Game_ReadPresenceWords(PresenceEngineWords* words);
