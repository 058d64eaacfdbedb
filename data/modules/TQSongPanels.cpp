// Song and technique info panels and their markers.
#include "data/modules/TQSongPanels.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/database/DatabaseService.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONString.h"
#include "data/json/JSONPathHelpers.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQSongLookups.h"
#include "data/modules/TQUnlocks.h"

namespace {

// The panels' member names, held for the library's life: a menu builds a
// panel each time its selection moves, and most of these names are no
// other object's, so each panel would make and free them again.
const JSONHeldKey kType("Type");
const JSONHeldKey kSongName("SongName");
const JSONHeldKey kArrangementName("ArrangementName");
const JSONHeldKey kArtistLabel("ArtistLabel");
const JSONHeldKey kArtistName("ArtistName");
const JSONHeldKey kAlbumLabel("AlbumLabel");
const JSONHeldKey kAlbumName("AlbumName");
const JSONHeldKey kTuningLabel("TuningLabel");
const JSONHeldKey kTuning("Tuning");
const JSONHeldKey kPluckingStyle("PluckingStyle");
const JSONHeldKey kPlaycountLabel("PlaycountLabel");
const JSONHeldKey kPlaycount("Playcount");
const JSONHeldKey kEventMarker("EventMarker");
const JSONHeldKey kProgressMarker("ProgressMarker");
const JSONHeldKey kScoreBar("ScoreBar");
const JSONHeldKey kPercent("Percent");
const JSONHeldKey kLabelName("LabelName");
const JSONHeldKey kLabelValue("LabelValue");
const JSONHeldKey kIsMastered("IsMastered");
const JSONHeldKey kMasterMode("MasterMode");
const JSONHeldKey kIconId("IconId");
const JSONHeldKey kTitle("Title");
const JSONHeldKey kTechniques("Techniques");
const JSONHeldKey kUIName("UIName");
const JSONHeldKey kRank("Rank");

void AddText(JSONObject& object, const JSONHeldKey& name, const tov::utf8string& text) {
    object.SetStringMember(name.Get(), text.c_str());
}

// The info panel's members.
constexpr size_t kInfoPanelMembers = 15;
// Room for the members a marker has, with its icon or the score bar's two.
constexpr size_t kMarkerMembers = 5;

// Builds the three members that the event, tone and medal markers and the score bar share.
// "Percent" is a number, while "LabelValue" is a text grouped in thousands: a value of 12500 is
// stored as "12,500". The caller works out the percentage, because the reference differs from
// marker to marker.
JSONObjectPtr Marker(uint32_t percent, const tov::utf8string& label, int64_t value) {
    JSONObjectPtr marker(new JSONObject());
    marker->ReserveMembers(kMarkerMembers);
    marker->SetNumberMember(kPercent.Get(), percent);
    AddText(*marker, kLabelName, label);
    AddText(*marker, kLabelValue, TQFormatGrouped(value));
    return marker;
}

// A marker with an empty label and two flags on top. Both flags carry the same argument, so they
// never differ within one bar. The percentage is not capped: a best score of 150000 against a
// target of 100000 gives 150.
JSONObjectPtr ScoreBar(int32_t best, int32_t target, bool mastered) {
    JSONObjectPtr bar = Marker(TQPanelPercent(best, target), tov::utf8string(), best);
    bar->SetBoolMember(kIsMastered.Get(), mastered);
    bar->SetBoolMember(kMasterMode.Get(), mastered);
    return bar;
}

// Ignores the result of the read, so a null object and a missing member both end as an empty text.
// The panel builders rely on this to run through without checking the attributes first.
tov::utf8string TextOf(const JSONObject* object, const char* name) {
    tov::utf8string text;
    TQReadText(object, name, text);
    return text;
}

// The preset tone of that key ("Tones.Presets.Entries", any letter case).
JSONObject* FindPresetTone(DatabaseService& database, const char* key) {
    // The comparison ignores letter case and the first match in array order wins. An element that
    // is no object, or has no "Key" text, is passed over. The result is a plain pointer to an
    // entry of the database tree, so the caller does not own it.
    const JSONObjectPtr root = database.GetRoot();
    const JSONArray* presets =
        root != nullptr ? JSONGetArrayAtPath("Tones.Presets.Entries", root.Get()) : nullptr;
    for (uint32_t i = 0; presets != nullptr && i < presets->GetCount(); ++i) {
        JSONObject* preset = TQObjectOf(presets->GetAt(i).Get());
        tov::utf8string presetKey;
        if (TQReadText(preset, "Key", presetKey) && strcasecmp(presetKey.c_str(), key) == 0)
            return preset;
    }
    return nullptr;
}

}  // namespace

