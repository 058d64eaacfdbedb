// fv_songgen: writes a generated song's chart (version 51 or 49), prints what
// a chart file holds, or writes the malformed variants and the fuzz corpus.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/play/SongData.h"
#include "tools/songgen/ChartDescription.h"
#include "tools/songgen/ChartWriter.h"
#include "tools/songgen/MalformedCharts.h"
#include "tools/songgen/SongFolder.h"
#include "tools/songgen/SongGenerator.h"

namespace {

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: fv_songgen [options] <out.chart>\n"
                 "       fv_songgen folder <folder> [options]  a content folder with the song\n"
                 "       fv_songgen dump <chart>\n"
                 "       fv_songgen malformed <folder>\n"
                 "       fv_songgen corpus <folder> [seed] [count]\n"
                 "options:\n"
                 "  --version 49|51     chart file version (51)\n"
                 "  --seed N            (1)\n"
                 "  --tempo BPM         (120)\n"
                 "  --bars N            (8)\n"
                 "  --tuning 0..3       tuning code (0)\n"
                 "  --type NAME         arrangement type, \"Bass\" for a bass part (Lead)\n"
                 "  --phrases N         distinct phrases (3)\n"
                 "  --levels N          difficulty levels (4)\n"
                 "  --notes-per-bar N   at the top level (4)\n"
                 "  --no-chords --no-techniques\n"
                 "  --vocals            add vocals\n"
                 "  --lyric-font        add a lyric font to the vocals (version 51 keeps it)\n");
}

int Dump(const char* path) {
    TQSongDataPtr chart(new TQSongData());
    if (!chart->ReadFromFile(path)) {
        std::fprintf(stderr, "fv_songgen: %s is not a chart the game reads\n", path);
        return 1;
    }
    std::fputs(songgen::DumpChart(*chart).c_str(), stdout);
    return 0;
}

int WriteFiles(const std::string& folder, const std::vector<std::vector<uint8_t>>& files,
               const std::vector<std::string>& names) {
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = folder + "/" + names[i];
        if (!songgen::WriteBytesToFile(path, files[i])) {
            std::fprintf(stderr, "fv_songgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("%zu files in %s\n", files.size(), folder.c_str());
    return 0;
}

int Malformed(const char* folder) {
    std::vector<std::vector<uint8_t>> files;
    std::vector<std::string> names;
    for (songgen::ChartVariant& variant : songgen::MakeMalformedCharts()) {
        std::string name = variant.name;
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        names.push_back(name + (variant.accepted ? ".accepted.chart" : ".refused.chart"));
        files.push_back(std::move(variant.bytes));
    }
    return WriteFiles(folder, files, names);
}

int Corpus(const char* folder, uint32_t seed, size_t count) {
    std::vector<std::vector<uint8_t>> files = songgen::MakeFuzzCorpus(seed, count);
    std::vector<std::string> names;
    char name[32];
    for (size_t i = 0; i < files.size(); ++i) {
        std::snprintf(name, sizeof(name), "chart_%04zu", i);
        names.emplace_back(name);
    }
    return WriteFiles(folder, files, names);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "malformed") == 0) return Malformed(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "corpus") == 0) {
        const uint32_t seed = argc >= 4 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 1;
        const size_t count = argc >= 5 ? size_t(std::strtoul(argv[4], nullptr, 10)) : 200;
        return Corpus(argv[2], seed, count);
    }

    songgen::SongSettings settings;
    uint32_t version = kChartVersion51;
    const char* out = nullptr;
    const bool folder = argc >= 3 && std::strcmp(argv[1], "folder") == 0;
    for (int i = folder ? 3 : 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--version" && hasValue) {
            version = uint32_t(std::atoi(argv[++i]));
        } else if (option == "--seed" && hasValue) {
            settings.seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        } else if (option == "--tempo" && hasValue) {
            settings.tempo = float(std::atof(argv[++i]));
        } else if (option == "--bars" && hasValue) {
            settings.bars = std::atoi(argv[++i]);
        } else if (option == "--tuning" && hasValue) {
            settings.tuning = std::atoi(argv[++i]);
        } else if (option == "--type" && hasValue) {
            settings.arrangementType = argv[++i];
        } else if (option == "--phrases" && hasValue) {
            settings.phrases = std::atoi(argv[++i]);
        } else if (option == "--levels" && hasValue) {
            settings.levels = std::atoi(argv[++i]);
        } else if (option == "--notes-per-bar" && hasValue) {
            settings.notesPerBar = std::atoi(argv[++i]);
        } else if (option == "--no-chords") {
            settings.chords = false;
        } else if (option == "--no-techniques") {
            settings.techniques = false;
        } else if (option == "--vocals") {
            settings.vocals = true;
        } else if (option == "--lyric-font") {
            settings.lyricFont = true;
        } else if (option[0] != '-' && out == nullptr) {
            out = argv[i];
        } else {
            PrintUsage();
            return 2;
        }
    }
    if (folder) {
        if (!songgen::WriteSongFolder(argv[2], settings)) {
            std::fprintf(stderr, "fv_songgen: cannot write the folder %s\n", argv[2]);
            return 1;
        }
        std::printf("%s: arrangement %s\n", argv[2], songgen::FolderArrangementID(settings).c_str());
        return 0;
    }
    if (out == nullptr || (version != kChartVersion49 && version != kChartVersion51)) {
        PrintUsage();
        return 2;
    }
    const songgen::GeneratedSong song = songgen::GenerateSong(settings);
    if (!songgen::WriteBytesToFile(out, songgen::WriteChart(*song.chart, version, song.pools))) {
        std::fprintf(stderr, "fv_songgen: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: version %u, %d bars, %zu notes over %zu levels\n", out, version, settings.bars,
                songgen::CountNotes(*song.chart), song.chart->levels.size());
    return 0;
}
