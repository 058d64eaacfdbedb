// fv_songgen: writes a generated song's chart (version 51 or 49), prints what
// a chart file holds, or writes the malformed variants and the fuzz corpus.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/play/SongData.h"
#include "tools/common/ToolCli.h"
#include "tools/guitarsynth/SignalFile.h"
#include "tools/songgen/ChartDescription.h"
#include "tools/songgen/ChartWriter.h"
#include "tools/songgen/MalformedCharts.h"
#include "tools/songgen/SongFolder.h"
#include "tools/songgen/SongGenerator.h"
#include "tools/songgen/VocalTake.h"

namespace {

// The ranges and defaults in this text are written out by hand. They have to change together with
// the checks in main and the defaults of SongSettings.
constexpr toolcli::Tool kTool = {
    "fv_songgen",
    "usage: fv_songgen [options] <out.chart>\n"
    "       fv_songgen folder <folder> [options]  a content folder with the song (a folder\n"
    "                                             with content keeps it: the song is added)\n"
    "       fv_songgen dump <chart>             list sizes, each level's notes, scalars\n"
    "       fv_songgen sing <chart> <out.wav>   a singer's take: a tone of each vocal's pitch\n"
    "       fv_songgen malformed <folder>\n"
    "       fv_songgen corpus <folder> [seed] [count]  (1 and 200; count 1 to 100000)\n"
    "options:\n"
    "  --chart-version 49|51  chart file version (51)\n"
    "  --seed N            0 to 4294967295 (1)\n"
    "  --tempo BPM         20 to 400 (120)\n"
    "  --bars N            1 to 1024 (8)\n"
    "  --tuning 0..3       tuning code (0)\n"
    "  --type NAME         arrangement type, \"Bass\" for a bass part (Lead)\n"
    "  --phrases N         distinct phrases, 1 to 64 (3)\n"
    "  --levels N          difficulty levels, 1 to 32 (4)\n"
    "  --notes-per-bar N   at the top level, 1 to 16 (4)\n"
    "  --no-chords --no-techniques\n"
    "  --chords-only       every note a chord\n"
    "  --vocals            add vocals (a folder gets a vocals arrangement too)\n"
    "  --arrangements A,B  a folder's arrangements of the one song, first is --type\n"
    "  --lyric-font        add a lyric font to the vocals (version 51 keeps it)\n"
    "  --id ID             the folder's arrangement id, 32 hexadecimal digits\n"
    "                      (made from --levels and --seed)\n"
    "  --help, --version   this text, the tool's version\n"};

// The chart is read whole before anything is printed, so a file that can't be read leaves standard
// output empty.
int Dump(const char* path) {
    TQSongDataPtr chart(new TQSongData());
    if (!chart->ReadFromFile(path)) {
        return toolcli::Failed(kTool, path, "is not a chart the game reads");
    }
    std::fputs(songgen::DumpChart(*chart).c_str(), stdout);
    return 0;
}

// Turns a chart file into a WAV file in three steps that can each fail: read the chart, render the
// take, write it. The output is not touched until the first two are done.
int Sing(const char* chartPath, const char* out) {
    TQSongDataPtr chart(new TQSongData());
    if (!chart->ReadFromFile(chartPath))
        return toolcli::Failed(kTool, chartPath, "is not a chart the game reads");
    // Without this check a chart with no vocals would still give a file, holding nothing but
    // silence.
    if (chart->vocals.empty()) return toolcli::Failed(kTool, chartPath, "holds no vocals to sing");
    constexpr int32_t kRate = 48000;
    const Signal take = songgen::SingVocals(*chart, kRate);
    std::string reason;
    if (!WriteSignal(out, take, kRate, false, &reason)) return toolcli::Failed(kTool, out, reason);
    // The time printed is that of the whole take, including the second of silence after the end,
    // not the sum of the vocals' lengths.
    std::printf("%s: %zu vocals in %.2f s\n", out, chart->vocals.size(), double(take.size()) / kRate);
    return 0;
}

// Pairs files[i] with names[i], so `names` needs at least as many entries as `files`. It stops at
// the first file that fails, and those written before it stay in the folder.
int WriteFiles(const std::string& folder, const std::vector<std::vector<uint8_t>>& files,
               const std::vector<std::string>& names) {
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = folder + "/" + names[i];
        std::string reason;
        if (!toolcli::WriteFile(path, files[i], &reason)) return toolcli::Failed(kTool, path, reason);
    }
    std::printf("%zu files in %s\n", files.size(), folder.c_str());
    return 0;
}

