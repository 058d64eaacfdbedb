// The generated content folder.
#include "tools/contentgen/ContentWriter.h"

#include <cstdio>
#include <filesystem>

#include "game/career/playnext/TQCareerRecordModels.h"
#include "tools/common/ContentFiles.h"
#include "tools/common/ToolCli.h"
#include "tools/worldgen/WorldWriter.h"

namespace {

// The Windows runtime's generator, so a seed gives the same folder anywhere.
class SongRandom {
public:
    explicit SongRandom(uint32_t seed) : m_state(seed) {}
    // The multiplication wraps at 32 bits by design. The result is bits 16 to 30 of the state, so
    // 0 to 32767. From seed 1 the state becomes 2745024 and the first number is 41.
    uint32_t Next() {
        m_state = m_state * 214013u + 2531011u;
        return (m_state >> 16) & 0x7FFF;
    }

private:
    uint32_t m_state;
};

// MakeSongsManifest picks with a fixed modulus of 16 here and 12 for the nouns. A shorter table
// would be read past its end, words added beyond that are not picked, and a new order changes the
// names a seed gives.
constexpr const char* kWords[] = {"Amber",    "Broken", "Crimson", "Distant", "Electric", "Falling",
                                  "Golden",   "Hollow", "Iron",    "Jagged",  "Kindred",  "Lonely",
                                  "Midnight", "Neon",   "Open",    "Painted"};
constexpr const char* kNouns[] = {"Road",  "Light",  "River",  "Engine",  "Heart", "Signal",
                                  "Storm", "Garden", "Anthem", "Circuit", "Shore", "Echo"};

// Puts quotes around the text and escapes nothing, so a quote or backslash in it would break the
// JSON.
std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

// Replaces the whole file, unlike the two functions below. The reason for a failure is dropped and
// callers learn only that it failed.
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

// Keys count from 1 with at least three digits, while "Order" counts from 0. "Preset" with a count
// of 4 gives Preset001 to Preset004 with orders 0 to 3 and names "Preset 1" to "Preset 4". A count
// of 0 gives an empty array.
std::string ArrayManifest(const char* model, const char* prefix, uint32_t count) {
    std::string text = "{\n\t\"ModelName\" : " + Quote(model) + ",\n\t\"Entries\" : [";
    for (uint32_t i = 0; i < count; ++i) {
        char key[32];
        // A key longer than 31 characters would be cut, so the prefix has to be short.
        std::snprintf(key, sizeof(key), "%s%03u", prefix, i + 1);
        text += std::string(i == 0 ? "\n" : ",\n") + "\t\t{ \"Key\" : " + Quote(key) +
                ", \"Name\" : " + Quote(std::string(prefix) + " " + std::to_string(i + 1)) +
                ", \"Order\" : " + std::to_string(i) + " }";
    }
    return text + "\n\t]\n}\n";
}

struct Rank {
    const char* name;
    uint64_t standard;  // the points of each class that reach it
    uint64_t bass;
};

// Both columns rise from row to row, and the first rank is reached with no points. The position of
// a row also gives its unlock keys and rule index in MakeCareerTables, so a row put in the middle
// renumbers those after it.
constexpr Rank kRanks[] = {
    {"Garage Hopeful", 0, 0},         {"Open Mic", 20000, 15000},
    {"Local Act", 45000, 35000},      {"Club Regular", 80000, 60000},
    {"Opening Act", 130000, 100000},  {"Headliner", 200000, 150000},
    {"Touring Act", 300000, 220000},  {"Arena Act", 450000, 330000},
    {"Stadium Star", 650000, 480000}, {"Legend", 1000000, 750000},
};

// The accuracy kinds the results report, each with its history.
constexpr const char* kAccuracyKinds[] = {"Note",     "Chord",    "FretHandMute", "Tremolo",
                                          "Harmonic", "PalmMute", "Slap",         "Pluck",
                                          "HOPO",     "Slide",    "Bend",         "Sustain"};

// Both ladders share their names and differ only in points: Open Mic needs 20000, or 15000 on
// bass. The text ends without a comma, which is left to the caller.
std::string RankLadder(bool bass) {
    std::string text = "{ \"Entries\" : [";
    for (const Rank& rank : kRanks) {
        text +=
            std::string(&rank == kRanks ? "\n" : ",\n") + "\t\t\t{ \"Name\" : " + Quote(rank.name) +
            ", \"FretvaultPoints\" : " + std::to_string(bass ? rank.bass : rank.standard) + " }";
    }
    return text + "\n\t\t] }";
}

// Arrangement n plays song n / 3.
std::string CareerSongKey(uint32_t index) {
    // Indices 0 to 2 give ContentSong1, 3 to 5 give ContentSong2, and 11 gives ContentSong4.
    return "ContentSong" + std::to_string(index / 3 + 1);
}

// What career events read of an arrangement: its lead and its bass
// represent the song (one per guitar class); four phrases of one iteration
// each, level l of a phrase worth 2500 (l + 1); difficulty ratings growing
// with the song; the targets; the first-time order; and, for the fourth
// song, an unlock key no player has at the start.
std::string CareerEventAttributes(uint32_t index) {
    // Counts from 0, so the fourth song is 3 and covers the indices 9 to 11.
    const uint32_t song = index / 3;
    std::string phrases;
    std::string iterations;
    // Phrases and iterations are filled in one pass, so "PhraseIndex" is the place of its phrase
    // in the list and the two arrays cannot drift apart.
    for (uint32_t p = 0; p < 4; ++p) {
        const std::string name = Quote("phrase" + std::to_string(p));
        phrases += std::string(p == 0 ? "" : ", ") + "{ \"Name\" : " + name +
                   ", \"MaxDifficulty\" : 5, \"IterationCount\" : 1 }";
        std::string scores;
        // The end is included: levels 0 to 5 give six scores, 2500 to 15000, one more than the
        // "MaxDifficulty" of 5.
        for (uint32_t level = 0; level <= 5; ++level)
            scores += std::string(level == 0 ? "" : ", ") + std::to_string(2500 * (level + 1));
        iterations += std::string(p == 0 ? "" : ", ") + "{ \"Name\" : " + name +
                      ", \"PhraseIndex\" : " + std::to_string(p) +
                      ", \"MaxDifficulty\" : 5, \"MaxScorePerDifficulty\" : [" + scores + "] }";
    }
    // The fixed text and both numbers stay well below 160 characters even for the largest song
    // count the tool takes. The decimal point follows the C locale, which is "C" until a program
    // changes it; a comma there would break the JSON.
    char ratings[160];
    std::snprintf(ratings, sizeof(ratings),
                  ", \"SongDifficulty\" : %.1f, \"RelativeDifficulty\" : %.1f, "
                  "\"TargetScore\" : 100000, \"TargetScoreUnplugged\" : 200000",
                  2.0 + 0.5 * double(song), 1.0 + 0.5 * double(index % 3));
    // Remainder 1 is the rhythm arrangement, the one that does not represent its song. For index
    // 4, the rhythm of the second song, this gives false, difficulties 2.5 and 1.5, sort order 2
    // and a length of 135.
    std::string text = ", \"RepresentativeArrangement\" : " +
                       std::string(index % 3 != 1 ? "true" : "false") + ", \"Phrases\" : [" +
                       phrases + "], \"PhraseIterations\" : [" + iterations + "]" + ratings +
                       ", \"EventFirstTimeSortOrder\" : " + std::to_string(song + 1) +
                       ", \"SongLength\" : " + std::to_string(120 + 15 * song);
    // The same key has its own entry among the unlocks in MakeCareerTables; the two spellings must
    // agree.
    if (song == 3) text += ", \"UnlockKey\" : \"ContentSong4Pack\"";
    return text;
}

// The venues of career events (the club and the arena keep the keys a song
// folder gives them): the club and the hall open from the start (a new
// profile holds their unlocks), the arena from 50000 points; each event has
// three or four songs, a customised one three to six.
std::string CareerVenues() {
    // The venue key also names the picture, so Club gives "Venues/Club.dds". The unlock key must
    // match an entry that MakeCareerTables writes.
    struct Venue {
        const char* key;
        const char* unlockKey;
        const char* name;
        uint64_t minimum;
    };
    // The arena's 50000 points stand again in its unlock rule in MakeCareerTables. If only one
    // changes, the venue's points range and its unlock no longer begin together.
    static const Venue kVenues[] = {{"Club", "VenueClub", "The Club", 0},
                                    {"Hall", "VenueHall", "The Hall", 0},
                                    {"Arena", "VenueArena", "The Arena", 50000}};
    std::string entries;
    for (const Venue& venue : kVenues) {
        entries += std::string(&venue == kVenues ? "\n" : ",\n") + "\t\t\t\t{ \"VenueKey\" : " +
                   Quote(venue.key) + ", \"Name\" : " + Quote(venue.name) +
                   ", \"AlbumArtPath\" : " + Quote(std::string("Venues/") + venue.key + ".dds") +
                   ", \"EventAllowed\" : true" +
                   ", \"UnlockKey\" : " + Quote(venue.unlockKey) +
                   ", \"FretvaultPointsRanges\" : [ { \"Minimum\" : " +
                   std::to_string(venue.minimum) +
                   ", \"Maximum\" : 100000000 } ], \"IsDLC\" : false }";
    }
    // Returns the "Venues" member alone, without a comma or line end after it; the caller adds
    // both.
    return "\t\t\"Venues\" : {\n\t\t\t\"Entries\" : [" + entries +
           "\n\t\t\t],\n\t\t\t\"EventGenerationSongsPerFVPs\" : [ { \"MinimumFVP\" : 0, "
           "\"MaximumFVP\" : 100000000, \"songSet\" : [3, 4] } ],\n"
           "\t\t\t\"EventCustomizeSongsPerFVPs\" : [ { \"MinimumFVP\" : 0, "
           "\"MaximumFVP\" : 100000000, \"MinimumSong\" : 3, \"MaximumSong\" : 6 } ]\n\t\t}";
}

}  // namespace

