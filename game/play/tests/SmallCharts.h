// Small charts built in memory for the judging, booking, difficulty and
// spawning tests.
#pragma once

#include <initializer_list>

#include "game/play/SongData.h"

namespace smallcharts {

// One level and one phrase (top level 0) with one iteration from 0 to the
// song's end, holding single notes on string 1 at the given times. The
// score per note divides 100000 among them.
inline TQSongDataPtr SingleNotes(std::initializer_list<float> times, float songLength = 30.0f) {
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = songLength;
    chart->phrases.resize(1);
    TQChartPhraseIteration iteration;
    iteration.phrase = 0;
    iteration.startTime = 0.0f;
    iteration.endTime = songLength;
    chart->phraseIterations.push_back(iteration);
    TQChartLevel& level = chart->levels.emplace_back();
    for (float time : times) {
        TQChartNote note;
        note.time = time;
        note.string = 1;
        note.fret = 5;
        note.iteration = 0;
        note.phrase = 0;
        level.notes.push_back(note);
    }
    const int32_t count = int32_t(level.notes.size());
    level.countedNotesPerIteration = {count};
    level.notesPerIteration = {count};
    level.notesPerPhrase = {float(count)};
    chart->maxScore = 100000.0;
    chart->noteTotal = count;
    chart->scorePerNote = count > 0 ? chart->maxScore / count : 0.0;
    return chart;
}

}  // namespace smallcharts
