// Writes a content folder the content database can load: a "Data" folder with
// the immediate and deferred load lists, a default database, manifests of
// songs, pedals, tone presets, guitars and previews, a database document and
// a profile defaults document. Everything is made from a seed, so a folder is
// the same on every machine.
#pragma once

#include <cstdint>
#include <string>

struct ContentOptions {
    uint32_t songCount = 12;  // songs in the songs manifest
    uint32_t pedalCount = 6;  // pedals in the pedals manifest
    uint32_t seed = 1;        // ids and names follow from it
    // Songs, every nth of which needs the content package "PackA" (0: none).
    uint32_t packageEvery = 0;
    // The career's tables and a profile's career members (MakeCareerTables,
    // MakeCareerProfileDefaults) join the folder.
    bool career = false;
};

// The folder given is created when missing ('/' paths); its "Data" folder is
// written below it. False when a file cannot be written.
bool WriteContentFolder(const std::string& folder, const ContentOptions& options);

// The text of the songs manifest alone (for tests and benchmarks that parse
// it without files).
std::string MakeSongsManifest(const ContentOptions& options);

// The persistent id of song n under the options' seed: 32 upper-case hex digits.
std::string SongPersistentID(const ContentOptions& options, uint32_t index);

// The rank ladders of both guitar classes ("Ranks", "RanksBass": "Entries"
// of {"Name", "FretvaultPoints"}, the lowest first).
std::string MakeRankLadders();
// The career's static tables as a database document: the rank ladders, the
// points awards ("FVPAwards.Entries"), the statistics thresholds
// ("Stats.Config"), a timeline point template of every kind
// ("Timeline.PointTemplates"), the venues with the song counts of events
// ("Venues") and the unlock entries of the ranks with their rules, of the
// venues and of the one song a player must unlock.
std::string MakeCareerTables();
// What a new profile holds of the career: no points yet, the unlocks of the
// venues open from the start, "Stats" and "StatsBass" with
// their "Rank" record, the accuracy histories of every kind and the time
// played; "Timeline" and "TimelineBass" with their "Entries" and "Pending".
std::string MakeCareerProfileDefaults();

// ---- The career's gear, tones, guitars, techniques and arcade games
// (written with `career`).
// Pedals, amplifiers and cabinets ("Tones.Pedals") with "Type", "Rare",
// "IsBassPackItem" and "UnlockKey"; the cabinets in families
// "Cabinet_<family>_<n>_<variant>", of both guitar classes.
std::string MakeCareerPedalsManifest();
// Tone presets ("Tones.Presets") with their "UnlockKey" and "PedalList";
// "Clean" is the tone the generated songs name.
std::string MakeCareerTonePresetsManifest();
// Guitars of both classes with "GuitarClass", "Category", "RewardCategory"
// and "UnlockKey".
std::string MakeCareerGuitarsManifest();
// "Techniques.Entries" (badge scores, compatible guitars; the folder's last
// song is one technique's challenge song) and "Strumfair.Games.Entries"
// with their keys, as members of a "Static" object.
std::string MakeCareerChallengeTables(const ContentOptions& options);
// The static unlock entries of every key the gear, tones, guitars, the
// challenge and the games name (members of "Unlocks.Entries", each line
// ending with a comma).
std::string MakeCareerGearUnlockEntries();
