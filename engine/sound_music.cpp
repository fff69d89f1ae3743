// The music machine: loads and changes the area music as the player moves between areas and
// planes, through the transition bank and the sequences' cue events.
#include "engine/sound.h"

#include "engine/seq_engine.h"

namespace {

struct MusicMachine {
    int32_t state;
};
MusicMachine s_music;

} // namespace

bool Sound_IsMusicBusy()
{
    return s_music.state == 1 || s_music.state == 3 || s_music.state == 7;
}
