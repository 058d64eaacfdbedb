// Gear, tones and venues won per guitar class, the unlocks an authentic
// song tone brings, and the rewards of a finished arcade game.
#include <cstring>
#include <map>
#include <string>

#include "data/modules/TQUnlocks.h"
#include "game/career/stats/TQRewards.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQStatsReads.h"
#include "tov/System/TextHelpers.h"

namespace Reads = TQStatsReads;

namespace {

// Downloadable records never count; a bass pack item counts for Bass only,
// any other for Standard only.
bool CountsForClass(const JSONObject* record, int32_t guitarClass) {
    if (Reads::Flag(record, "IsDLC")) return false;
    const bool bassPack = Reads::Flag(record, "IsBassPackItem");
    if (guitarClass == 2) return bassPack;
    if (guitarClass == 1) return !bassPack;
    // A class other than 1 or 2 counts each record that is not downloadable.
    return true;
}

// A record without an UnlockKey has nothing that could lock it and counts as won.
bool IsWon(ITQCareerWorld& world, int32_t player, const JSONObject* record) {
    const tov::utf8string key = Reads::Text(record, "UnlockKey");
    return key.empty() || !Reads::IsLocked(world, player, key.c_str());
}

const char* GuitarClassName(int32_t guitarClass) {
    return guitarClass == 1 ? "Standard" : guitarClass == 2 ? "Bass" : "Unknown";
}

void WriteCounts(JSONObject& stats, const char* name, uint32_t count, uint32_t total) {
    const std::string base = name;
    Reads::SetNumber(stats, (base + ".Count").c_str(), count);
    Reads::SetNumber(stats, (base + ".Total").c_str(), total);
}

JSONObjectPtr FindByKey(ITQCareerWorld& world, const char* table, const char* key) {
    // An empty key is refused here, so it cannot match a record whose own Key is missing.
    if (key == nullptr || key[0] == '\0') return nullptr;
    for (const JSONObjectPtr& entry : Reads::Entries(world, table))
        if (Reads::Named(Reads::Text(entry.Get(), "Key"), key)) return entry;
    return nullptr;
}

void ForceUnlock(ITQCareerWorld& world, int32_t player, const char* key) {
    if (DatabaseService* database = world.GetDatabase())
        TQUnlocks::ForceUnlock(*database, player, key, "");
}

}  // namespace

// Cuts the last two underscore parts off the key, so that variants of one cabinet share a group.
// Cabinet_Oak_Dynamic_Cone becomes Cabinet_Oak, while Cabinet_Oak has only one underscore and
// gives empty text.
tov::utf8string TQRewards::GetCabinetGroupKey(const char* unlockKey) {
    if (unlockKey == nullptr) return tov::utf8string();
    const std::string key = unlockKey;
    const size_t last = key.rfind('_');
    if (last == std::string::npos || last == 0) return tov::utf8string();
    const size_t cut = key.rfind('_', last - 1);
    if (cut == std::string::npos) return tov::utf8string();
    return tov::utf8string(key.substr(0, cut).c_str());
}

// Counts cabinets by group and not by record. A group is one cabinet however many variants it has,
// and it is won as soon as one of them is. Both outputs must be given, or neither is written.
void TQRewards::CountCabinetsWon(ITQCareerWorld& world, int32_t player, int32_t guitarClass,
                                 uint32_t* won, uint32_t* total) {
    if (won == nullptr || total == nullptr) return;
    std::map<std::string, bool> groups;
    for (const JSONObjectPtr& gear : Reads::Entries(world, "Tones.Pedals")) {
        if (!Reads::Named(Reads::Text(gear.Get(), "Type"), "Cabinet") ||
            !CountsForClass(gear.Get(), guitarClass))
            continue;
        const tov::utf8string key = Reads::Text(gear.Get(), "UnlockKey");
        // A cabinet without a key has no text to derive a group from and is left out of both
        // figures, whereas a pedal or amp without a key counts as won.
        if (key.empty()) continue;
        const bool gearWon = IsWon(world, player, gear.Get());
        auto [where, added] = groups.emplace(GetCabinetGroupKey(key.c_str()).c_str(), gearWon);
        // emplace leaves an existing group as it is, so a won record that comes after a locked one
        // has to raise the flag itself. Three records of one group with only the second won give a
        // total of 1 and 1 won.
        if (!added && gearWon) where->second = true;
    }
    *total = static_cast<uint32_t>(groups.size());
    *won = 0;
    for (const auto& group : groups) *won += group.second ? 1 : 0;
}

