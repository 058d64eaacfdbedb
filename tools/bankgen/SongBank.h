// The sound bank of one song, "Song_<key>.bnk": the song's own audio as one
// streamed Vorbis file beside the bank ("<stream id>.wem"), and the events and
// game parameters the game uses around a song.
//
//   Play_<key>          the song, on the music bus
//   Play_30Sec_<key>    the menu's preview: the song on the preview bus, stopped
//                       30 seconds after it starts (the game seeks it first)
//   Stop_30SecPreview   stops the preview bus
//   Stop_/Pause_/Resume_TMusic, Freeze_/UnFreeze_TMusic
//                       the music bus stopped, paused and resumed
//   Play_Click, Play_Click_Accent
//                       the count-in's metronome clicks
//   Play_ReplayExternal, Stop_ReplayExternal
//                       the player's recorded sound on the replay bus: the
//                       external source "ReplayExternal", whose file the
//                       game gives with the post
//   MusicVolume         0..100, the music bus (the count-in fades it in)
//   Master_Volume       0..100, every bus of the song
//
// Every song bank declares the same buses and the shared events, so that any
// of them loaded first brings them and the others share them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bankgen/BankDescription.h"
#include "tools/bankgen/WaveWriter.h"

namespace bankgen {

inline constexpr const char* kSongMasterBus = "Master_Audio_Bus";
inline constexpr const char* kSongVolumeBus = "TMusic_Master";
inline constexpr const char* kSongMusicBus = "TMusic";
inline constexpr const char* kSongPreviewBus = "TMusic_Preview";
inline constexpr const char* kSongClickBus = "TMusic_Clicks";
inline constexpr const char* kSongReplayBus = "TMusic_Replay";

inline constexpr const char* kStopMusicEvent = "Stop_TMusic";
inline constexpr const char* kPauseMusicEvent = "Pause_TMusic";
inline constexpr const char* kResumeMusicEvent = "Resume_TMusic";
inline constexpr const char* kFreezeMusicEvent = "Freeze_TMusic";
inline constexpr const char* kUnfreezeMusicEvent = "UnFreeze_TMusic";
inline constexpr const char* kStopPreviewEvent = "Stop_30SecPreview";
inline constexpr const char* kClickEvent = "Play_Click";
inline constexpr const char* kAccentClickEvent = "Play_Click_Accent";
inline constexpr const char* kReplayPlayEvent = "Play_ReplayExternal";
inline constexpr const char* kReplayStopEvent = "Stop_ReplayExternal";
inline constexpr const char* kReplaySource = "ReplayExternal";
inline constexpr const char* kReplaySound = "ReplayExternal_Sound";
inline constexpr const char* kMusicVolumeParameter = "MusicVolume";
inline constexpr const char* kMasterVolumeParameter = "Master_Volume";

inline constexpr uint32_t kPreviewMs = 30000;

std::string SongBankFileName(const std::string& key);  // "Song_<key>.bnk"
std::string SongPlayEvent(const std::string& key);     // "Play_<key>"
std::string SongPreviewEvent(const std::string& key);  // "Play_30Sec_<key>"
// "<id>.wem": the file the stream manager opens for the stream's id.
std::string SongStreamFileName(uint32_t streamId);
// Every name a song bank gives its items and parameters, for listings.
std::vector<std::string> SongBankNames(const std::string& key);

struct SongBank {
    BankDescription bank;
    uint32_t streamId = 0;
    std::vector<uint8_t> stream;  // the WAVE file with the Vorbis media
    bool ok = false;              // false when the audio could not be encoded
};

// `audio` holds the song's 16-bit frames (mono or stereo, 48 kHz).
SongBank MakeSongBank(const std::string& key, const WaveDescription& audio);

}  // namespace bankgen
