// The song game's small components: the phrase banner in step with the
// levels, the level marker list, the rewind, the popup, play-next records
// and the destruction of entity trees.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "game/play/ArrangementProgress.h"
#include "game/play/SongData.h"
#include "game/play/SongGameComponents.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

// Keeps what the sync sends so tests can compare whole sequences. Times and levels pile up call by
// call, while a new phrase bar replaces the one before it.
struct RecordingBanner : ITQPhraseBanner {
    void SetTime(float t) override { times.push_back(t); }
    void SetIterationLevel(int32_t iteration, int32_t level) override {
        sent.push_back({iteration, level});
    }
    void SetPhraseBar(const std::vector<TQPhraseBarEntry>& bar, float, int32_t levels) override {
        entries = bar;
        barLevels = levels;
    }
    std::vector<float> times;
    std::vector<std::pair<int32_t, int32_t>> sent;
    std::vector<TQPhraseBarEntry> entries;
    int32_t barLevels = 0;
};

// Iterations every 10 s over phrases 0, 1, 0, 1; sections as given.
TQSongDataPtr BannerChart(const std::vector<std::pair<float, float>>& sections) {
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = 40.0f;
    for (int32_t p = 0; p < 2; ++p) {
        TQChartPhrase phrase;
        // The maxima are 3 and 4, so a bar sized by the largest plus one has 5 levels.
        phrase.maxDifficulty = 3 + p;
        chart->phrases.push_back(phrase);
    }
    for (int32_t k = 0; k < 4; ++k) {
        TQChartPhraseIteration iteration;
        // Iterations 0 and 2 share phrase 0, and 1 and 3 share phrase 1. The tests need this
        // repeat to see a level carried from one turn of a phrase to the next.
        iteration.phrase = k % 2;
        iteration.startTime = 10.0f * float(k);
        iteration.endTime = iteration.startTime + 10.0f;
        chart->phraseIterations.push_back(iteration);
    }
    chart->levels.resize(5);
    for (const auto& [start, end] : sections) {
        TQChartSection section;
        section.startTime = start;
        section.endTime = end;
        chart->sections.push_back(section);
    }
    return chart;
}

// Several iterations fall due at once and must go out one per update, the lowest index first.
TEST(PhraseBannerSync, SendsAtMostOneChangedIterationPerUpdate) {
    TQSongDataPtr chart = BannerChart({{0.0f, 40.0f}});
    TQArrangementProgress progress;
    progress.Init(*chart);
    TQPhraseBannerSync sync;
    RecordingBanner banner;
    sync.Reset(*chart);
    // The true argument says a banner is wanted and leaves the sync enabled; with false it stays
    // disabled and sends no bar.
    sync.BuildPhraseBar(*chart, progress, true, banner);
    ASSERT_TRUE(sync.IsEnabled());
    sync.Update(*chart, progress, 0, 0.0f, false, false, banner);
    EXPECT_TRUE(banner.sent.empty()) << "no level known: nothing to send";

    // These two calls make all four iterations due, because iterations 2 and 3 take the levels of
    // their phrases' earlier turns. The updates below work through that backlog.
    progress.SetIterationLevel(0, 2);
    progress.SetIterationLevel(1, 1);
    sync.Update(*chart, progress, 0, 1.0f, false, false, banner);
    ASSERT_EQ(banner.sent.size(), 1u);
    EXPECT_EQ(banner.sent[0], std::make_pair(0, 2));
    sync.Update(*chart, progress, 0, 2.0f, false, false, banner);
    ASSERT_EQ(banner.sent.size(), 2u);
    EXPECT_EQ(banner.sent[1], std::make_pair(1, 1));
    // Iteration 2 plays phrase 0, whose latest turn so far stands at 2.
    sync.Update(*chart, progress, 0, 3.0f, false, false, banner);
    ASSERT_EQ(banner.sent.size(), 3u);
    EXPECT_EQ(banner.sent[2], std::make_pair(2, 2));
    // Iteration 3 is still due here with level 1, so the silence comes from the two flags and not
    // from a lack of changes.
    sync.Update(*chart, progress, 0, 4.0f, true, true, banner);
    EXPECT_EQ(banner.sent.size(), 3u) << "frozen: nothing, not even the time";
    // The list spans all the updates above, so those with both flags false sent no time either.
    EXPECT_TRUE(banner.times.empty());
}