uint32_t TQPanelPercent(int64_t value, int64_t reference) {
    // This guard keeps the division away from a zero reference and the cast below away from a
    // negative float, which has no defined conversion to an unsigned integer.
    if (reference <= 0 || value <= 0) return 0;
    const float percent = static_cast<float>(value) / static_cast<float>(reference) * 100.0f;
    // Rounds down, so 100 appears only once the reference is reached: 999 of 100000 is 0.999
    // percent and gives 0, 75000 of 100000 gives 75. Above the reference the result goes on past
    // 100.
    return static_cast<uint32_t>(std::floor(percent));
}

namespace {

// The markers over the song's attributes, which the info panel has already
// looked up.
bool FindQualificationScore(const tov::ID128& song, int32_t player,
                            std::optional<int32_t> eventIndex, uint32_t& score) {
    // The career port takes the song as text and the event index as a pointer, with null for "no
    // index given". The pointer refers to this function's own copy of the optional, so it is valid
    // only during the call.
    const tov::utf8string id = song.ToString();
    return TQCareer().FindSongQualificationScore(player, id.c_str(),
                                                 eventIndex ? &*eventIndex : nullptr, score);
}

void AppendQualifyMarker(uint32_t score, const JSONObject* attributes, bool unplugged,
                         JSONArray& markers) {
    // The unplugged flag picks the reference, so one score gives different percentages: 150000 is
    // 75 percent of the default unplugged target of 200000, but 150 percent of the plain default
    // of 100000. Without attributes the default targets apply.
    const int32_t target = TQGetTargetScore(attributes, unplugged);
    markers.Append(JSONValuePtr(
        Marker(TQPanelPercent(score, target), TQLocalizeText("$[4245]Event Qualify"), score).Get()));
}

void AddToneUnlockMarker(DatabaseService& database, const JSONObject* attributes, int32_t player,
                         bool unplugged, JSONArray& markers) {
    // Goes from the song to its tone and from there to the unlock: "EffectChainName" names a
    // preset, the preset's "UnlockKey" says what to test, and the song's "ToneUnlockScore" is the
    // value shown. A gap anywhere in this chain means no marker.
    tov::utf8string chain;
    if (!TQReadText(attributes, "EffectChainName", chain)) return;
    const JSONObject* preset = FindPresetTone(database, chain.c_str());
    tov::utf8string unlockKey;
    int32_t unlockScore = 0;
    // The order of the tests matters: the preset is checked for null before it is read, and the
    // lock is queried only with a key that is not empty. The marker appears only while the tone is
    // still locked for the player, so it goes away once the tone is unlocked.
    if (preset == nullptr || !TQReadText(preset, "UnlockKey", unlockKey) || unlockKey.empty() ||
        !TQUnlocks::IsLocked(database, player, unlockKey.c_str(), "") ||
        !TQReadInt(attributes, "ToneUnlockScore", unlockScore))
        return;
    const int32_t target = TQGetTargetScore(attributes, unplugged);
    markers.Append(JSONValuePtr(
        Marker(TQPanelPercent(unlockScore, target), tov::utf8string(), unlockScore).Get()));
}

}  // namespace

void TQAddEventQualifyMarker(DatabaseService& database, const tov::ID128& song, int32_t player,
                             std::optional<int32_t> eventIndex, bool unplugged,
                             JSONArray& markers) {
    uint32_t score = 0;
    // The score is asked for first, so the attributes are looked up only when there is a marker to
    // append.
    if (!FindQualificationScore(song, player, eventIndex, score)) return;
    const JSONObjectPtr attributes = database.GetSongAttributes(song);
    AppendQualifyMarker(score, attributes.Get(), unplugged, markers);
}

void TQAddToneUnlockMarker(const tov::ID128& song, DatabaseService& database, int32_t player,
                           bool unplugged, JSONArray& markers) {
    // The entry for callers that hold only the song's id. The info panel calls the inner function
    // directly with the attributes it already has, which saves this lookup.
    const JSONObjectPtr attributes = database.GetSongAttributes(song);
    AddToneUnlockMarker(database, attributes.Get(), player, unplugged, markers);
}

void TQAddMedalMarkers(DatabaseService& database, const tov::ID128& song, JSONArray& markers) {
    const JSONObjectPtr technique = TQFindTechniqueBySongId(database, song);
    if (technique == nullptr) return;
    // The scores start at 0 and the results of the reads are ignored, so a technique that lacks
    // one of them still gets all three markers, with 0 percent for the missing one.
    int32_t scores[3] = {0, 0, 0};
    TQReadInt(technique.Get(), "GoldScore", scores[0]);
    TQReadInt(technique.Get(), "SilverScore", scores[1]);
    TQReadInt(technique.Get(), "BronzeScore", scores[2]);
    TQAddMedalMarkersOfScores(scores[0], scores[1], scores[2], markers);
}

