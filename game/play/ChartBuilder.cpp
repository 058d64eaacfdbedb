// The chart builder.
#include "game/play/ChartBuilder.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies at most size - 1 bytes and zeroes the rest; true when it all fit.
bool CopyText(char* field, size_t size, const char* text) {
    // The field is zeroed first and at most size - 1 bytes go in, so it always ends in a NUL. A
    // 40-byte text for a 32-byte field measures 32, has 31 bytes copied and returns false. A null
    // text leaves the field empty and counts as fitting.
    std::memset(field, 0, size);
    if (text == nullptr) return true;
    const size_t length = strnlen(text, size);
    std::memcpy(field, text, std::min(length, size - 1));
    return length < size;
}

// The static appends also accept a chart from `Create`, which has no level yet; level 0 is added
// on the first need.
TQChartLevel& FirstLevel(TQSongData& chart) {
    if (chart.levels.empty()) chart.levels.emplace_back();
    return chart.levels.front();
}

}  // namespace

void TQChartBuilder::Create(TQSongDataPtr& chart) { chart = TQSongDataPtr(new TQSongData()); }

// The beat period is reset here, so a lesson's own `SetBeatPeriod` has to come after this call.
void TQChartBuilder::Begin() {
    Create(m_chart);
    m_chart->levels.emplace_back();
    m_beatPeriod = kDefaultBeatPeriod;
}

void TQChartBuilder::ExtendLength(TQSongData& chart, float time) {
    // The length only grows; a NaN time fails the comparison and leaves it unchanged.
    chart.songLength = std::max(chart.songLength, time);
}

void TQChartBuilder::AppendSection(TQSongData& chart, float time, const char* name,
                                   int32_t number) {
    // The end time is filled by `Finalize` from the start of the next section in the list, so
    // sections must be appended in time order.
    TQChartSection& section = chart.sections.emplace_back();
    CopyText(section.name, sizeof(section.name), name);
    section.number = number;
    section.startTime = time;
    ExtendLength(chart, time);
}

bool TQChartBuilder::AppendEvent(TQSongData& chart, float time, const char* text) {
    TQChartAction& event = chart.controlActions.emplace_back();
    event.time = time;
    const bool whole = CopyText(event.text, sizeof(event.text), text);
    ExtendLength(chart, time);
    return whole;
}

void TQChartBuilder::AppendTemplateUse(TQSongData& chart, float time, const TQChartPhrase& source,
                                       int32_t& phrase, int32_t& iteration) {
    char name[kChartNameSize];
    // The name is cut before the search, so an overlong name still matches the phrase stored under
    // its shortened form.
    CopyText(name, sizeof(name), source.name);
    phrase = -1;
    for (size_t p = 0; p < chart.phrases.size(); ++p) {
        if (std::strncmp(chart.phrases[p].name, name, kChartNameSize) == 0) {
            phrase = int32_t(p);
            break;
        }
    }
    // A phrase found by name keeps its own flags; the source's flags matter only when the phrase
    // is new.
    if (phrase == -1) {
        TQChartPhrase& added = chart.phrases.emplace_back();
        added.flagA = source.flagA;
        added.raiseToStartLevel = source.raiseToStartLevel;
        added.fixedDifficulty = source.fixedDifficulty;
        std::memcpy(added.name, name, sizeof(name));
        phrase = int32_t(chart.phrases.size() - 1);
    }
    TQChartPhraseIteration& use = chart.phraseIterations.emplace_back();
    use.phrase = phrase;
    use.startTime = time;
    use.endTime = 0.0f;
    iteration = int32_t(chart.phraseIterations.size() - 1);
    ExtendLength(chart, time);
}

void TQChartBuilder::AppendNote(TQSongData& chart, float time, const TQChartNote& source) {
    TQChartNote note = source;
    note.time = time;
    // -1 makes this a single note rather than a chord. The iteration and phrase are set by
    // `Finalize`, and stay -1 when no iteration covers the time.
    note.chordTemplate = -1;
    note.iteration = -1;
    note.phrase = -1;
    FirstLevel(chart).notes.push_back(note);
    ExtendLength(chart, time);
}

