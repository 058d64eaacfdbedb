// Song mastery: master badges per arrangement, the playable test the song
// statistics share, the all-songs check and the technique challenges'
// badges and counts.
#include <cstdio>

#include "data/modules/TQUnlocks.h"
#include "game/career/stats/TQRewards.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQStatsReads.h"
#include "tov/Math/ID128.h"
#include "tov/System/TextHelpers.h"

namespace Reads = TQStatsReads;

namespace {

// Picks the unlock key that ProcessSongMastery writes for a mastered arrangement. A name outside
// these four gives null, which the caller must test before it unlocks.
const char* MasterKeyOf(const tov::utf8string& arrangement) {
    if (Reads::Named(arrangement, "Lead")) return "MasterSingleNoteArrangement";
    if (Reads::Named(arrangement, "Rhythm")) return "MasterChordArrangement";
    if (Reads::Named(arrangement, "Combo")) return "MasterComboArrangement";
    if (Reads::Named(arrangement, "Bass")) return "MasterBassArrangement";
    return nullptr;
}

// A song counts as a technique song when the database finds a technique under its asset ID.
// Without a database the answer is false too, so false alone does not prove an ordinary song.
bool IsTechniqueSong(ITQCareerWorld& world, const tov::ID128& song) {
    DatabaseService* database = world.GetDatabase();
    return database != nullptr && database->FindTechniqueBySongAssetID(song) != nullptr;
}

// "CompatibleGuitars" names the class by its name or its code.
bool ListsGuitarClass(const JSONObject* technique, int32_t guitarClass) {
    // A missing technique, a missing member and a member that is no array all end as false, so a
    // technique without a list is compatible with no guitar class.
    const JSONValuePtr value = technique != nullptr
                                   ? technique->GetMember(JSONKey::Intern("CompatibleGuitars"))
                                   : JSONValuePtr();
    const JSONArray* list = value != nullptr ? value->AsArray() : nullptr;
    if (list == nullptr) return false;
    // Code 1 looks for "Standard" and code 2 for "Bass". Any other code looks for the text
    // "Unknown", but can still match by its number below.
    const char* name = guitarClass == 1 ? "Standard" : guitarClass == 2 ? "Bass" : "Unknown";
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        const JSONValuePtr element = list->GetAt(i);
        if (const JSONString* text = element != nullptr ? element->AsString() : nullptr) {
            if (Reads::Named(tov::utf8string(text->GetText()), name)) return true;
        } else if (const JSONNumber* number = element != nullptr ? element->AsNumber() : nullptr) {
            // For class 2 the lists ["Bass"] and [2] both answer true. Elements that are neither
            // text nor number are passed over.
            if (TQCareerNumbers::ToInt32(number->GetValue()) == guitarClass) return true;
        }
    }
    return false;
}

// Builds the command text for CompletePlayNextCommand: the key "X" becomes "Unlock(X)".
tov::utf8string UnlockCommand(const tov::utf8string& key) {
    return tov::utf8string(tov::utf8string::kFormatted, "Unlock(%s)", key.c_str());
}

// Finds the player's own record of a technique in the profile. It only reads: a missing profile,
// table or record gives null, and RecordTechniqueScore creates what it needs itself.
JSONObjectPtr TechniqueRecord(const JSONObject* profile, const tov::utf8string& name) {
    if (profile == nullptr) return nullptr;
    const JSONValuePtr techniques = profile->GetMember(JSONKey::Intern("Techniques"));
    const JSONObject* all = techniques != nullptr ? techniques->AsObject() : nullptr;
    const JSONValuePtr record =
        all != nullptr ? all->GetMember(JSONKey::Intern(name.c_str())) : JSONValuePtr();
    return JSONObjectPtr(record != nullptr ? record->AsObject() : nullptr);
}

}  // namespace

