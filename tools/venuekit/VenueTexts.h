// The venue's localization table: one text file in seven language columns
// (English, French, Spanish, Italian, German, Japanese, Dutch) for the ids
// the game shows today, in texts of ours, named by a table entity of the
// block (model 0x363B66AB, its asset id in property 0xEBECFB0E). Commas,
// semicolons and line breaks inside a text are written as brace escapes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tools/worldgen/WorldWriter.h"

namespace venuekit {

inline constexpr uint32_t kLocalizationTableModel = 0x363B66AB;
inline constexpr uint32_t kLocalizationAssetProperty = 0xEBECFB0E;
inline constexpr const char* kLocalizationTableFile = "Data/Localization/VenueTexts.csv";

struct TextContent {
    std::deque<std::string> texts;
    std::vector<worldgen::WorldAsset> assets;
    std::vector<worldgen::BlockEntity> entities;
};

// The table's text as the file holds it.
std::string LocalizationTableText();
// The table file's and model's assets (urns `tableUrn` and `modelUrn`) and
// the table entity (data id `dataId`).
void AddLocalizationTable(int tableUrn, int modelUrn, uint32_t dataId, TextContent& content);
// The chord names in 3D letters: each chord of a small list ("F#m7",
// "Bbdim", the open chords) as its model file under the chords' folder, and
// their owner, an entity whose scene holds the "ChordName" node the letters
// are bound under (scene urn `sceneUrn`, model urn `modelUrn`, data id
// `dataId`). False with `reason` when a file cannot be written.
inline constexpr const char* kChordNameOwnerModel = "ChordNameOwner";
const std::vector<const char*>& ChordNameList();
bool AddChordNames(const std::string& folder, int sceneUrn, int modelUrn, uint32_t dataId,
                   TextContent& content, std::string& reason);
// "<id>\t<language>\t<text>" for every id and language column of a table
// text, in file order; lines without a positive id are skipped.
std::string DumpTable(const std::string& text);

}  // namespace venuekit