void TQChartBuilder::AppendShapedNote(TQSongData& chart, float time, const TQChordTemplate& shape,
                                      const TQChartNote& source) {
    // Once the chart has a template, the shape passed in is ignored and the chord note refers to
    // template 0.
    if (chart.chordTemplates.empty()) {
        TQChordTemplate& added = chart.chordTemplates.emplace_back();
        std::copy(std::begin(shape.frets), std::end(shape.frets), std::begin(added.frets));
        std::copy(std::begin(shape.fingers), std::end(shape.fingers), std::begin(added.fingers));
        CopyText(added.name, sizeof(added.name), shape.name);
    }
    // Only flagG is taken from the source; strings and frets are read through the template.
    TQChartNote note;
    note.time = time;
    note.chordTemplate = 0;
    note.flagG = source.flagG;
    FirstLevel(chart).notes.push_back(note);
    ExtendLength(chart, time);
}

void TQChartBuilder::AppendSpan(TQSongData& chart, float time, float start, float end) {
    // `Finalize` walks spans and notes with one forward cursor, so spans must be appended in start
    // order.
    TQChartHandShape& span = FirstLevel(chart).handShapes.emplace_back();
    span.startTime = start;
    span.endTime = end;
    span.chordTemplate = 0;
    ExtendLength(chart, time);
}

void TQChartBuilder::AppendMarker(TQSongData& chart, float time, int32_t fret) {
    TQChartAnchor& anchor = FirstLevel(chart).anchors.emplace_back();
    anchor.startTime = time;
    // Placeholders: `Finalize` computes both ends, and the iteration when one covers the time.
    anchor.endTime = -1.0f;
    anchor.playEndTime = 0.0f;
    anchor.fret = fret;
    anchor.iteration = -1;
    ExtendLength(chart, time);
}

void TQChartBuilder::GenerateBeats(float endTime) {
    // A zero or negative period would never get past the limit; the negated test turns away NaN
    // too.
    if (m_chart == nullptr || !(m_beatPeriod > 0.0f)) return;
    // With an end of 2.0 and a period of 0.5 the limit is 1.5, giving beats at 0, 0.5, 1.0 and
    // 1.5.
    const float limit = endTime - m_beatPeriod;
    if (!(limit >= 0.0f)) return;
    int16_t measure = 0;
    float time = 0.0f;
    // Summed as the grid is laid, so the beats fall where repeated steps
    // of the period put them.
    for (int32_t n = 0; time <= limit; ++n, time += m_beatPeriod) {
        TQChartBeat& beat = m_chart->beats.emplace_back();
        beat.time = time;
        // -1 marks a beat inside a measure; `Finalize` reads that mark and then replaces it with
        // the running measure number.
        beat.measure = n % 4 == 0 ? measure++ : int16_t(-1);
        beat.beatInMeasure = -1;
        beat.measureStart = 0;
        ExtendLength(*m_chart, time);
    }
}

void TQChartBuilder::SizeLevelArrays() {
    if (m_chart == nullptr || m_chart->phraseIterations.empty()) return;
    for (TQChartLevel& level : m_chart->levels) {
        // The finalising only adds to slots that exist, so they must be sized and zeroed after the
        // last phrase and iteration is appended.
        level.notesPerPhrase.assign(m_chart->phrases.size(), 0.0f);
        level.countedNotesPerIteration.assign(m_chart->phraseIterations.size(), 0);
        level.notesPerIteration.assign(m_chart->phraseIterations.size(), 0);
    }
}

bool TQChartBuilder::Finish() {
    if (m_chart == nullptr) return false;
    // The beats need the final length, and the finalising needs both the beats and the sized
    // counts, so this order matters.
    GenerateBeats(m_chart->songLength);
    SizeLevelArrays();
    return m_chart->Finalize();
}
