// Writes a song's sound bank into a content folder's "Data\Audio": the bank
// "Song_<key>.bnk" and its streamed Vorbis audio "<id>.wem", made from the
// chart (SongAudio), and beside the folder's data the song's audio as a plain
// WAV file, the reference a check of the game's mix compares with.
#pragma once

#include <string>

class TQSongData;

namespace songgen {

// The key of the song a folder holds: its bank and events are named by it.
inline constexpr const char* kFolderSongKey = "GeneratedSong";
// The reference WAV in the folder.
inline constexpr const char* kSongAudioFile = "SongAudio.wav";

// False with a message when the audio cannot be encoded or a file written.
bool WriteSongBankFiles(const std::string& folder, const std::string& key, const TQSongData& chart,
                        std::string& error);

}  // namespace songgen