// Two members without the braces around them. WriteContentFolder puts them in
// static.database.json, or, for a career, they come as part of MakeCareerTables, so one run writes
// them to one document only.
std::string MakeRankLadders() {
    return "\t\t\"Ranks\" : " + RankLadder(false) + ",\n\t\t\"RanksBass\" : " + RankLadder(true);
}

// Builds the whole career document. Each part is collected as text first and the return statement
// joins them, adding the commas between the members. The parts follow two habits: lists put the
// comma before each entry but the first, while the unlock entries put it after, so those need a
// last entry without one.
std::string MakeCareerTables() {
    // Awards paid once per profile (the repeatable ones are the scripts').
    static const struct {
        // The key becomes a member name in one object, so no two rows may share it.
        const char* key;
        uint32_t points;
    } kAwards[] = {
        {"100NoteStreak_FirstTime", 500},
        {"75PctAccuracyOnChordArrangement_FirstTime", 1000},
        {"100PctAccuracyOnComboArrangement_FirstTime", 2000},
        {"PlaySong_AlternateTuning_FirstTime", 500},
        {"AuthenticToneUnlocked_FirstTime", 250},
        {"PlayStrumfair_FirstTime", 250},
        {"SingleNoteArrangementLevelXReached_FirstTime", 1500},
        {"ChordArrangementLevelXReached_FirstTime", 1500},
        {"ComboArrangementLevelXReached_FirstTime", 1500},
        {"BassArrangementLevelXReached_FirstTime", 1500},
        {"XCumulativeChordPerformed", 1000},
        {"XCumulativeTremoloPerformed", 1000},
        {"XCumulativeHarmonicPerformed", 1000},
        {"XCumulativeHOPOPerformed", 1000},
    };
    std::string awards;
    for (const auto& award : kAwards) {
        // The first row is known by its address, so the loop variable must remain a reference; a
        // copy would never match and every entry would begin with a comma.
        awards += std::string(&award == kAwards ? "\n" : ",\n") + "\t\t\t\t" + Quote(award.key) +
                  " : { \"Points\" : " + std::to_string(award.points) + " }";
    }
    // A template of every kind the career writes.
    static const char* const kPointKinds[][2] = {
        {"Start", ""},
        {"Milestone", "RankUp"},
        {"EventCompleted", ""},
        {"Milestone", "FirstEvent"},
        {"Unlock", "Reward"},
        {"Unlock", "NewVenue"},
        {"Unlock", "GameMode"},
        {"Unlock", "Rank"},
        {"NewRecord", "LongestStreak"},
        {"Milestone", "FirstRiff"},
        {"NewRecord", "BestRiff"},
        {"Milestone", "FirstSolo"},
        {"NewRecord", "BestSolo"},
        {"NewRecord", "HighestScore"},
        {"Milestone", "ArrangementMastered"},
        {"Milestone", "UnpluggedArrangementMastered"},
    };
    std::string templates;
    for (const auto& kind : kPointKinds) {
        // The space is added only when there is a second word: "Milestone RankUp", but plain
        // "Start".
        const std::string label = std::string(kind[0]) + (kind[1][0] != '\0' ? " " : "") + kind[1];
        templates += std::string(&kind == kPointKinds ? "\n" : ",\n") +
                     "\t\t\t\t{ \"Type\" : " + Quote(kind[0]) +
                     ", \"SubType\" : " + Quote(kind[1]) + ", \"Label\" : " + Quote(label) + " }";
    }
    // The inside of the "Config" object, without its braces. It ends without a comma, so the loop
    // after it can begin each addition with one.
    std::string thresholds =
        "\"MaximumFretvaultPoints\" : 10000000, \"AccuracyHistoryMaxSongsToTrack\" : 10, "
        "\"MinimumAveragePhraseLevelForFVPAward\" : 3, "
        "\"MinimumFretvaultPointsForNonPlayableTechniqueUnlock\" : 50000, "
        "\"MinimumStreakForTimelineLongestStreak\" : 20, "
        "\"MinimumPhraseLevelForTimelineFirstRiff\" : 2, "
        "\"MinimumPhraseLevelForTimelineBestRiff\" : 3, "
        "\"MinimumSectionLevelForTimelineFirstSolo\" : 2, "
        "\"MinimumSectionLevelForTimelineBestSolo\" : 3, "
        "\"MinimumHighScoreForTimelineBestScore\" : 50000";
    // The key is spelt as the statistics read it.
    for (const char* technique : {"Chord", "Tremolo", "Harmonic", "HOPO"})
        thresholds += std::string(", \"MininumCumulative") + technique + "ForFVPAward\" : 200";
    // Each rank's key opens once the rank is reached; the arena once the
    // player's points pass 50000.
    std::string unlocks;
    // Starts at 1 because the first rank needs no points and so has nothing to open. The keys
    // count from 1 but "RankIndex" counts from 0: for i = 1 the entries are Rank2 and BassRank2,
    // both named Open Mic with index 1.
    for (size_t i = 1; i < sizeof(kRanks) / sizeof(kRanks[0]); ++i) {
        for (const char* prefix : {"Rank", "BassRank"}) {
            const std::string key = prefix + std::to_string(i + 1);
            unlocks += "\t\t\t" + Quote(key) + " : { \"UnlockKey\" : " + Quote(key) +
                       ", \"UnlockType\" : \"Rank\", \"UnlockName\" : " + Quote(kRanks[i].name) +
                       ", \"PresentationType\" : \"Reward\", \"Rules\" : [ { \"RuleName\" : "
                       "\"RuleRankAchieved\", \"RankIndex\" : " +
                       std::to_string(i) + " } ] },\n";
        }
    }
    // What songs, records and gear grant after a song; the badges are
    // instanced per arrangement (or per technique).
    for (const char* key :
         {"SongMasterBadge", "SongGoldMasterBadge", "MasterSingleNoteArrangement",
          "MasterChordArrangement", "MasterComboArrangement", "MasterBassArrangement",
          "TechniqueBadgeBronze", "TechniqueBadgeSilver", "TechniqueBadgeGold"})
        unlocks += "\t\t\t" + Quote(key) + " : { \"UnlockKey\" : " + Quote(key) +
                   ", \"UnlockType\" : \"Reward\", \"IsInstanced\" : true, "
                   "\"PresentationType\" : \"None\" },\n";
    // MinigameChordTapper is written here, which is why MakeCareerGearUnlockEntries leaves it out;
    // otherwise the object would hold the key twice.
    for (const char* key :
         {"MasterModeIntroVO", "MasterAllSongsVO", "LevelUpPhraseIntroVO", "MinigameChordTapper",
          "TechniqueBadgeIntroVO", "AuthenticSongToneAbilityIntroVO", "ToneDesigner", "EndGame"})
        unlocks += "\t\t\t" + Quote(key) + " : { \"UnlockKey\" : " + Quote(key) +
                   ", \"UnlockType\" : \"Reward\", \"PresentationType\" : \"None\" },\n";
    // Must come before the block below, as this text ends in a comma.
    unlocks += MakeCareerGearUnlockEntries();
    // The arena's entry closes the object and is the only one without a comma after it, so new
    // entries go above it. The hall has neither a rule nor "AutoUnlock"; a new profile gets it
    // from MakeCareerProfileDefaults. The arena's rule uses ">=", so exactly 50000 points meet it.
    unlocks +=
        "\t\t\t\"RanksIntroVO\" : { \"UnlockKey\" : \"RanksIntroVO\", \"UnlockType\" : \"Reward\", "
        "\"PresentationType\" : \"None\" },\n"
        "\t\t\t\"VenueClub\" : { \"UnlockKey\" : \"VenueClub\", \"UnlockType\" : \"NewVenue\", "
        "\"UnlockName\" : \"The Club\", \"AutoUnlock\" : true, \"PresentationType\" : \"None\" },\n"
        "\t\t\t\"VenueHall\" : { \"UnlockKey\" : \"VenueHall\", \"UnlockType\" : \"NewVenue\", "
        "\"UnlockName\" : \"The Hall\", \"PresentationType\" : \"None\" },\n"
        "\t\t\t\"ContentSong4Pack\" : { \"UnlockKey\" : \"ContentSong4Pack\", "
        "\"UnlockType\" : \"Song\", \"UnlockName\" : \"The fourth song\", "
        "\"PresentationType\" : \"None\" },\n"
        "\t\t\t\"VenueArena\" : { \"UnlockKey\" : \"VenueArena\", \"UnlockType\" : \"NewVenue\", "
        "\"UnlockName\" : \"The Arena\", \"AutoUnlock\" : true, \"PresentationType\" : \"Reward\", "
        "\"Rules\" : [ { \"RuleName\" : \"RuleFretvaultPointsOperator\", "
        "\"OperatorType\" : \">=\", \"FretvaultPoints\" : 50000 } ] }\n";
    // The commas between the members stand here because the ladders, the venues and the other
    // parts bring none at their ends.
    return "{\n\t\"Static\" : {\n" + MakeRankLadders() +
           ",\n\t\t\"FVPAwards\" : {\n\t\t\t\"Entries\" : {" + awards +
           "\n\t\t\t}\n\t\t},\n\t\t\"Stats\" : { \"Config\" : { " + thresholds +
           " } },\n\t\t\"Timeline\" : {\n\t\t\t\"PointTemplates\" : [" + templates +
           "\n\t\t\t]\n\t\t},\n" + CareerVenues() + ",\n\t\t\"Unlocks\" : { \"Entries\" : {\n" +
           unlocks + "\t\t} }\n\t}\n}\n";
}