namespace {

// The attribute names, interned once per walk: the all-songs check and the
// song statistics read them for every arrangement of the catalogue.
struct AttributeKeys {
    JSONKeyPtr songKey = JSONKey::Intern("SongKey");
    JSONKeyPtr shipping = JSONKey::Intern("Shipping");
    JSONKeyPtr arrangement = JSONKey::Intern("ArrangementName");
    JSONKeyPtr unlockKey = JSONKey::Intern("UnlockKey");
    JSONKeyPtr attributes = JSONKey::Intern("Attributes");
    JSONKeyPtr downloadable = JSONKey::Intern("IsDLC");
    JSONKeyPtr id = JSONKey::Intern("PersistentID");
};

// A string member's text; null when missing or of another type.
const char* AttributeText(const JSONObject& object, const JSONKeyPtr& key) {
    // The returned text is borrowed from the JSON string, so it must not be freed, nor used after
    // the object has lost or replaced that member.
    const JSONValuePtr value = object.GetMember(key);
    const JSONString* text = value != nullptr ? value->AsString() : nullptr;
    return text != nullptr ? text->GetText() : nullptr;
}

// A missing member, or one that is no boolean, reads as false. So an arrangement without
// "Shipping" is not playable, and one without "IsDLC" is not downloadable.
bool AttributeFlag(const JSONObject& object, const JSONKeyPtr& key) {
    const JSONValuePtr value = object.GetMember(key);
    const JSONBoolean* flag = value != nullptr ? value->AsBoolean() : nullptr;
    return flag != nullptr && flag->GetValue();
}

// `locks`, when given, is the walk's lock test of the player.
bool IsPlayable(ITQCareerWorld& world, int32_t player, int32_t guitarClass,
                const JSONObject* attributes, const AttributeKeys& keys,
                TQUnlockLockTest* locks = nullptr) {
    if (attributes == nullptr) return false;
    const char* songKey = AttributeText(*attributes, keys.songKey);
    if (songKey == nullptr || songKey[0] == '\0' || !AttributeFlag(*attributes, keys.shipping))
        return false;
    const char* name = AttributeText(*attributes, keys.arrangement);
    const auto named = [&](const char* wanted) {
        // A missing arrangement name matches nothing, so it fits no guitar class.
        return name != nullptr && tov::Stricmp(name, wanted) == 0;
    };
    // Class 2 takes bass arrangements alone; every other code, 0 included, takes the three guitar
    // ones. "Combo" therefore fits class 1 and fails class 2.
    const bool fits = guitarClass == 2 ? named("Bass")
                                       : named("Lead") || named("Rhythm") || named("Combo");
    if (!fits) return false;
    const char* key = AttributeText(*attributes, keys.unlockKey);
    // Without an unlock key there is nothing to earn, so the arrangement is open and no lock is
    // looked up.
    if (key == nullptr || key[0] == '\0') return true;
    // `player` is not consulted when a lock test is passed in, so that test must have been built
    // for the same player.
    return locks != nullptr ? !locks->IsLocked(key) : !Reads::IsLocked(world, player, key);
}

}  // namespace

// Answers for a single arrangement and interns the attribute names anew on each call.
// AreAllSongsMastered calls IsPlayable directly to share both the names and the lock test.
bool TQStats::IsArrangementPlayable(ITQCareerWorld& world, int32_t player, int32_t guitarClass,
                                    const JSONObject* attributes) {
    return IsPlayable(world, player, guitarClass, attributes, AttributeKeys());
}

// Stops at the first eligible arrangement whose master badge is still locked. The answer holds for
// one guitar class: with three eligible arrangements and two badges it is false.
bool TQStats::AreAllSongsMastered(ITQCareerWorld& world, int32_t player, int32_t guitarClass) {
    // Without the database every key is locked: no badge, nothing mastered.
    DatabaseService* database = world.GetDatabase();
    if (database == nullptr) return false;
    const AttributeKeys keys;
    // The walk unlocks nothing: one lock test serves every arrangement.
    TQUnlockLockTest locks(*database, player);
    uint32_t counted = 0;
    for (const JSONObjectPtr& entry : Reads::Entries(world, "Songs")) {
        const JSONValuePtr value = entry->GetMember(keys.attributes);
        const JSONObject* attributes = value != nullptr ? value->AsObject() : nullptr;
        // IsPlayable rejects null, so `attributes` may be dereferenced from here on. The tests
        // below must stay after this one.
        if (!IsPlayable(world, player, guitarClass, attributes, keys, &locks)) continue;
        // Downloadable arrangements neither count nor block: an unmastered one does not keep the
        // player from having mastered all songs.
        if (AttributeFlag(*attributes, keys.downloadable)) continue;
        const char* id = AttributeText(*attributes, keys.id);
        if (id == nullptr || id[0] == '\0') continue;
        // The badge is looked up by the persistent ID's text, while ProcessSongMastery unlocks it
        // under Reads::SongText. Both must spell a song's ID alike, or an earned badge would not
        // be found here.
        if (locks.IsLocked("SongMasterBadge", id)) return false;
        ++counted;
    }
    // Nothing to master is not everything mastered.
    return counted > 0;
}

