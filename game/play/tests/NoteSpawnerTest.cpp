// Spawning notes once per record, and picking the current fret-hand anchor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "game/play/ArrangementProgress.h"
#include "game/play/NoteSpawner.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PlayPorts.h"
#include "game/play/tests/SmallCharts.h"

namespace {

// Stands in for the highway and keeps what the spawner tells it. A model id is recorded before the
// pool is looked at, so refused attempts appear in the list too.
struct RecordingHighway : ITQHighwayPort {
    bool AttachGem(TQGem&, uint32_t modelId) override {
        models.push_back(modelId);
        return !poolEmpty;
    }
    void OnAnchorChanged(int32_t previous, int32_t current) override {
        changes.push_back({previous, current});
    }
    std::vector<uint32_t> models;
    std::vector<std::pair<int32_t, int32_t>> changes;
    bool poolEmpty = false;
};

class Spawning : public ::testing::Test {
protected:
    // The order matters: progress needs the chart, and the spawner is built over both once
    // iteration 0 has its level. Each call makes a new spawner, so settings such as the anchor
    // lead must be set after it. The note list and the highway's records are not cleared.
    void Load(TQSongDataPtr loaded) {
        chart = std::move(loaded);
        progress.Init(*chart);
        progress.SetIterationLevel(0, 0);
        spawner = std::make_unique<TQNoteSpawner>(*chart, progress, notes, highway, nullptr,
                                                  currentIteration);
    }
    // Call it in rising order of start. Each new anchor closes the one before it at its own start,
    // and the last runs to the end of the song: starts 0 and 2 give the first an end of 2.
    void AddAnchor(float start, float playEnd, int32_t fret) {
        TQChartAnchor anchor;
        anchor.startTime = start;
        anchor.playEndTime = playEnd;
        anchor.fret = fret;
        anchor.iteration = 0;
        auto& anchors = chart->levels[0].anchors;
        // This must come before the push, while the back element is still the previous anchor.
        if (!anchors.empty()) anchors.back().endTime = start;
        anchor.endTime = chart->songLength;
        anchors.push_back(anchor);
    }

