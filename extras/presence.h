// Presence reporting to the desktop client of the presence service.
#pragma once

// Starts the presence thread unless DiscordPresence is off or -nodiscord is given.
void Presence_Start();