// The career's record models, every property with its id and default, as
// the session reads them from Data\\Models when a profile loads.
bool WriteCareerRecordModels(const std::filesystem::path& folder) {
    std::error_code error;
    // With the error code given, a failure is reported through it and not thrown. A folder that
    // exists already is no error, so writing again into the same place works.
    std::filesystem::create_directories(folder, error);
    bool ok = !error;
    for (const TQCareerRecordModel& model : TQCareerRecordModels()) {
        // Made anew for each model, so that the properties of one do not run into the next.
        worldgen::FlatModelText text;
        text.name = model.name;
        text.id = model.id;
        for (const TQCareerRecordProperty& property : model.properties)
            text.properties.push_back(
                {property.name, property.id, property.type, property.value, "Persisted"});
        // After a failed write the test of ok comes first and skips the writes of the models that
        // follow. Those written before it stay.
        ok = ok && WriteFile(folder / (std::string(model.name) + ".flat"),
                             worldgen::WriteFlatModel(text));
    }
    return ok;
}

// Statistics and timeline are built once and written twice, for the standard and the bass class,
// so both start from the same empty state.
std::string MakeCareerProfileDefaults() {
    // The test for the first kind in the loop below compares pointers, not text. That holds
    // because the loop reads its pointers from the very array it compares with.
    std::string histories;
    for (const char* kind : kAccuracyKinds)
        histories += std::string(kind == kAccuracyKinds[0] ? "" : ", ") + Quote(kind) + " : []";
    const std::string stats =
        "{ \"Rank\" : {}, \"AccuracyHistory\" : { " + histories + " }, \"TotalTimePlayed\" : 0 }";
    const std::string timeline = "{ \"Entries\" : [], \"Pending\" : [] }";
    // The venues a new profile may hold events at.
    return "{\n\t\"FretvaultPoints\" : 0,\n\t\"Unlocks\" : { \"UnlocksEntries\" : { "
           "\"VenueClub\" : null, \"VenueHall\" : null } },\n\t\"Stats\" : " + stats +
           ",\n\t\"StatsBass\" : " + stats + ",\n\t\"Timeline\" : " + timeline +
           ",\n\t\"TimelineBass\" : " + timeline + "\n}\n";
}