    TQSongDataPtr chart;
    TQArrangementProgress progress;
    TQNoteList notes;
    RecordingHighway highway;
    int32_t currentIteration = 0;
    std::unique_ptr<TQNoteSpawner> spawner;
};

// The record of spawned notes, not the range, is what prevents doubles, so the ranges here overlap
// on purpose.
TEST_F(Spawning, EachNoteSpawnsOnceHoweverOftenTheRangePassesOverIt) {
    Load(smallcharts::SingleNotes({1.0f, 1.5f, 2.0f, 3.0f, 5.0f}));
    chart->levels[0].notes[2].fretHandMute = 1;  // drawn with its chord, never alone
    // The fourth note becomes a chord, and the template list gets the one entry that its index 0
    // refers to.
    chart->levels[0].notes[3].chordTemplate = 0;
    chart->chordTemplates.resize(1);
    // Steps of 0.25 with a reach of 0.8 pass the note at 1.0 four times, from 0.25, 0.5, 0.75 and
    // 1.0. The last range ends at 4.55, so the note at 5.0 stays out and three gems remain once
    // the muted note is left out.
    for (float t = 0.0f; t < 4.0f; t += 0.25f) spawner->SpawnNotes(t, t + 0.8f);
    EXPECT_EQ(notes.LiveCount(), 3u);
    EXPECT_EQ(spawner->spawned.Size(), 3u);
    EXPECT_EQ(highway.models.back(), kChordGemModelId);
    EXPECT_TRUE(notes.At(2)->isChord);
    // The chord is entry 3 of the chart but has sequence number 2, because the muted note uses up
    // no number.
    EXPECT_EQ(notes.At(2)->sequenceNumber, 2);
    // The range is half-open: a note at its end waits for the next range.
    spawner->SpawnNotes(4.0f, 5.0f);
    EXPECT_EQ(notes.LiveCount(), 3u);
    spawner->SpawnNotes(4.5f, 5.1f);
    EXPECT_EQ(notes.LiveCount(), 4u);
    spawner->SpawnNotes(5.1f, 4.0f);  // an empty range does nothing
}

// A note may be marked as spawned only after its gem is attached. Marked earlier, it would be
// skipped by the second call over the same range.
TEST_F(Spawning, AnEmptyPoolMakesNoGemAndTheNoteIsTriedAgain) {
    Load(smallcharts::SingleNotes({1.0f}));
    highway.poolEmpty = true;
    spawner->SpawnNotes(0.0f, 2.0f);
    EXPECT_EQ(notes.LiveCount(), 0u);
    highway.poolEmpty = false;
    spawner->SpawnNotes(0.0f, 2.0f);
    EXPECT_EQ(notes.LiveCount(), 1u);
}

// The first anchor's play ends at 1.0. With the next at 3.0 the gap of 2.0 exceeds the lead of
// 0.5, so the move is due at 3.0 - 0.5 = 2.5. Exactly 2.5 still keeps fret 3, and 2.51 gives fret
// 7.
TEST_F(Spawning, TheHandMovesAheadOfTheNextAnchorByTheLeadOrTheBlend) {
    struct Case {
        float secondStart;
        float t;
        int32_t fret;
    } cases[] = {
        {3.0f, 0.5f, 3},
        {3.0f, 2.5f, 3},
        {3.0f, 2.51f, 7},
        {3.0f, 3.5f, 7},
        // A gap of 0.4, not above the lead: the move comes at 1 + 0.4 x 0.5.
        {1.4f, 1.19f, 3},
        {1.4f, 1.2f, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secondStart << " at " << c.t);
        // A new chart and spawner for each case, so no anchor held from the previous case can
        // affect the choice.
        Load(smallcharts::SingleNotes({}));
        AddAnchor(0.0f, 1.0f, 3);
        AddAnchor(c.secondStart, c.secondStart + 1.0f, 7);
        spawner->anchorLead = 0.5f;
        spawner->anchorBlend = 0.5f;
        spawner->UpdateAnchors(c.t, c.t + 1.0f);
        EXPECT_EQ(spawner->currentAnchor, c.fret);
    }
}

TEST_F(Spawning, WithoutLeadTheNearestAnchorWinsOnceHalfWayThere) {
    Load(smallcharts::SingleNotes({}));
    AddAnchor(0.0f, 1.0f, 3);
    AddAnchor(2.0f, 3.0f, 7);
    // Nothing is held yet, so the first choice is taken without a half-way test.
    spawner->UpdateAnchors(0.5f, 1.0f);
    EXPECT_EQ(spawner->currentAnchor, 3);
    // The anchor at 2.0 is now the nearest one behind, and 2.5 is past the half-way point (0 + 2)
    // / 2 = 1.
    spawner->UpdateAnchors(2.5f, 3.0f);
    EXPECT_EQ(spawner->currentAnchor, 7);
    // The first choice is reported as a change from -1, and each later report starts from the fret
    // reported before.
    EXPECT_EQ(highway.changes, (std::vector<std::pair<int32_t, int32_t>>{{-1, 3}, {3, 7}}));
    // The display list merges nothing here: two frets, two spans.
    spawner->BuildAnchorList(0.0f, 10.0f);
    ASSERT_EQ(spawner->displayList.size(), 2u);
    EXPECT_EQ(spawner->highwayAnchors.Anchors().size(), 2u);
    spawner->ResetAnchors();
    EXPECT_EQ(spawner->currentFret, -1);
    EXPECT_TRUE(spawner->highwayAnchors.Anchors().empty());

    // After a reset (a restart, a seek back) the hand goes where the song
    // is at once: no half-way wait on the anchor it held before.
    AddAnchor(6.0f, 7.0f, 5);
    spawner->UpdateAnchors(3.5f, 4.0f);
    EXPECT_EQ(spawner->currentAnchor, 7);
    // Without this reset the spawner would hold the anchor at 2.0. Time 0.5 lies before the
    // half-way point of 1.0 to the anchor at 0, so fret 7 would stay.
    spawner->ResetAnchors();
    EXPECT_EQ(spawner->currentAnchorTime, -1.0f);
    spawner->UpdateAnchors(0.5f, 1.0f);
    EXPECT_EQ(spawner->currentAnchor, 3);
}

TEST_F(Spawning, ConsecutiveAnchorsOnOneFretFormOneSpan) {
    Load(smallcharts::SingleNotes({}, 10.0f));
    AddAnchor(0.0f, 1.0f, 3);
    AddAnchor(2.0f, 3.0f, 3);
    AddAnchor(4.0f, 5.0f, 5);
    spawner->BuildAnchorList(0.0f, 6.0f);
    ASSERT_EQ(spawner->displayList.size(), 2u);
    // The merged span takes the end of its second anchor, which was closed at 4.0 by the start of
    // the third.
    EXPECT_FLOAT_EQ(spawner->displayList[0].endTime, 4.0f);
    EXPECT_EQ(spawner->displayList[1].fret, 5);
}

// The anchor choices by their definition: every anchor of every level
// looked at for each choice. `playLevel` is the level an anchor's
// iteration plays at (the current iteration's for it and earlier ones),
// `searchLevel` the level the nearest choice reads for an iteration.
struct ChoiceByScan {
    // -1 in both fields means that nothing is chosen. The start time is kept beside the fret
    // because the nearest choice measures its half-way point from it.
    int32_t anchor = -1;
    float time = -1.0f;
    void Set(const TQChartAnchor& chosen) {
        anchor = chosen.fret;
        time = chosen.startTime;
    }
    void Clear() {
        anchor = -1;
        time = -1.0f;
    }
};

// This choice depends only on the time and the levels: each path either sets or clears the result,
// so nothing carries over from the frame before.
void ChooseWithLeadByScan(const TQSongData& chart, const std::function<int32_t(int32_t)>& playLevel,
                          float t, float lead, float blend, ChoiceByScan& choice) {
    // Bounds the search for the earliest and the next anchor, not the one for the current anchor.
    // A start of exactly 10000 may be the earliest but not the next.
    constexpr float kLimit = 10000.0f;
    const TQChartAnchor* cur = nullptr;
    const TQChartAnchor* earliest = nullptr;
    std::vector<const TQChartAnchor*> counted;
    for (size_t level = 0; level < chart.levels.size(); ++level) {
        for (const TQChartAnchor& anchor : chart.levels[level].anchors) {
            // An anchor counts only if it lies in the level that its own iteration plays at.
            if (playLevel(anchor.iteration) != int32_t(level)) continue;
            counted.push_back(&anchor);
            // Ties are part of the result, since anchors with equal starts can have different
            // frets. The strict comparison keeps the first one met.
            if (anchor.startTime <= t && (cur == nullptr || anchor.startTime > cur->startTime))
                cur = &anchor;
            // Here "<=" keeps the last of several equal starts, the opposite of the rule for the
            // current anchor.
            if (anchor.startTime <= kLimit &&
                (earliest == nullptr || anchor.startTime <= earliest->startTime))
                earliest = &anchor;
        }
    }
    // Before the first anchor has started, the earliest one stands in for the current.
    if (cur == nullptr) cur = earliest;
    if (cur == nullptr) return choice.Clear();
    const TQChartAnchor* next = nullptr;
    // Needs a second pass, because "next" is measured from the final current anchor. Anchors that
    // share its start are never next.
    for (const TQChartAnchor* anchor : counted) {
        if (anchor->startTime > cur->startTime && anchor->startTime < kLimit &&
            (next == nullptr || anchor->startTime < next->startTime))
            next = anchor;
    }
    const TQChartAnchor* chosen = cur;
    if (next != nullptr) {
        // The hand leaves only an anchor that has started and whose play has ended, and only
        // inside the lead before the next one.
        if (cur->startTime <= t && cur->playEndTime <= t && t > next->startTime - lead) {
            // Always positive here: the current anchor is the latest to have started, so the next
            // start lies after t, while the play end does not.
            const float gap = next->startTime - cur->playEndTime;
            // A gap equal to the lead takes the blend: play end 1.0, next start 1.5, lead and
            // blend 0.5 give 1.25.
            const float switchTime = gap > lead ? next->startTime - lead : cur->playEndTime + gap * blend;
            if (t >= switchTime) chosen = next;
        }
    } else if (!(cur->startTime - lead < t)) {
        return choice.Clear();
    }
    choice.Set(*chosen);
}

// Unlike the choice with a lead, this one reads the previous result from `choice`, so the caller
// must pass the same object frame after frame.
void ChooseNearestByScan(const TQSongData& chart, int32_t current, int32_t fixedLevel,
                         const std::function<int32_t(int32_t)>& searchLevel, float t,
                         ChoiceByScan& choice) {
    const TQChartAnchor* candidate = nullptr;
    float best = 0.0f;
    // Anchors ahead of t are ignored, and of equally near ones the first met stays.
    auto consider = [&](const TQChartAnchor& anchor) {
        const float distance = t - anchor.startTime;
        if (distance < 0.0f || (candidate != nullptr && !(distance < best))) return;
        candidate = &anchor;
        best = distance;
    };
    if (current < 0) {
        // With no current iteration a single level is read, whatever iteration its anchors name.
        const int32_t fixed = std::clamp(fixedLevel, 0, int32_t(chart.levels.size()) - 1);
        for (const TQChartAnchor& anchor : chart.levels[size_t(fixed)].anchors) consider(anchor);
    } else {
        // Iterations before the current one are not looked at. A current index past the end skips
        // the loop, and the choice then stays as it was.
        for (size_t k = size_t(current); k < chart.phraseIterations.size(); ++k) {
            const int32_t level = searchLevel(int32_t(k));
            if (level < 0 || size_t(level) >= chart.levels.size()) continue;
            const float start = chart.phraseIterations[k].startTime;
            // The current iteration may use anchors from before its own start; later iterations
            // count only from their start on.
            for (const TQChartAnchor& anchor : chart.levels[size_t(level)].anchors)
                if (k == size_t(current) || anchor.startTime >= start) consider(anchor);
        }
    }
    if (candidate == nullptr) return;
    // The candidate has already started, so this can only hold back a change while the held anchor
    // starts after t, as it does after a jump back.
    if (choice.time > -1.0f && t < (choice.time + candidate->startTime) * 0.5f) return;
    // A negative fret clears the time as well, so the next choice is free of the half-way wait.
    if (candidate->fret < 0)
        choice.Clear();
    else
        choice.Set(*candidate);
}

// The display list by its definition: each iteration's level walked from
// its first anchor.
std::vector<TQAnchorSpan> DisplayListByScan(const TQSongData& chart,
                                            const std::function<int32_t(int32_t)>& ownLevel,
                                            float t0, float t1) {
    std::vector<TQAnchorSpan> list;
    const auto& iterations = chart.phraseIterations;
    if (iterations.empty()) return list;
    auto after = std::upper_bound(
        iterations.begin(), iterations.end(), t0,
        [](float time, const TQChartPhraseIteration& it) { return time < it.startTime; });
    // The iteration before the first one that starts after t0 is the one holding t0. A time before
    // them all uses iteration 0.
    const int32_t from = after == iterations.begin() ? 0 : int32_t(after - iterations.begin()) - 1;
    for (int32_t k = from; size_t(k) < iterations.size(); ++k) {
        const TQChartPhraseIteration& iteration = iterations[size_t(k)];
        if (iteration.startTime > t1) break;
        const float e = std::min(iteration.endTime, t1);
        // Reset for each iteration, so equal frets on both sides of an iteration boundary stay two
        // spans.
        bool open = false;
        TQAnchorSpan span;
        for (const TQChartAnchor& anchor : chart.levels[size_t(ownLevel(k))].anchors) {
            if (anchor.endTime <= iteration.startTime) continue;
            // Stops at the first such anchor in list order, even if later entries start earlier.
            // In an unsorted level that stop shapes the result, so sorting the anchors first would
            // change the list.
            if (anchor.startTime >= e) break;
            if (open && anchor.fret == span.fret) {
                // The end is replaced, not raised to the larger one, so a merge can also shorten
                // the span.
                span.endTime = anchor.endTime;
                continue;
            }
            if (open) list.push_back(span);
            span = {anchor.fret, anchor.startTime, anchor.endTime};
            open = true;
        }
        if (open) {
            const bool last = size_t(k) + 1 == iterations.size();
            // Only the final span of the last iteration is stretched, and only if that iteration
            // ends short of the song.
            if (last && iteration.endTime < chart.songLength) span.endTime = chart.songLength;
            list.push_back(span);
        }
    }
    return list;
}

// A chart of several levels whose anchors lie in no order, with repeated
// starts, starts a rounding step apart, iteration fields that do and do not
// match their start, and anchors past the search limit.
TQSongDataPtr ScrambledAnchorChart(std::mt19937& random, bool iterationsOutOfOrder) {
    // All random values come from the generator passed in, so seeding it alike builds the same
    // chart again.
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = 120.0f;
    chart->phrases.resize(1);
    constexpr int32_t kIterationCount = 12;
    for (int32_t i = 0; i < kIterationCount; ++i) {
        TQChartPhraseIteration iteration;
        // Starts fall 0 to 2 seconds before 12, 22, 32 and so on, so they rise until the optional
        // swap.
        iteration.startTime = i == 0 ? 0.0f : 2.0f + 10.0f * float(i) - float(random() % 3);
        chart->phraseIterations.push_back(iteration);
    }
    // Done before the end times are filled in: each end is the start of the following entry, which
    // after a swap can lie before the entry's own start.
    if (iterationsOutOfOrder) std::swap(chart->phraseIterations[4], chart->phraseIterations[7]);
    for (size_t i = 0; i < chart->phraseIterations.size(); ++i)
        chart->phraseIterations[i].endTime = i + 1 < chart->phraseIterations.size()
                                                 ? chart->phraseIterations[i + 1].startTime
                                                 : chart->songLength;
    auto uniform = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    for (int32_t l = 0; l < 3; ++l) {
        TQChartLevel& level = chart->levels.emplace_back();
        const int32_t count = 20 + int32_t(random() % 40);
        for (int32_t a = 0; a < count; ++a) {
            TQChartAnchor anchor;
            // Four of the twelve values ask for a special start. Those that copy an earlier anchor
            // fall through to a plain random start when there is none to copy.
            const int32_t pick = int32_t(random() % 12);
            if (pick == 0 && a > 0) {
                anchor.startTime = level.anchors[random() % size_t(a)].startTime;
            } else if (pick == 1 && a > 0) {
                // The smallest float step above an existing start, which catches an index that
                // treats nearly equal times as equal.
                anchor.startTime = std::nextafter(level.anchors[random() % size_t(a)].startTime, 200.0f);
            } else if (pick == 2) {
                anchor.startTime = 10000.0f + uniform(0.0f, 5.0f);
            } else if (pick == 3 && !chart->levels[0].anchors.empty()) {
                // Copies a start from level 0, so ties also occur between levels.
                anchor.startTime = chart->levels[0].anchors[random() % chart->levels[0].anchors.size()].startTime;
            } else {
                anchor.startTime = uniform(0.0f, 118.0f);
            }
            // Play end and end are drawn independently, so play may end after the anchor does.
            anchor.playEndTime = anchor.startTime + uniform(0.0f, 3.0f);
            anchor.endTime = anchor.startTime + uniform(0.0f, 6.0f);
            // Gives frets -1 to 12; -1 reaches the path that clears the nearest choice.
            anchor.fret = int32_t(random() % 14) - 1;
            // Gives -1 to 12 where valid iterations are 0 to 11, so one value on each side is out
            // of range.
            anchor.iteration = int32_t(random() % (kIterationCount + 2)) - 1;
            level.anchors.push_back(anchor);
        }
    }
    return chart;
}

struct ScrambledCase {
    uint32_t seed;
    bool withPhraseLevels;
    bool iterationsOutOfOrder;
};
class AnchorChoices : public ::testing::TestWithParam<ScrambledCase> {};

// Frames forward with the current iteration following the song, seeks both
// ways, level changes, stale and absent current iterations, resets and
// appended anchors: the indexed choices are the scan's, frame by frame.
TEST_P(AnchorChoices, TheIndexedChoiceIsTheScanOverEveryAnchor) {
    const ScrambledCase c = GetParam();
    // A lead above zero tests the choice with lead and blend, and zero tests the nearest choice.
    for (const float lead : {0.5f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " lead " << lead);
        // Seeded again for each lead, so both passes start from the same chart.
        std::mt19937 random(c.seed);
        TQSongDataPtr chart = ScrambledAnchorChart(random, c.iterationsOutOfOrder);
        TQArrangementProgress progress;
        progress.Init(*chart);
        const int32_t iterations = int32_t(chart->phraseIterations.size());
        for (int32_t i = 0; i < iterations; ++i) progress.SetIterationLevel(i, int32_t(random() % 3));
        // Shared by the phrase levels, the spawner and the lambdas below. The frame loop writes to
        // it without passing it on again.
        int32_t current = -1;
        ITQDifficultyPort tables;
        TQPhraseLevels phraseLevels(progress, tables, TQNullSoundPort(), TQNullGameEntityPort(),
                                    current);
        phraseLevels.fixedLevel = 1;
        // Taken after the iteration levels are set, so the cache starts out in step with them.
        phraseLevels.CachePhraseLevels();
        const TQPhraseLevels* levels = c.withPhraseLevels ? &phraseLevels : nullptr;
        TQNoteList notes;
        ITQHighwayPort highway;
        TQNoteSpawner spawner(*chart, progress, notes, highway, levels, current);
        spawner.anchorLead = lead;
        spawner.anchorBlend = 0.5f;

        const int32_t top = int32_t(chart->levels.size()) - 1;
        auto fixed = [&] { return levels != nullptr ? levels->fixedLevel : 0; };
        // A negative index turns into a huge size_t and so takes the fixed level, like one past
        // the end. The clamp keeps the result a valid level index.
        auto own = [&](int32_t i) {
            const int32_t level = size_t(i) < progress.iterationStates.size()
                                      ? progress.iterationStates[size_t(i)].level
                                      : fixed();
            return std::clamp(level, 0, top);
        };
        // The cached level can lag behind the progress, and the scan must read the same stale
        // value as the spawner.
        auto searchLevel = [&](int32_t i) {
            return levels != nullptr ? levels->CachedLevel(i) : own(i);
        };
        // The current iteration and all before it share the current one's level; later ones use
        // their own search level.
        auto playLevel = [&](int32_t i) { return i > current ? searchLevel(i) : own(current); };
        auto holding = [&](float t) {
            int32_t found = 0;
            for (int32_t i = 0; i < iterations; ++i)
                if (chart->phraseIterations[size_t(i)].startTime <= t) found = i;
            return found;
        };

        // Lives across frames because the nearest choice depends on the one before it.
        ChoiceByScan expected;
        float t = 0.0f;
        for (int32_t frame = 0; frame < 5000; ++frame) {
            // Five of 400 values trigger something, so each event comes about a dozen times in
            // 5000 frames, with long undisturbed runs between.
            const int32_t event = int32_t(random() % 400);
            if (event == 0) {
                t = std::uniform_real_distribution<float>(0.0f, 125.0f)(random);  // a seek
            } else if (event == 1) {
                progress.SetIterationLevel(int32_t(random() % uint32_t(iterations)),
                                           int32_t(random() % 3));
                // Half of the level changes leave the cache stale on purpose.
                if (random() % 2 == 0) phraseLevels.CachePhraseLevels();
            } else if (event == 2) {
                phraseLevels.fixedLevel = int32_t(random() % 3);
            } else if (event == 3) {
                spawner.ResetAnchors();
                // Both sides must forget together, or the next half-way test would start from
                // different anchors.
                expected.Clear();
            } else if (event == 4) {
                TQChartAnchor anchor;
                anchor.startTime = t + 1.0f;
                anchor.playEndTime = t + 1.5f;
                anchor.fret = 9;
                anchor.iteration = holding(t + 1.0f);
                // The chart grows after the spawner has already searched it, so an index built
                // once and kept would miss this anchor.
                chart->levels[random() % chart->levels.size()].anchors.push_back(anchor);
            }
            t += 1.0f / 60.0f;
            const int32_t stale = int32_t(random() % 50);
            // About one frame in 50 each has no current iteration, one up to two behind, or, in
            // the next line, one past the end.
            current = stale == 0 ? -1 : stale == 1 ? std::max(holding(t) - 2, 0) : holding(t);
            if (stale == 2) current = iterations + 1;
            // Must follow the change of `current`, so that the spawner and the scan see the same
            // iteration.
            spawner.UpdateAnchors(t, t + 4.0f);
            if (lead > 0.0f)
                ChooseWithLeadByScan(*chart, playLevel, t, lead, 0.5f, expected);
            else
                ChooseNearestByScan(*chart, current, fixed(), searchLevel, t, expected);
            // Exact equality is right even for the times: both sides copy them from the chart
            // without arithmetic.
            ASSERT_EQ(spawner.currentAnchor, expected.anchor) << "frame " << frame << " at " << t;
            ASSERT_EQ(spawner.currentAnchorTime, expected.time) << "frame " << frame << " at " << t;
            // The display list uses each iteration's own level from the progress, not the cached
            // level that the choices search.
            const std::vector<TQAnchorSpan> spans = DisplayListByScan(*chart, own, t, t + 4.0f);
            // Checked first, since the loop below indexes both lists by the same count.
            ASSERT_EQ(spawner.displayList.size(), spans.size()) << "frame " << frame << " at " << t;
            for (size_t i = 0; i < spans.size(); ++i) {
                ASSERT_EQ(spawner.displayList[i].fret, spans[i].fret) << "span " << i;
                ASSERT_EQ(spawner.displayList[i].startTime, spans[i].startTime) << "span " << i;
                ASSERT_EQ(spawner.displayList[i].endTime, spans[i].endTime) << "span " << i;
            }
        }
    }
}

// The seeds cover all four combinations of cached levels and iteration order, and each runs with
// both leads.
INSTANTIATE_TEST_SUITE_P(Scrambled, AnchorChoices,
                         ::testing::Values(ScrambledCase{1, false, false},
                                           ScrambledCase{2, true, false},
                                           ScrambledCase{3, true, false},
                                           ScrambledCase{4, false, true},
                                           ScrambledCase{5, true, true},
                                           ScrambledCase{6, false, false}));

}  // namespace
