/*
 * Shows the current area and realm as a Discord activity by talking to the local client over a
 * pipe. Presence_Start hands one link record to a thread that calls Presence_Step for ever, and a
 * step either connects, takes in one waiting frame, or sends the activity if it changed. The step
 * returns the milliseconds to sleep, 0 meaning run again at once. A failed read or write closes
 * the pipe, and a later step reconnects.
 */
#include "extras/presence.h"
#include "engine/core/engine_log.h"

#include "common/byte_order.h"
#include "platform/api/presence_pipe.h"
#include "common/settings_record.h"
#include "platform/api/start_options.h"

#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// The service's application of this program and the picture its activity shows (the plane-shift
// glyph, an asset of that application); both public, neither a secret.
constexpr char PRESENCE_APPLICATION_ID[] = "1190231872349814784";
constexpr char PRESENCE_PICTURE_URL[] = "glyph";
constexpr char PRESENCE_LARGE_TEXT[] = "Brenmoriat 0.99p";
constexpr char PRESENCE_DEFAULT_DETAILS[] = "Exploring Kestrum";
// The engine's GameState and GameMode values that the texts tell apart.
constexpr int32_t GAME_STATE_PLAY = 1;
constexpr int32_t GAME_STATE_START_LEVEL = 2;
constexpr int32_t GAME_STATE_MENU_INIT = 8;
constexpr int32_t GAME_STATE_MENU = 9;
constexpr int32_t GAME_MODE_PAUSE = 6;
constexpr int32_t QUOTE_ROOM = 7; // the longest escape, "\u001f", and the end

struct AreaRow {
    const char* prefix;
    const char* name;
};
// The prefix is the unit name's lower-case part before its first digit and must match a row whole,
// so "tomb" does not catch "tompil1" and the order of the rows does not matter.
constexpr std::array<AreaRow, 29> AREAS = {{
    {"aluka", "The Drowned Abbey"},
    {"nighta", "The Night Fortress"},
    {"nightb", "The Night Fortress"},
    {"oracle", "The Oracle's Cave"},
    {"pillars", "The Ruined Pillars"},
    {"tompil", "The Ruined Pillars"},
    {"cathy", "The Silent Cathedral"},
    {"skinnr", "The Tanner's Halls"},
    {"out", "The Wild Roads"},
    {"stone", "The Stone Circle"},
    {"fill", "The Wild Roads"},
    {"intvaly", "The Hidden Valley"},
    {"sunrm", "The Sun Chamber"},
    {"piston", "The Engine Works"},
    {"htorm", "The Storm Tower"},
    {"boss", "The Tombs"},
    {"tomb", "The Tombs"},
    {"conectc", "The Causeways"},
    {"add", "The Causeways"},
    {"tower", "The High Tower"},
    {"city", "The Old City"},
    {"cliff", "The Cliffs"},
    {"under", "The Underworld"},
    {"mrlock", "The Underworld"},
    {"huba", "The Sanctuary"},
    {"hubb", "The Sanctuary"},
    {"train", "The Sanctuary"},
    {"fire", "The Engine Works"},
    {"chrono", "The Sanctuary"},
}};

PresenceLink s_link;

void Close(PresenceLink* link)
{
    PresencePipe_Close(link->pipe);
    link->pipe = -1;
}

// The length field counts the payload alone. The payload comes with a length rather than as a
// string because a pong echoes whatever bytes the ping held.
int32_t SendBytes(PresenceLink* link, uint32_t opcode, const uint8_t* text, size_t length)
{
    std::vector<uint8_t> frame(PRESENCE_FRAME_HEADER + length);
    ByteOrder_WriteLe32(frame, 0, opcode);
    ByteOrder_WriteLe32(frame, 4, static_cast<uint32_t>(length));
    std::copy(text, text + length, frame.begin() + PRESENCE_FRAME_HEADER);
    return Presence_WriteAll(link, frame.data(), frame.size());
}

