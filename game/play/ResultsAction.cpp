// The song flow's results: Begin, the phrases and the twelve steps of End.
//
// [SECTION] helpers
// [SECTION] begin and phrases
// [SECTION] end: play-next and recommendations
// [SECTION] end: score, sections, mastery
// [SECTION] end: statistics and events
#include "game/play/ResultsAction.h"

#include "game/play/PlayNextItems.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/NoteClassification.h"
#include "game/play/PhraseStatsReport.h"
#include "game/play/SongData.h"
#include "game/play/SongGameComponents.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Random.h"

using namespace resultsprops;

//===--- [SECTION] helpers ----------------------------------------------===//

namespace {

// The three ratios are limits for weak play: best accuracy of an iteration, success on one chord
// or technique, and success over the whole song. A value equal to its limit is not weak.
constexpr float kWeakIterationRatio = 0.9f;
constexpr float kWeakCounterRatio = 0.75f;
constexpr float kVeryWeakRatio = 0.25f;
constexpr uint64_t kScoreBarFull = 100000;

// successes / (successes + failures); 0 for an unattempted pair.
float SuccessRatio(const TQHitMissCount& count) {
    // Widened before the addition so that large counters cannot wrap a narrower sum.
    const uint64_t total = uint64_t(count.hits) + count.misses;
    return total == 0 ? 0.0f : float(count.hits) / float(total);
}

// SuccessRatio gives 0 both for a pair never tried and for one always missed. Callers ask this
// first, so that what the song never asked for is not taken as weak.
bool Attempted(const TQHitMissCount& count) {
    return uint64_t(count.hits) + count.misses != 0;
}

// A null object reads as empty text, so the result of a failed lookup can be passed straight in.
tov::utf8string ResultsText(const JSONObject* object, const char* key) {
    tov::utf8string text;
    if (object != nullptr) object->GetStringMember(JSONKey::Intern(key), text);
    return text;
}

bool ResultsFlag(const JSONObject* object, const char* key) {
    bool value = false;
    return object != nullptr && object->GetBoolMember(JSONKey::Intern(key), value) && value;
}

// A number of the database: finite, or the default.
double ResultsNumber(const JSONObject* object, const char* key, double fallback) {
    if (object == nullptr) return fallback;
    // The value has to stay held while its number is read, because number points into it.
    JSONValuePtr value = object->GetMember(JSONKey::Intern(key));
    const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
    return number != nullptr && std::isfinite(number->GetValue()) ? number->GetValue() : fallback;
}

// A count or index of the database: truncated and held to the 32-bit range.
int32_t ResultsInteger(const JSONObject* object, const char* key, int32_t fallback) {
    const double value = ResultsNumber(object, key, double(fallback));
    // Clamped as a double, before the cast, because converting an out-of-range double to an
    // integer is undefined. So 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647.
    return int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

void IncrementStat(JSONObject& stats, const char* key) {
    // The fallback of -1 marks a counter that is missing or not a number. Such a counter, like a
    // negative one, starts at 1, while 0 becomes 1 and 4 becomes 5.
    const double value = ResultsNumber(&stats, key, -1.0);
    stats.SetNumberMember(JSONKey::Intern(key), value >= 0.0 ? value + 1.0 : 1.0);
}

std::string PhraseName(const TQChartPhrase& phrase) {
    // The length is bounded by the size of the field, so a name that fills it without a terminator
    // is not read past its end.
    return std::string(phrase.name, strnlen(phrase.name, sizeof(phrase.name)));
}

}  // namespace

// Ports enter through TQCompleteFlowPorts here and in SetPorts. The methods below use results,
// career, statistics and unlocks without a null test, so m_ports must not be assigned directly.
TQResultsAction::TQResultsAction(const TQFlowPorts& ports) : m_ports(TQCompleteFlowPorts(ports)) {}

void TQResultsAction::SetPorts(const TQFlowPorts& ports) {
    m_ports = TQCompleteFlowPorts(ports);
}

// Either pointer may be null; the methods that read through them test first and then do less or
// nothing.
void TQResultsAction::SetSongData(const TQSongData* chart, TQArrangementProgress* levels) {
    m_chart = chart;
    m_levels = levels;
}

uint64_t TQResultsAction::ReadScore() const {
    double score = 0.0;
    if (m_gameEntity == nullptr ||
        m_gameEntity->GetPropertyValue(kScore, &score, tun::Float64Type::kDataType) != 0)
        return 0;
    if (!std::isfinite(score) || score <= 0.0) return 0;
    // The limit is the largest double below 2 to the power 64. Above it the cast would be
    // undefined, so the result saturates; below it the fraction is dropped, 1234.9 giving 1234.
    if (score >= 18446744073709549568.0) return UINT64_MAX;
    return uint64_t(score);
}

// A level can exist in the chart and still hold no notes for this phrase. Both are tested, range
// first, so that no recommendation points at an empty passage.
bool TQResultsAction::IsLevelValid(int32_t level, int32_t phrase) const {
    return m_chart != nullptr && level >= 0 && size_t(level) < m_chart->levels.size() &&
           m_chart->PhraseHasNotesInLevel(level, phrase);
}

// Goes from the phrase to an iteration of it in that level, then from the iteration to its
// section. If either lookup fails the answer is -1, which callers must expect.
int32_t TQResultsAction::SectionOfPhraseAt(int32_t level, int32_t phrase) const {
    int32_t iteration = -1;
    int32_t section = -1;
    if (m_chart == nullptr || level < 0 || size_t(level) >= m_chart->levels.size() ||
        !m_chart->FindIterationOfPhraseInLevel(level, phrase, iteration) ||
        !m_chart->FindSectionOfPhraseIteration(iteration, section))
        return -1;
    return section;
}

void TQResultsAction::SumIterations(uint64_t& hits, uint64_t& misses, uint64_t& notes) const {
    // Cleared before the null test, so the outputs are defined even without levels.
    hits = misses = notes = 0;
    if (m_levels == nullptr) return;
    for (const TQPhraseIterationState& state : m_levels->iterationStates) {
        hits += state.countedHits;
        misses += state.countedMisses;
        // A negative note count adds nothing; cast directly it would become a huge unsigned
        // number.
        notes += state.noteCount > 0 ? uint64_t(state.noteCount) : 0;
    }
}

// Songs with a technique entry neither gain mastery nor affect an event qualification.
bool TQResultsAction::IsLessonSong() const {
    return m_ports.results->FindTechniqueEntry(m_songId) != nullptr;
}

// Needs the full score and each phrase at its top level. The score is the one Begin read, not the
// property's present value. Without levels the score alone decides, and without a chart the test
// fails.
bool TQResultsAction::PassesMasteryTest() const {
    if (m_chart == nullptr) return false;
    // Truncated because m_score is a whole number: a maximum of 99999.7 is reached with 99999. A
    // maximum that is not finite or not positive becomes 0, which leaves the decision to the
    // levels.
    const double top = std::isfinite(m_chart->maxScore) && m_chart->maxScore > 0.0
                           ? std::trunc(m_chart->maxScore)
                           : 0.0;
    if (double(m_score) < top) return false;
    if (m_levels == nullptr) return true;
    for (size_t p = 0; p < m_chart->phrases.size() && p < m_levels->phraseStates.size(); ++p) {
        if (m_levels->phraseStates[p].currentLevel < m_chart->phrases[p].maxDifficulty)
            return false;
    }
    return true;
}

std::vector<int32_t> TQResultsAction::WeakTechniques(float below) const {
    std::vector<int32_t> weak;
    if (m_levels == nullptr) return weak;
    for (size_t k = 0; k < m_levels->techniqueStats.size(); ++k) {
        const TQHitMissCount& count = m_levels->techniqueStats[k];
        tov::utf8string name;
        // Techniques without a name are left out here, so callers can fetch the name of a returned
        // kind without testing the result.
        if (Attempted(count) && SuccessRatio(count) < below && TQGetTechniqueName(int32_t(k), name))
            weak.push_back(int32_t(k));
    }
    return weak;
}

//===--- [SECTION] begin and phrases ------------------------------------===//

void TQResultsAction::Begin() {
    ITQResultsData& data = *m_ports.results;
    // Read before the early return, because the statistics of End need the guitar class even when
    // results are not recorded.
    m_guitarClass = data.GetGuitarClass(playerIndex);
    if (!recordResults) return;
    m_ports.career->BeginRecommendations(playerIndex, m_songId, m_chart, m_levels);
    if (m_profileEntity != nullptr) {
        m_playerArrangementRecord =
            TQFindSongSaveEntity(data, m_profileEntity.Get(), m_songId, false);
        // Clears the list kept for this song before OnPhrase and End recommend anew.
        TQDestroyPlayNextList(m_playerArrangementRecord.Get(), data.GetEntityManager());
    }
    // Reset first, so that a reference from an earlier song cannot be completed when the session
    // names none now.
    m_playNextRecord = 0;
    if (tun::Entity* session = data.GetSessionEntity()) {
        tun::EntityID record = 0;
        if (session->GetPropertyValue(playnextids::kCurrentPlayNext, &record, tun::kEntityRefDataType) == 0 &&
            !TQIsNullEntityRef(record))
            m_playNextRecord = record;
    }
    // Kept for the play-next update and the mastery test; BookScore reads the property afresh.
    m_score = ReadScore();
    if (tun::Entity* record = m_playerArrangementRecord.Get()) {
        uint32_t plays = 0;
        // Only a play count that can be read is raised; a record without one is not given one
        // here.
        if (record->GetPropertyValue(kPlayCount, &plays, tun::UInt32Type::kDataType) == 0) {
            ++plays;
            record->SetPropertyValue(kPlayCount, &plays, tun::UInt32Type::kDataType);
        }
    }
    if (tun::Entity* state = data.GetSessionStateEntity()) {
        tov::utf8string command;
        if (state->GetPropertyValue(kPendingCommand, &command, tun::StringType::kDataType) == 0 &&
            !command.empty())
            data.HandlePendingCommand(command.c_str(), playerIndex);
    }
}

// Works in two halves. The levels are stored in the phrase's save entity even when results are not
// recorded; after that at most one practice recommendation is made, and only for a recorded
// result.
void TQResultsAction::OnPhrase(int32_t index, const TQChartPhrase& phrase, TQPhraseState& levels,
                               tun::Entity* phraseEntity) {
    const int32_t l0 = levels.startLevel;
    const int32_t l2 = levels.currentLevel;
    const int32_t l3 = levels.lowestLevel;
    const int32_t l4 = levels.highestLevel;
    const int32_t l5 = levels.controllerValue;
    using namespace songsaveprops;
    if (phraseEntity != nullptr) {
        // A level below 0 is none (a record never played keeps its
        // sentinels); it is never written as a huge unsigned level.
        if (l2 >= 0) {
            const uint32_t value = uint32_t(l2);
            phraseEntity->SetPropertyValue(kCurrentLevel, &value, tun::UInt32Type::kDataType);
        }
        if (l4 >= 0) {
            // Seeded with the current level, and set to it again if the read fails, so the
            // comparison below has a defined value in either case.
            uint32_t stored = uint32_t(l2);
            if (phraseEntity->GetPropertyValue(kHighestLevel, &stored,
                                               tun::UInt32Type::kDataType) != 0)
                stored = uint32_t(l2);
            // 0xFFFFFFFF is -1 seen as unsigned, meaning no level yet; without its own test it
            // would outrank each new level. Otherwise the stored value only rises: a stored 7
            // stays when this song reached 5, and a stored 4 becomes 5.
            if (stored == 0xFFFFFFFFu || stored < uint32_t(l4)) {
                const uint32_t value = uint32_t(l4);
                phraseEntity->SetPropertyValue(kHighestLevel, &value, tun::UInt32Type::kDataType);
            }
        }
        phraseEntity->SetPropertyValue(kCounter, &l5, tun::SInt32Type::kDataType);
        // A negative top difficulty is stored as 0, as the property is unsigned.
        const uint32_t top = uint32_t(std::max(phrase.maxDifficulty, 0));
        phraseEntity->SetPropertyValue(kMaxDifficulty, &top, tun::UInt32Type::kDataType);
    }
    if (!recordResults || m_playerArrangementRecord == nullptr || l2 < 0) return;
    ITQCareer& career = *m_ports.career;
    // The phrase ended or dipped below the level it started at. Start 6, lowest 4 and current 7
    // also lands here, and the return keeps such a phrase from getting a leveller as well, even if
    // its highest level has no notes.
    if (l0 > l2 || l0 > l3) {
        const int32_t e = std::max(l4, 0);
        if (IsLevelValid(e, index))
            career.RecommendFreeSpeed(index, SectionOfPhraseAt(e, index), e);
        return;
    }
    const int32_t m = std::max(l2, 0);
    if (!IsLevelValid(m, index)) return;
    const int32_t section = SectionOfPhraseAt(m, index);
    // In 64 bits: a record's sentinels (the 32-bit extremes) must not wrap.
    if (phrase.raiseToStartLevel != 0 || int64_t(l2) - l3 > 3 || int64_t(l4) - l2 > 3)
        career.RecommendLeveller(index, section, m);
    else if (phrase.maxDifficulty != l4 && section >= 0)
        career.RecommendLeveller(index, section, m);
}

// Expects Begin to have run, since the score, guitar class, save record and play-next reference
// come from there. Each step tests its own conditions, so a step that has nothing to do does not
// stop the later ones.
void TQResultsAction::End() {
    ITQResultsData& data = *m_ports.results;
    // 1. The results screen's entry, always.
    if (JSONObjectPtr entry = BuildPostPlayEntry()) StorePostPlay(entry.Get());
    // 2. to 6. Play-next bookkeeping and recommendations.
    StorePlayNextProgress();
    RecommendWeakPhrases();
    RecommendWeakChords();
    RecommendTechniqueLessons();
    RecommendUnlockedEntries();
    // 7. to 9. Score, section accuracies, mastery.
    BookScore();
    StoreSectionAccuracies();
    UpdateMastery();
    // 10. to 12. Statistics and events.
    JSONObjectPtr attributes = data.GetSongAttributes(m_songId);
    ReportStatistics(attributes.Get());
    UpdateEventProgress();
    CheckEventQualification();
}

//===--- [SECTION] end: play-next and recommendations -------------------===//

void TQResultsAction::StorePlayNextProgress() {
    ITQCareer& career = *m_ports.career;
    // An unrecorded performance refreshes the list but completes no entry and sends no score.
    if (!recordResults) {
        career.PlayNextRefresh(m_songId);
        return;
    }
    TQPlayNext::SetSuccessfulPerformance(m_ports.results->GetEntityManager(), true, m_playNextRecord);
    if (m_score != 0) career.PlayNextScoreUpdate(m_songId, m_score);
    // The reference is 0 when Begin found no play-next entry in the session, and then nothing is
    // completed.
    if (m_playNextRecord != 0) career.PlayNextComplete(m_playNextRecord);
}

// Looks for phrases that were played badly twice running, which a single slip does not show. The
// count is kept per phrase, so iterations of other phrases in between do not break a run.
void TQResultsAction::RecommendWeakPhrases() {
    if (!recordResults || m_playerArrangementRecord == nullptr || m_chart == nullptr ||
        m_levels == nullptr)
        return;
    // Per phrase, the weak iterations in a row; two in a row stay counted.
    std::vector<int32_t> weak(m_chart->phrases.size(), 0);
    for (size_t k = 0; k < m_chart->phraseIterations.size() && k < m_levels->iterationStates.size();
         ++k) {
        const int32_t phrase = m_chart->phraseIterations[k].phrase;
        if (phrase < 0 || size_t(phrase) >= weak.size()) continue;
        // Accuracies of 0.8, 0.95 and 0.7 count 1, 0, 1 and recommend nothing. With 0.8, 0.7 and
        // 0.95 the count goes 1, 2, 2 and the phrase is recommended, as a good pass no longer
        // clears a run of two.
        if (m_levels->iterationStates[k].bestAccuracy < kWeakIterationRatio)
            ++weak[size_t(phrase)];
        else if (weak[size_t(phrase)] < 2)
            weak[size_t(phrase)] = 0;
    }
    for (size_t p = 0; p < weak.size() && p < m_levels->phraseStates.size(); ++p) {
        if (weak[p] < 2) continue;
        const int32_t e = m_levels->phraseStates[p].highestLevel;
        if (IsLevelValid(e, int32_t(p)))
            m_ports.career->RecommendAccelerator(int32_t(p), SectionOfPhraseAt(e, int32_t(p)), e);
    }
}

void TQResultsAction::RecommendWeakChords() {
    // Bass arrangements get no chord recommendations, whatever the letter case of the type.
    if (!recordResults || m_playerArrangementRecord == nullptr || m_chart == nullptr ||
        m_levels == nullptr || strcasecmp(m_chart->arrangementType.c_str(), "Bass") == 0)
        return;
    for (size_t c = 0; c < m_levels->chordStats.size(); ++c) {
        const TQHitMissCount& count = m_levels->chordStats[c];
        // 3 hits and 1 miss give exactly 0.75 and pass; 5 hits and 2 misses give about 0.71 and
        // count as weak. The index in chordStats serves as the chord's number.
        if (Attempted(count) && SuccessRatio(count) < kWeakCounterRatio)
            m_ports.career->RecommendChordBook(int32_t(c));
    }
}

// Offers a lesson for each weak technique the player has not yet passed; RecommendUnlockedEntries
// deals with the passed ones.
void TQResultsAction::RecommendTechniqueLessons() {
    if (!recordResults || m_playerArrangementRecord == nullptr) return;
    for (int32_t kind : WeakTechniques(kWeakCounterRatio)) {
        tov::utf8string name;
        TQGetTechniqueName(kind, name);
        JSONObjectPtr lesson = m_ports.results->FindTechniqueLesson(name.c_str(), m_guitarClass);
        if (lesson == nullptr) continue;
        // A lesson without a key stays on offer, since nothing can tell that it was passed.
        const tov::utf8string key = ResultsText(lesson.Get(), "OnGameCompletedUnlockKey");
        // A lesson already passed is not offered again.
        if (!key.empty() && !m_ports.unlocks->IsLocked(key.c_str())) continue;
        m_ports.career->RecommendTechniqueLesson(kind, lesson.Get());
    }
}

// Follows up on weak techniques whose lesson is not waiting to be passed, using the command of
// their play-next entry. Only if that adds nothing is a random note entry considered, and then
// only after a very weak song.
void TQResultsAction::RecommendUnlockedEntries() {
    if (!recordResults || m_playerArrangementRecord == nullptr) return;
    ITQResultsData& data = *m_ports.results;
    ITQUnlocks& unlocks = *m_ports.unlocks;
    // An entry without an unlock key counts as not unlocked, the opposite of how a lesson without
    // a key is treated below.
    const auto unlocked = [&](const JSONObject* entry) {
        const tov::utf8string key = ResultsText(entry, "PlayNextUnlockKey");
        return !key.empty() && !unlocks.IsLocked(key.c_str());
    };
    bool added = false;
    for (int32_t kind : WeakTechniques(kWeakCounterRatio)) {
        tov::utf8string name;
        TQGetTechniqueName(kind, name);
        JSONObjectPtr lesson = data.FindTechniqueLesson(name.c_str(), m_guitarClass);
        const tov::utf8string key = ResultsText(lesson.Get(), "OnGameCompletedUnlockKey");
        // A lesson still locked was already offered by RecommendTechniqueLessons. A technique with
        // no lesson, or with one that has no key, goes on to its entry.
        if (lesson != nullptr && !key.empty() && unlocks.IsLocked(key.c_str())) continue;
        JSONObjectPtr entry = data.FindTechniquePlayNextEntry(name.c_str(), m_guitarClass);
        if (entry == nullptr || !unlocked(entry.Get())) continue;
        const tov::utf8string command = ResultsText(entry.Get(), "Command");
        if (command.empty()) continue;
        m_ports.career->RecommendCommand(command.c_str());
        added = true;
    }
    // A chord entry is drawn as the weak chords would choose one; it adds
    // no recommendation of its own.
    std::vector<JSONObjectPtr> chords = data.ListPlayNextEntries(m_guitarClass, "Chord");
    chords.erase(std::remove_if(chords.begin(), chords.end(),
                                [&](const JSONObjectPtr& e) { return !unlocked(e.Get()); }),
                 chords.end());
    // The test for an empty list also keeps the modulo from dividing by zero.
    if (!chords.empty()) (void)chords[size_t(tov::Rand()) % chords.size()];
    if (added) return;
    std::vector<JSONObjectPtr> notes = data.ListPlayNextEntries(m_guitarClass, "Note");
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [&](const JSONObjectPtr& e) { return !unlocked(e.Get()); }),
                notes.end());
    if (notes.empty()) return;
    const JSONObjectPtr& chosen = notes[size_t(tov::Rand()) % notes.size()];
    uint64_t hits = 0, misses = 0, count = 0;
    SumIterations(hits, misses, count);
    // 20 hits and 80 misses give 0.2 and lead to the recommendation; 25 and 75 give exactly 0.25
    // and do not. A song without judged notes says nothing about the player and recommends
    // nothing.
    if (hits + misses == 0 || double(hits) / double(hits + misses) >= kVeryWeakRatio) return;
    const tov::utf8string command = ResultsText(chosen.Get(), "Command");
    if (!command.empty()) m_ports.career->RecommendCommand(command.c_str());
}