int Malformed(const char* folder) {
    std::vector<std::vector<uint8_t>> files;
    std::vector<std::string> names;
    // The loop takes each variant by non-const reference so that its bytes can be moved out below
    // instead of copied. The returned list lives until the loop ends.
    for (songgen::ChartVariant& variant : songgen::MakeMalformedCharts()) {
        std::string name = variant.name;
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        // The suffix tells a reader of the folder what to expect from the chart: a variant named
        // "short list" that is not accepted becomes "short_list.refused.chart".
        names.push_back(name + (variant.accepted ? ".accepted.chart" : ".refused.chart"));
        files.push_back(std::move(variant.bytes));
    }
    return WriteFiles(folder, files, names);
}

// The files are named by their index in the corpus, so with the same seed a name can be traced
// back to its entry.
int Corpus(const char* folder, uint32_t seed, size_t count) {
    std::vector<std::vector<uint8_t>> files = songgen::MakeFuzzCorpus(seed, count);
    std::vector<std::string> names;
    char name[32];
    for (size_t i = 0; i < files.size(); ++i) {
        // Four digits is a least width, not a limit: index 12 gives "chart_0012" and index 99999
        // gives "chart_99999". Even a 20-digit index would fit the 32 bytes.
        std::snprintf(name, sizeof(name), "chart_%04zu", i);
        names.emplace_back(name);
    }
    return WriteFiles(folder, files, names);
}

}  // namespace

// Arrangement names for a folder: 1 to 8 names of 1 to 32 letters, split by
// ','. They go into the songs manifest as they stand.
static bool ReadArrangementNames(const char* text, std::vector<std::string>& names) {
    // Null stands for an option given last with no value after it, and is refused like any other
    // bad text.
    if (text == nullptr) return false;
    names.clear();
    std::string name;
    // The loop has no end condition of its own, since the terminating zero must be handled as a
    // separator too: it closes the last name. "Lead,Bass" stores "Lead" at the comma and "Bass" at
    // the zero, then returns.
    for (const char* c = text;; ++c) {
        if (*c == ',' || *c == '\0') {
            // An empty name catches "", a leading or trailing comma and two commas in a row. The
            // count is tested before the name is stored, so eight names pass and a ninth is
            // refused.
            if (name.empty() || names.size() == 8) return false;
            names.push_back(name);
            name.clear();
            if (*c == '\0') return true;
        } else if (std::isalpha(static_cast<unsigned char>(*c)) && name.size() < 32) {
            name += *c;
        } else {
            return false;
        }
    }
}

// An arrangement id: 32 hexadecimal digits, kept in upper case as the
// manifests write them.
bool ReadArrangementId(const char* text, std::string& id) {
    // Null or a wrong length returns before `id` is touched. A bad digit further on leaves it
    // partly filled, so the caller must not use it after false.
    if (text == nullptr || std::strlen(text) != 32) return false;
    id.clear();
    for (const char* at = text; *at != '\0'; ++at) {
        // The cast matters here and for toupper: these functions are undefined for negative values
        // other than EOF, which a plain char above 127 can be.
        if (!std::isxdigit(static_cast<unsigned char>(*at))) return false;
        id.push_back(char(std::toupper(static_cast<unsigned char>(*at))));
    }
    return true;
}

// Reads the value of the option at argv[*i] into *value within its range.
bool ReadOption(int argc, char** argv, int* i, int64_t least, int64_t most, int64_t* value,
                int* code) {
    // Kept before the index moves on, so that the error message can name the option and not its
    // value.
    const char* option = argv[*i];
    // Moves the caller's index onto the value, so that the loop in main steps past it. When the
    // option is the last argument the index stays and `text` is null.
    const char* text = *i + 1 < argc ? argv[++*i] : nullptr;
    if (toolcli::ReadInteger(text, least, most, value)) return true;
    *code = toolcli::BadValue(kTool, option, text,
                              "a whole number from " + std::to_string(least) + " to " +
                                  std::to_string(most));
    // `code` is set only on this path; a caller returns it as the exit code after false.
    return false;
}

