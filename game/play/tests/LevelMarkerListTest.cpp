// The level marker list over whole songs: the entries it keeps while it
// follows the window by the notes' order equal, frame by frame, those of the
// plain comparison of every window note with every entry by its bytes, kept
// here as the reference, through seeks, restarts, level changes, a moving
// window end, a chart of the same bytes, markers finished by the highway,
// empty windows and a window of no numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/play/SongData.h"
#include "game/play/SongGameComponents.h"
#include "tools/songgen/SongGenerator.h"

namespace {

struct SerialMarker : ITQLevelMarker {
    SerialMarker(int32_t serial, std::vector<std::string>& log) : serial(serial), log(log) {}
    ~SerialMarker() override {
        log.push_back("drop " + std::to_string(serial) + (IsFinished() ? " finished" : ""));
    }
    int32_t serial;
    std::vector<std::string>& log;
};

struct SerialMarkers : ITQLevelMarkerFactory {
    ITQLevelMarker* CreateLevelMarker(int32_t level) override {
        log.push_back("make " + std::to_string(made) + " at level " + std::to_string(level));
        // Every fifth entry has no marker: it is listed all the same.
        if (made++ % 5 == 4) return nullptr;
        return new SerialMarker(made - 1, log);
    }
    int32_t made = 0;
    std::vector<std::string> log;
};

// Every window note searched among all entries by its bytes: what the list
// did before it followed the window by index.
class ByteComparingList {
public:
    struct Entry {
        const TQChartNote* record = nullptr;
        bool pending = false;
        std::unique_ptr<ITQLevelMarker> marker;
    };
    void Update(const TQSongData& chart, int32_t level, float from, float to,
                ITQLevelMarkerFactory& factory) {
        for (Entry& entry : entries)
            if (entry.record->time >= from && !IsFinished(entry)) entry.pending = true;
        if (level >= 0 && size_t(level) < chart.levels.size()) {
            for (const TQChartNote& note : chart.levels[size_t(level)].notes) {
                if (note.time < from || note.time > to) continue;
                auto listed = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
                    return !IsFinished(e) && std::memcmp(e.record, &note, sizeof(TQChartNote)) == 0;
                });
                if (listed != entries.end()) {
                    listed->pending = false;
                    continue;
                }
                Entry entry;
                entry.record = &note;
                entry.marker.reset(factory.CreateLevelMarker(level));
                entries.push_back(std::move(entry));
            }
        }
        for (auto it = entries.begin(); it != entries.end();) {
            if (!it->pending) {
                ++it;
                continue;
            }
            if (it->marker != nullptr) it->marker->Finish();
            it = entries.erase(it);
        }
    }
    static bool IsFinished(const Entry& entry) {
        return entry.marker != nullptr && entry.marker->IsFinished();
    }
    std::vector<Entry> entries;
};

int32_t SerialOf(const ITQLevelMarker* marker) {
    return marker != nullptr ? static_cast<const SerialMarker*>(marker)->serial : -1;
}

// The two lists side by side, each with its own markers.
struct Pair {
    void Update(const TQSongData& chart, int32_t level, float from, float to) {
        list.Update(chart, level, from, to, markers);
        reference.Update(chart, level, from, to, referenceMarkers);
        ++updates;
        ExpectSame();
    }
    void ExpectSame() {
        const auto& got = list.GetEntries();
        const auto& want = reference.entries;
        ASSERT_EQ(got.size(), want.size()) << "after update " << updates;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].record, want[i].record) << "entry " << i << ", update " << updates;
            ASSERT_EQ(got[i].pending, want[i].pending) << "entry " << i;
            ASSERT_EQ(SerialOf(got[i].marker.get()), SerialOf(want[i].marker.get()))
                << "entry " << i << ", update " << updates;
        }
        ASSERT_EQ(markers.log, referenceMarkers.log) << "after update " << updates;
    }
    // The highway finishes the marker of the n-th entry in both lists.
    void FinishEntry(size_t n) {
        const auto& got = list.GetEntries();
        if (n >= got.size() || got[n].marker == nullptr) return;
        got[n].marker->Finish();
        reference.entries[n].marker->Finish();
    }
    SerialMarkers markers, referenceMarkers;
    TQLevelMarkerList list;
    ByteComparingList reference;
    int32_t updates = 0;
};

// Notes of a level played twice over: equal bytes at one time.
void DoubleSomeNotes(TQSongData& chart) {
    for (TQChartLevel& level : chart.levels) {
        TQArray<TQChartNote> doubled;
        for (size_t n = 0; n < level.notes.size(); ++n) {
            doubled.push_back(level.notes[n]);
            if (n % 3 == 0) doubled.push_back(level.notes[n]);
            if (n % 7 == 1) {
                TQChartNote twin = level.notes[n];  // same time, other bytes
                twin.fret += 1;
                doubled.push_back(twin);
            }
        }
        level.notes = doubled;
    }
}

// A level whose notes are out of time order: only the comparison by bytes
// can take it.
void SwapTwoNotes(TQSongData& chart) {
    for (TQChartLevel& level : chart.levels)
        if (level.notes.size() > 4) std::swap(level.notes[1], level.notes[3]);
}

