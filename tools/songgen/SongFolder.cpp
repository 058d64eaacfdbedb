#include "tools/songgen/SongFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/songgen/ChartWriter.h"

namespace songgen {

namespace {

bool WriteText(const std::filesystem::path& path, const std::string& text) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Every level gets the same entries: two clean iterations to move up, one
// failed to move down.
std::string DifficultyTables(int32_t levels) {
    auto row = [levels](const char* value) {
        std::string text = "[";
        for (int32_t i = 0; i < levels; ++i) text += std::string(i == 0 ? "" : ", ") + value;
        return text + "]";
    };
    // The game reads the tables from the static branch of the database.
    return "{\n\"Static\" : {\n\t\"NDD\" : {\n\t\t\"Default\" : {\n"
           "\t\t\t\"LevelUpRepetitionTable\" : " + row("2") + ",\n" +
           "\t\t\t\"LevelDownRepetitionTable\" : " + row("1") + ",\n" +
           "\t\t\t\"PersistentLevelUpMinTable\" : " + row("0.5") + ",\n" +
           "\t\t\t\"PersistentLevelUpMaxTable\" : " + row("1.0") + ",\n" +
           "\t\t\t\"NewPhraseAverageTable\" : " + row("1") + ",\n" +
           "\t\t\t\"PersistentLevelUpTable_LDM\" : 1.0\n\t\t}\n\t}\n}\n}\n";
}

}  // namespace

std::string FolderArrangementID(const SongSettings& settings) {
    char id[33];
    std::snprintf(id, sizeof(id), "5F0A%04X0000000000000000%08X", settings.levels & 0xFFFF,
                  settings.seed);
    return id;
}

bool WriteSongFolder(const std::string& folder, const SongSettings& settings) {
    const std::filesystem::path data = std::filesystem::path(folder) / "Data";
    const GeneratedSong song = GenerateSong(settings);
    if (song.chart == nullptr) return false;
    const std::string id = FolderArrangementID(settings);
    std::error_code error;
    std::filesystem::create_directories(data / "Songs", error);
    bool ok = WriteBytesToFile((data / "Songs" / "Generated.chart").string(),
                               WriteChart(*song.chart, kChartVersion51, song.pools));
    ok = ok && WriteText(data / "Manifests" / "songs.manifest.json",
                         "{\n\t\"ModelName\" : \"TQSong_Asset\",\n\t\"IterationVersion\" : 1,\n"
                         "\t\"Entries\" : {\n\t\t\"" + id + "\" : { \"Attributes\" : { "
                         "\"PersistentID\" : \"" + id + "\", \"DisplayName\" : \"Generated Song\", "
                         "\"ArrangementName\" : \"" + settings.arrangementType + "\", "
                         "\"SongAsset\" : \"Data\\\\Songs\\\\Generated.chart\", "
                         "\"SongEvent\" : \"Play_GeneratedSong\" } }\n\t}\n}\n");
    ok = ok && WriteText(data / "Database" / "ndd.database.json",
                         DifficultyTables(settings.levels));
    ok = ok && WriteText(data / "JSONLoadList.txt",
                         "Manifests\\songs.manifest.json\nDatabase\\ndd.database.json\n");
    ok = ok && WriteText(data / "JSONLoadListDeferred.txt", "");
    ok = ok && WriteText(data / "defaultdb.json",
                         "{\n\t\"Build\" : { \"Name\" : \"Generated song\" }\n}\n");
    return ok;
}

}  // namespace songgen