int main(int argc, char** argv) {
    int code = 0;
    // This comes before all other parsing, so a request for help is not reported as a wrong
    // argument.
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    // The subcommands are told by the first argument alone. An output chart that is itself called
    // "sing" or "dump" has to be given with a path, such as "./dump".
    if (argc >= 2 && std::strcmp(argv[1], "sing") == 0) {
        if (argc != 4 || toolcli::LooksLikeOption(argv[2]) || toolcli::LooksLikeOption(argv[3]))
            return toolcli::UsageError(kTool, "sing takes a chart and the WAV file to write");
        return Sing(argv[2], argv[3]);
    }
    const bool command = argc >= 2 && (std::strcmp(argv[1], "dump") == 0 ||
                                       std::strcmp(argv[1], "malformed") == 0 ||
                                       std::strcmp(argv[1], "corpus") == 0);
    if (command) {
        // Counts include the program's name and the command: corpus may have a folder, a seed and
        // a count after them, making 5, while the others take one argument, making 3.
        const int most = std::strcmp(argv[1], "corpus") == 0 ? 5 : 3;
        // Only the first argument is checked for looking like an option; the seed and count are
        // left to the number checks below.
        if (argc < 3 || argc > most || toolcli::LooksLikeOption(argv[2]))
            return toolcli::UsageError(kTool, std::string(argv[1]) + " takes " +
                                                  (most == 5 ? "a folder, a seed and a count"
                                                             : std::string("one ") +
                                                                   (argv[1][0] == 'd' ? "chart" : "folder")));
        if (std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
        if (std::strcmp(argv[1], "malformed") == 0) return Malformed(argv[2]);
        // These stand when the arguments are left out. The seed comes before the count, so a count
        // can't be given without a seed.
        uint64_t seed = 1, count = 200;
        if (argc >= 4 && !toolcli::ReadCount(argv[3], 0, UINT32_MAX, &seed))
            return toolcli::BadValue(kTool, "corpus", argv[3], "a seed from 0 to 4294967295");
        if (argc >= 5 && !toolcli::ReadCount(argv[4], 1, 100000, &count))
            return toolcli::BadValue(kTool, "corpus", argv[4], "a count from 1 to 100000");
        // The limits asked for above keep both values within the narrower types.
        return Corpus(argv[2], static_cast<uint32_t>(seed), static_cast<size_t>(count));
    }

    songgen::SongSettings settings;
    uint32_t version = kChartVersion51;
    const char* out = nullptr;
    // Unlike the other commands, folder shares the option loop below with the plain form. Its
    // folder is argv[2], so its options start at index 3 and not 1.
    const bool folder = argc >= 2 && std::strcmp(argv[1], "folder") == 0;
    if (folder && (argc < 3 || toolcli::LooksLikeOption(argv[2])))
        return toolcli::UsageError(kTool, "folder takes the folder to write first");
    for (int i = folder ? 3 : 1; i < argc; ++i) {
        // A copy, since `i` may move on to the value while the option is handled.
        const std::string option = argv[i];
        int64_t number = 0;
        if (option == "--chart-version") {
            if (!ReadOption(argc, argv, &i, kChartVersion49, kChartVersion51, &number, &code)) return code;
            // The range check lets 50 through, so the two versions are compared one by one. By now
            // `i` points at the value, which is why argv[i] is what the message shows.
            if (number != kChartVersion49 && number != kChartVersion51)
                return toolcli::BadValue(kTool, "--chart-version", argv[i], "49 or 51");
            version = uint32_t(number);
        } else if (option == "--seed") {
            if (!ReadOption(argc, argv, &i, 0, UINT32_MAX, &number, &code)) return code;
            settings.seed = uint32_t(number);
        } else if (option == "--tempo") {
            // Tempo may have a fraction, so it can't go through ReadOption, which reads whole
            // numbers; the missing value is handled in the same way, as null.
            const char* text = i + 1 < argc ? argv[++i] : nullptr;
            double tempo = 0.0;
            if (!toolcli::ReadNumber(text, 20.0, 400.0, &tempo))
                return toolcli::BadValue(kTool, "--tempo", text, "beats per minute from 20 to 400");
            settings.tempo = float(tempo);
        } else if (option == "--bars") {
            if (!ReadOption(argc, argv, &i, 1, 1024, &number, &code)) return code;
            settings.bars = int32_t(number);
        } else if (option == "--tuning") {
            if (!ReadOption(argc, argv, &i, 0, 3, &number, &code)) return code;
            settings.tuning = int32_t(number);
        } else if (option == "--type") {
            // The index moves only once the value is accepted. A following option is not swallowed
            // as a type: "--type --vocals" is an error.
            if (i + 1 >= argc || toolcli::LooksLikeOption(argv[i + 1]))
                return toolcli::BadValue(kTool, "--type", i + 1 < argc ? argv[i + 1] : nullptr,
                                         "an arrangement type");
            settings.arrangementType = argv[++i];
        } else if (option == "--phrases") {
            if (!ReadOption(argc, argv, &i, 1, 64, &number, &code)) return code;
            settings.phrases = int32_t(number);
        } else if (option == "--levels") {
            if (!ReadOption(argc, argv, &i, 1, 32, &number, &code)) return code;
            settings.levels = int32_t(number);
        } else if (option == "--notes-per-bar") {
            if (!ReadOption(argc, argv, &i, 1, 16, &number, &code)) return code;
            settings.notesPerBar = int32_t(number);
        } else if (option == "--no-chords") {
            settings.chords = false;
        } else if (option == "--chords-only") {
            settings.chordsOnly = true;
        } else if (option == "--no-techniques") {
            settings.techniques = false;
        } else if (option == "--arrangements") {
            // The names are read into a local list, so the settings change only when the whole
            // text is good.
            const char* text = i + 1 < argc ? argv[++i] : nullptr;
            std::vector<std::string> names;
            if (!ReadArrangementNames(text, names))
                return toolcli::BadValue(kTool, "--arrangements", text,
                                         "1 to 8 names of letters, split by ','");
            // "Lead,Rhythm,Bass" makes Lead the main type and leaves Rhythm and Bass as the
            // further ones. This shares a field with --type, so whichever of the two options comes
            // later decides the first arrangement.
            settings.arrangementType = names.front();
            settings.moreArrangements.assign(names.begin() + 1, names.end());
        } else if (option == "--vocals") {
            settings.vocals = true;
        } else if (option == "--lyric-font") {
            settings.lyricFont = true;
        } else if (option == "--id") {
            const char* text = i + 1 < argc ? argv[++i] : nullptr;
            if (!ReadArrangementId(text, settings.id))
                return toolcli::BadValue(kTool, "--id", text, "32 hexadecimal digits");
        } else if (toolcli::LooksLikeOption(argv[i])) {
            // This test must stay after all known options and before the output name; otherwise a
            // mistyped option would be taken as the file to write.
            return toolcli::UsageError(kTool, "unknown option " + option);
        } else if (out == nullptr && !folder) {
            out = argv[i];
        } else {
            // Reached by a second bare word, or by any bare word in folder mode, where the target
            // was already taken from argv[2].
            return toolcli::UsageError(kTool, "one output only (got " + option + ")");
        }
    }
    // Checked after the loop, so that the two options conflict in either order.
    if (settings.chordsOnly && !settings.chords)
        return toolcli::UsageError(kTool, "--chords-only and --no-chords ask for opposite songs");
    if (!folder && !settings.moreArrangements.empty())
        return toolcli::UsageError(kTool, "--arrangements names a folder's arrangements");
    if (folder) {
        if (!songgen::WriteSongFolder(argv[2], settings)) return toolcli::WriteFailed(kTool, argv[2]);
        std::printf("%s: arrangement %s\n", argv[2], songgen::FolderArrangementID(settings).c_str());
        // Further arrangements are numbered from 1: moreArrangements[0] has number 1, as the main
        // one was printed above.
        for (size_t n = 0; n < settings.moreArrangements.size(); ++n)
            std::printf("%s: arrangement %s (%s)\n", argv[2],
                        songgen::FolderMoreArrangementID(settings, uint32_t(n + 1)).c_str(),
                        settings.moreArrangements[n].c_str());
        if (settings.vocals)
            std::printf("%s: vocals arrangement %s\n", argv[2],
                        songgen::FolderVocalsArrangementID(settings).c_str());
        return 0;
    }
    // Also the answer when the tool is run with no arguments at all.
    if (out == nullptr) return toolcli::UsageError(kTool, "name the chart to write");
    const songgen::GeneratedSong song = songgen::GenerateSong(settings);
    std::string reason;
    // The pool requests travel beside the chart and not in it, so they have to be passed along
    // here to reach the file.
    if (!toolcli::WriteFile(out, songgen::WriteChart(*song.chart, version, song.pools), &reason))
        return toolcli::Failed(kTool, out, reason);
    std::printf("%s: version %u, %d bars, %zu notes over %zu levels\n", out, version, settings.bars,
                songgen::CountNotes(*song.chart), song.chart->levels.size());
    return 0;
}