//===--- [SECTION] end: score, sections, mastery -------------------------===//

void TQResultsAction::BookScore() {
    ITQResultsData& data = *m_ports.results;
    const uint64_t score = ReadScore();
    // Has to be read before StoreScore is called, or the new score could be compared with itself.
    const uint64_t best = data.GetPreviousBestScore(m_songId, playerIndex);
    // 0 stands for no new best. Equalling the old one is not enough: 50000 against 50000 reports
    // 0.
    const uint64_t newBest = score > best ? score : 0;
    if (storeHighScore && m_gameEntity != nullptr && m_profileEntity != nullptr &&
        m_arrangementRecord != nullptr)
        data.StoreScore(m_songId, playerIndex, score);
    // Reported even when the score was not stored, for instance because a record is missing.
    m_ports.statistics->ReportHighScore(playerIndex, m_songId, score, best, newBest);
    m_ports.statistics->UpdateCrowdDensity(playerIndex);
    // Capped before scaling, so the bar runs from 0 to 100: a score of 25000 gives 25 and 250000
    // gives 100.
    const double bar = double(std::min(score, kScoreBarFull)) * 100.0 / double(kScoreBarFull);
    data.SetRTPCValue(playerIndex == 0 ? "ScoreBar_Player1" : "ScoreBar_Player2", float(bar));
}

