// The game window's title while a song plays: the program, the song and
// whether it plays or stands paused ("Fretvault - Song (paused)"), so a
// player sees at a glance what the window is doing.
#pragma once

#include <string>

namespace tov {
class ServiceManager;
}

// The title for a song in that state.
std::string SongWindowTitle(const char* song, bool paused);

// Main thread. Sets the platform window's title when it changed since the
// last call; no platform window leaves it be.
class SongWindowTitleKeeper {
public:
    void Show(tov::ServiceManager* manager, const char* song, bool paused);

private:
    std::string m_shown;
};
