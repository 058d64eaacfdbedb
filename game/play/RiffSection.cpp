/*
 * Picks the practised section out of the start command and the song's attributes, and measures
 * levels and mastery over it. TQChooseRiffSection checks the indices first and then fills the
 * level vectors with one entry per iteration, first to last. The measures take those vectors as
 * plain arguments and hold no state, so entry k belongs to iteration first + k throughout. The
 * speed-drop controller at the end is separate: SetUp derives its rate from a note count, and
 * Update then runs on the clock and the frozen flag.
 */
#include "game/play/RiffSection.h"

#include <algorithm>
#include <cmath>

#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/GameplayHelpers.h"
#include "game/play/LateNoteCheck.h"
#include "game/play/SongData.h"
#include "tov/Log/Log.h"

namespace {

// The phrase's level as the game's phrase state holds it; none is 0.
int32_t CurrentPhraseLevel(const TQArrangementProgress& progress, int32_t phrase) {
    // The state list is tested by its own size, so a phrase without a state answers 0; the sign
    // test comes first because the cast would turn -1 into a huge index.
    if (phrase < 0 || size_t(phrase) >= progress.phraseStates.size()) return 0;
    return std::max(progress.phraseStates[size_t(phrase)].currentLevel, 0);
}

int32_t MaxDifficulty(const TQSongData& chart, int32_t phrase) {
    if (phrase < 0 || size_t(phrase) >= chart.phrases.size()) return 0;
    return std::max(chart.phrases[size_t(phrase)].maxDifficulty, 0);
}

// The element's time, when it is a finite number.
bool ReadIterationTime(const JSONArray& iterations, int32_t index, const char* name, float& time) {
    JSONValuePtr element = iterations.GetAt(uint32_t(index));
    const JSONObject* object = element != nullptr ? element->AsObject() : nullptr;
    return TQReadJsonFloat(object, name, time) && TQIsTime(time);
}

// `add` is 1 for the mastery measures, where level 0 already counts as one step, and 0 for the
// plain ratio; the sum is 64-bit so that neither the addition nor a long list overflows.
int64_t Sum(const std::vector<int32_t>& values, int32_t add) {
    int64_t sum = 0;
    for (int32_t value : values) sum += int64_t(value) + add;
    return sum;
}

int32_t FlooredPercent(int64_t part, int64_t whole) {
    if (whole == 0) return 0;
    return int32_t(std::floor(100.0 * double(part) / double(whole)));
}

}  // namespace

bool TQChooseRiffSection(const TQSongData& chart, const TQArrangementProgress& progress,
                         const JSONObject* command, const JSONObject* attributes,
                         TQRiffSection& section, TQRiffSectionChoice& choice) {
    section = TQRiffSection();
    choice = TQRiffSectionChoice();
    if (command == nullptr || attributes == nullptr) return false;
    int32_t start = 0, end = 0;
    tov::utf8string song;
    if (!command->GetIntMember(JSONKey::Intern("StartPhraseIterationIndex"), start) ||
        !command->GetIntMember(JSONKey::Intern("EndPhraseIterationIndex"), end) ||
        !command->GetStringMember(JSONKey::Intern("SongAssetId"), song))
        return false;
    JSONValuePtr list = attributes->GetMember(JSONKey::Intern("PhraseIterations"));
    const JSONArray* iterations = list != nullptr ? list->AsArray() : nullptr;
    if (iterations == nullptr) return false;
    const int32_t listed = int32_t(iterations->GetCount());
    const int32_t charted = int32_t(chart.phraseIterations.size());
    // `start` must exist in both lists because it indexes the chart below, while `end` may pass
    // the chart: with 12 listed iterations, 10 charted and an end of 11, the section ends at
    // iteration 9.
    if (start < 0 || end < start || end >= listed || start >= charted) {
        TOV_LOG(tov::kLogErr1,
                "riff: the start command's iterations %d to %d lie outside the song's %d "
                "(chart %d); no section is taken from it",
                start, end, listed, charted);
        return false;
    }
    float startTime = 0.0f, endTime = 0.0f;
    if (!ReadIterationTime(*iterations, start, "StartTime", startTime) ||
        !ReadIterationTime(*iterations, end, "EndTime", endTime))
        return false;
    // Nothing fails from here on, so a refused command leaves both records in their cleared state.
    choice.fromCommand = true;

    const TQChartPhraseIteration& opening = chart.phraseIterations[size_t(start)];
    for (size_t s = 0; s < chart.sections.size(); ++s) {
        const TQChartSection& songSection = chart.sections[s];
        // The half-open test gives an iteration starting exactly on a boundary to the section that
        // begins there.
        if (songSection.startTime <= opening.startTime && opening.startTime < songSection.endTime) {
            choice.title = tov::utf8string(tov::utf8string::kFormatted, "%s #%d", songSection.name,
                                           int(songSection.number));
            choice.namedBySection = true;
            section.sectionIndex = int32_t(s);
            break;
        }
    }
    section.startTime = startTime;
    section.endTime = endTime;
    section.first = start;
    // An interval reaching past the chart keeps the iterations the chart has.
    section.last = std::min(end, charted - 1);
    for (int32_t i = section.first; i <= section.last; ++i) {
        const int32_t phrase = chart.phraseIterations[size_t(i)].phrase;
        const int32_t maximum = MaxDifficulty(chart, phrase);
        // Capped at the phrase's maximum, so that mastery over these entries cannot pass 100.
        const int32_t level = std::min(CurrentPhraseLevel(progress, phrase), maximum);
        section.currentLevels.push_back(level);
        section.startLevels.push_back(level);
        section.maxLevels.push_back(maximum);
        section.bestLevels.push_back(-1);
        section.levelsBeforeChange.push_back(-1);
    }
    if (start == end) {
        section.isSingle = true;
        section.iteration = start;
        section.phrase = opening.phrase;
        if (!choice.namedBySection && opening.phrase >= 0 &&
            size_t(opening.phrase) < chart.phrases.size())
            choice.title = chart.phrases[size_t(opening.phrase)].name;
    } else {
        section.isInterval = true;
    }
    return true;
}

