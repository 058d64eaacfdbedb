#include "tools/songgen/SongFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>

#include "tools/common/ContentFiles.h"
#include "tools/common/ToolCli.h"
#include "tools/songgen/ChartWriter.h"
#include "tools/songgen/SongBankFiles.h"
#include "tools/tonerender/ToneKit.h"

namespace songgen {

namespace {

bool WriteText(const std::filesystem::path& path, const std::string& text) {
    return toolcli::WriteFile(path.string(), text, nullptr);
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

// The game's dialogs, by id: a title, a text and the answers the player can
// give ("YesNo", "OK", "OKCancel", or "None" for progress notes).
std::string DialogTable() {
    struct Dialog {
        const char* id;
        const char* buttons;
        const char* text;
    };
    static const Dialog kDialogs[] = {
        {"SignInRequiredWarning", "OK", "Choose a profile to play."},
        {"LoadingProfile", "None", "Loading the profile..."},
        {"CorruptProfileDataWarning", "YesNo", "The profile's saves are damaged. Start over?"},
        {"DataOwnedByAnotherUserWarning", "YesNo", "These saves belong to another user. Start over?"},
        {"DataCreatedByNewerVersionWarning", "YesNo", "These saves come from a newer version. Start over?"},
        {"LoadProfileUnknownError", "YesNo", "The profile could not be loaded. Start over?"},
        {"ContentLoading", "None", "Loading downloaded content..."},
        {"CreatingNewSaveData", "None", "Creating new save data..."},
        {"CreateNewProfileInsufficientFreeSpace", "OK", "Not enough space to save. Playing unsaved."},
        {"CreateNewProfileUnknownError", "OK", "The saves could not be created. Playing unsaved."},
        {"DLCRemovedWarning", "OK", "Some downloaded content of this profile is missing."},
        {"SaveDataUpgradeWarning", "OK", "The saves will be kept in the new form from now on."},
        {"AutosaveSaving", "None", "Saving..."},
        {"AutosaveInsufficientFreeSpace", "OK", "Not enough space to save."},
        {"AutosaveInvalidData", "OK", "The saves could not be written: damaged data."},
        {"AutosaveUnknownError", "OK", "The saves could not be written."},
        {"MultiplayerGuitarsNotPluggedIn", "OKCancel", "Plug in both guitars."},
        {"MultiplayerGuitarsTooManyPlugged", "OKCancel", "Plug in only two guitars."},
        {"MultiplayerSoundDetectionError", "Cancel", "Only one player at a time, please."},
        {"Player1MakeSomeNoise", "Cancel", "Player 1: play loud."},
        {"Player1MuteTheStrings", "Cancel", "Player 1: mute the strings."},
        {"Player2MakeSomeNoise", "Cancel", "Player 2: play loud."},
        {"Player2MuteTheStrings", "Cancel", "Player 2: mute the strings."},
        // The calibration's prompts.
        {"MakeSomeNoise", "Cancel", "Play loud until the meter is full."},
        {"MakeSomeNoiseBass", "Cancel", "Play the bass loud until the meter is full."},
        {"MuteTheStrings", "Cancel", "Mute the strings and keep quiet."},
        {"GuitarNotPluggedIn", "Cancel", "Plug in your guitar."},
        {"BassNotPluggedIn", "Cancel", "Plug in your bass."},
        {"MultiGuitarPluggedIn", "Cancel", "Plug in only one instrument."},
        {"ExitGameConfirmation", "YesNo", "Leave the calibration?"},
    };
    std::string text = "{\n\"Static\" : {\n\t\"Dialogs\" : {\n\t\t\"Entries\" : [\n";
    for (const Dialog& dialog : kDialogs) {
        text += std::string(&dialog == kDialogs ? "" : ",\n") + "\t\t\t{ \"ID\" : \"" + dialog.id +
                "\", \"Title\" : \"" + dialog.id + "\", \"Text\" : \"" + dialog.text +
                "\", \"Buttons\" : \"" + dialog.buttons + "\" }";
    }
    return text + "\n\t\t]\n\t}\n}\n}\n";
}

// A few unlock keys and two venues: a gift every signed-in player gets, a
// venue that opens by itself, a mode unlocked by a script, and an entry
// whose key names no entry (it can never unlock, and must not keep the
// rule passes going); the venue catalog's two song-count tables. A new
// profile's event always has three songs: the career content's rows come
// after these (the catalog's arrays are joined in load order) and the first
// row holding the points decides, so this one fixes the Play Next options
// of a folder's first event at three.
std::string UnlockAndVenueTables() {
    return R"({
"Static" : {
	"Unlocks" : {
		"Entries" : {
			"AutoGift" : { "UnlockKey" : "AutoGift", "UnlockType" : "Reward", "UnlockName" : "A gift",
				"PresentationType" : "Reward" },
			"VenueClub" : { "UnlockKey" : "VenueClub", "UnlockType" : "NewVenue", "UnlockName" : "The Club",
				"AutoUnlock" : true, "PresentationType" : "None" },
			"ModeRiff" : { "UnlockKey" : "ModeRiff", "UnlockType" : "GameMode", "UnlockName" : "Riff practice",
				"PresentationType" : "Reward", "PresentationLocation" : "MainMenu" },
			"Broken" : { "UnlockKey" : "NoSuchUnlock", "AutoUnlock" : true }
		},
		"AutoUnlocks" : [ "AutoGift" ]
	},
	"Venues" : {
		"Entries" : [
			{ "VenueKey" : "Club", "Name" : "The Club", "UnlockKey" : "VenueClub", "EventAllowed" : true,
			  "RehearseAllowed" : true, "FretvaultPointsRanges" : [ { "Minimum" : 0, "Maximum" : 100000 } ] },
			{ "VenueKey" : "Arena", "Name" : "The Arena", "UnlockKey" : "VenueArena", "EventAllowed" : true,
			  "FretvaultPointsRanges" : [ { "Minimum" : 5000, "Maximum" : 100000 } ] }
		],
		"EventGenerationSongsPerFVPs" : [
			{ "MinimumFVP" : 0, "MaximumFVP" : 1000, "songSet" : [ 3 ] },
			{ "MinimumFVP" : 1000, "MaximumFVP" : 100000, "songSet" : [ 3, 4 ] }
		],
		"EventCustomizeSongsPerFVPs" : [
			{ "MinimumFVP" : 0, "MaximumFVP" : 1000, "MinimumSong" : 1, "MaximumSong" : 3 },
			{ "MinimumFVP" : 1000, "MaximumFVP" : 100000, "MinimumSong" : 2, "MaximumSong" : 5 }
		]
	}
}
}
)";
}

// What the results read of the song beside its chart: names, tuning, the
// chart's sections (the last one marked as a solo) and the techniques it
// plays.
std::string SongAttributes(const SongSettings& settings, const TQSongData& chart) {
    static const char* const kTunings[] = {"E Standard", "Drop D", "Eb Standard", "Open G"};
    const int32_t tuning = settings.tuning >= 0 && settings.tuning < 4 ? settings.tuning : 0;
    // The folder holds one song: its board is the platform's number 1.
    std::string text =
        "\"SongName\" : \"Generated Song\", \"ArtistName\" : \"Fretvault\", "
        "\"AlbumName\" : \"Generated Songs\", \"SongPartition\" : 1, "
        "\"PlatformLeaderboardID\" : 1, "
        "\"Tuning\" : \"" +
        std::string(kTunings[tuning]) + "\", \"Sections\" : [";
    for (size_t i = 0; i < chart.sections.size(); ++i) {
        const TQChartSection& section = chart.sections[i];
        char entry[256];
        std::snprintf(entry, sizeof(entry),
                      "%s{ \"Name\" : \"%.*s\", \"Number\" : %d, \"IsSolo\" : %s, "
                      "\"StartPhraseIterationIndex\" : %d, \"EndPhraseIterationIndex\" : %d }",
                      i == 0 ? "" : ", ", int(strnlen(section.name, sizeof(section.name))),
                      section.name, section.number,
                      i + 1 == chart.sections.size() ? "true" : "false", section.firstIteration,
                      section.lastIteration);
        text += entry;
    }
    // The chart's phrases, which a phrase iteration names by index.
    text += "], \"Phrases\" : [";
    for (size_t i = 0; i < chart.phrases.size(); ++i) {
        const TQChartPhrase& phrase = chart.phrases[i];
        char entry[160];
        std::snprintf(entry, sizeof(entry),
                      "%s{ \"Name\" : \"%.*s\", \"MaxDifficulty\" : %d, \"IterationCount\" : %d }",
                      i == 0 ? "" : ", ", int(strnlen(phrase.name, sizeof(phrase.name))),
                      phrase.name, phrase.maxDifficulty, phrase.iterationCount);
        text += entry;
    }
    text += "], \"PhraseIterations\" : [";
    // The song's phrase iterations as a start command names them, with the
    // phrase they play and the most each difficulty level can score there:
    // the target score shared out evenly, a higher level worth more.
    const size_t iterations = chart.phraseIterations.size();
    for (size_t i = 0; i < iterations; ++i) {
        const TQChartPhraseIteration& iteration = chart.phraseIterations[i];
        char entry[160];
        std::snprintf(entry, sizeof(entry),
                      "%s{ \"StartTime\" : %.3f, \"EndTime\" : %.3f, \"PhraseIndex\" : %d, "
                      "\"MaxScorePerDifficulty\" : [",
                      i == 0 ? "" : ", ", double(iteration.startTime), double(iteration.endTime),
                      iteration.phrase);
        text += entry;
        const int32_t top = iteration.phrase >= 0 && size_t(iteration.phrase) < chart.phrases.size()
                                ? std::max(chart.phrases[size_t(iteration.phrase)].maxDifficulty, 0)
                                : 0;
        for (int32_t level = 0; level <= top; ++level) {
            const double share = double(kFolderTargetScore) / double(iterations);
            text += (level == 0 ? "" : ", ") +
                    std::to_string(int64_t(share * double(level + 1) / double(top + 1)));
        }
        text += "] }";
    }
    text += "], ";
    // What the song lists and the career's events read of the arrangement.
    char career[192];
    std::snprintf(career, sizeof(career),
                  "\"Shipping\" : true, \"RepresentativeArrangement\" : true, "
                  "\"SongDifficulty\" : %.2f, \"RelativeDifficulty\" : %.2f, "
                  "\"TargetScore\" : %d, ",
                  double(settings.levels) / 10.0, double(settings.levels) / 20.0,
                  kFolderTargetScore);
    text += career;
    const char* flag = settings.techniques ? "true" : "false";
    const char* chords = settings.chords ? "true" : "false";
    text += std::string("\"BarChords\" : ") + chords + ", \"PowerChords\" : " + chords +
            ", \"DoubleStops\" : false, \"OpenStringNotes\" : true, \"PalmMutes\" : " + flag +
            ", \"Harmonics\" : " + flag + ", \"Bends\" : " + flag + ", \"FretHandMute\" : " +
            flag + ", \"Tremolo\" : " + flag + ", ";
    return text;
}

}  // namespace