// Recounts everything from the catalogs and the current locks instead of adding to stored figures,
// so repeated calls do not count a piece twice. Callers that test a count run this first. Without
// a stats object nothing is written, and EndGame is not considered either.
void TQStats::UpdateGearWonCounts(ITQCareerWorld& world, int32_t player, int32_t guitarClass) {
    const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass);
    if (stats == nullptr) return;
    uint32_t pedals = 0, pedalsWon = 0, amps = 0, ampsWon = 0, rare = 0, rareWon = 0;
    for (const JSONObjectPtr& gear : Reads::Entries(world, "Tones.Pedals")) {
        if (!CountsForClass(gear.Get(), guitarClass)) continue;
        const bool won = IsWon(world, player, gear.Get());
        const tov::utf8string type = Reads::Text(gear.Get(), "Type");
        if (Reads::Named(type, "Pedal")) {
            ++pedals;
            pedalsWon += won ? 1 : 0;
        } else if (Reads::Named(type, "Amp")) {
            ++amps;
            ampsWon += won ? 1 : 0;
        }
        // This test stands outside the type chain, so rare gear of any type counts, cabinets
        // included. Rare cabinets are counted by record here, not by group.
        if (Reads::Flag(gear.Get(), "Rare")) {
            ++rare;
            rareWon += won ? 1 : 0;
        }
    }
    uint32_t cabinetsWon = 0, cabinets = 0;
    TQRewards::CountCabinetsWon(world, player, guitarClass, &cabinetsWon, &cabinets);
    WriteCounts(*stats, "PedalsWon", pedalsWon, pedals);
    WriteCounts(*stats, "AmpsWon", ampsWon, amps);
    WriteCounts(*stats, "CabinetsWon", cabinetsWon, cabinets);

    uint32_t guitars = 0, guitarsWon = 0;
    const tov::utf8string className(GuitarClassName(guitarClass));
    for (const JSONObjectPtr& guitar : Reads::Entries(world, "Guitars")) {
        // Guitars are assigned by their GuitarClass text and not by the bass pack flag used for
        // gear. The comparison is exact, and a class other than 1 or 2 looks for the text Unknown.
        if (Reads::Flag(guitar.Get(), "IsDLC") ||
            Reads::Text(guitar.Get(), "GuitarClass") != className)
            continue;
        ++guitars;
        guitarsWon += IsWon(world, player, guitar.Get()) ? 1 : 0;
    }
    WriteCounts(*stats, "GuitarsWon", guitarsWon, guitars);
    // EndGame needs at least one guitar, so an empty table cannot grant it. Rare gear has no such
    // minimum: with none in the catalog, 0 equals 0 and the guitars alone decide.
    if (guitarClass == 1 && guitars >= 1 && guitarsWon == guitars && rareWon == rare)
        Reads::Unlock(world, player, "EndGame");

    uint32_t venues = 0, venuesWon = 0;
    for (const JSONObjectPtr& venue : Reads::Entries(world, "Venues")) {
        // Venues are not split by class, so the same locks give the same figures in the Standard
        // and the Bass statistics.
        if (Reads::Flag(venue.Get(), "IsDLC")) continue;
        ++venues;
        venuesWon += IsWon(world, player, venue.Get()) ? 1 : 0;
    }
    WriteCounts(*stats, "VenuesUnlocked", venuesWon, venues);
}

void TQRewards::UnlockCabinetGroup(ITQCareerWorld& world, int32_t player, const char* groupKey) {
    // The prefix test also turns away the empty text that GetCabinetGroupKey returns when it finds
    // no group. With a length of 0 the comparison below would match all gear and unlock each
    // piece.
    if (groupKey == nullptr || tov::Strnicmp(groupKey, "Cabinet_", 8) != 0) return;
    const size_t length = std::strlen(groupKey);
    for (const JSONObjectPtr& gear : Reads::Entries(world, "Tones.Pedals")) {
        const tov::utf8string key = Reads::Text(gear.Get(), "UnlockKey");
        if (key.size() >= length && tov::Strnicmp(key.c_str(), groupKey, length) == 0)
            Reads::Unlock(world, player, key.c_str());
    }
}

JSONObjectPtr TQRewards::FindPedal(ITQCareerWorld& world, const char* key) {
    return FindByKey(world, "Tones.Pedals", key);
}

JSONObjectPtr TQRewards::FindTonePreset(ITQCareerWorld& world, const char* key) {
    return FindByKey(world, "Tones.Presets", key);
}

