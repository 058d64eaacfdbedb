// Writes a content folder with one playable song: the chart, a songs
// manifest whose entry is keyed by the arrangement's persistent id, the
// difficulty tables "NDD.Default", the dialogs and the database's load lists;
// the song's sound bank with its own audio (SongBankFiles.h), and the tone
// kit whose "Crunch" the arrangement names as its tone.
#pragma once

#include <string>

#include "tools/songgen/SongGenerator.h"

namespace songgen {

// The tone the folder's arrangement plays the instrument through.
inline constexpr const char* kFolderTone = "Crunch";

// The persistent id of the folder's arrangement: 32 upper-case hex digits.
std::string FolderArrangementID(const SongSettings& settings);
// The folder is created when missing; false when a file cannot be written.
bool WriteSongFolder(const std::string& folder, const SongSettings& settings);

}  // namespace songgen