// The banner's update as it walked, every frame, from the current iteration
// and for each iteration over the iterations before it.
struct WalkedBanner {
    // The level last sent for each iteration, -1 for none yet. The test sizes it, and an empty one
    // would make Update do nothing.
    std::vector<int32_t> cached;
    void Update(const TQSongData& chart, const TQArrangementProgress& progress,
                int32_t currentIteration, ITQPhraseBanner& banner) {
        // The smallest of the three sizes bounds every index below, so a chart and a progress of
        // different lengths can't be read past their ends.
        const size_t count =
            std::min({chart.phraseIterations.size(), progress.iterationStates.size(), cached.size()});
        // A negative iteration, before the song's first, counts as 0. One past the end leaves the
        // loop below with nothing to do.
        const size_t current = currentIteration < 0 ? 0 : size_t(currentIteration);
        for (size_t i = current; i < count; ++i) {
            const int32_t phrase = chart.phraseIterations[i].phrase;
            int32_t level = -1;
            bool found = false;
            for (size_t j = 0; j < count; ++j) {
                // The search ends only once it has a match and has passed the current iteration.
                // So the phrase's last turn at or before the current one wins, and a later turn
                // counts only if there is none. With phrases 0, 1, 0, 1 and current 1, phrase 0
                // takes its level from iteration 0, not 2.
                if (found && j > current) break;
                if (chart.phraseIterations[j].phrase != phrase) continue;
                level = progress.iterationStates[j].level;
                found = true;
            }
            // An unknown or already sent level passes the turn to the next iteration instead of
            // ending the update.
            if (level < 0 || level == cached[i]) continue;
            // Remembering the level and returning at once gives one message per call; the next
            // call skips this iteration and finds the next one due.
            cached[i] = level;
            banner.SetIterationLevel(int32_t(i), level);
            return;
        }
    }
};

// Drives the sync and the plain walk with the same random charts, levels and jumps, and requires
// the same messages from both after each frame.
TEST(PhraseBannerSync, SendsWhatTheWalkOverEveryIterationSent) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        // The seed is fixed and traced together with the frame, so a failure can be run again with
        // the same standard library.
        std::mt19937 random(seed);
        auto pick = [&](int32_t low, int32_t high) {
            return std::uniform_int_distribution<int32_t>(low, high)(random);
        };
        TQSongDataPtr chart(new TQSongData());
        chart->songLength = 100.0f;
        chart->phrases.resize(size_t(pick(1, 6)));
        const int32_t iterations = pick(1, 120);
        for (int32_t i = 0; i < iterations; ++i) {
            // Phrase indices as a chart gives them, a negative one too.
            const int32_t phrase = pick(-1, int32_t(chart->phrases.size()));
            // The pick above includes both its bounds, so a phrase index can be -1 or one past the
            // last phrase. Neither may upset the sync.
            chart->phraseIterations.push_back({phrase, float(i), float(i + 1)});
        }
        chart->levels.resize(size_t(pick(1, 5)));
        TQArrangementProgress progress;
        progress.Init(*chart);
        TQPhraseBannerSync sync;
        RecordingBanner banner;
        WalkedBanner walked;
        RecordingBanner walkedBanner;
        sync.Reset(*chart);
        // Starting at -1 makes a first level of 0 count as a change too.
        walked.cached.assign(chart->phraseIterations.size(), -1);
        sync.BuildPhraseBar(*chart, progress, true, banner);
        int32_t current = -1;
        for (int32_t frame = 0; frame < 600; ++frame) {
            SCOPED_TRACE(frame);
            // Of ten outcomes, one steps forward, one jumps either way, two set a level and one
            // resets the progress a tenth of the time. The rest change nothing, which gives the
            // backlog frames in which to drain.
            const int32_t what = pick(0, 9);
            // The step may reach one beyond the iteration count, so positions after the end are
            // tried as well.
            if (what == 0) current = std::min(current + 1, iterations + 1);
            if (what == 1) current = pick(-1, iterations);
            if (what == 2 || what == 3)
                progress.SetIterationLevel(pick(0, iterations - 1),
                                           pick(0, int32_t(chart->levels.size()) - 1));
            if (what == 4 && pick(0, 9) == 0) progress.Reset();
            sync.Update(*chart, progress, current, 0.0f, false, false, banner);
            walked.Update(*chart, progress, current, walkedBanner);
            // Comparing the whole history in each frame stops the test at the first frame where
            // the two part, and not at some later symptom.
            ASSERT_EQ(banner.sent, walkedBanner.sent);
        }
    }
}