// Unlocks what a song's authentic tone brings: the preset itself, the gear in its slots and the
// whole group of any cabinet among them. A preset without an UnlockKey brings no points, but its
// gear is still processed.
void TQRewards::ProcessToneUnlocks(ITQCareerWorld& world, const char* presetKey, int32_t player) {
    if (const JSONObjectPtr preset = FindTonePreset(world, presetKey)) {
        const tov::utf8string key = Reads::Text(preset.Get(), "UnlockKey");
        if (!key.empty()) {
            Reads::Unlock(world, player, key.c_str());
            Reads::Unlock(world, player, "AuthenticSongToneAbilityIntroVO");
            TQStats::AddPointsFromTemplate(world, player, "AuthenticToneUnlocked_FirstTime");
        }
        const JSONValuePtr value = preset->GetMember(JSONKey::Intern("PedalList"));
        const JSONArray* list = value != nullptr ? value->AsArray() : nullptr;
        for (uint32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
            const JSONValuePtr element = list->GetAt(i);
            const JSONObject* slot = element != nullptr ? element->AsObject() : nullptr;
            const JSONObjectPtr gear = FindPedal(world, Reads::Text(slot, "PedalKey").c_str());
            // A slot whose pedal is not in the catalog is skipped, and the remaining slots are
            // still handled.
            if (gear == nullptr) continue;
            const tov::utf8string gearKey = Reads::Text(gear.Get(), "UnlockKey");
            // ToneDesigner comes with gear that has a key of its own; gear without one does not
            // bring it.
            if (!gearKey.empty()) {
                Reads::Unlock(world, player, gearKey.c_str());
                Reads::Unlock(world, player, "ToneDesigner");
            }
            // The tone names one variant, but its entire group is unlocked. A cabinet without a
            // key leads to an empty group, which UnlockCabinetGroup ignores.
            if (Reads::Named(Reads::Text(gear.Get(), "Type"), "Cabinet"))
                UnlockCabinetGroup(world, player, GetCabinetGroupKey(gearKey.c_str()).c_str());
        }
    }
    // The recount comes after the unlocks so that it includes them, and it runs even when no
    // preset was found.
    TQStats::UpdateGearWonCounts(world, player, world.GetPlayerGuitarClass(player));
}

void TQRewards::GrantToneDesignerForDownloadedGear(ITQCareerWorld& world) {
    DatabaseService* database = world.GetDatabase();
    // Works on player 0 only, and stops early when the ability is already unlocked, which saves
    // the walk over both tables.
    if (database == nullptr || !Reads::IsLocked(world, 0, "ToneDesigner")) return;
    // One downloadable pedal or preset is enough; its own lock state is not asked about.
    bool downloaded = false;
    for (const char* table : {"Tones.Pedals", "Tones.Presets"})
        for (const JSONObjectPtr& record : Reads::Entries(world, table))
            downloaded = downloaded || Reads::Flag(record.Get(), "IsDLC");
    if (downloaded) TQUnlocks::SilentUnlock(*database, 0, "ToneDesigner", "");
}

JSONObjectPtr TQRewards::FindStrumfairGame(ITQCareerWorld& world, const char* name) {
    if (name == nullptr) return nullptr;
    // The name must match exactly, including case, as strcmp is used.
    for (const JSONObjectPtr& game : Reads::Entries(world, "Strumfair.Games"))
        if (std::strcmp(Reads::Text(game.Get(), "Name").c_str(), name) == 0) return game;
    return nullptr;
}

void TQRewards::OnStrumfairGameCompleted(ITQCareerWorld& world, const char* name, int32_t player) {
    const JSONObjectPtr game = FindStrumfairGame(world, name);
    if (game == nullptr) return;
    // The three members are independent: an empty one is skipped, and the others are still
    // unlocked.
    for (const char* member : {"UnlockKey", "OnGameCompletedUnlockKey", "PlayNextUnlockKey"}) {
        const tov::utf8string key = Reads::Text(game.Get(), member);
        if (!key.empty()) ForceUnlock(world, player, key.c_str());
    }
    // The play-next command is completed after the unlocks. Its text is built from the key, so a
    // key of Stage2 completes the command Unlock(Stage2); without a key no command is completed.
    const tov::utf8string next = Reads::Text(game.Get(), "PlayNextUnlockKey");
    if (!next.empty())
        world.CompletePlayNextCommand(
            player,
            tov::utf8string(tov::utf8string::kFormatted, "Unlock(%s)", next.c_str()).c_str());
}