std::string FolderArrangementID(const SongSettings& settings) {
    if (!settings.id.empty()) return settings.id;
    char id[33];
    std::snprintf(id, sizeof(id), "5F0A%04X0000000000000000%08X", settings.levels & 0xFFFF,
                  settings.seed);
    return id;
}

std::string FolderVocalsArrangementID(const SongSettings& settings) {
    std::string id = FolderArrangementID(settings);
    const uint32_t tail = uint32_t(std::strtoul(id.substr(24).c_str(), nullptr, 16));
    char inverted[9];
    std::snprintf(inverted, sizeof(inverted), "%08X", ~tail);
    return id.substr(0, 24) + inverted;
}

std::string FolderMoreArrangementID(const SongSettings& settings, uint32_t n) {
    std::string id = FolderArrangementID(settings);
    const uint32_t middle = uint32_t(std::strtoul(id.substr(16, 8).c_str(), nullptr, 16));
    char changed[9];
    std::snprintf(changed, sizeof(changed), "%08X", middle ^ n);
    return id.substr(0, 16) + changed + id.substr(24);
}

// The models of the players' records, which the program's profiles and
// song saves are made from: the profile container and a profile, the song
// saves under a profile, a song's save and a phrase's. What a save keeps is
// not Mutable (Mutable properties are session state and are never written).
namespace {

struct RecordModel {
    const char* name;
    const char* text;
};
const RecordModel kRecordModels[] = {
    {"TQProfileContainer", R"(<model id="0x40DAB6E4" name="TQProfileContainer">
  <property id="0x7E5A2001" name="Profile1" type="EntityRef">
    <set value=""/><trait value="Mutable"/></property>
  <property id="0x7E5A2002" name="Profile2" type="EntityRef">
    <set value=""/><trait value="Mutable"/></property>
</model>
)"},
    // Property 0x03BD1C9B is "Name" in every model of a folder: the show
    // lights' models call it that, and the flat-model manager refuses a model
    // that names a known id otherwise (these two were refused in venue folders).
    {"TQProfile", R"(<model id="0xC3B97765" name="TQProfile">
  <property id="0x2950DD03" name="EventsSave" type="EntityRef">
    <set value=""/><trait value="Persisted"/></property>
  <property id="0x7C99710A" name="PlayNextSaveData" type="AssocEntityRef"><trait value="Persisted"/></property>
  <property id="0x682AE792" name="NextPlayNextId" type="UInt32">
    <set value="0"/><trait value="Persisted"/></property>
  <property id="0xDFE884EA" name="Rewards" type="EntityRef">
    <set value=""/><trait value="Mutable"/></property>
  <property id="0x03BD1C9B" name="Name" type="String">
    <set value=""/><trait value="Mutable"/></property>
  <property id="0x7E5A2003" name="SongsPlayed" type="SInt32">
    <set value="0"/><trait value="Persisted"/></property>
  <property id="0x7E5A2004" name="LastArrangement" type="String">
    <set value=""/><trait value="Persisted"/></property>
  <property id="0x3F3CD219" name="SongSaves" type="EntityRef">
    <set value=""/><trait value="Persisted"/></property>
</model>
)"},
    {"TQSongSaves", R"(<model id="0xA82B2A76" name="TQSongSaves">
  <property id="0x10984BFF" name="SongEntities" type="AssocEntityRef"><trait value="Persisted"/></property>
</model>
)"},
    {"TQSongSave", R"(<model id="0x006C6E41" name="TQSongSave">
  <property id="0xE7C95B55" name="Song_DataFileIdStr" type="String">
    <set value=""/><trait value="Persisted"/></property>
  <property id="0x9DC0ED2B" name="SongDisplayName" type="String">
    <set value=""/><trait value="Persisted"/></property>
  <property id="0x9164D91F" name="Phrases" type="AssocEntityRef"><trait value="Persisted"/></property>
  <property id="0x59ECC3F7" name="Scores" type="AssocFloat64">
    <trait value="Persisted"/></property>
  <property id="0x0A010FA3" name="HighScore" type="Float64">
    <set value="0"/><trait value="Persisted"/></property>
  <property id="0x633F4487" name="IndexValues" type="AssocFloat32">
    <trait value="Persisted"/></property>
  <property id="0x7D92CDDD" name="PlayCount" type="UInt32">
    <set value="0"/><trait value="Persisted"/></property>
  <property id="0x17A1B3FD" name="EventSelectionCount" type="UInt32">
    <set value="0"/><trait value="Persisted"/></property>
  <property id="0x30DF4EED" name="EncoreSelectionScore" type="UInt32">
    <set value="0"/><trait value="Persisted"/></property>
  <property id="0x713DE755" name="DoubleEncoreSelectionScore" type="UInt32">
    <set value="0"/><trait value="Persisted"/></property>
  <property id="0xC8932E20" name="MasterMode" type="Boolean">
    <set value="false"/><trait value="Persisted"/></property>
  <property id="0x7C99710A" name="PlayNextSaveData" type="AssocEntityRef"><trait value="Persisted"/></property>
  <property id="0x682AE792" name="NextPlayNextId" type="UInt32">
    <set value="0"/><trait value="Persisted"/></property>
</model>
)"},
    {"TQPhraseSave", R"(<model id="0x19AA1FC0" name="TQPhraseSave">
  <property id="0x03BD1C9B" name="Name" type="String">
    <set value=""/><trait value="Persisted"/></property>
  <property id="0x4AD4044C" name="HighestLevel" type="UInt32">
    <set value="0"/><trait value="Persisted"/></property>
  <property id="0xC5B3F313" name="PhraseLevel" type="UInt32">
    <set value="0"/><trait value="Persisted"/></property>
  <property id="0x27A50339" name="Counter" type="SInt32">
    <set value="0"/><trait value="Persisted"/></property>
  <property id="0x8AF9BB88" name="MaxDifficulty" type="UInt32">
    <set value="0"/><trait value="Persisted"/></property>
</model>
)"},
};

}  // namespace

