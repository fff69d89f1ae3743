/*
 * Carries each spoken line through rings of small commands. Voice_Queue either puts a play command
 * at once or keeps the id pending until the player is idle. Voice_Update takes one player command
 * a call, which may queue several CD commands, and issues those one at a time, each waiting for
 * CommandDone. Only when both command rings are empty does it act on the status, starting a
 * pending line or reading the CD position to find the line's end. Everything shares s_voice, and
 * nothing advances unless Voice_Update keeps being called.
 */
#include "engine/sound/voice.h"
#include "engine/core/engine_log.h"

#include "engine/core/game_tracker.h"
#include "engine/sound/seq_engine.h"
#include "platform/api/cd.h"
#include "platform/api/spu.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t VOICE_STOP_EARLY = 8; // sectors before the line's end
constexpr int32_t VOICE_PREGAP = 150;
// Louder music is faded down to this level; music at or below it is left alone.
constexpr int32_t VOICE_DUCKED_MUSIC = 60;
constexpr uint8_t VOICE_CD_MODE = 0xC8;

struct VoiceCdCommand {
    uint8_t command;
    uint8_t parameter[4];
};

struct VoiceCommand {
    uint8_t command;
    uint8_t status; // the player's status once the command ran
    uint16_t argument;
};

struct VoicePlayer {
    CdLocation location; // of the sector last seen
    // Both in sectors without VOICE_PREGAP, so they can be compared directly.
    int32_t current, end;
    // The handler that was installed before CommandDone, put back when the command completes.
    CdCallback previousHandler;
    uint8_t result[CD_RESULT_SIZE];
    VoiceCdCommand cd[VOICE_CD_RING];
    // cdCount still includes the command in progress; CommandDone takes it off.
    uint8_t cdWrite, cdRead, cdCount;
    uint16_t pending[VOICE_PENDING_RING];
    uint8_t pendingWrite, pendingRead, pendingCount;
    VoiceCommand commands[VOICE_COMMAND_RING];
    uint8_t commandWrite, commandRead, commandCount;
    uint8_t status;  // VoiceStatus
    uint8_t cdState; // 0 idle, 1 a command in progress, 2 the last command failed
    int16_t file;
    int32_t firstSectors[VOICE_FILES]; // 0: the file is missing
    // Sectors per line, indexed by voice id; the table belongs to the caller.
    const uint16_t* lengths;
    uint32_t lengthCount;
};
VoicePlayer s_voice;

bool VoiceBit()
{
    return Game_GetTracker()->debugFlags & DEBUG_VOICE_ON;
}

// The parameter bytes are copied into the ring, so callers may pass locals; size must not exceed
// the 4 bytes of VoiceCdCommand::parameter.
void QueueCd(uint8_t command, const uint8_t* parameter = nullptr, size_t size = 0)
{
    // A full ring drops the new command: writing it uncounted would leave later reads stale.
    if (s_voice.cdCount >= VOICE_CD_RING - 1) {
        EngineLog_ErrorOnce(ONCE_VOICE_QUEUE_FULL, 0, LOG_VOICE, "CD command queue full, command %u dropped", command);
        return;
    }
    VoiceCdCommand& c = s_voice.cd[s_voice.cdWrite];
    c.command = command;
    std::memset(c.parameter, 0, sizeof c.parameter);
    if (parameter)
        std::memcpy(c.parameter, parameter, size);
    s_voice.cdWrite = (s_voice.cdWrite + 1) % VOICE_CD_RING;
    ++s_voice.cdCount;
}

void QueueRead(const CdLocation& location)
{
    QueueCd(CD_COMMAND_READ_STREAMING, reinterpret_cast<const uint8_t*>(&location), 3);
}

void SetCdMix(uint32_t mask, int16_t volume, int32_t on)
{
    SpuMixAttributes a{};
    a.mask = mask;
    a.masterLeft = a.masterRight = 0x3FFF;
    a.cdVolumeLeft = a.cdVolumeRight = volume;
    a.cdReverb = 0;
    a.cdMix = on;
    Spu_SetMixAttributes(&a);
}