void TQAddMedalMarkersOfScores(double gold, double silver, double bronze, JSONArray& markers) {
    struct Medal {
        double score;
        const char* label;
        const char* icon;
    };
    // The array order is the order in which the markers are appended: gold, silver, bronze.
    const Medal medals[] = {{gold, "$[4261]Gold Medal", "gold"},
                            {silver, "$[4260]Silver Medal", "silver"},
                            {bronze, "$[4259]Bronze Medal", "bronze"}};
    for (const Medal& medal : medals) {
        // Brings the score into the 32-bit range before the cast, since casting a NaN, an infinity
        // or a double too large for the integer is undefined. So 75000.9 becomes 75000, 3000000000
        // becomes 2147483647, and NaN or -5 becomes 0.
        const double score = std::isfinite(medal.score) && medal.score > 0.0
                                 ? std::min(std::trunc(medal.score), 2147483647.0)
                                 : 0.0;
        const int64_t value = static_cast<int64_t>(score);
        // The fixed reference of a medal, whatever the song's target.
        JSONObjectPtr marker = Marker(TQPanelPercent(value, 100000), TQLocalizeText(medal.label), value);
        marker->SetStringMember(kIconId.Get(), medal.icon);
        markers.Append(JSONValuePtr(marker.Get()));
    }
}

JSONObjectPtr TQBuildSongInfoPanel(DatabaseService& database, const char* songKey, int32_t player,
                                   std::optional<int32_t> eventIndex) {
    const tov::ID128 song = TQSongIdFromKey(songKey);
    // A key that does not parse gives the zero id and is not looked up. The attributes then stay
    // null, and every read below falls back to its empty text, 0 or default target.
    const JSONObjectPtr attributes = song.IsZero() ? nullptr : database.GetSongAttributes(song);
    const JSONObject* record = TQFindSongRecord(database, player, song);
    bool unplugged = false;
    // The flag of the player's record decides which target score applies to the whole panel: the
    // tone marker, the event marker and the score bar all use it. Without a record the plain
    // target is used.
    if (record != nullptr) JSONGetBoolAtPath("Unplugged", record, unplugged);
    int32_t playCount = 0;
    TQReadInt(record, "PlayedCount", playCount);
    int32_t best = 0;
    // Reads from the record already found, so the player's song table is not searched a second
    // time.
    TQGetBestScoreOfRecord(record, best);
    const int32_t target = TQGetTargetScore(attributes.Get(), unplugged);
    int32_t partition = 0;
    TQGetSongPartition(attributes.Get(), partition);
    tov::utf8string plucking;
    TQGetPluckingStyleText(attributes.Get(), plucking);

    JSONArrayPtr events(new JSONArray());
    JSONArrayPtr progress(new JSONArray());
    // The tone's marker first, then the career is asked for the event's.
    if (!song.IsZero()) {
        AddToneUnlockMarker(database, attributes.Get(), player, unplugged, *progress);
        uint32_t score = 0;
        if (FindQualificationScore(song, player, eventIndex, score))
            AppendQualifyMarker(score, attributes.Get(), unplugged, *events);
    }

    JSONObjectPtr panel(new JSONObject());
    // The reserved count matches the members set below. Adjust the constant when one is added or
    // removed.
    panel->ReserveMembers(kInfoPanelMembers);
    panel->SetNumberMember(kType.Get(), 0);
    AddText(*panel, kSongName, TQLocalizeText(TextOf(attributes.Get(), "SongName").c_str()));
    AddText(*panel, kArrangementName,
            TQGetArrangementFullName(TextOf(attributes.Get(), "ArrangementName").c_str(), partition));
    AddText(*panel, kArtistLabel, TQLocalizeText("$[4078]ARTIST"));
    AddText(*panel, kArtistName, TQLocalizeText(TextOf(attributes.Get(), "ArtistName").c_str()));
    AddText(*panel, kAlbumLabel, TQLocalizeText("$[4079]ALBUN"));
    AddText(*panel, kAlbumName, TQLocalizeText(TextOf(attributes.Get(), "AlbumName").c_str()));
    AddText(*panel, kTuningLabel, TQLocalizeText("$[4208]Tuning"));
    // The tuning takes three steps: the name in the content becomes a code, the code a
    // localisation key, and the key the text shown.
    AddText(*panel, kTuning, TQLocalizeText(TQGetTuningKey(
                                 TQGetTuningCode(TextOf(attributes.Get(), "Tuning").c_str()))));
    AddText(*panel, kPluckingStyle, plucking);
    AddText(*panel, kPlaycountLabel, TQLocalizeText("$[4088]Played Count"));
    AddText(*panel, kPlaycount, TQFormatGrouped(playCount));
    // Both lists are set even when empty, so a reader finds an array under either name whether or
    // not there is a marker.
    panel->SetMember(kEventMarker.Get(), JSONValuePtr(events.Get()));
    panel->SetMember(kProgressMarker.Get(), JSONValuePtr(progress.Get()));
    // The score bar's two mastery flags come from the record's "Unplugged" flag here, not from a
    // comparison of the score with the target.
    panel->SetMember(kScoreBar.Get(), JSONValuePtr(ScoreBar(best, target, unplugged).Get()));
    return panel;
}

