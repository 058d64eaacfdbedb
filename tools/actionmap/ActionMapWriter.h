// Action maps and input scripts made by our own code: the demo map of the
// input demo world (a key event, a pad-button combo and a stick event) with
// the script that plays each of them, the benchmark's map of many events with
// a script of many frames, and the text fv_actionmap dumps a map as.
#pragma once

#include <cstdint>
#include <string>

class InputActionMap;
class InputService;

namespace actionmap {

// The demo map's events: "Jump" (Space, AppData 1), "PadCombo" (pad 0's A
// then B within a second, AppData 2 and 3) and "Steer" (pad 0's left stick,
// with coordinates, AppData 4).
void FillDemoMap(InputActionMap& global);
// The file of the demo map as the global map.
std::string WriteDemoActionMap();
// The script that presses Space, A then B, and moves and lets go of the stick.
std::string WriteDemoInputScript();

// The player's keys in a song: "PauseSong" (P, AppData 1) pauses and
// resumes, "QuitSong" (Q, AppData 2) ends the song as a quit; both fire when
// the key goes down and reach only the program's observers and listeners.
void FillSongKeysMap(InputActionMap& global);
// The file of the song keys' map as the global map.
std::string WriteSongKeysActionMap();

// A global map of `events` events of every kind (keys, pad buttons, sticks,
// D-pads, the mouse, combos, all-of events), none posting messages.
std::string WriteBenchActionMap(uint32_t events);
// `frames` polls of keys, buttons, sticks and the mouse moving.
std::string WriteBenchInputScript(uint32_t frames);

// The maps, events, actions and keys of the service's maps, one per line.
std::string DumpActionMaps(InputService& service);

}  // namespace actionmap
