// The menus a person uses, as content of a program folder: six menu movies
// with their Lua sides (MainMenu, SongList, Results, Options, Dialog,
// Profiles) and a fonts movie with the font configuration, the menu
// entities' flat models and the block "Menus" (urn:Menus) in the folder's
// asset web, and key scripts that walk the menus as a person would.
//
// Each screen traces "screen <Name> shown" when it shows (the tests and the
// shot frames rely on it). The movies meet the game only through their
// entities' behaviours and the database bridge: the song list posts the
// command "PlaySong" with the arrangement's id, which the command handler
// entity's behaviour hands to the menus' music manager; the manager starts
// the song with the session's built-ins as the flow scripts do and shows
// the results once the song's save has ended.
//
// Key scripts: scripted input lines (platform/input/ScriptedInput.h), one
// poll a frame. The steps:
//   songs          Enter on Play at the main menu: the song list
//   play <n>       the n-th song of the list (Down n-1 times, Enter), the
//                  song through its results, Enter back to the main menu
//   options        Down, Enter at the main menu: the options page
//   back           Escape: the screen before (a dialog: its last button)
//   profiles       P at the main menu: the sign-in's profile list
//   sign-in <name> P, the name typed, Enter: that profile made or picked,
//                  then its sign-in's dialogs waited for
//   answer         Enter: a dialog's first button
//   wait           the script stands still until the blocks of
//                  "--load-block" are in, then the main menu settles
//   quit           Down twice, Enter at the main menu: "ExitApplication"
// The shots are the frames at which the script shows each screen it
// reaches (and the song's highway halfway through its play).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace menukit {

// The polls a song takes from its Enter to its results: its length at 60
// frames a second and the loading and the save around it.
inline constexpr uint32_t kFramesPerSecond = 60;
inline constexpr uint32_t kSongLoadFrames = 600;
inline constexpr uint32_t kSongSaveFrames = 600;
// A song of an unreadable length counts as this long.
inline constexpr double kDefaultSongSeconds = 30.0;
inline constexpr double kLongestSongSeconds = 1800.0;
inline constexpr uint32_t kMostSongs = 100;

struct KeyScript {
    std::string text;              // the scripted input lines
    std::vector<uint32_t> shots;   // frames, in the order the screens show
};

// The script of the steps; false with the reason (a step unknown, a song
// number out of 1..100, a name not of letters and digits).
bool BuildKeyScript(const std::vector<std::string>& steps, double songSeconds, KeyScript& script,
                    std::string& error);

// The longest song of the folder's songs manifest in seconds
// (kDefaultSongSeconds when none can be read).
double LongestSongSeconds(const std::string& folder);

// Writes the movies, the fonts, the models, the block, the metadata (an
// earlier writer's lines stay) and Input/play.script ("songs", "play 1",
// "options", "back", "quit") into `folder`; false with the reason.
bool WriteMenus(const std::string& folder, KeyScript& play, std::string& error);

// Writes Input/<name>.script of the steps; false with the reason.
bool WriteKeyScript(const std::string& folder, const std::string& name,
                    const std::vector<std::string>& steps, KeyScript& script, std::string& error);

// "shots <frame>,<frame>,...".
std::string ShotsLine(const KeyScript& script);

// The menus' own colours in a picture (a shot of a run): pixels of the
// panels' title bar, of the cursor's bar and white ones (the titles' texts),
// as "title bar <n>, cursor bar <n>, white <n>"; false with the reason when
// the file is no picture.
bool CountMenuColours(const std::string& path, std::string& text, std::string& reason);

}  // namespace menukit
