// The statistics tests' rig: the career rig with unlock entries for the
// keys the statistics grant, songs by id and the timeline's point kinds.
#pragma once

#include <strings.h>

#include <set>
#include <string>

#include "game/career/tests/CareerTestSupport.h"
#include "tov/Math/ID128.h"

namespace careertest {

// Prepares a career database for statistics tests and offers short ways to fill and query it.
// SetUp installs the timeline's point kinds, the unlock entries and an empty song catalogue; a
// test then adds songs under ids from SongNumber, which differ in their first byte. The same id
// text serves as catalogue key, as PersistentID and as instance key of a grant, so GrantedTo can
// ask about a song added by AddSong. Songs must be added after SetUp, which sets the catalogue to
// empty.
inline tov::ID128 SongNumber(uint8_t n) {
    tov::ID128 id;
    id.bytes[0] = n;
    id.bytes[15] = 0xA0;
    return id;
}

class StatsRig : public CareerRig {
protected:
    void SetUp() override {
        CareerRig::SetUp();
        SetStatic("Timeline", R"({"PointTemplates": [
            {"Type": "Start", "SubType": ""},
            {"Type": "Milestone", "SubType": "RankUp"},
            {"Type": "NewRecord", "SubType": "LongestStreak"},
            {"Type": "Milestone", "SubType": "FirstRiff"},
            {"Type": "NewRecord", "SubType": "BestRiff"},
            {"Type": "Milestone", "SubType": "FirstSolo"},
            {"Type": "NewRecord", "SubType": "BestSolo"},
            {"Type": "NewRecord", "SubType": "HighestScore"},
            {"Type": "Milestone", "SubType": "ArrangementMastered"},
            {"Type": "Milestone", "SubType": "UnpluggedArrangementMastered"},
            {"Type": "Achievement", "SubType": ""}]})");
        // The empty object has to exist before the loops run, because AddUnlockEntry looks up this
        // path and writes into what it finds.
        SetStatic("Unlocks.Entries", "{}");
        for (const char* key : {"LevelUpPhraseIntroVO", "MinigameChordTapper", "MasterModeIntroVO",
                                "MasterAllSongsVO", "TechniqueBadgeIntroVO",
                                "AuthenticSongToneAbilityIntroVO", "ToneDesigner", "EndGame"})
            AddUnlockEntry(key, false);
        // These keys are instanced: a grant belongs to one song, which is why GrantedTo passes the
        // song's id along with the key.
        for (const char* key :
             {"SongMasterBadge", "SongGoldMasterBadge", "MasterSingleNoteArrangement",
              "MasterChordArrangement", "MasterComboArrangement", "MasterBassArrangement",
              "TechniqueBadgeBronze", "TechniqueBadgeSilver", "TechniqueBadgeGold"})
            AddUnlockEntry(key, true);
        SetStatic("Songs.Entries", "{}");
    }

    // Builds the entry as text, for example {"UnlockKey": "EndGame"} with the defaults. The key
    // and type are pasted in unescaped, so they must not contain quotes or backslashes.
    void AddUnlockEntry(const char* key, bool instanced, const char* type = nullptr) {
        std::string json = std::string(R"({"UnlockKey": ")") + key + "\"";
        if (instanced) json += R"(, "IsInstanced": true)";
        if (type != nullptr) json += std::string(R"(, "UnlockType": ")") + type + "\"";
        json += "}";
        const JSONValuePtr value = Parse(json.c_str());
        // Leaves only this helper when it fails; the calling test carries on without the entry.
        ASSERT_TRUE(value != nullptr);
        Database()
            .GetRoot()
            ->FindPath("Unlocks.Entries")
            ->AsObject()
            ->SetMember(JSONKey::Intern(key), value);
    }
    // A song of the catalogue; `attributes` is the JSON of its "Attributes".
    void AddSong(const tov::ID128& id, const std::string& attributes) {
        // The attributes must be a complete JSON object, such as the result of Arrangement, since
        // they are wrapped as they stand.
        const JSONValuePtr value = Parse(("{\"Attributes\": " + attributes + "}").c_str());
        ASSERT_TRUE(value != nullptr) << attributes;
        Database()
            .GetRoot()
            ->FindPath("Songs.Entries")
            ->AsObject()
            ->SetMember(JSONKey::Intern(id.ToString().c_str()), value);
    }
    // The attributes of a shipping arrangement with its id.
    static std::string Arrangement(const tov::ID128& id, const char* name,
                                   const std::string& extra = "") {
        // The SongKey is the id with an S in front, so arrangements with different ids belong to
        // different songs. The extra text follows the last member directly and must begin with a
        // comma.
        return std::string(R"({"SongKey": "S)") + id.ToString().c_str() +
               R"(", "Shipping": true, "ArrangementName": ")" + name + R"(", "PersistentID": ")" +
               id.ToString().c_str() + "\"" + extra + "}";
    }
    bool GrantedTo(const char* key, const tov::ID128& song, int32_t player = 0) {
        return !TQUnlocks::IsLocked(Database(), player, key, song.ToString().c_str());
    }
    // Counts pending points as well as those already moved into entries, so a test need not commit
    // the session first.
    uint32_t Points(const char* type, const char* subType, int32_t instrument = 1) {
        return TQTimeline::CountPoints(Here(instrument), type, subType);
    }
    // Class 2 reads under StatsBass and any other value under Stats.
    double StatsNumber(const char* path, int32_t guitarClass = 1) {
        return ProfileNumber(
            ((guitarClass == 2 ? "StatsBass." : "Stats.") + std::string(path)).c_str());
    }
    JSONObjectPtr ProfileStats(int32_t guitarClass = 1) {
        return Database().GetProfileStats(0, guitarClass);
    }
    static bool Named(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
    // As a set, the result ignores the order of the awards and hides repeated ones.
    std::set<int32_t> Achieved() const {
        return std::set<int32_t>(world.achievements.begin(), world.achievements.end());
    }
};

}  // namespace careertest
