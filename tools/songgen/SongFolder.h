// Writes a content folder with one playable song: the chart, a songs
// manifest whose entry is keyed by the arrangement's persistent id (a
// shipping, representative arrangement with its difficulties, target score
// and the most each phrase iteration scores per level), the
// difficulty tables "NDD.Default", the dialogs and the database's load lists;
// the song's sound bank with its own audio (SongBankFiles.h), the tone
// kit whose "Crunch" the arrangement names as its tone, and the models of the
// players' records (Data/Models: the profile container, the profile, the
// song saves, a song's save and a phrase's).
#pragma once

#include <cstdint>
#include <string>

#include "tools/songgen/SongGenerator.h"

namespace songgen {

// The tone the folder's arrangement plays the instrument through.
inline constexpr const char* kFolderTone = "Crunch";
// The arrangement's "TargetScore"; its phrase iterations' top levels'
// "MaxScorePerDifficulty" add up to it.
inline constexpr int32_t kFolderTargetScore = 100000;

// The persistent id of the folder's arrangement: 32 upper-case hex digits.
std::string FolderArrangementID(const SongSettings& settings);
// The id of the folder's vocals arrangement (with --vocals): the
// arrangement's, its last eight digits inverted.
std::string FolderVocalsArrangementID(const SongSettings& settings);
// The id of the folder's further arrangement n (1 for the first of
// `moreArrangements`): the arrangement's, digits 17 to 24 xor n.
std::string FolderMoreArrangementID(const SongSettings& settings, uint32_t n);
// The folder is created when missing; false when a file cannot be written.
// With vocals the chart holds them, and the songs manifest names a vocals
// arrangement of the same chart that the instrument arrangement points at
// ("VocalsAssetId").
bool WriteSongFolder(const std::string& folder, const SongSettings& settings);
// The models of the players' records (Data/Models below the folder), which
// the program needs to keep a profile's saves; every song folder has them,
// and so does any other folder where a profile plays.
bool WriteRecordModels(const std::string& folder);

}  // namespace songgen
