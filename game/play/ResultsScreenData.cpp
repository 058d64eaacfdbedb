// The results screen's entry: {"UIInfo", "PhraseDataArray"} in the
// transient "SongPostPlays" array, one per player. Percentages are worked
// in single precision and floored; a division by a maximum of 0 gives 0.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/ResultsAction.h"
#include "game/play/SongData.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

// floor(value × 100 / maximum); 0 for a maximum of 0 or less.
double FlooredPercent(float value, float maximum) {
    // Written as a negated comparison so that a NaN maximum also ends here; "maximum <= 0" would
    // let it through.
    if (!(maximum > 0.0f)) return 0.0;
    // 45 of 60 gives 75, and 2 of 3 gives 66 because the fraction is dropped. There is no cap at
    // 100: a value of 90 against a maximum of 60 gives 150.
    const float percent = value * 100.0f / maximum;
    // A huge value times 100 can overflow to infinity, and a NaN value stays NaN. Both become 0,
    // so the entry gets no number that JSON cannot express.
    return std::isfinite(percent) ? double(std::floor(percent)) : 0.0;
}

// Accepts a null object and returns empty text for it, so the builders can pass song attributes
// that were not found without testing them first.
tov::utf8string ScreenText(const JSONObject* object, const char* key) {
    tov::utf8string text;
    if (object != nullptr) object->GetStringMember(JSONKey::Intern(key), text);
    return text;
}

// A null object, an absent member, a value that is not a number, and NaN or infinity all read as
// 0. The result is therefore finite, which the casts to integer in BuildSongInfo depend on.
double ScreenNumber(const JSONObject* object, const char* key) {
    if (object == nullptr) return 0.0;
    JSONValuePtr value = object->GetMember(JSONKey::Intern(key));
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    return number != nullptr && std::isfinite(number->GetValue()) ? number->GetValue() : 0.0;
}

void SetText(JSONObject& object, const char* key, const tov::utf8string& text) {
    object.SetStringMember(JSONKey::Intern(key), text.c_str());
}

}  // namespace

JSONObjectPtr TQResultsAction::BuildPostPlayEntry() {
    ITQResultsData& data = *m_ports.results;
    // Without the transient root StorePostPlay has nowhere to put an entry, so none is built. It
    // accepts the null returned here.
    if (data.GetTransientRoot() == nullptr) return nullptr;
    JSONObjectPtr attributes = data.GetSongAttributes(m_songId);
    JSONObjectPtr lesson = data.FindTechniqueEntry(m_songId);
    // The technique entry alone decides the layout: a song id that has one gets the lesson form,
    // any other the song form. The attributes may be null in both cases and then only leave texts
    // empty and numbers 0.
    JSONObjectPtr info = lesson != nullptr ? BuildLessonInfo(attributes.Get(), *lesson)
                                           : BuildSongInfo(attributes.Get());
    if (info == nullptr) return nullptr;
    JSONObjectPtr entry = new JSONObject();
    entry->SetMember(JSONKey::Intern("UIInfo"), JSONValuePtr(info.Get()));
    entry->SetMember(JSONKey::Intern("PhraseDataArray"),
                     JSONValuePtr(BuildPhraseDataArray().Get()));
    return entry;
}

void TQResultsAction::StorePostPlay(JSONObject* entry) {
    JSONObjectPtr root = m_ports.results->GetTransientRoot();
    if (root == nullptr || entry == nullptr || playerIndex < 0) return;
    JSONValuePtr value = root->GetMember(JSONKey::Intern("SongPostPlays"));
    JSONArrayPtr plays(value != nullptr ? value->AsArray() : nullptr);
    // The first player to store a result creates the array; later calls find it and add to it.
    if (plays == nullptr) plays = root->SetNewArrayMember(JSONKey::Intern("SongPostPlays"));
    // SetAt covers a replay, where the player already has an entry at this index. InsertAt runs
    // only when SetAt reports that it could not replace one.
    if (!plays->SetAt(JSONValuePtr(entry), uint32_t(playerIndex)))
        plays->InsertAt(JSONValuePtr(entry), uint32_t(playerIndex));
}