// The id depends on nothing but the seed and the index. The songs manifest, the unlocked songs and
// the hammer-on challenge can each ask for it and get the same one, with no list shared between
// them. The generator is its own, so asking for an id takes no number from the stream that names
// the songs.
std::string SongPersistentID(const ContentOptions& options, uint32_t index) {
    SongRandom random(options.seed * 7919u + index);
    // 32 digits and the closing zero.
    char id[33];
    for (int i = 0; i < 32; i += 4) {
        // Writes four digits and a zero that the next group overwrites. The generator gives at
        // most 7FFF, so each group begins with a digit from 0 to 7.
        std::snprintf(id + i, 5, "%04X", random.Next() & 0xFFFF);
    }
    // The index in the last digits keeps ids of one folder distinct.
    std::snprintf(id + 24, 9, "%08X", index);
    return id;
}

std::string MakeSongsManifest(const ContentOptions& options) {
    // One stream runs through all the songs and each takes four numbers from it: two for the name,
    // one for the tempo and one for the year. A further draw would change every song after it. The
    // career members draw none, so a seed gives the same names and tempos with or without them.
    SongRandom random(options.seed);
    std::string text =
        "{\n\t\"ModelName\" : \"TQSong_Asset\",\n\t\"IterationVersion\" : 1,\n\t\"Entries\" : {";
    for (uint32_t i = 0; i < options.songCount; ++i) {
        // The id is also the member name of the entry, which is what a merge into an existing
        // manifest goes by.
        const std::string id = SongPersistentID(options, i);
        const std::string name =
            std::string(kWords[random.Next() % 16]) + " " + kNouns[random.Next() % 12];
        // Gives 70 to 189.
        const uint32_t tempo = 70 + random.Next() % 120;
        // Begins without a comma, and everything added further down begins with one. Years run
        // from 1960 to 2019, and the artists repeat after "Band 40".
        std::string attributes =
            "\"PersistentID\" : " + Quote(id) + ", \"SongName\" : " + Quote(name) +
            ", \"ArtistName\" : " + Quote("Band " + std::to_string(i % 40 + 1)) +
            ", \"SongYear\" : " + std::to_string(1960 + random.Next() % 60) +
            ", \"Tempo\" : " + std::to_string(tempo) +
            ", \"Arrangements\" : [\"Lead\", \"Rhythm\", \"Bass\"]" +
            // One platform board per song, numbered from 1.
            ", \"PlatformLeaderboardID\" : " + std::to_string(i + 1);
        if (options.career) {
            // The career offers arrangements the song directory lists: each
            // entry is one arrangement with what a record needs, three
            // arrangements (lead, rhythm, bass) share a song key, and every
            // sixth does not ship.
            static const char* const kArrangementNames[] = {"Lead", "Rhythm", "Bass"};
            // Index 4 is the "Rhythm" arrangement of ContentSong2 and its event is
            // Play_ContentSong5: the song key counts groups of three, the event counts entries.
            // Indices 5, 11 and so on do not ship, which is the bass of every second song. "Clean"
            // must stay a key of the career's tone presets.
            attributes += ", \"DisplayName\" : " + Quote(name) +
                          ", \"ArrangementName\" : " + Quote(kArrangementNames[i % 3]) +
                          ", \"SongKey\" : " + Quote(CareerSongKey(i)) +
                          ", \"Shipping\" : " + (i % 6 == 5 ? "false" : "true") +
                          CareerEventAttributes(i) +
                          ", \"SongEvent\" : " + Quote("Play_ContentSong" + std::to_string(i + 1)) +
                          ", \"InputEvent\" : \"\", \"EffectChainName\" : \"Clean\"" +
                          ", \"EffectChainMultiplayerName\" : \"\"" +
                          ", \"SongAsset\" : " + Quote("urn:fretvault:chart:" + id);
        }
        // Zero turns packages off, and testing it first also avoids a division by zero. A value of
        // 4 marks the indices 3, 7 and 11.
        if (options.packageEvery != 0 && (i + 1) % options.packageEvery == 0) {
            attributes += ", \"RequiredDLCPackageName\" : \"PackA\"";
        }
        text += std::string(i == 0 ? "\n" : ",\n") + "\t\t" + Quote(id) +
                " : { \"Attributes\" : { " + attributes + " } }";
    }
    return text + "\n\t}\n}\n";
}