std::string ActivityText(const PresenceLink* link, const char* details, const char* state, int32_t realm)
{
    char quotedDetails[PRESENCE_TEXT_SIZE * 6 + 8];
    char quotedState[PRESENCE_TEXT_SIZE * 6 + 8];
    Presence_JsonQuote(quotedDetails, sizeof(quotedDetails), details);
    Presence_JsonQuote(quotedState, sizeof(quotedState), state);
    std::string text = "{\"cmd\":\"SET_ACTIVITY\",\"nonce\":\"" + std::to_string(link->nonce) +
                       "\",\"args\":{\"pid\":" + std::to_string(getpid()) + ",\"activity\":{";
    // Discord wants at least two characters in these fields, so a shorter text is left out
    // together with its key; the main menu, with its empty state, sends details only.
    if (std::strlen(details) >= 2)
        text += "\"details\":\"" + std::string(quotedDetails) + "\",";
    if (std::strlen(state) >= 2)
        text += "\"state\":\"" + std::string(quotedState) + "\",";
    text += "\"timestamps\":{\"start\":" + std::to_string(link->startSeconds) + "},\"assets\":{\"large_image\":\"" +
            PRESENCE_PICTURE_URL + "\",\"large_text\":\"" + PRESENCE_LARGE_TEXT + "\"";
    if (realm == PRESENCE_REALM_MATERIAL)
        text += ",\"small_image\":\"material\",\"small_text\":\"Material Realm\"";
    else if (realm == PRESENCE_REALM_SPECTRAL)
        text += ",\"small_image\":\"spectral\",\"small_text\":\"Spectral Realm\"";
    return text + "}}}}";
}

uint32_t Connect(PresenceLink* link, uint64_t nowMs)
{
    // The attempted flag lets the first try through whatever the tick count is. The interval runs
    // from the last attempt, not from the loss of the link, so a connection that outlasted it is
    // reopened at once.
    if (link->attempted && nowMs - link->lastAttemptMs < PRESENCE_RECONNECT_MS)
        return PRESENCE_PERIOD_MS;
    link->attempted = true;
    link->lastAttemptMs = nowMs;
    link->pipe = PresencePipe_Open();
    if (link->pipe < 0)
        return PRESENCE_PERIOD_MS;
    const std::string handshake = std::string("{\"v\":1,\"client_id\":\"") + PRESENCE_APPLICATION_ID + "\"}";
    if (!Presence_SendFrame(link, PRESENCE_HANDSHAKE, handshake.c_str())) {
        Close(link);
        return 0;
    }
    EngineLog_Print(LOG_GENERAL, "connected to Discord");
    // Presence_BuildTexts writes some details in every state, so the blank ones here differ from
    // whatever comes next and a new connection gets the activity even when nothing in the game
    // changed.
    link->lastSent = {{}, {}, -1};
    return 0;
}

// One frame from the client: a close, a ping answered with a pong, or anything else dropped.
void ReadFrame(PresenceLink* link)
{
    uint8_t header[PRESENCE_FRAME_HEADER];
    if (!PresencePipe_Read(link->pipe, header, sizeof(header))) {
        Close(link);
        return;
    }
    const uint32_t opcode = *ByteOrder_ReadLe32(header, 0);
    const uint32_t length = *ByteOrder_ReadLe32(header, 4);
    // The length comes from the other side, so it is checked before the read. The payload is read
    // even for a frame that is dropped, since the next header starts right behind it.
    if (length >= PRESENCE_MAX_FRAME || !PresencePipe_Read(link->pipe, link->buffer.data(), length)) {
        Close(link);
        return;
    }
    if (opcode == PRESENCE_CLOSE ||
        (opcode == PRESENCE_PING && !SendBytes(link, PRESENCE_PONG, link->buffer.data(), length)))
        Close(link);
}

} // namespace

void Presence_Start()
{
    if (!g_PortSettings.discordPresence || Port_HasOption("-nodiscord"))
        return;
    // Set before the thread starts because the thread reads it, and kept over reconnects so that
    // the elapsed time shown does not restart.
    s_link.startSeconds = static_cast<int64_t>(std::time(nullptr));
    PresencePipe_StartThread(Presence_Thread, &s_link);
}

int Presence_Thread(void* link)
{
    for (;;) {
        const uint32_t sleep = Presence_Step(static_cast<PresenceLink*>(link), PresencePipe_Ticks());
        if (sleep)
            PresencePipe_Sleep(sleep);
    }
}