// The id holds the file above its low 4 bits and the channel in them: 37 (0x25) is file 2, channel
// 5. The pause comes first, then filter and mode, so the read starts with this line's channel
// selected.
void Play(uint16_t id)
{
    if (!s_voice.lengths || id >= s_voice.lengthCount)
        return;
    const int file = id >> 4, channel = id & 15;
    if (file >= VOICE_FILES)
        return;
    s_voice.file = static_cast<int16_t>(file);
    const int32_t first = s_voice.firstSectors[file];
    QueueCd(CD_COMMAND_PAUSE);
    const uint8_t filter[4] = {1, static_cast<uint8_t>(channel), 0, 0};
    QueueCd(CD_COMMAND_SET_FILTER, filter, sizeof filter);
    const uint8_t mode = VOICE_CD_MODE;
    QueueCd(CD_COMMAND_SET_MODE, &mode, 1);
    // Saved as well as read, so a line paused before any position was seen resumes from its first
    // sector.
    Cd_IntToPos(first, &s_voice.location);
    QueueRead(s_voice.location);
    // Both counts leave out the lead-in; the comparison with the end is what matters.
    s_voice.end = first + s_voice.lengths[id] - VOICE_PREGAP;
    // With first 1000 and a length of 500, current starts at 850 and end is 1350.
    s_voice.current = first - VOICE_PREGAP;
    const GameTracker* t = Game_GetTracker();
    SetCdMix(0x3FCF, static_cast<int16_t>(t->voiceVolume * 256), 1);
    if (t->musicVolume > VOICE_DUCKED_MUSIC)
        Seq_FadeMusic(VOICE_DUCKED_MUSIC, -1, nullptr);
}

void RunCommand(const VoiceCommand& c)
{
    // The status tested in these cases is still the one before this command; Voice_Update stores
    // the new one afterwards.
    switch (c.command) {
    case VOICE_CMD_PLAY:
        Play(c.argument);
        break;
    case VOICE_CMD_STOP:
        if (s_voice.status == VOICE_IDLE)
            break;
        QueueCd(CD_COMMAND_PAUSE);
        SetCdMix(0x2200, 0, 0);
        Seq_FadeMusic(Game_GetTracker()->musicVolume, 1, nullptr);
        break;
    case VOICE_CMD_PAUSE:
        if (s_voice.status == VOICE_STARTING || s_voice.status == VOICE_PLAYING)
            QueueCd(CD_COMMAND_PAUSE);
        break;
    // Only the read is queued, from the last sector seen; the filter and mode set by Play are
    // relied on.
    case VOICE_CMD_RESUME:
        if (s_voice.status == VOICE_PAUSED)
            QueueRead(s_voice.location);
        break;
    default:
        break;
    }
}

// On failure the command stays at the head of the ring and this handler stays installed, so
// Voice_Update can issue the same command again. Only success frees the entry and restores the
// previous handler.
void CommandDone(uint8_t status, uint8_t*)
{
    if (status != CD_STATUS_COMPLETE) {
        s_voice.cdState = 2;
        return;
    }
    s_voice.cdState = 0;
    s_voice.cdRead = (s_voice.cdRead + 1) % VOICE_CD_RING;
    --s_voice.cdCount;
    CdImage_SetCommandDoneHandler(s_voice.previousHandler);
}

void Issue()
{
    // The entry is not released before CommandDone, so the pointer to its parameter stays valid
    // while the command runs.
    const VoiceCdCommand& c = s_voice.cd[s_voice.cdRead];
    CdImage_Command(c.command, c.parameter, s_voice.result);
}

// The status the player will have once its queued commands ran.
uint8_t FutureStatus()
{
    if (s_voice.commandCount == 0)
        return s_voice.status;
    // The newest entry lies one behind the write index; adding the ring size first keeps the index
    // from going negative, so write index 0 gives entry 15.
    return s_voice.commands[(s_voice.commandWrite + VOICE_COMMAND_RING - 1) % VOICE_COMMAND_RING].status;
}

} // namespace

void Voice_Init()
{
    if (!VoiceBit())
        return;
    // The length table is carried over the clearing, so it may be set before or after this call.
    const uint16_t* lengths = s_voice.lengths;
    const uint32_t lengthCount = s_voice.lengthCount;
    s_voice = {};
    EngineLog_Forget(ONCE_VOICE_QUEUE_FULL);
    s_voice.lengths = lengths;
    s_voice.lengthCount = lengthCount;
    for (int i = 0; i < VOICE_FILES; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "\\VOICE\\VOICE%02d.XA;1", i);
        CdFileEntry entry;
        // A file that is not found keeps the 0 from the clearing, and Voice_Queue then refuses its
        // lines.
        if (CdSearchFile(&entry, path))
            s_voice.firstSectors[i] = CdImage_MsfToSector(&entry.location);
    }
}

// Only the pointer is kept, so the table must outlive its use here. A null table gets count 0 and
// Play then does nothing.
void Voice_SetLengthTable(const uint16_t* lengths, uint32_t count)
{
    s_voice.lengths = lengths;
    s_voice.lengthCount = lengths ? count : 0;
}

// Accepted ids run from 0 to 479 (30 files of 16 channels), so the 16-bit casts lose nothing. A
// deferred id is dropped without a message when three are already waiting.
void Voice_Queue(uint32_t voiceId, int32_t deferred)
{
    if (!VoiceBit() || (voiceId >> 4) >= VOICE_FILES || s_voice.firstSectors[voiceId >> 4] == 0 ||
        !Game_GetTracker()->voiceOn)
        return;
    if (!deferred) {
        Voice_PutCommand(VOICE_CMD_PLAY, VOICE_STARTING, static_cast<int32_t>(voiceId));
        return;
    }
    if (s_voice.pendingCount >= VOICE_PENDING_RING - 1)
        return;
    s_voice.pending[s_voice.pendingWrite] = static_cast<uint16_t>(voiceId);
    s_voice.pendingWrite = (s_voice.pendingWrite + 1) % VOICE_PENDING_RING;
    ++s_voice.pendingCount;
}

