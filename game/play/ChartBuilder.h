// Charts that no arrangement file holds: the chord teacher builds its lesson
// in memory, phrase by phrase, with notes, chords, hand shapes, sections,
// events ("SoundNotify(%s)") and a beat grid, then plays it like a loaded
// arrangement. The builder fills an empty chart's lists in the order the
// chart reader would, every append extending the chart's length to the
// record's time; `Finish` adds the beats and the derived fields.
//
// Texts are cut to their fields: 31 bytes of a name, 255 of an event.
//
// Main thread only (one builder, one chart, until it is finished).
#pragma once

#include <cstdint>

#include "game/play/SongData.h"

class TQChartBuilder {
public:
    // The beat period a new lesson starts with, seconds.
    static constexpr float kDefaultBeatPeriod = 0.374f;

    // A new, empty chart held by `chart` (an old one is let go).
    static void Create(TQSongDataPtr& chart);
    // A new chart of the builder with one empty level, and the default
    // beat period.
    void Begin();
    TQSongData* GetChart() const { return m_chart.Get(); }
    // The builder lets go of its chart.
    void Release() { m_chart = TQSongDataPtr(); }
    void SetBeatPeriod(float seconds) { m_beatPeriod = seconds; }
    float GetBeatPeriod() const { return m_beatPeriod; }

    // ---- Appends to a chart (level 0 for the level lists).
    static void ExtendLength(TQSongData& chart, float time);
    // A song section of the name and number starting at the time.
    static void AppendSection(TQSongData& chart, float time, const char* name, int32_t number);
    // False when the text was longer than an event holds (it is cut).
    static bool AppendEvent(TQSongData& chart, float time, const char* text);
    // A phrase iteration at the time of the phrase named as the source's
    // (the phrase is added, with the source's flags, when the chart has
    // none of that name); both indexes come back.
    static void AppendTemplateUse(TQSongData& chart, float time, const TQChartPhrase& source,
                                  int32_t& phrase, int32_t& iteration);
    // A note at the time with the source's string, fret and techniques.
    static void AppendNote(TQSongData& chart, float time, const TQChartNote& source);
    // A chord at the time: the first call adds the chord shape (its frets,
    // fingers and name), every call a chord note of it.
    static void AppendShapedNote(TQSongData& chart, float time, const TQChordTemplate& shape,
                                 const TQChartNote& source);
    // A hand shape of the first chord over [start, end]; the time only
    // extends the length.
    static void AppendSpan(TQSongData& chart, float time, float start, float end);
    // An anchor at the time on the fret.
    static void AppendMarker(TQSongData& chart, float time, int32_t fret);

    // ---- Finishing the builder's chart.
    // Beats every period from 0 while a beat's time is at most the end less
    // one period; every fourth starts a measure.
    void GenerateBeats(float endTime);
    // Each level's per-phrase and per-iteration counts, one per phrase and
    // iteration (filled by the chart's finalising).
    void SizeLevelArrays();
    // Beats up to the length, the counts sized, the chart finalised. False
    // without a chart or when finalising fails.
    [[nodiscard]] bool Finish();

private:
    TQSongDataPtr m_chart;
    float m_beatPeriod = kDefaultBeatPeriod;
};