// Iterations 1 and 3 lie in sections 0 and 1. Iteration 0, from 0 to 10 s, and iteration 2, from
// 20 to 30 s, lie in none, and each such gap gets its own negative number, counting down from -2.
TEST(PhraseBannerSync, IterationsOutsideEverySectionTakeMinusTwoThenMinusThree) {
    TQSongDataPtr chart = BannerChart({{10.0f, 20.0f}, {30.0f, 40.0f}});
    TQArrangementProgress progress;
    progress.Init(*chart);
    // Only phrase 1 gets a level, so the entries of phrase 0 show what the bar does without one.
    progress.phraseStates[1].currentLevel = 2;
    TQPhraseBannerSync sync;
    RecordingBanner banner;
    sync.BuildPhraseBar(*chart, progress, true, banner);
    ASSERT_EQ(banner.entries.size(), 4u);
    EXPECT_EQ(banner.entries[0].section, -2);
    EXPECT_EQ(banner.entries[1].section, 0);
    EXPECT_EQ(banner.entries[2].section, -3);
    EXPECT_EQ(banner.entries[3].section, 1);
    // Positions are shares of the song: iteration 1 starts at 10 of 40 s and lasts 10 s, so both
    // values are 0.25.
    EXPECT_FLOAT_EQ(banner.entries[1].start, 0.25f);
    EXPECT_FLOAT_EQ(banner.entries[1].width, 0.25f);
    EXPECT_EQ(banner.entries[0].level, 0) << "a phrase without a level shows 0";
    EXPECT_EQ(banner.entries[1].level, 2);
    EXPECT_EQ(banner.barLevels, 5) << "the largest maximum difficulty plus one";

    TQPhraseBannerSync unwanted;
    RecordingBanner untouched;
    unwanted.BuildPhraseBar(*chart, progress, false, untouched);
    EXPECT_FALSE(unwanted.IsEnabled());
    EXPECT_TRUE(untouched.entries.empty());
}

// A host whose clock moves only when the test moves it, so each step of the rewind has a known
// length.
struct RewindClock : ITQRewindHost {
    double GetSessionClock() override { return clock; }
    float GetSongTime() override { return songTime; }
    void SetSongPosition(float t) override { songTime = t; }
    void UpdateSmoothedTime() override { ++smoothed; }
    double clock = 100.0;
    float songTime = 10.0f;
    int smoothed = 0;
};

// The song runs back at half the clock's speed. From 10.0 with steps of 0.05 s it passes 9.975 and
// 9.95; the third step would reach 9.925, beyond the target of 9.93, and must stop on it.
TEST(SongRewind, LandsExactlyOnItsTargetInTheUpdateThatPassesIt) {
    TQSongRewind rewind;
    RewindClock host;
    rewind.enabled = true;
    rewind.armed = true;
    rewind.trigger = true;
    rewind.targetTime = 9.93f;
    rewind.snapAndStop = true;
    // With no earlier clock reading there is no elapsed time yet, so even a set trigger doesn't
    // start the rewind here.
    rewind.Update(true, host);  // takes the clock
    EXPECT_EQ(rewind.state, 0);
    host.clock += 0.05;
    // This update changes only the state. The song time first moves in the next one, as times[0]
    // shows.
    rewind.Update(true, host);  // the trigger starts it
    EXPECT_EQ(rewind.state, 1);
    std::vector<float> times;
    // The loop allows one step more than needed, so a count of three proves that the rewind ended
    // by itself.
    for (int i = 0; i < 4 && rewind.state == 1; ++i) {
        host.clock += 0.05;
        rewind.Update(true, host);
        times.push_back(host.songTime);
    }
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0], 10.0f - 0.025f, 1e-4);
    EXPECT_FLOAT_EQ(times[2], 9.93f) << "the last step stops on the target, not past it";
    EXPECT_EQ(rewind.state, 0) << "snap and stop resets it";
    EXPECT_FALSE(rewind.armed);

    // A stall counts as a tenth of a second; an unfrozen game resets it.
    TQSongRewind stalled;
    stalled.enabled = stalled.armed = stalled.trigger = true;
    // Setting the state directly skips the trigger. The distant target keeps the landing rule out
    // of this check.
    stalled.state = 1;
    stalled.targetTime = 0.0f;
    host.songTime = 10.0f;
    // Takes the clock, so that the jump of 5 s below is measured from here.
    stalled.Update(true, host);
    host.clock += 5.0;
    stalled.Update(true, host);
    // Of the 5 s only 0.1 s counts, and half of that is 0.05 s of song.
    EXPECT_NEAR(host.songTime, 10.0f - 0.05f, 1e-4);
    stalled.Update(false, host);
    EXPECT_EQ(stalled.state, 0);
}

