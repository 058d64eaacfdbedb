// Spawning notes once per record, and picking the current fret-hand anchor.
#include <gtest/gtest.h>

#include "game/play/ArrangementProgress.h"
#include "game/play/NoteSpawner.h"
#include "game/play/tests/SmallCharts.h"

namespace {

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
    void Load(TQSongDataPtr loaded) {
        chart = std::move(loaded);
        progress.Init(*chart);
        progress.SetIterationLevel(0, 0);
        spawner = std::make_unique<TQNoteSpawner>(*chart, progress, notes, highway, nullptr,
                                                  currentIteration);
    }
    void AddAnchor(float start, float playEnd, int32_t fret) {
        TQChartAnchor anchor;
        anchor.startTime = start;
        anchor.playEndTime = playEnd;
        anchor.fret = fret;
        anchor.iteration = 0;
        auto& anchors = chart->levels[0].anchors;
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

TEST_F(Spawning, EachNoteSpawnsOnceHoweverOftenTheRangePassesOverIt) {
    Load(smallcharts::SingleNotes({1.0f, 1.5f, 2.0f, 3.0f, 5.0f}));
    chart->levels[0].notes[2].fretHandMute = 1;  // drawn with its chord, never alone
    chart->levels[0].notes[3].chordTemplate = 0;
    chart->chordTemplates.resize(1);
    for (float t = 0.0f; t < 4.0f; t += 0.25f) spawner->SpawnNotes(t, t + 0.8f);
    EXPECT_EQ(notes.LiveCount(), 3u);
    EXPECT_EQ(spawner->spawned.Size(), 3u);
    EXPECT_EQ(highway.models.back(), kChordGemModelId);
    EXPECT_TRUE(notes.At(2)->isChord);
    EXPECT_EQ(notes.At(2)->sequenceNumber, 2);
    // The range is half-open: a note at its end waits for the next range.
    spawner->SpawnNotes(4.0f, 5.0f);
    EXPECT_EQ(notes.LiveCount(), 3u);
    spawner->SpawnNotes(4.5f, 5.1f);
    EXPECT_EQ(notes.LiveCount(), 4u);
    spawner->SpawnNotes(5.1f, 4.0f);  // an empty range does nothing
}

TEST_F(Spawning, AnEmptyPoolMakesNoGemAndTheNoteIsTriedAgain) {
    Load(smallcharts::SingleNotes({1.0f}));
    highway.poolEmpty = true;
    spawner->SpawnNotes(0.0f, 2.0f);
    EXPECT_EQ(notes.LiveCount(), 0u);
    highway.poolEmpty = false;
    spawner->SpawnNotes(0.0f, 2.0f);
    EXPECT_EQ(notes.LiveCount(), 1u);
}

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
    spawner->UpdateAnchors(0.5f, 1.0f);
    EXPECT_EQ(spawner->currentAnchor, 3);
    spawner->UpdateAnchors(2.5f, 3.0f);
    EXPECT_EQ(spawner->currentAnchor, 7);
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
    EXPECT_FLOAT_EQ(spawner->displayList[0].endTime, 4.0f);
    EXPECT_EQ(spawner->displayList[1].fret, 5);
}

}  // namespace