// Stores one accuracy per section, in chart order. A section without usable iterations or judged
// notes still gets a 0, because leaving it out would shift the values of the sections after it.
void TQResultsAction::StoreSectionAccuracies() {
    if (m_chart == nullptr || m_levels == nullptr) return;
    const size_t iterations = m_levels->iterationStates.size();
    std::vector<float> accuracies;
    accuracies.reserve(m_chart->sections.size());
    for (const TQChartSection& section : m_chart->sections) {
        float value = 0.0f;
        if (section.firstIteration >= 0 && section.lastIteration >= 0 && iterations > 0) {
            uint64_t hits = 0, misses = 0;
            // The last iteration is included and held to those present: a section from 4 to 9 with
            // 8 states reads 4 to 7. The test for iterations > 0 above keeps the subtraction from
            // wrapping.
            const size_t last = std::min(size_t(section.lastIteration), iterations - 1);
            for (size_t k = size_t(section.firstIteration); k <= last; ++k) {
                hits += m_levels->iterationStates[k].countedHits;
                misses += m_levels->iterationStates[k].countedMisses;
            }
            // Hits are summed over the section before dividing, so an iteration with many notes
            // weighs more than a short one.
            if (hits + misses != 0)
                value = std::clamp(float(double(hits) / double(hits + misses)), 0.0f, 1.0f);
        }
        accuracies.push_back(value);
    }
    m_ports.results->StoreSectionAccuracies(m_songId, playerIndex, accuracies);
}

