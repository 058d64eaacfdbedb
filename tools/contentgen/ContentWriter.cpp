// The generated content folder.
#include "tools/contentgen/ContentWriter.h"

#include <cstdio>
#include <filesystem>

#include "tools/common/ContentFiles.h"
#include "tools/common/ToolCli.h"

namespace {

// The Windows runtime's generator, so a seed gives the same folder anywhere.
class SongRandom {
public:
    explicit SongRandom(uint32_t seed) : m_state(seed) {}
    uint32_t Next() {
        m_state = m_state * 214013u + 2531011u;
        return (m_state >> 16) & 0x7FFF;
    }

private:
    uint32_t m_state;
};

constexpr const char* kWords[] = {"Amber",    "Broken", "Crimson", "Distant", "Electric", "Falling",
                                  "Golden",   "Hollow", "Iron",    "Jagged",  "Kindred",  "Lonely",
                                  "Midnight", "Neon",   "Open",    "Painted"};
constexpr const char* kNouns[] = {"Road",  "Light",  "River",  "Engine",  "Heart", "Signal",
                                  "Storm", "Garden", "Anthem", "Circuit", "Shore", "Echo"};

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
    return toolcli::WriteFile(path.string(), text, nullptr);
}

// Load lists and manifests keep what the folder holds already.
bool WriteLoadList(const std::filesystem::path& path, const std::string& text) {
    return toolcli::WriteLoadList(path.string(), text, nullptr);
}

bool WriteManifest(const std::filesystem::path& path, const std::string& text) {
    return toolcli::WriteManifest(path.string(), text, nullptr);
}

std::string ArrayManifest(const char* model, const char* prefix, uint32_t count) {
    std::string text = "{\n\t\"ModelName\" : " + Quote(model) + ",\n\t\"Entries\" : [";
    for (uint32_t i = 0; i < count; ++i) {
        char key[32];
        std::snprintf(key, sizeof(key), "%s%03u", prefix, i + 1);
        text += std::string(i == 0 ? "\n" : ",\n") + "\t\t{ \"Key\" : " + Quote(key) +
                ", \"Name\" : " + Quote(std::string(prefix) + " " + std::to_string(i + 1)) +
                ", \"Order\" : " + std::to_string(i) + " }";
    }
    return text + "\n\t]\n}\n";
}

}  // namespace

std::string SongPersistentID(const ContentOptions& options, uint32_t index) {
    SongRandom random(options.seed * 7919u + index);
    char id[33];
    for (int i = 0; i < 32; i += 4) {
        std::snprintf(id + i, 5, "%04X", random.Next() & 0xFFFF);
    }
    // The index in the last digits keeps ids of one folder distinct.
    std::snprintf(id + 24, 9, "%08X", index);
    return id;
}

std::string MakeSongsManifest(const ContentOptions& options) {
    SongRandom random(options.seed);
    std::string text =
        "{\n\t\"ModelName\" : \"TQSong_Asset\",\n\t\"IterationVersion\" : 1,\n\t\"Entries\" : {";
    for (uint32_t i = 0; i < options.songCount; ++i) {
        const std::string id = SongPersistentID(options, i);
        const std::string name =
            std::string(kWords[random.Next() % 16]) + " " + kNouns[random.Next() % 12];
        const uint32_t tempo = 70 + random.Next() % 120;
        std::string attributes =
            "\"PersistentID\" : " + Quote(id) + ", \"SongName\" : " + Quote(name) +
            ", \"ArtistName\" : " + Quote("Band " + std::to_string(i % 40 + 1)) +
            ", \"SongYear\" : " + std::to_string(1960 + random.Next() % 60) +
            ", \"Tempo\" : " + std::to_string(tempo) +
            ", \"Arrangements\" : [\"Lead\", \"Rhythm\", \"Bass\"]" +
            // One platform board per song, numbered from 1.
            ", \"PlatformLeaderboardID\" : " + std::to_string(i + 1);
        if (options.packageEvery != 0 && (i + 1) % options.packageEvery == 0) {
            attributes += ", \"RequiredDLCPackageName\" : \"PackA\"";
        }
        text += std::string(i == 0 ? "\n" : ",\n") + "\t\t" + Quote(id) +
                " : { \"Attributes\" : { " + attributes + " } }";
    }
    return text + "\n\t}\n}\n";
}

bool WriteContentFolder(const std::string& folder, const ContentOptions& options) {
    const std::filesystem::path data = std::filesystem::path(folder) / "Data";
    bool ok = true;
    ok = ok && WriteLoadList(data / "JSONLoadList.txt",
                         "Manifests\\songs.manifest.json\n"
                         "Manifests\\pedals.manifest.json\n"
                         "Manifests\\tone.manifest.json\n"
                         "Database\\static.database.json\n"
                         "Database\\player.profile.json\n");
    ok = ok && WriteLoadList(data / "JSONLoadListDeferred.txt",
                         "Manifests\\guitars.manifest.json\n"
                         "Manifests\\preview.manifest.json\n");
    ok = ok && WriteFile(data / "defaultdb.json",
                         "{\n\t\"Build\" : { \"Name\" : \"Generated content\", \"Seed\" : " +
                             std::to_string(options.seed) + " }\n}\n");
    ok = ok && WriteManifest(data / "Manifests" / "songs.manifest.json", MakeSongsManifest(options));
    ok = ok && WriteManifest(data / "Manifests" / "pedals.manifest.json",
                         ArrayManifest("TQPedal", "Pedal", options.pedalCount));
    ok = ok && WriteManifest(data / "Manifests" / "tone.manifest.json",
                         ArrayManifest("TQTonePreset", "Preset", 4));
    ok = ok && WriteManifest(data / "Manifests" / "guitars.manifest.json",
                         ArrayManifest("TQGuitarManifest", "Guitar", 3));
    ok = ok && WriteManifest(data / "Manifests" / "preview.manifest.json",
                         ArrayManifest("TQDLC_Preview", "Preview", 2));
    std::string unlocks;
    for (uint32_t i = 0; i < options.songCount && i < 5; ++i) {
        unlocks += std::string(i == 0 ? "" : ", ") + Quote(SongPersistentID(options, i)) +
                   " : { \"Unlocked\" : true }";
    }
    ok = ok && WriteFile(data / "Database" / "static.database.json",
                         "{\n\t\"Static\" : {\n\t\t\"Unlocks\" : { \"Entries\" : { " + unlocks +
                             " } },\n\t\t\"Ranks\" : { \"Entries\" : [ { \"Rank\" : 1, \"Points\" "
                             ": 0 }, { \"Rank\" : 2, \"Points\" : 1000 } ] },\n\t\t\"RanksBass\" : "
                             "{ \"Entries\" : [ { \"Rank\" : 1, \"Points\" : 0 } ] }\n\t}\n}\n");
    ok =
        ok && WriteFile(data / "Database" / "player.profile.json",
                        "{\n\t\"Options\" : { \"MasterVolume\" : 80, \"Metronome\" : false }\n}\n");
    return ok;
}