struct ChartCase {
    const char* name;
    songgen::SongSettings settings;
    void (*change)(TQSongData&);
};

songgen::SongSettings Settings(int32_t bars, int32_t notesPerBar, bool chords, bool chordsOnly,
                               bool techniques, uint32_t seed) {
    songgen::SongSettings settings;
    settings.bars = bars;
    settings.notesPerBar = notesPerBar;
    settings.chords = chords;
    settings.chordsOnly = chordsOnly;
    settings.techniques = techniques;
    settings.seed = seed;
    return settings;
}

TEST(LevelMarkerListByOrder, EqualsTheComparisonByBytesThroughSeeksRestartsAndLevels) {
    const ChartCase cases[] = {
        {"plain", Settings(16, 4, true, false, true, 1), nullptr},
        {"dense single notes", Settings(16, 12, false, false, false, 2), nullptr},
        {"chords only", Settings(12, 4, true, true, true, 3), nullptr},
        {"equal records at one time", Settings(12, 6, true, false, true, 4), DoubleSomeNotes},
        {"out of time order", Settings(12, 4, true, false, false, 5), SwapTwoNotes},
    };
    for (const ChartCase& row : cases) {
        SCOPED_TRACE(row.name);
        songgen::GeneratedSong song = songgen::GenerateSong(row.settings);
        TQSongData& chart = *song.chart;
        if (row.change != nullptr) row.change(chart);
        songgen::GeneratedSong copy = songgen::GenerateSong(row.settings);
        if (row.change != nullptr) row.change(*copy.chart);
        ASSERT_GE(chart.levels.size(), 2u);
        const int32_t top = int32_t(chart.levels.size()) - 1;
        const float length = chart.songLength;
        ASSERT_GT(length, 20.0f);

        Pair pair;
        // The flow's window: from the song time to the song's end, or a
        // look-ahead of a few seconds.
        auto play = [&](const TQSongData& c, int32_t level, float from, float until,
                        float lookAhead) {
            for (float t = from; t < until && !::testing::Test::HasFatalFailure(); t += 0.05f)
                pair.Update(c, level, t, lookAhead > 0.0f ? t + lookAhead : length);
        };
        play(chart, top, -1.0f, 8.0f, 0.0f);
        play(chart, top, 4.0f, 9.0f, 0.0f);  // back, within what was followed
        play(chart, 0, 9.0f, 12.0f, 0.0f);   // another level
        play(chart, top, 12.0f, 13.0f, 0.0f);
        play(chart, top, -1.0f, 3.0f, 0.0f);     // restart
        play(chart, 1, 3.0f, 7.0f, 3.0f);        // a look-ahead window
        play(chart, 1, 5.0f, 8.0f, 2.0f);        // back with a shorter look-ahead
        play(*copy.chart, 1, 8.0f, 9.0f, 0.0f);  // the same bytes in another chart
        play(chart, 1, 9.0f, 10.0f, 0.0f);
        pair.FinishEntry(pair.list.GetEntries().size() / 2);
        pair.FinishEntry(pair.list.GetEntries().size() - 1);
        play(chart, 1, 10.0f, 12.0f, 0.0f);
        play(chart, top, 16.0f, 17.0f, 0.0f);   // forward
        pair.Update(chart, top, 17.0f, 16.0f);  // an empty window
        pair.Update(chart, top, 17.5f, std::numeric_limits<float>::quiet_NaN());
        pair.Update(chart, top, std::numeric_limits<float>::quiet_NaN(), length);
        pair.Update(chart, int32_t(chart.levels.size()), 17.5f, length);  // no such level
        play(chart, top, 17.5f, 19.0f, 0.0f);
        play(chart, top, 12.0f, 14.0f, 1.0f);  // back before what was followed
        play(chart, top, 14.0f, length + 1.0f, 0.0f);
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_GT(pair.markers.made, 20) << "the song made markers";
        EXPECT_NE(std::count_if(pair.markers.log.begin(), pair.markers.log.end(),
                                [](const std::string& line) { return line.rfind("drop", 0) == 0; }),
                  0)
            << "and dropped some";
    }
}

TEST(LevelMarkerListByOrder, AMarkerFinishedOutsideIsNoLongerMatched) {
    songgen::GeneratedSong song = songgen::GenerateSong(Settings(8, 4, false, false, false, 7));
    const TQSongData& chart = *song.chart;
    SerialMarkers markers;  // outlives the list's markers
    TQLevelMarkerList list;
    const float length = chart.songLength;
    list.Update(chart, 0, 0.0f, length, markers);
    const size_t listed = list.GetEntries().size();
    ASSERT_GT(listed, 3u);
    list.GetEntries()[2].marker->Finish();
    list.Update(chart, 0, 0.01f, length, markers);
    ASSERT_EQ(list.GetEntries().size(), listed + 1) << "its note gets a new entry";
    EXPECT_TRUE(list.GetEntries()[2].marker->IsFinished()) << "the finished one stays listed";
    EXPECT_EQ(list.GetEntries().back().record, list.GetEntries()[2].record);
    if (const auto& marker = list.GetEntries().back().marker) {
        EXPECT_FALSE(marker->IsFinished());
    }
}

}  // namespace