JSONObjectPtr TQResultsAction::BuildLessonInfo(const JSONObject* attributes,
                                               const JSONObject& lesson) {
    ITQResultsData& data = *m_ports.results;
    JSONObjectPtr info = new JSONObject();
    // "Type" tells the two layouts apart: 1 here, 0 in BuildSongInfo.
    info->SetNumberMember(JSONKey::Intern("Type"), 1);
    SetText(*info, "SongName", data.Localize(ScreenText(attributes, "SongName").c_str()));
    JSONArrayPtr medals = info->SetNewArrayMember(JSONKey::Intern("EventMarker"));
    m_ports.resultsMarkers->AddMedalMarkers(*medals, ScreenNumber(&lesson, "GoldScore"),
                                            ScreenNumber(&lesson, "SilverScore"),
                                            ScreenNumber(&lesson, "BronzeScore"));
    // Lessons put nothing in this array, but the member is still created so that both layouts
    // carry it.
    info->SetNewArrayMember(JSONKey::Intern("ProgressMarker"));
    JSONObjectPtr bar = info->SetNewObjectMember(JSONKey::Intern("ScoreBar"));
    const float top = m_chart != nullptr ? float(m_chart->maxScore) : 0.0f;
    // The percentage goes through single precision, which is exact only up to 2^24, while
    // "LabelValue" below is formatted from the full integer score. A lesson's maximum is not
    // doubled for master mode, unlike a song's.
    bar->SetNumberMember(JSONKey::Intern("Percent"), FlooredPercent(float(m_score), top));
    bar->SetStringMember(JSONKey::Intern("LabelName"), "");
    SetText(*bar, "LabelValue", data.FormatThousands(m_score));
    bar->SetBoolMember(JSONKey::Intern("IsMastered"), false);
    bar->SetBoolMember(JSONKey::Intern("MasterMode"), false);
    return info;
}

JSONObjectPtr TQResultsAction::BuildSongInfo(const JSONObject* attributes) {
    ITQResultsData& data = *m_ports.results;
    ITQResultsMarkers& markers = *m_ports.resultsMarkers;
    JSONObjectPtr info = new JSONObject();
    info->SetNumberMember(JSONKey::Intern("Type"), 0);
    SetText(*info, "SongName", data.Localize(ScreenText(attributes, "SongName").c_str()));
    const int32_t partition = int32_t(ScreenNumber(attributes, "SongPartition"));
    SetText(
        *info, "ArrangementName",
        markers.GetArrangementLabel(ScreenText(attributes, "ArrangementName").c_str(), partition));
    SetText(*info, "ArtistLabel", data.Localize("$[4078]ARTIST"));
    SetText(*info, "ArtistName", data.Localize(ScreenText(attributes, "ArtistName").c_str()));
    SetText(*info, "AlbumLabel", data.Localize("$[4079]ALBUN"));
    SetText(*info, "AlbumName", data.Localize(ScreenText(attributes, "AlbumName").c_str()));
    SetText(*info, "PluckingStyle",
            attributes != nullptr ? markers.GetPluckingStyleLabel(*attributes) : tov::utf8string());
    SetText(*info, "StreakLabel", data.Localize("$[4194]Longest Streak"));
    JSONObjectPtr lastSong = data.GetLastSongData(playerIndex);
    // Converting a negative or too large double to an unsigned integer is undefined, so the range
    // is limited before the cast below. Without last-song data the streak is 0.
    const double streak = std::clamp(ScreenNumber(lastSong.Get(), "LongestStreak"), 0.0, 4.0e9);
    SetText(*info, "Streak", data.FormatThousands(uint64_t(streak)));
    SetText(*info, "AccuracyLabel", data.Localize("$[4193]Note Accuracy"));
    uint64_t hits = 0, misses = 0, notes = 0;
    SumIterations(hits, misses, notes);
    char accuracy[32];
    // The share is taken of hits plus misses, not of the chart's notes: 45 hits and 15 misses
    // print "75%". With neither hits nor misses the maximum is 0 and the text is "0%".
    std::snprintf(accuracy, sizeof(accuracy), "%d%%",
                  int32_t(FlooredPercent(float(hits), float(hits + misses))));
    info->SetStringMember(JSONKey::Intern("Accuracy"), accuracy);

    JSONObjectPtr start = data.GetGameStartCommand();
    tov::utf8string event = ScreenText(start.Get(), "EventId");
    // A start command that is absent or has no event id is passed on as event "0", not as empty
    // text.
    if (event.empty()) event = "0";
    JSONArrayPtr eventMarkers = info->SetNewArrayMember(JSONKey::Intern("EventMarker"));
    markers.AddEventQualifyMarker(*eventMarkers, event.c_str(), m_songId);
    JSONArrayPtr progress = info->SetNewArrayMember(JSONKey::Intern("ProgressMarker"));
    markers.AddToneUnlockMarkers(*progress, m_songId);

    // Stays false when there is no session state entity, so the bar then uses the normal maximum.
    bool masterMode = false;
    if (tun::Entity* state = data.GetSessionStateEntity())
        state->GetPropertyValue(resultsprops::kMasterMode, &masterMode,
                                tun::BooleanType::kDataType);
    // Master mode doubles the score that fills the bar. With a chart maximum of 100000 and a score
    // of 150000, the bar shows 75 in master mode and would show 150 without the doubling. No chart
    // gives a maximum of 0 and thus 0 percent.
    const float top =
        m_chart != nullptr ? float(m_chart->maxScore) * (masterMode ? 2.0f : 1.0f) : 0.0f;
    const bool mastered = PassesMasteryTest();
    JSONObjectPtr bar = info->SetNewObjectMember(JSONKey::Intern("ScoreBar"));
    bar->SetNumberMember(JSONKey::Intern("Percent"), FlooredPercent(float(m_score), top));
    bar->SetStringMember(JSONKey::Intern("LabelName"), "");
    SetText(*bar, "LabelValue", data.FormatThousands(m_score));
    bar->SetBoolMember(JSONKey::Intern("IsMastered"), mastered);
    bar->SetBoolMember(JSONKey::Intern("WasMastered"),
                       mastered && !data.WasMastered(m_songId, playerIndex));
    bar->SetBoolMember(JSONKey::Intern("MasterMode"), masterMode);
    SetText(*info, "PlayerTag", data.GetPlayerName(playerIndex));
    return info;
}