// The count tells a kept marker from one made anew, which the size of the list can't show.
struct CountingMarkers : ITQLevelMarkerFactory {
    ITQLevelMarker* CreateLevelMarker(int32_t) override {
        ++made;
        return new ITQLevelMarker();
    }
    int made = 0;
};

// Each call builds new notes with the same values at other addresses, so a list that compared
// pointers would make its markers again.
TQSongDataPtr MarkerChart() {
    TQSongDataPtr chart(new TQSongData());
    chart->levels.resize(1);
    for (float t : {1.0f, 2.0f, 3.0f, 8.0f}) {
        TQChartNote note;
        note.time = t;
        note.fret = int32_t(t);
        chart->levels[0].notes.push_back(note);
    }
    return chart;
}

TEST(LevelMarkerList, KeepsTheMarkersOfEqualRecordsAndDropsWhatLeftTheWindow) {
    TQSongDataPtr chart = MarkerChart();
    TQLevelMarkerList list;
    CountingMarkers markers;
    // The window from 0 to 4 s takes in the notes at 1, 2 and 3 and leaves out the one at 8.
    list.Update(*chart, 0, 0.0f, 4.0f, markers);
    ASSERT_EQ(list.GetEntries().size(), 3u);
    EXPECT_EQ(markers.made, 3);
    // Another chart with the same bytes: the listed markers stay.
    TQSongDataPtr copy = MarkerChart();
    list.Update(*copy, 0, 0.0f, 4.0f, markers);
    EXPECT_EQ(list.GetEntries().size(), 3u);
    EXPECT_EQ(markers.made, 3) << "equal records keep their markers";
    EXPECT_TRUE(list.HasActiveRecord(copy->levels[0].notes[1]));
    EXPECT_FALSE(list.HasActiveRecord(copy->levels[0].notes[3]));

    // The window moves on: 2 and 3 stay, 8 comes in; 1 lies before the
    // window's start and is no longer pending there, so it stays too.
    list.Update(*chart, 0, 1.5f, 9.0f, markers);
    EXPECT_EQ(markers.made, 4);
    EXPECT_EQ(list.GetEntries().size(), 4u);
    // A window past everything drops what is inside its start.
    list.Update(*chart, 0, 2.5f, 2.6f, markers);
    // The notes at 3 and 8 come after the window's start but aren't in it, so they go. Those at 1
    // and 2 lie before the start and stay, in time order.
    ASSERT_EQ(list.GetEntries().size(), 2u);
    EXPECT_FLOAT_EQ(list.GetEntries()[0].record->time, 1.0f);
    EXPECT_FLOAT_EQ(list.GetEntries()[1].record->time, 2.0f);
}

// Writes each call as a short text, so one comparison covers the order, the number and the form of
// the popups.
struct PopupCareer : ITQCareer {
    bool IsPlayingEvent() override { return event; }
    void ShowEventSongPopup(const tov::ID128&, int32_t player) override {
        calls.push_back("event " + std::to_string(player));
    }
    void ShowSongPopup(bool twoPlayer, const tov::ID128&) override {
        calls.push_back(twoPlayer ? "show 2" : "show 1");
    }
    void HideSongPopup() override { calls.push_back("hide"); }
    bool event = false;
    std::vector<std::string> calls;
};

TEST(SongPopup, ShowsOnceUntilHiddenAndTheEventFormOnlyInAnEvent) {
    PopupCareer career;
    TQSongPopup popup;
    // Outside an event the call must not mark the popup as shown either, or the Show below would
    // be swallowed.
    popup.ShowForEvent(career, tov::ID128(), 0);
    EXPECT_TRUE(career.calls.empty()) << "no event played";
    popup.Show(career, false, tov::ID128());
    // Dropped although it asks for the two-player form: a popup already shown isn't replaced.
    popup.Show(career, true, tov::ID128());
    popup.Hide(career);
    // The popup is already hidden, so nothing reaches the career.
    popup.Hide(career);
    career.event = true;
    popup.ShowForEvent(career, tov::ID128(), 1);
    popup.ShowForEvent(career, tov::ID128(), 1);
    EXPECT_EQ(career.calls, (std::vector<std::string>{"show 1", "hide", "event 1"}));
}

class EntityTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Property 901 holds one reference and 902 a keyed list of them, enough to build any
        // graph. The play count starts at 4294967295, which is 0xFFFFFFFF and stands for unset.
        world.AddModel(gameworld::Model(
            "TreeNode", 0x7E70001,
            "<property id=\"901\" name=\"Next\" type=\"EntityRef\"><set value=\"\"/>"
            "<trait value=\"Mutable\"/></property>"
            "<property id=\"902\" name=\"Children\" type=\"AssocEntityRef\">"
            "<trait value=\"Mutable\"/></property>" +
                gameworld::Property(0x682AE792, "PlayCount", "UInt32", "4294967295") +
                gameworld::Property(0xE76764C0, "Acknowledged", "Boolean", "true")));
        world.Start();
    }
    tun::EntityPtr Node() { return world.Spawn("TreeNode"); }
    // A failed ASSERT in a static helper like this leaves only the helper; the test goes on with
    // the failure recorded.
    static void Link(tun::Entity* from, tun::Entity* to) {
        const tun::EntityID id = to->GetID();
        ASSERT_EQ(from->SetPropertyValue(901, &id, tun::kEntityRefDataType), 0);
    }
    static void Child(tun::Entity* from, const char* key, tun::Entity* to) {
        const tun::EntityID id = to->GetID();
        ASSERT_EQ(
            from->SetPropertyValueByKey(902, tov::utf8string(key), &id, tun::kEntityRefDataType),
            0);
    }
    gameworld::World world;
};

TEST_F(EntityTreeTest, EveryEntityGoesOnceThroughCyclesAndSharedChildren) {
    // The pointers are still asked for their IDs after the destruction, so it is the lookup that
    // shows whether an entity is gone.
    tun::EntityPtr a = Node(), b = Node(), c = Node(), outside = Node();
    Link(a.Get(), b.Get());
    Link(b.Get(), a.Get());  // a cycle back to the root
    Child(a.Get(), "0", c.Get());
    Child(a.Get(), "1", b.Get());  // b twice
    Link(c.Get(), c.Get());        // a self reference
    // The root is reached again through b, b through both a link and a child key, and c through
    // itself. Each counts once, which gives 3.
    EXPECT_EQ(TQDestroyEntityTree(a.Get(), world.entities.Get()), 3);
    for (const tun::EntityPtr& gone : {a, b, c})
        EXPECT_EQ(world.entities->LookupEntity(gone->GetID()), nullptr);
    EXPECT_NE(world.entities->LookupEntity(outside->GetID()), nullptr) << "not referred to";
    EXPECT_EQ(TQDestroyEntityTree(nullptr, world.entities.Get()), 0);
}

TEST_F(EntityTreeTest, PlayNextRecordsCountUpAndAnswerTheirFlags) {
    tun::EntityPtr record = Node();
    // The call returns the count from before. The next one returns 1, so counting up from unset
    // stores 1 and doesn't wrap to 0.
    EXPECT_EQ(TQPlayNextCountUp(record.Get()), 0xFFFFFFFFu) << "unset: none before";
    EXPECT_EQ(TQPlayNextCountUp(record.Get()), 1u);
    EXPECT_EQ(TQPlayNextCountUp(record.Get()), 2u);
    EXPECT_FALSE(TQPlayNext::IsItemActive(record.Get())) << "an unreadable Cleaned is not active";
    EXPECT_FALSE(TQPlayNext::IsItemActive(nullptr));
    // Only has to get through a null record; the result isn't looked at.
    TQPlayNextCountUp(nullptr);
    // A play-next list's entries go with the list.
    tun::EntityPtr entry = Node();
    // The property id comes from the constant, so the model and the function under test speak of
    // the same list.
    world.AddModel(gameworld::Model("TQPlayNextHolder", 0x7E70002,
                                    "<property id=\"" +
                                        std::to_string(playnextids::kPlayNextSaveData) +
                                        "\" name=\"PlayNextSaveData\" type=\"AssocEntityRef\"><trait "
                                        "value=\"Mutable\"/></property>"));
    tun::EntityPtr holder = world.Spawn("TQPlayNextHolder");
    const tun::EntityID id = entry->GetID();
    ASSERT_EQ(holder->SetPropertyValueByKey(playnextids::kPlayNextSaveData, tov::utf8string("0"), &id,
                                            tun::kEntityRefDataType),
              0);
    TQDestroyPlayNextList(holder.Get(), world.entities.Get());
    EXPECT_EQ(world.entities->LookupEntity(id), nullptr);
    tun::PropertyKeyList keys;
    // The holder survives, and its keys must go with the entries, or it would still refer to a
    // destroyed entity.
    holder->GetPropertyKeys(playnextids::kPlayNextSaveData, keys);
    EXPECT_TRUE(keys.empty());
}

}  // namespace