// Mastery is only ever granted here, never taken back: a later weaker performance leaves the flag
// alone.
void TQResultsAction::UpdateMastery() {
    if (!updateMastery || m_gameEntity == nullptr || m_profileEntity == nullptr ||
        m_arrangementRecord == nullptr || IsLessonSong())
        return;
    // Stays false if the property cannot be read, so a record without the flag can still earn it.
    bool mastered = false;
    m_arrangementRecord->GetPropertyValue(kMastered, &mastered, tun::BooleanType::kDataType);
    if (mastered || !PassesMasteryTest()) return;
    const bool on = true;
    m_arrangementRecord->SetPropertyValue(kMastered, &on, tun::BooleanType::kDataType);
}

//===--- [SECTION] end: statistics and events ---------------------------===//

void TQResultsAction::ReportStatistics(const JSONObject* attributes) {
    ITQStatistics& stats = *m_ports.statistics;
    JSONObjectPtr lastSong = m_ports.results->GetLastSongData(playerIndex);
    // Missing data for the last song is reported as a streak of 0, and a negative value is raised
    // to 0.
    stats.ReportLongestStreak(playerIndex, m_songId,
                              std::max(ResultsInteger(lastSong.Get(), "LongestStreak", 0), 0));

    // Starts below 0 so that a phrase at level 0 can still be the highest. If no phrase has a
    // level of 0 or more, nothing is reported.
    int32_t highest = -1;
    const TQChartPhrase* highestPhrase = nullptr;
    double levelSum = 0.0;
    // Bounded by the shorter list, as each phrase is read from both; 0 when either side is
    // missing.
    const size_t phrases = m_chart != nullptr && m_levels != nullptr
                               ? std::min(m_chart->phrases.size(), m_levels->phraseStates.size())
                               : 0;
    for (size_t p = 0; p < phrases; ++p) {
        const int32_t level = m_levels->phraseStates[p].currentLevel;
        levelSum += level;
        // Strictly greater, so among phrases of equal level the earliest is reported.
        if (level > highest) {
            highest = level;
            highestPhrase = &m_chart->phrases[p];
        }
    }
    if (highestPhrase != nullptr)
        stats.ReportHighestPhraseLevel(playerIndex, m_songId, highest,
                                       PhraseName(*highestPhrase).c_str());

    // The best solo section by the average level of its iterations.
    JSONArrayPtr sections;
    if (attributes != nullptr) {
        JSONValuePtr value = attributes->GetMember(JSONKey::Intern("Sections"));
        sections = value != nullptr ? JSONArrayPtr(value->AsArray()) : JSONArrayPtr();
    }
    int32_t bestAverage = 0;
    JSONObjectPtr bestSection;
    const size_t iterations = m_levels != nullptr ? m_levels->iterationStates.size() : 0;
    for (uint32_t s = 0; sections != nullptr && s < sections->GetCount(); ++s) {
        JSONValuePtr element = sections->GetAt(s);
        const JSONObject* section = element != nullptr ? element->AsObject() : nullptr;
        if (!ResultsFlag(section, "IsSolo")) continue;
        const int32_t start = ResultsInteger(section, "StartPhraseIterationIndex", -1);
        const int32_t end = ResultsInteger(section, "EndPhraseIterationIndex", -1);
        int32_t average = 0;
        // A section without indices has -1 for both. It enters here, sums nothing and averages 0,
        // so it cannot be chosen.
        if (end >= start) {
            double sum = 0.0;
            // A 64-bit counter can step past an end index at the 32-bit maximum without
            // overflowing.
            for (int64_t k = std::max(start, 0); k <= end && size_t(k) < iterations; ++k)
                sum += m_levels->iterationStates[size_t(k)].levelValue;
            // Levels 5, 6, 6 and 8 sum to 25 over 4 iterations, and 6.25 becomes 6. The divisor is
            // the section's own length, worked out in doubles so that extreme indices cannot
            // overflow.
            average = int32_t(std::floor(sum / (double(end) - double(start) + 1.0)));
        }
        // Beginning from 0, a solo that averages 0 is never reported, and a tie keeps the earlier
        // section.
        if (average > bestAverage) {
            bestAverage = average;
            // The element is released at the end of this pass, so the chosen section needs its own
            // reference to outlive the loop.
            bestSection = JSONObjectPtr(const_cast<JSONObject*>(section));
        }
    }
    if (bestSection != nullptr)
        stats.ReportSoloSection(playerIndex, m_songId,
                                ResultsText(bestSection.Get(), "Name").c_str(),
                                ResultsInteger(bestSection.Get(), "Number", 1), bestAverage);

    stats.ReportAveragePhraseLevel(playerIndex, m_songId,
                                   phrases == 0 ? 0.0f : float(levelSum / double(phrases)));
    const tov::utf8string tuning = ResultsText(attributes, "Tuning");
    // An unknown tuning is empty and earns no points; only a named tuning other than the standard
    // one does.
    if (!tuning.empty() && strcasecmp(tuning.c_str(), "E Standard") != 0)
        stats.AddPointsFromTemplate(playerIndex, "PlaySong_AlternateTuning_FirstTime");
    if (countTechniques) CountTechniques(attributes);
}