// Panels are scaled against the whole song, so two passes are needed first: one for the hardest
// phrase, one for the longest iteration. Without a chart or levels the array is empty, not null.
JSONArrayPtr TQResultsAction::BuildPhraseDataArray() const {
    JSONArrayPtr panels = new JSONArray();
    if (m_chart == nullptr || m_levels == nullptr) return panels;
    int32_t topDifficulty = 0;
    for (const TQChartPhrase& phrase : m_chart->phrases)
        topDifficulty = std::max(topDifficulty, phrase.maxDifficulty);
    float longest = 0.0f;
    for (const TQChartPhraseIteration& iteration : m_chart->phraseIterations)
        longest = std::max(longest, iteration.endTime - iteration.startTime);
    // The loop stops at the shorter list, because index k is used for both the chart's iterations
    // and their states.
    for (size_t k = 0; k < m_chart->phraseIterations.size() && k < m_levels->iterationStates.size();
         ++k) {
        const TQChartPhraseIteration& iteration = m_chart->phraseIterations[k];
        // An iteration that points outside the phrase list gets no panel; indexing with it would
        // read out of bounds.
        if (iteration.phrase < 0 || size_t(iteration.phrase) >= m_chart->phrases.size()) continue;
        const int32_t difficulty = m_chart->phrases[size_t(iteration.phrase)].maxDifficulty;
        // A phrase whose maximum difficulty is 0 has no levels to climb, so it gets no panel.
        if (difficulty == 0) continue;
        // This level belongs to the phrase, so repeated iterations of one phrase share it, while
        // the iteration state's level read below can differ between them. A phrase without a state
        // counts as level 0.
        const int32_t reached = size_t(iteration.phrase) < m_levels->phraseStates.size()
                                    ? m_levels->phraseStates[size_t(iteration.phrase)].startLevel
                                    : 0;
        const float top = float(topDifficulty);
        JSONObjectPtr panel = new JSONObject();
        // Height and both level percentages share the song's top difficulty as their maximum, so
        // they can be compared within a panel. With a top of 8, a phrase of difficulty 4 is 50
        // high, and a reached level of 3 fills 37 (37.5 floored), not 75.
        panel->SetNumberMember(JSONKey::Intern("PanelHeight"),
                               FlooredPercent(float(difficulty), top));
        // The longest iteration gets 100 and the others their share of it: 6 seconds against a
        // longest of 8 gives 75.
        panel->SetNumberMember(JSONKey::Intern("PanelWidth"),
                               FlooredPercent(iteration.endTime - iteration.startTime, longest));
        panel->SetNumberMember(JSONKey::Intern("IntialPercent"),
                               FlooredPercent(float(m_levels->iterationStates[k].level), top));
        panel->SetNumberMember(JSONKey::Intern("AchievedPercent"),
                               FlooredPercent(float(std::max(reached, 0)), top));
        panels->InsertAt(JSONValuePtr(panel.Get()), uint32_t(k));
    }
    return panels;
}