int32_t TQLevelMastery(const std::vector<int32_t>& levels, const std::vector<int32_t>& maxima) {
    // Levels {0, 2} with maxima {3, 4} give (1 + 3) / (4 + 5), floored to 44; a level of -1 adds
    // nothing.
    return FlooredPercent(Sum(levels, 1), Sum(maxima, 1));
}

int32_t TQPlainLevelRatio(const std::vector<int32_t>& levels, const std::vector<int32_t>& maxima) {
    // Levels {0, 2} with maxima {3, 4} give 2 / 7 here, so 28; a phrase whose maximum is 0 has no
    // weight.
    return FlooredPercent(Sum(levels, 0), Sum(maxima, 0));
}

int32_t TQMasteryAtLevel(uint32_t level, const std::vector<int32_t>& maxima) {
    int64_t reached = 0;
    // `level` counts steps rather than naming a level: 3 over maxima {1, 4} reaches 2 + 3 of 7
    // steps, which is 71.
    for (int32_t maximum : maxima) reached += std::min<int64_t>(level, int64_t(maximum) + 1);
    return FlooredPercent(reached, Sum(maxima, 1));
}

int32_t TQLevelCount(const std::vector<int32_t>& maxima) {
    int32_t count = 0;
    for (int32_t maximum : maxima) count = std::max(count, maximum + 1);
    return count;
}

std::vector<int32_t> TQLevelsOrCurrent(const std::vector<int32_t>& levels,
                                       const std::vector<int32_t>& current) {
    std::vector<int32_t> out = current;
    for (size_t i = 0; i < out.size() && i < levels.size(); ++i)
        if (levels[i] != -1) out[i] = levels[i];
    return out;
}

int32_t TQSectionNoteCount(const TQSongData& chart, const TQRiffSection& section) {
    int32_t count = 0;
    for (size_t k = 0; k < section.currentLevels.size(); ++k) {
        const int32_t level = section.currentLevels[k];
        const int32_t iteration = section.first + int32_t(k);
        if (level < 0 || size_t(level) >= chart.levels.size()) continue;
        const auto& perIteration = chart.levels[size_t(level)].notesPerIteration;
        if (iteration >= 0 && size_t(iteration) < perIteration.size())
            count += std::max(perIteration[size_t(iteration)], 0);
    }
    return count;
}

void TQRiffSpeedDrop::SetUp(int32_t noteCount) {
    *this = TQRiffSpeedDrop();
    // With 50 notes the rate is 0.8 per second and a refill gives 2.0, which is one note's share
    // of 100 percent.
    if (noteCount > 0) dropRate = 100.0f / float(noteCount) / budgetFactor;
}

void TQRiffSpeedDrop::Update(double clock, bool frozen) {
    TQDrainSpeed(speed, dropBudget, dropRate, lastClock, clockStarted, clock, frozen);
}