// Raises the profile's counters and reports accuracies. Counters rise by one per song however
// often a technique occurred, while hit reports carry the actual number of hits.
void TQResultsAction::CountTechniques(const JSONObject* attributes) {
    ITQResultsData& data = *m_ports.results;
    JSONObjectPtr stats = data.GetProfileStats(playerIndex, m_guitarClass);
    if (attributes == nullptr || stats == nullptr || m_levels == nullptr) return;
    // Each name is both the flag in the song's attributes and the counter in the profile.
    for (const char* key : {"DoubleStops", "PowerChords", "BarChords", "OpenStringNotes"})
        if (ResultsFlag(attributes, key)) IncrementStat(*stats, key);

    JSONObjectPtr config = data.GetStatsConfig();
    const double minimum =
        ResultsNumber(config.Get(), "MinimumFretvaultPointsForNonPlayableTechniqueUnlock", -1.0);
    // A missing minimum reads as -1 and turns these unlocks off, while a configured 0 grants them
    // to anyone with 0 points or more.
    if (minimum >= 0.0 && double(data.GetFretvaultPoints(playerIndex, m_guitarClass)) >= minimum) {
        // Each pair is a flag of the song's attributes and the key unlocked when the flag is set.
        static const char* const kUnlocks[][2] = {
            {"DropDPowerChords", "DropDPowerChordsTechnique"},
            {"PalmMutes", "AdvancedMutingTechnique"},
            {"TwoHandTapping", "TwoHandTappingTechnique"},
            {"Prebends", "PrebendsTechnique"},
            {"Bends", "DoubleStopBendsTechnique"},
            {"FretHandMute", "FretHandMutingTechnique"},
            {"Vibrato", "VibratoTechnique"},
            {"Harmonics", "PinchedHarmonicsTechnique"},
            {"Slaps", "SlapsTechnique"},
            {"Plucks", "PlucksTechnique"},
        };
        for (const auto& row : kUnlocks)
            if (ResultsFlag(attributes, row[0])) m_ports.unlocks->Unlock(row[1]);
    }

    ITQStatistics& report = *m_ports.statistics;
    uint64_t hits = 0, misses = 0, notes = 0;
    SumIterations(hits, misses, notes);
    // Only notes that were judged give a note accuracy.
    if (notes != 0 && hits + misses != 0)
        report.ReportAccuracy(playerIndex, m_songId, "Note", float(double(hits) / double(notes)));

    TQHitMissCount chords;
    for (const TQHitMissCount& count : m_levels->chordStats) {
        chords.hits += count.hits;
        chords.misses += count.misses;
    }
    if (Attempted(chords)) {
        report.ReportAccuracy(playerIndex, m_songId, "Chord", SuccessRatio(chords));
        IncrementStat(*stats, "Chords");
    }
    // Outside the test above, so a song without chord attempts reports 0 hits.
    report.AddTechniqueHits(playerIndex, "Chord", chords.hits);

    // A kind beyond the collected counters reads as an empty pair, which counts as not attempted.
    // A negative kind becomes a huge index and ends the same way.
    const auto technique = [&](int32_t kind) {
        return size_t(kind) < m_levels->techniqueStats.size()
                   ? m_levels->techniqueStats[size_t(kind)]
                   : TQHitMissCount();
    };
    struct Row {
        int32_t kind;
        const char* accuracy;    // null: none
        const char* increments;  // first increment; null: none
        const char* second;      // a second increment; null: none
        const char* hits;        // hit report, made in every case; null: none
    };
    // Hammer-ons and pull-offs share the HOPO names, so a song with both raises HOPOs twice and
    // reports each ratio separately. The row of kind -1 has no counter of its own.
    static const Row kRows[] = {
        {kTechniqueFretHandMute, "FretHandMute", "FretHandMutes", nullptr, nullptr},
        {kTechniqueTremolo, "Tremolo", "Tremolo", nullptr, "Tremolo"},
        {kTechniqueHarmonic, "Harmonic", "Harmonics", nullptr, "Harmonic"},
        {kTechniquePalmMute, "PalmMute", "PalmMutes", nullptr, nullptr},
        {kTechniqueSlap, "Slap", "Slaps", nullptr, nullptr},
        {kTechniquePluck, "Pluck", "Plucks", nullptr, nullptr},
        {-1, nullptr, "SlapAndPluck", nullptr, nullptr},
        {kTechniqueHammerOn, "HOPO", "HammerOn", "HOPOs", "HOPO"},
        {kTechniquePullOff, "HOPO", "PullOff", "HOPOs", "HOPO"},
        {kTechniqueSlide, "Slide", "Slides", nullptr, nullptr},
        {kTechniqueBend, "Bend", "Bends", nullptr, nullptr},
        {kTechniqueSustain, "Sustain", "Sustain", nullptr, nullptr},
    };
    for (const Row& row : kRows) {
        // The row without a kind counts as attempted when either slaps or pluck notes were; its
        // null accuracy keeps it from asking for a ratio.
        const bool attempted = row.kind >= 0 ? Attempted(technique(row.kind))
                                             : Attempted(technique(kTechniqueSlap)) ||
                                                   Attempted(technique(kTechniquePluck));
        if (attempted) {
            if (row.accuracy != nullptr)
                report.ReportAccuracy(playerIndex, m_songId, row.accuracy,
                                      SuccessRatio(technique(row.kind)));
            if (row.increments != nullptr) IncrementStat(*stats, row.increments);
            if (row.second != nullptr) IncrementStat(*stats, row.second);
        }
        if (row.hits != nullptr)
            report.AddTechniqueHits(playerIndex, row.hits, technique(row.kind).hits);
    }
}

