// The one place where the sound engine's thread meets the baseball game:
// the music's marker callback arms the next count-down beat, the main
// thread reads and clears it. Both values are atomics; the listening flag
// keeps a callback that comes after the song (or after the game is gone)
// from reaching anything.
#pragma once

#include <cstdint>

namespace baseball_markers {

// Main thread: the song starts and stops hearing markers.
void StartListening();
void StopListening();
// Main thread: the beat timer (seconds until the next beat may fire).
void SetBeatTimer(float seconds);
float GetBeatTimer();
// Main thread: takes the armed flag (true once per armed marker).
bool IsArmed();
void Disarm();

}  // namespace baseball_markers