JSONObjectPtr TQBuildTechniqueInfoPanel(DatabaseService& database, const JSONObject* technique,
                                        int32_t player) {
    tov::utf8string songId;
    TQReadText(technique, "SongAssetID", songId);
    const tov::ID128 song = TQSongIdFromKey(songId.c_str());
    const JSONObjectPtr attributes = song.IsZero() ? nullptr : database.GetSongAttributes(song);
    // Lessons are measured against the plain target; a record's "Unplugged" flag is not consulted
    // here.
    const int32_t target = TQGetTargetScore(attributes.Get(), false);
    int32_t best = 0;
    TQGetBestScore(database, player, song, best);
    JSONArrayPtr medals(new JSONArray());
    // The medal scores come from the catalog entry found by the song's id, not from the technique
    // object passed in, which supplies only that id.
    if (!song.IsZero()) TQAddMedalMarkers(database, song, *medals);
    JSONObjectPtr panel(new JSONObject());
    panel->SetNumberMember(kType.Get(), 1);
    AddText(*panel, kSongName, TQLocalizeText(TextOf(attributes.Get(), "SongName").c_str()));
    // The medals take the place the event markers have in the song panel. Both panel types thus
    // share the same member names, and "Type" tells them apart.
    panel->SetMember(kEventMarker.Get(), JSONValuePtr(medals.Get()));
    panel->SetNewArrayMember(kProgressMarker.Get());
    panel->SetMember(kScoreBar.Get(), JSONValuePtr(ScoreBar(best, target, false).Get()));
    return panel;
}

JSONObjectPtr TQBuildTechniqueListPanel(DatabaseService& database, const char* songKey,
                                        int32_t player) {
    const int32_t guitarClass = TQGetPlayerClass(database, player);
    const bool forSong = songKey != nullptr && songKey[0] != '\0';
    JSONArrayPtr techniques(new JSONArray());
    // Both sources below go through this one filter. A null entry, one without a "UIName" and one
    // for another guitar class are dropped silently, so the callers pass on whatever they found.
    auto add = [&](const JSONObject* entry) {
        const tov::utf8string name = TextOf(entry, "UIName");
        if (entry == nullptr || name.empty() || !TQEntryHasGuitarClass(entry, guitarClass)) return;
        JSONObjectPtr element(new JSONObject());
        AddText(*element, kUIName, TQLocalizeText(name.c_str()));
        element->SetNumberMember(kRank.Get(), TQGetTechniqueMedalRank(database, player, entry));
        techniques->Append(JSONValuePtr(element.Get()));
    };
    if (forSong) {
        const JSONObjectPtr attributes = TQGetSongAttributes(database, songKey);
        const JSONArray* names =
            attributes != nullptr ? JSONGetArrayAtPath("AssociatedTechniques", attributes.Get())
                                  : nullptr;
        // Follows the order of the song's own list, and a name listed twice is shown twice.
        // Elements that are no strings are skipped, and a name the catalog does not know arrives
        // in the filter as null.
        for (uint32_t i = 0; names != nullptr && i < names->GetCount(); ++i) {
            const JSONValuePtr name = names->GetAt(i);
            const JSONString* text = name != nullptr ? name->AsString() : nullptr;
            if (text != nullptr)
                add(TQFindTechniqueByName(database, guitarClass, text->GetText()).Get());
        }
    } else {
        const JSONObjectPtr root = database.GetRoot();
        const JSONArray* entries =
            root != nullptr ? JSONGetArrayAtPath("Techniques.Entries", root.Get()) : nullptr;
        for (uint32_t i = 0; entries != nullptr && i < entries->GetCount(); ++i)
            add(TQObjectOf(entries->GetAt(i).Get()));
    }
    JSONObjectPtr panel(new JSONObject());
    // The title depends only on whether a key was given. A song without matching techniques, or
    // one that is not found, still gets the song title over an empty list.
    AddText(*panel, kTitle, TQLocalizeText(forSong ? "$[4133]Associated Techniques"
                                                    : "$[7472]Technique Challenges"));
    panel->SetMember(kTechniques.Get(), JSONValuePtr(techniques.Get()));
    return panel;
}