uint32_t Presence_Step(PresenceLink* link, uint64_t nowMs)
{
    if (link->pipe < 0)
        return Connect(link, nowMs);
    const int32_t waiting = PresencePipe_BytesWaiting(link->pipe);
    if (waiting < 0) {
        Close(link);
        return 0;
    }
    // Incoming frames go first: with 0 returned, steps repeat until fewer bytes than a header are
    // waiting, and only then are the texts looked at.
    if (waiting >= PRESENCE_FRAME_HEADER) {
        ReadFrame(link);
        return 0;
    }
    PresenceEngineWords words{};
    Game_ReadPresenceWords(&words);
    PresenceActivity now{};
    Presence_BuildTexts(&words, now.details, sizeof(now.details), now.state, sizeof(now.state), &now.realm);
    const PresenceActivity& last = link->lastSent;
    if (now.realm == last.realm && std::strcmp(now.details, last.details) == 0 &&
        std::strcmp(now.state, last.state) == 0)
        return PRESENCE_PERIOD_MS;
    ++link->nonce;
    const std::string text = ActivityText(link, now.details, now.state, now.realm);
    if (!Presence_SendFrame(link, PRESENCE_FRAME, text.c_str())) {
        Close(link);
        return 0;
    }
    link->lastSent = now;
    return PRESENCE_PERIOD_MS;
}

void Presence_BuildTexts(const PresenceEngineWords* words, char* details, int detailsSize, char* state, int stateSize,
                         int32_t* realm)
{
    // Copying stops at the first byte that is not a letter, digit or underscore, and the last byte
    // stays zero, so unit is terminated even if the engine's name is not.
    char unit[PRESENCE_UNIT_SIZE] = {};
    for (int32_t i = 0; i < PRESENCE_UNIT_SIZE - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(words->unitName[i]);
        if (!std::isalnum(c) && c != '_')
            break;
        unit[i] = static_cast<char>(c);
    }
    *realm = PRESENCE_REALM_NONE;
    details[0] = state[0] = '\0';
    switch (words->mainState) {
    case GAME_STATE_PLAY: {
        // For "nighta3" the prefix is "nighta", the details become "The Night Fortress" and, with
        // realmWord 0 and no pause, the state is "nighta3 - Material Realm".
        char prefix[PRESENCE_UNIT_SIZE] = {};
        for (int32_t i = 0; unit[i] && !std::isdigit(static_cast<unsigned char>(unit[i])); ++i)
            prefix[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(unit[i])));
        const char* area = PRESENCE_DEFAULT_DETAILS;
        for (const AreaRow& row : AREAS)
            if (std::strcmp(row.prefix, prefix) == 0)
                area = row.name;
        std::snprintf(details, detailsSize, "%s", area);
        *realm = words->realmWord ? PRESENCE_REALM_SPECTRAL : PRESENCE_REALM_MATERIAL;
        std::snprintf(state, stateSize, "%s - %s Realm%s", unit, words->realmWord ? "Spectral" : "Material",
                      words->gameMode == GAME_MODE_PAUSE ? " (paused)" : "");
        break;
    }
    case GAME_STATE_START_LEVEL:
        std::snprintf(details, detailsSize, "Loading");
        std::snprintf(state, stateSize, "%s", unit);
        break;
    case GAME_STATE_MENU_INIT:
    case GAME_STATE_MENU:
        std::snprintf(details, detailsSize, "In the main menu");
        break;
    default:
        std::snprintf(details, detailsSize, "Starting up");
        break;
    }
}

// Returns how many source bytes were taken, fewer than the text holds when it was cut. The text
// a"b fills four bytes and returns 3. An escape is never split, since the loop goes on only while
// the longest one and the terminator still fit.
int32_t Presence_JsonQuote(char* destination, int size, const char* text)
{
    int32_t out = 0, taken = 0;
    for (; text[taken] && taken < PRESENCE_QUOTE_MAX && out + QUOTE_ROOM < size; ++taken) {
        // Unsigned so that UTF-8 bytes of 128 and up do not pass for control characters; they are
        // copied as they are.
        const unsigned char c = static_cast<unsigned char>(text[taken]);
        if (c < 32) {
            out += std::snprintf(destination + out, static_cast<size_t>(size - out), "\\u%04x", c);
        } else {
            if (c == '"' || c == '\\')
                destination[out++] = '\\';
            destination[out++] = static_cast<char>(c);
        }
    }
    if (size > 0)
        destination[out] = '\0';
    return taken;
}

int32_t Presence_SendFrame(PresenceLink* link, uint32_t opcode, const char* text)
{
    return SendBytes(link, opcode, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

int32_t Presence_WriteAll(PresenceLink* link, const uint8_t* bytes, size_t length)
{
    return PresencePipe_Write(link->pipe, bytes, length);
}