// The song asset of an entry is a URN; the chart's file is named beside it
// for a program that does not resolve song assets through the locator.
static std::string ChartAssetAttributes() {
    return "\"SongAsset\" : \"urn:fretvault:chart:Generated\", "
           "\"SongAssetPath\" : \"Data\\\\Songs\\\\Generated.chart\", ";
}

bool WriteSongFolder(const std::string& folder, const SongSettings& settings) {
    const std::filesystem::path data = std::filesystem::path(folder) / "Data";
    const GeneratedSong song = GenerateSong(settings);
    if (song.chart == nullptr) return false;
    const std::string id = FolderArrangementID(settings);
    // The vocals arrangement sings from the same chart.
    std::string vocalsLink;
    std::string vocalsEntry;
    if (settings.vocals) {
        const std::string vocals = FolderVocalsArrangementID(settings);
        vocalsLink = "\"VocalsAssetId\" : \"" + vocals + "\", ";
        vocalsEntry = ",\n\t\t\"" + vocals + "\" : { \"Attributes\" : { \"PersistentID\" : \"" +
                      vocals +
                      "\", \"DisplayName\" : \"Generated Song\", \"ArrangementName\" : "
                      "\"Vocals\", " + ChartAssetAttributes() + "\"SongEvent\" : \"\", "
                      "\"InputEvent\" : \"\", \"EffectChainName\" : \"\", "
                      "\"EffectChainMultiplayerName\" : \"\", "
                      "\"SongKey\" : \"" +
                      kFolderSongKey + "\" } }";
    }
    std::error_code error;
    std::filesystem::create_directories(data / "Songs", error);
    bool ok = WriteBytesToFile((data / "Songs" / "Generated.chart").string(),
                               WriteChart(*song.chart, kChartVersion51, song.pools));
    // One entry per arrangement of the song, all of the one chart; the
    // vocals point at the first only.
    std::string entries;
    const auto entry = [&](const std::string& entryId, const std::string& name,
                           const std::string& link) {
        entries += std::string(entries.empty() ? "" : ",\n") + "\t\t\"" + entryId +
                   "\" : { \"Attributes\" : { " + SongAttributes(settings, *song.chart) +
                   "\"PersistentID\" : \"" + entryId +
                   "\", \"DisplayName\" : \"Generated Song\", \"ArrangementName\" : \"" + name +
                   "\", " + ChartAssetAttributes() +
                   "\"InputEvent\" : \"\", \"EffectChainMultiplayerName\" : \"\", "
                   "\"SongEvent\" : \"Play_" + std::string(kFolderSongKey) + "\", \"SongKey\" : \"" +
                   kFolderSongKey + "\", " + link + "\"EffectChainName\" : \"" + kFolderTone +
                   "\" } }";
    };
    entry(id, settings.arrangementType, vocalsLink);
    for (size_t n = 0; n < settings.moreArrangements.size(); ++n)
        entry(FolderMoreArrangementID(settings, uint32_t(n + 1)), settings.moreArrangements[n], "");
    ok = ok && toolcli::WriteManifest((data / "Manifests" / "songs.manifest.json").string(),
                                      "{\n\t\"ModelName\" : \"TQSong_Asset\",\n\t\"IterationVersion\" : 1,\n"
                                      "\t\"Entries\" : {\n" + entries + vocalsEntry + "\n\t}\n}\n",
                                      nullptr);
    ok = ok && WriteText(data / "Database" / "ndd.database.json",
                         DifficultyTables(settings.levels));
    ok = ok && WriteText(data / "Database" / "dialogs.database.json", DialogTable());
    ok = ok && WriteText(data / "Database" / "unlocks.database.json", UnlockAndVenueTables());
    // A new profile's tone slots, one list per guitar class.
    ok = ok && WriteText(data / "Database" / "profile.json",
                         "{\n\t\"Tones\" : [ {}, {}, {}, {} ],\n\t\"BassTones\" : [ {}, {}, {}, {} ]\n}\n");
    ok = ok && toolcli::WriteLoadList((data / "JSONLoadList.txt").string(),
                                      "Manifests\\songs.manifest.json\nDatabase\\ndd.database.json\n"
                                      "Database\\dialogs.database.json\n"
                                      "Database\\unlocks.database.json\n"
                                      "Database\\profile.json\n",
                                      nullptr);
    ok = ok && toolcli::WriteLoadList((data / "JSONLoadListDeferred.txt").string(), "", nullptr);
    ok = ok && WriteRecordModels(folder);
    ok = ok && WriteText(data / "defaultdb.json",
                         "{\n\t\"Build\" : { \"Name\" : \"Generated song\" }\n}\n");
    // The song heard: its own audio in its bank, and the tone the player's
    // instrument goes through.
    std::string problem;
    ok = ok && WriteSongBankFiles(folder, kFolderSongKey, *song.chart, problem) &&
         tonekit::WriteToneKit(folder, problem);
    if (!problem.empty()) std::fprintf(stderr, "fv_songgen: %s\n", problem.c_str());
    return ok;
}

bool WriteRecordModels(const std::string& folder) {
    const std::filesystem::path models = std::filesystem::path(folder) / "Data" / "Models";
    std::error_code error;
    std::filesystem::create_directories(models, error);
    bool ok = !error;
    for (const RecordModel& model : kRecordModels)
        ok = ok && WriteText(models / (std::string(model.name) + ".flat"), model.text);
    return ok;
}

}  // namespace songgen