// Unlocks what the score earns, then checks the whole catalogue. This song's badge has to be
// unlocked before that check, or the last missing song would not complete the set.
void TQStats::ProcessSongMastery(ITQCareerWorld& world, int32_t player, int32_t guitarClass,
                                 uint32_t score, const tov::ID128& song) {
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr attributes =
        database != nullptr ? database->GetSongAttributes(song) : nullptr;
    if (attributes == nullptr) return;
    const bool techniqueSong = IsTechniqueSong(world, song);
    const tov::utf8string songText = Reads::SongText(song);
    // The steps add up: 150000 brings the master badge and the arrangement's key, 200000 brings
    // the gold badge as well.
    if (score >= 100000) {
        Reads::Unlock(world, player, "SongMasterBadge", songText.c_str());
        Reads::Unlock(world, player, "MasterModeIntroVO");
        if (const char* key = MasterKeyOf(Reads::Text(attributes.Get(), "ArrangementName")))
            Reads::Unlock(world, player, key, songText.c_str());
    }
    if (score >= 200000) {
        Reads::Unlock(world, player, "SongGoldMasterBadge", songText.c_str());
        // A technique song gets the gold badge like any other, but not this achievement.
        if (!techniqueSong) (void)world.ObtainAchievement(player, 47);
    }
    // The lock is tested first because the check behind it walks the whole catalogue; once the key
    // is open, that walk is skipped. The score plays no part here.
    if (Reads::IsLocked(world, player, "MasterAllSongsVO") &&
        AreAllSongsMastered(world, player, guitarClass))
        Reads::Unlock(world, player, "MasterAllSongsVO");
    double toneScore = 0.0;
    // The tone has its own threshold per song, apart from the mastery steps: with a
    // "ToneUnlockScore" of 50000, a score of 60000 unlocks tones but no badge. A song without that
    // number unlocks none.
    if (!techniqueSong && Reads::NumberAt(attributes.Get(), "ToneUnlockScore", toneScore) &&
        int64_t(score) >= TQCareerNumbers::ToInt64(toneScore))
        TQRewards::ProcessToneUnlocks(
            world, Reads::Text(attributes.Get(), "EffectChainName").c_str(), player);
}