// Every step runs only if all before it succeeded, so the first failure ends the writing and the
// result is false. Files already written are not taken back. Load lists and manifests are merged
// with what is there, while the documents written with WriteFile are replaced.
bool WriteContentFolder(const std::string& folder, const ContentOptions& options) {
    const std::filesystem::path data = std::filesystem::path(folder) / "Data";
    bool ok = true;
    // The lines name files with backslashes relative to the data folder, whatever system the tool
    // runs on. Writing the same lines again adds nothing, since a line already present is kept
    // once.
    ok = ok && WriteLoadList(data / "JSONLoadList.txt",
                         "Manifests\\songs.manifest.json\n"
                         "Manifests\\pedals.manifest.json\n"
                         "Manifests\\tone.manifest.json\n"
                         "Database\\static.database.json\n"
                         "Database\\player.profile.json\n");
    ok = ok && WriteLoadList(data / "JSONLoadListDeferred.txt",
                         "Manifests\\guitars.manifest.json\n"
                         "Manifests\\preview.manifest.json\n");
    // Replaced on each run, so it tells the seed of the last one only, even if the folder also
    // holds songs from others.
    ok = ok && WriteFile(data / "defaultdb.json",
                         "{\n\t\"Build\" : { \"Name\" : \"Generated content\", \"Seed\" : " +
                             std::to_string(options.seed) + " }\n}\n");
    // The same seed gives the same ids, so a second run replaces those songs and does not double
    // them. A smaller count leaves the songs beyond it in place.
    ok = ok && WriteManifest(data / "Manifests" / "songs.manifest.json", MakeSongsManifest(options));
    // The career's gear and guitars carry what its counts and rewards read.
    ok = ok && WriteManifest(data / "Manifests" / "pedals.manifest.json",
                             options.career ? MakeCareerPedalsManifest()
                                            : ArrayManifest("TQPedal", "Pedal", options.pedalCount));
    // Without the career the four presets are plain keys, Preset001 to Preset004, with no pedals.
    ok = ok && WriteManifest(data / "Manifests" / "tone.manifest.json",
                             options.career ? MakeCareerTonePresetsManifest()
                                            : ArrayManifest("TQTonePreset", "Preset", 4));
    ok = ok && WriteManifest(data / "Manifests" / "guitars.manifest.json",
                             options.career ? MakeCareerGuitarsManifest()
                                            : ArrayManifest("TQGuitarManifest", "Guitar", 3));
    // The same two entries with or without the career.
    ok = ok && WriteManifest(data / "Manifests" / "preview.manifest.json",
                         ArrayManifest("TQDLC_Preview", "Preview", 2));
    std::string unlocks;
    // At most the first five songs are unlocked. A smaller folder unlocks all it has, and one
    // without songs gets an empty object.
    for (uint32_t i = 0; i < options.songCount && i < 5; ++i) {
        unlocks += std::string(i == 0 ? "" : ", ") + Quote(SongPersistentID(options, i)) +
                   " : { \"Unlocked\" : true }";
    }
    // The comma after "Unlocks" belongs to the ladders' text, so the document stays valid JSON
    // when they are left out.
    ok = ok &&
         WriteFile(data / "Database" / "static.database.json",
                   "{\n\t\"Static\" : {\n\t\t\"Unlocks\" : { \"Entries\" : { " + unlocks + " } }" +
                       // The career's document brings the ladders when it is written.
                       (options.career ? std::string() : ",\n" + MakeRankLadders()) + "\n\t}\n}\n");
    ok =
        ok && WriteFile(data / "Database" / "player.profile.json",
                        "{\n\t\"Options\" : { \"MasterVolume\" : 80, \"Metronome\" : false }\n}\n");
    // The documents are written before the load list names them, so a failed write does not leave
    // the list pointing at a career file that was never made. A later run without the career
    // removes neither these files nor their lines.
    if (options.career) {
        ok = ok && WriteFile(data / "Database" / "career.database.json", MakeCareerTables());
        ok =
            ok && WriteFile(data / "Database" / "career.profile.json", MakeCareerProfileDefaults());
        // The braces and "Static" are added here because MakeCareerChallengeTables returns bare
        // members.
        ok = ok && WriteFile(data / "Database" / "career.challenges.database.json",
                             "{\n\t\"Static\" : {\n" + MakeCareerChallengeTables(options) + "\t}\n}\n");
        // The second merge into this list; in a new folder these lines follow the five written at
        // the start.
        ok = ok && WriteLoadList(data / "JSONLoadList.txt",
                                 "Database\\career.database.json\n"
                                 "Database\\career.challenges.database.json\n"
                                 "Database\\career.profile.json\n");        ok = ok && WriteCareerRecordModels(data / "Models");
    }
    return ok;
}
