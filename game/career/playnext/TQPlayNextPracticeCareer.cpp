/*
 * Connects the riff games' career interface to the play-next items. A recommendation is set up as
 * a practice record, which ToRiffSection turns into a range of phrase iterations with levels for
 * each. The career object remembers the last recommendation it was given, and ReportResult reports
 * the run against that one, so FillRecommendedSection or MarkRecommendationCompleted has to come
 * first.
 */
#include "game/career/playnext/TQPlayNextPracticeCareer.h"

#include <algorithm>

namespace TQPlayNext {

namespace {

// The iteration must already be a valid index, which ToRiffSection ensures before its calls; only
// the phrase is checked here.
int32_t MaxDifficultyAt(const TQSongData& chart, int32_t iteration) {
    const int32_t phrase = chart.phraseIterations[size_t(iteration)].phrase;
    return phrase >= 0 && size_t(phrase) < chart.phrases.size()
               ? std::max(0, chart.phrases[size_t(phrase)].maxDifficulty)
               : 0;
}

void AddIteration(TQRiffSection& section, int32_t stored, int32_t maximum) {
    // The inner max keeps the upper bound from falling below 0, as std::clamp is undefined when
    // its bounds cross. Stored 7 with limit 5 gives 5; stored -2 gives 0.
    const int32_t level = std::clamp(stored, 0, std::max(0, maximum));
    // The five lists grow together, so entry k in each describes iteration first + k.
    section.currentLevels.push_back(level);
    section.startLevels.push_back(level);
    section.maxLevels.push_back(maximum);
    section.bestLevels.push_back(-1);
    section.levelsBeforeChange.push_back(-1);
}

}  // namespace

bool ToRiffSection(const TQSongData& chart, const TQRiffPractice& practice,
                   TQRiffSection& section) {
    section = TQRiffSection();
    const int32_t count = int32_t(std::min<size_t>(chart.phraseIterations.size(), 0x7FFFFFFF));
    if (practice.wholeSong || count == 0) return false;
    int32_t first = -1;
    int32_t last = -1;
    if (practice.isPhrase) {
        // Undoes the + 1 of PhraseSetup. A position left at its default 0 gives -1 and is refused
        // below.
        first = last = practice.position - 1;
    } else if (practice.isSection) {
        first = practice.first;
        last = std::min(practice.last, count - 1);
    } else {
        // An interval: the iterations that start inside it.
        for (int32_t i = 0; i < count; ++i) {
            const float t = chart.phraseIterations[size_t(i)].startTime;
            // Both ends are inclusive: for 10 to 20, iterations starting at 10, 15 and 20 count,
            // but one that starts at 8 and runs into the interval does not.
            if (t < practice.start || t > practice.end) continue;
            if (first < 0) first = i;
            last = i;
        }
    }
    // Also catches an interval in which no iteration starts, where first is still -1. Past this
    // point each index in the range is valid for the chart.
    if (first < 0 || first >= count || last < first) return false;
    section.first = first;
    section.last = last;
    section.startTime = practice.start;
    section.endTime = practice.end;
    for (int32_t i = first; i <= last; ++i) {
        const size_t k = size_t(i - first);
        if (practice.isPhrase) {
            AddIteration(section, practice.level, practice.maxLevel);
        } else if (practice.isSection) {
            // The item may hold fewer levels than the section has iterations: the rest start at 0,
            // with their limits taken from the chart.
            const int32_t stored = k < practice.storedLevels.size() ? practice.storedLevels[k] : 0;
            const int32_t maximum =
                k < practice.maxLevels.size() ? practice.maxLevels[k] : MaxDifficultyAt(chart, i);
            AddIteration(section, stored, maximum);
        } else {
            AddIteration(section, 0, MaxDifficultyAt(chart, i));
        }
    }
    if (practice.isSection) {
        for (size_t s = 0; s < chart.sections.size(); ++s)
            if (chart.sections[s].firstIteration == practice.first &&
                chart.sections[s].lastIteration == practice.last) {
                section.sectionIndex = int32_t(s);
                break;
            }
    }
    // Decided by the length of the range, not the kind of item, so a section of one iteration is
    // single as well.
    if (first == last) {
        section.isSingle = true;
        section.iteration = first;
        section.phrase = chart.phraseIterations[size_t(first)].phrase;
    } else {
        section.isInterval = true;
    }
    return true;
}

void ReportPracticeRun(ITQPlayNextWorld& world, PracticeMode mode, tun::EntityID item,
                       int32_t player, const tov::ID128& song, bool succeeded) {
    TQPlayedItem played;
    played.mode = mode;
    played.item = item;
    played.profile = world.GetProfileEntity(player);
    played.song = song;
    // One flag fills the fields of all the modes; ReportPlayedItem reads only the one that belongs
    // to the mode.
    played.levelledUp = succeeded;
    played.fullSpeedCompleted = succeeded;
    played.finalSpeed = succeeded ? 100.0f : 0.0f;
    ReportPlayedItem(world, played);
}

}  // namespace TQPlayNext

bool TQPlayNextRiffCareer::FillRecommendedSection(tun::EntityID recommendation,
                                                  const TQSongData& chart, TQRiffSection& section,
                                                  tov::utf8string& title) {
    // Stored before the set-up, so it is replaced even when this call returns false.
    m_recommendation = recommendation;
    TQRiffPractice practice;
    // No phrase levels are passed, so a leveller phrase starts from the item's level. Song items
    // end in false, because ToRiffSection refuses a whole song.
    if (!TQPlayNext::SetupRiffFromItem(m_world, m_kind, chart, recommendation, nullptr, practice) ||
        !TQPlayNext::ToRiffSection(chart, practice, section))
        return false;
    title = practice.name;
    return true;
}

bool TQPlayNextRiffCareer::RecommendationExists(tun::EntityID recommendation) {
    return TQPlayNext::LookupEntity(m_world, recommendation) != nullptr;
}

void TQPlayNextRiffCareer::MarkRecommendationCompleted(tun::EntityID recommendation) {
    m_recommendation = recommendation;
    // Only sets the success; the clean-up and the practice song come with ReportResult.
    TQPlayNext::SetSuccessfulPerformance(m_world.GetEntities(), true, recommendation);
}

void TQPlayNextRiffCareer::ReportResult(const TQRiffCareerResult& result) {
    // Any kind other than the two named is reported as the leveller.
    const TQPlayNext::PracticeMode mode =
        m_kind == TQPlayNext::RiffKind::Accelerator ? TQPlayNext::PracticeMode::Accelerator
        : m_kind == TQPlayNext::RiffKind::FreeSpeed ? TQPlayNext::PracticeMode::FreeSpeed
                                                    : TQPlayNext::PracticeMode::Leveller;
    TQPlayNext::ReportPracticeRun(m_world, mode, m_recommendation, m_player,
                                  m_song ? m_song() : tov::ID128(), result.succeeded);
}

tun::Entity* TQPlayNextRiffCareer::FindPlayNextRecord(int32_t playerIndex, const tov::ID128& song,
                                                      const char* key) {
    return TQPlayNext::FindSongItem(m_world, playerIndex, song, key);
}