// Returns early unless the song belongs to a named technique, so ProcessSongScore can call it
// after any song. The record is updated first, then the badges, then the counts, because the
// counts read the flags set just before.
void TQStats::RecordTechniqueScore(ITQCareerWorld& world, int32_t player, int32_t score,
                                   const tov::ID128& song) {
    DatabaseService* database = world.GetDatabase();
    const JSONObjectPtr technique =
        database != nullptr ? database->FindTechniqueBySongAssetID(song) : nullptr;
    const tov::utf8string name = Reads::Text(technique.Get(), "Name");
    // An empty name also stands for a missing database or an unknown technique, so `database` can
    // be used without a test below.
    if (name.empty()) return;
    const int32_t guitarClass = world.GetPlayerGuitarClass(player);
    const JSONObjectPtr profile = database->GetProfile(player);
    if (profile == nullptr) return;
    JSONObjectPtr record = TechniqueRecord(profile.Get(), name);
    if (record == nullptr) {
        // The name is a member name, never a path: a dot in it stays in it.
        JSONObjectPtr all;
        if (!profile->GetObjectMember(JSONKey::Intern("Techniques"), all) || all == nullptr)
            all = profile->SetNewObjectMember(JSONKey::Intern("Techniques"));
        record = all->SetNewObjectMember(JSONKey::Intern(name.c_str()));
    }
    double stored = 0.0;
    if (!Reads::NumberAt(record.Get(), "HighScore", stored))
        Reads::SetNumber(*record, "HighScore", 0.0);
    const int32_t old = TQCareerNumbers::ToInt32(stored);
    // The old best moves here on each call, beaten or not. From a best of 60000, a score of 75000
    // leaves 60000 here and 75000 as high score; a following 50000 leaves 75000 in both.
    Reads::SetNumber(*record, "PreviousHighScore", old);
    int32_t high = old;
    if (score > old) {
        Reads::SetNumber(*record, "HighScore", score);
        high = score;
    }
    // Ties a threshold member of the technique to the flag in the player's record and to the
    // unlock key.
    struct Badge {
        const char* score;
        const char* flag;
        const char* key;
    };
    static constexpr Badge kBadges[] = {{"BronzeScore", "HasBronze", "TechniqueBadgeBronze"},
                                        {"SilverScore", "HasSilver", "TechniqueBadgeSilver"},
                                        {"GoldScore", "HasGold", "TechniqueBadgeGold"}};
    for (const Badge& badge : kBadges) {
        // The best score decides, not this song's, and each badge is tested by itself. With
        // thresholds of 50000, 75000 and 100000, a best of 80000 sets bronze and silver. No flag
        // is cleared here.
        if (high < Reads::Int32At(technique.Get(), badge.score)) continue;
        record->SetBoolMember(JSONKey::Intern(badge.flag), true);
        Reads::Unlock(world, player, badge.key, name.c_str());
        Reads::Unlock(world, player, "TechniqueBadgeIntroVO");
    }
    // These keys ask for no score: finishing the technique's song is enough. A technique may leave
    // out any of them.
    for (const char* member :
         {"PresentationUnlockKey", "OnGameCompletedUnlockKey", "UnlockKeyGameChallenge"}) {
        const tov::utf8string key = Reads::Text(technique.Get(), member);
        if (key.empty()) continue;
        TQUnlocks::ForceUnlock(*database, player, key.c_str(), "");
        if (Reads::Named(tov::utf8string(member), "UnlockKeyGameChallenge"))
            world.CompletePlayNextCommand(player, UnlockCommand(key).c_str());
    }
    // The counts are made afresh from the catalogue instead of being added to the stored ones, so
    // replaying a technique does not count it twice.
    uint32_t total = 0, bronze = 0, silver = 0, gold = 0;
    for (const JSONObjectPtr& entry : Reads::Entries(world, "Techniques")) {
        if (!ListsGuitarClass(entry.Get(), guitarClass)) continue;
        ++total;
        // A technique without a record still raises the total, but adds no badge.
        const JSONObjectPtr mine = TechniqueRecord(profile.Get(), Reads::Text(entry.Get(), "Name"));
        bronze += Reads::Flag(mine.Get(), "HasBronze") ? 1 : 0;
        silver += Reads::Flag(mine.Get(), "HasSilver") ? 1 : 0;
        gold += Reads::Flag(mine.Get(), "HasGold") ? 1 : 0;
    }
    // Missing statistics only keep the figures from being stored; the achievements below are still
    // judged.
    if (const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass)) {
        Reads::SetNumber(*stats, "BronzeTechniquesBadges.Count", bronze);
        Reads::SetNumber(*stats, "BronzeTechniquesBadges.Total", total);
        Reads::SetNumber(*stats, "SilverTechniquesBadges.Count", silver);
        Reads::SetNumber(*stats, "SilverTechniquesBadges.Total", total);
        Reads::SetNumber(*stats, "GoldTechniquesBadges.Count", gold);
        Reads::SetNumber(*stats, "GoldTechniquesBadges.Total", total);
    }
    // "Every compatible technique" needs one: no technique earns no badge
    // achievement.
    if (total > 0 && (guitarClass == 1 || guitarClass == 2)) {
        // Equal counts mean that each compatible technique has the badge: 12 of 12 bronze earns
        // the achievement, 11 of 12 does not. Silver has none here.
        if (total == bronze) (void)world.ObtainAchievement(player, guitarClass == 1 ? 35 : 55);
        if (total == gold) (void)world.ObtainAchievement(player, guitarClass == 1 ? 36 : 56);
    }
    // This depends on the technique's name alone, whatever the score.
    if (Reads::Named(name, "ChordIntro")) Reads::Unlock(world, player, "MinigameChordTapper");
}