// The status is stored with the command and takes effect only when Voice_Update runs it. A command
// that finds 15 waiting is dropped.
void Voice_PutCommand(int32_t command, int32_t status, int32_t argument)
{
    if (s_voice.commandCount >= VOICE_COMMAND_RING - 1)
        return;
    s_voice.commands[s_voice.commandWrite] = {static_cast<uint8_t>(command), static_cast<uint8_t>(status),
                                              static_cast<uint16_t>(argument)};
    s_voice.commandWrite = (s_voice.commandWrite + 1) % VOICE_COMMAND_RING;
    ++s_voice.commandCount;
}

void Voice_Update()
{
    if (!VoiceBit())
        return;
    if (s_voice.commandCount) {
        const VoiceCommand c = s_voice.commands[s_voice.commandRead];
        s_voice.commandRead = (s_voice.commandRead + 1) % VOICE_COMMAND_RING;
        --s_voice.commandCount;
        // An unknown code is taken off the ring but leaves the status as it was.
        if (c.command < 5) {
            RunCommand(c);
            s_voice.status = c.status;
        }
    }
    // The retry does not install the handler again: that would save CommandDone itself as the
    // previous handler.
    if (s_voice.cdState == 2) {
        s_voice.cdState = 1;
        Issue();
    } else if (s_voice.cdCount && s_voice.cdState == 0) {
        // Set before Issue, so a completion arriving during that call is not overwritten.
        s_voice.cdState = 1;
        s_voice.previousHandler = CdImage_SetCommandDoneHandler(CommandDone);
        Issue();
    }
    // Waiting for both rings keeps the position from being read before the pause, filter, mode and
    // read are done, and keeps a stop from being put twice.
    if (s_voice.cdCount || s_voice.commandCount)
        return;
    switch (s_voice.status) {
    case VOICE_IDLE:
        if (s_voice.pendingCount) {
            const uint16_t id = s_voice.pending[s_voice.pendingRead];
            s_voice.pendingRead = (s_voice.pendingRead + 1) % VOICE_PENDING_RING;
            --s_voice.pendingCount;
            Voice_PutCommand(VOICE_CMD_PLAY, VOICE_STARTING, id);
        }
        break;
    case VOICE_STARTING:
    case VOICE_PLAYING: {
        uint8_t result[CD_RESULT_SIZE] = {};
        CdImage_CommandSync(CD_COMMAND_GET_LOCATION_LOCAL, nullptr, result);
        // Without this bit the position is not used and the status stays as it is.
        if (!(result[3] & 0x02))
            break;
        s_voice.location = {result[0], result[1], result[2], 0};
        s_voice.status = VOICE_PLAYING;
        s_voice.current = CdImage_MsfToSector(&s_voice.location) - VOICE_PREGAP;
        // With end at 1350 the stop is put from sector 1342 on.
        if (s_voice.current >= s_voice.end - VOICE_STOP_EARLY)
            Voice_PutCommand(VOICE_CMD_STOP, VOICE_IDLE, 0);
        break;
    }
    default:
        break;
    }
}

// A CD command in progress counts as 1 whatever the status, so the pause that ends a line is still
// reported.
int32_t Voice_IsPlaying()
{
    if (s_voice.status == VOICE_PLAYING)
        return 2;
    return s_voice.status == VOICE_STARTING || s_voice.cdState == 1 ? 1 : 0;
}

// Decides by FutureStatus, so a play that is queued but has not run yet is paused too. An idle
// player becomes held, which keeps Voice_Update from starting pending lines under the menu.
void Voice_PauseForMenu()
{
    if (!VoiceBit())
        return;
    const uint8_t status = FutureStatus();
    if (status == VOICE_IDLE)
        Voice_PutCommand(VOICE_CMD_NOTHING, VOICE_HELD, 0);
    else if (status == VOICE_STARTING || status == VOICE_PLAYING)
        Voice_PutCommand(VOICE_CMD_PAUSE, VOICE_PAUSED, 0);
}

void Voice_ResumeAfterMenu()
{
    if (!VoiceBit())
        return;
    const uint8_t status = FutureStatus();
    // The line goes back to starting, and Voice_Update makes it playing once a position is read.
    if (status == VOICE_PAUSED)
        Voice_PutCommand(VOICE_CMD_RESUME, VOICE_STARTING, 0);
    else if (status == VOICE_HELD)
        Voice_PutCommand(VOICE_CMD_NOTHING, VOICE_IDLE, 0);
}

uint8_t Voice_Status()
{
    return s_voice.status;
}