void TQResultsAction::UpdateEventProgress() {
    JSONObjectPtr start = m_ports.results->GetGameStartCommand();
    const tov::utf8string event = ResultsText(start.Get(), "EventId");
    // A song started outside an event has an empty id and leaves event progress untouched.
    if (!event.empty() && m_ports.results->AreProfilesLoaded())
        m_ports.career->UpdateEventProgress(event.c_str());
}

// Marks this player's post-play entry when a rehearsal of an event's song costs the qualification.
// It changes only the entry's screen data; whether the qualification is lost is asked of the
// career.
void TQResultsAction::CheckEventQualification() {
    if (IsLessonSong()) return;
    ITQResultsData& data = *m_ports.results;
    JSONObjectPtr root = data.GetTransientRoot();
    JSONObjectPtr start = data.GetGameStartCommand();
    JSONValuePtr plays =
        root != nullptr ? root->GetMember(JSONKey::Intern("SongPostPlays")) : JSONValuePtr();
    JSONArray* array = plays != nullptr ? plays->AsArray() : nullptr;
    const tov::utf8string event = ResultsText(start.Get(), "EventId");
    if (array == nullptr || event.empty()) return;
    bool rehearse = ResultsFlag(start.Get(), "Rehearse");
    // The start command may say outright that this is a rehearsal. If not, the play-next entry the
    // song was started from can still show it.
    if (!rehearse) {
        tun::EntityManager* entities = data.GetEntityManager();
        tun::Entity* record = entities != nullptr && m_playNextRecord != 0
                                  ? entities->LookupEntity(m_playNextRecord)
                                  : nullptr;
        tov::utf8string kind, target;
        if (record != nullptr) {
            record->GetPropertyValue(playnextids::kPlayNextType, &kind, tun::StringType::kDataType);
            record->GetPropertyValue(playnextids::kPlayNextSubType, &target, tun::StringType::kDataType);
        }
        rehearse = kind == "Song" && (target == "UnqualifiedEvent" || target == "UntriedEvent");
    }
    if (!rehearse) return;
    const tov::utf8string song = m_songId.ToString();
    if (!m_ports.career->LosesEventQualification(song.c_str(), playerIndex, event.c_str())) return;
    // Entries are stored by player index; the test keeps a negative index from turning into a huge
    // unsigned one.
    JSONValuePtr element = playerIndex >= 0 ? array->GetAt(uint32_t(playerIndex)) : JSONValuePtr();
    JSONObject* entry = element != nullptr ? element->AsObject() : nullptr;
    JSONObjectPtr info;
    // The mark goes into an existing UIInfo object only; an entry without one is left as it is.
    if (entry == nullptr || !entry->GetObjectMember(JSONKey::Intern("UIInfo"), info) ||
        info == nullptr)
        return;
    JSONObjectPtr decrease =
        info->SetNewObjectMember(JSONKey::Intern("DecreaseEventQualification"));
    decrease->SetNumberMember(JSONKey::Intern("PlayerIndex"), playerIndex);
    decrease->SetStringMember(JSONKey::Intern("EventId"), event.c_str());
    decrease->SetStringMember(JSONKey::Intern("SongId"), song.c_str());
}
