// Registering, evaluating and releasing note queries through the detection view.
#include "game/play/NoteQuery.h"

#include "game/play/NoteDetectionView.h"
#include "game/play/NoteGem.h"
#include "game/play/SongData.h"

namespace {

// Shared by every query and not owned here. While it is null, registering leaves matcherRecord at
// -1 and each evaluation answers false.
INoteDetectionView* g_noteDetectionView = nullptr;

// Copies the fields both kinds of record share. The window stays as offsets from noteTime, and the
// chord fields keep their defaults for RegisterChord to fill.
TQNoteQueryRecord RecordOfQuery(const TQNoteQuery& query) {
    TQNoteQueryRecord record;
    record.expectedNote = query.expectedNote;
    record.string = query.string;
    record.fret = query.fret;
    record.bendAmount = query.bendAmount;
    record.slideTarget = query.slideTarget;
    record.sustain = query.sustainLength;
    record.noteTime = query.noteTime;
    record.windowStart = query.windowStart;
    record.windowEnd = query.windowEnd;
    record.tremolo = query.tremolo;
    return record;
}

void AddQueryRecord(TQNoteQuery& query, const TQNoteQueryRecord& record) {
    // A record still held would otherwise stay taken in the matcher's pool.
    query.ReleaseMatcherRecord();
    INoteDetectionView* view = GetNoteDetectionView();
    if (view == nullptr) return;
    // The index belongs to the matcher of this inputCode. ReleaseMatcherRecord passes the query's
    // inputCode along with it, so the code must not change while a record is held.
    query.matcherRecord = view->AddNoteRecord(query.inputCode, record);
}

// The -1 test comes first so that the view is never asked about a record that was not registered.
// The technique flag counts only while the record is active; RecordFlagB has no such condition.
bool RecordTechniqueSeen(const TQNoteQuery& query, INoteDetectionView& view) {
    return query.matcherRecord != -1 && view.IsRecordActive(query.inputCode, query.matcherRecord) &&
           view.GetTechniqueFlag(query.inputCode, query.matcherRecord);
}

bool RecordFlagB(const TQNoteQuery& query, INoteDetectionView& view) {
    return query.matcherRecord != -1 && view.GetFlagB(query.inputCode, query.matcherRecord);
}

// The single-note tests after the record-based ones.
bool DetectorTests(const TQNoteQuery& query, INoteDetectionView& view) {
    // The offsets are added to the note time, so a negative windowStart opens the window early: a
    // note at 10.0 with offsets -0.1 and 0.15 is tested from 9.9 to 10.15.
    const float start = query.noteTime + query.windowStart;
    const float end = query.noteTime + query.windowEnd;
    if (query.slap == 0 && query.pluck == 0 && query.harmonic == 0 && query.palmMute == 0)
        return view.CheckNoteInWindow(query.inputCode, query.expectedNote, query.sequenceNumber,
                                      start, end);
    // The technique tests below take no window, so this attack test is what ties their answer to
    // the note's time. Their order decides a note with several marks: harmonic goes before palm
    // mute, and palm mute before slap or pluck.
    if (!view.HeardAttackInWindow(query.inputCode, start, end)) return false;
    if (query.harmonic != 0) return view.IsPitchDetected(query.inputCode, query.fret, query.string);
    if (query.palmMute != 0) return view.IsPalmMuteDetected(query.inputCode, query.expectedNote);
    return view.IsSlapOrPluckDetected(query.inputCode, query.string, query.expectedNote);
}

}  // namespace

void SetNoteDetectionView(INoteDetectionView* view) {
    g_noteDetectionView = view;
}

INoteDetectionView* GetNoteDetectionView() {
    return g_noteDetectionView;
}

void TQChordPitches(const TQChordTemplate& chord, const TQInstrumentDescriptor& instrument,
                    int32_t pitches[kChartStringCount]) {
    // Only guitar class 2 is raised. The -1 of an unplayed string must pass unchanged: raised, it
    // would become 11 and read as a pitch, whereas a real 28 becomes 40.
    const int32_t raise = instrument.guitarClass == 2 && instrument.octaveUp != 0 ? 12 : 0;
    for (int32_t j = 0; j < kChartStringCount; ++j)
        pitches[j] = chord.midiNotes[j] == -1 ? -1 : chord.midiNotes[j] + raise;
}

// Uses the same TQChordPitches as EvaluateChord, so the record and the per-frame test look for the
// same pitches.
void TQNoteQuery::RegisterChord(const TQInstrumentDescriptor& instrument,
                                const TQChordTemplate& chord) {
    TQNoteQueryRecord record = RecordOfQuery(*this);
    record.isChord = 1;
    TQChordPitches(chord, instrument, record.chordNotes);
    AddQueryRecord(*this, record);
}

void TQNoteQuery::RegisterFromChart(const TQInstrumentDescriptor& instrument,
                                    const TQSongData& chart) {
    if (isChord == 0) {
        RegisterSingle();
        return;
    }
    // The sign is tested before the cast, which would turn -1 into a huge index. A bad index is
    // reported and nothing is registered; a record already held stays held.
    if (chordTemplate < 0 || size_t(chordTemplate) >= chart.chordTemplates.size()) {
        TQReportChartIndexError("chord templates", chordTemplate, chart.chordTemplates.size());
        return;
    }
    RegisterChord(instrument, chart.chordTemplates[size_t(chordTemplate)]);
}

void TQNoteQuery::RegisterSingle() {
    AddQueryRecord(*this, RecordOfQuery(*this));
}

// Safe to repeat, since the second call finds -1 and returns. The index is dropped even when there
// is no view left to reset it.
void TQNoteQuery::ReleaseMatcherRecord() {
    if (matcherRecord == -1) return;
    if (INoteDetectionView* view = GetNoteDetectionView())
        view->ResetNoteRecord(inputCode, matcherRecord);
    matcherRecord = -1;
}

bool TQNoteQuery::Evaluate(const TQInstrumentDescriptor& instrument, const TQSongData& chart,
                           double* heardAt) const {
    // Set before any return, so the caller reads -1 on every path that does not reach a window
    // test.
    if (heardAt != nullptr) *heardAt = -1.0;
    INoteDetectionView* view = GetNoteDetectionView();
    if (view == nullptr) return false;
    bool heard = false;
    if (isChord != 0) {
        if (chordTemplate < 0 || size_t(chordTemplate) >= chart.chordTemplates.size()) {
            TQReportChartIndexError("chord templates", chordTemplate, chart.chordTemplates.size());
            return false;
        }
        heard = EvaluateChord(chart.chordTemplates[size_t(chordTemplate)], instrument);
    } else {
        if (isSingleNote == 0) return false;
        // Bend goes before slide, tremolo and sustain, so a bent note that is also sustained is
        // judged by its technique flag alone. These answers return directly and leave heardAt at
        // -1, because no window test ran to supply an attack time.
        if (bend != 0) return RecordTechniqueSeen(*this, *view);
        if (slide != 0 || tremolo != 0 || sustain != 0) return RecordFlagB(*this, *view);
        heard = DetectorTests(*this, *view);
    }
    // Read at once: the view keeps only the latest window test's attack.
    if (heard && heardAt != nullptr) *heardAt = view->GetMatchedAttackTime(inputCode);
    return heard;
}

// Differs from Evaluate for a slide without a bend: here the technique flag of an active record
// decides, there flag B does. Chords answer false.
bool TQNoteQuery::EvaluateSingle() const {
    INoteDetectionView* view = GetNoteDetectionView();
    if (view == nullptr || isSingleNote == 0) return false;
    if (bend != 0 || slide != 0) return RecordTechniqueSeen(*this, *view);
    if (tremolo != 0 || sustain != 0) return RecordFlagB(*this, *view);
    return DetectorTests(*this, *view);
}

bool TQNoteQuery::EvaluateChord(const TQChordTemplate& chord,
                                const TQInstrumentDescriptor& instrument) const {
    INoteDetectionView* view = GetNoteDetectionView();
    if (view == nullptr || isChord == 0) return false;
    // The frames of the window are each tested for loudness; the current one
    // may already be past the strum.
    if (view->GetLevel(inputCode) < kSilentLevel) return false;
    int32_t pitches[kChartStringCount];
    TQChordPitches(chord, instrument, pitches);
    // The window is passed as absolute song times, and ringing lets the matcher take into account
    // what was played just before the chord.
    return view->MatchChord(inputCode, pitches, anyNoteChord != 0, noteTime + windowStart,
                            noteTime + windowEnd, ringing);
}

void TQFillNoteQuery(const TQGem& gem, int32_t inputCode, TQNoteQuery& query) {
    // Init also sets matcherRecord to -1 without resetting the record in the matcher. A query that
    // holds one must release it before being filled again, or the index is lost.
    query.Init();
    query.isChord = gem.isChord ? 1 : 0;
    query.isSingleNote = gem.isChord ? 0 : 1;
    // A gem without a chart record keeps the default technique fields, so a single note is then
    // judged by the plain window test on its expected pitch.
    if (const TQChartNote* note = gem.noteRecord) {
        query.chordTemplate = note->chordTemplate;
        query.bend = note->bend > 0 ? 1 : 0;
        query.slide = note->slideTarget != -1 ? 1 : 0;
        query.tremolo = note->tremolo;
        query.sustain = note->sustain > 0.0f ? 1 : 0;
        query.harmonic = note->harmonic;
        query.palmMute = note->palmMute;
        // Slap and pluck use -1 for none, so a chart value of 0 still counts as set. Bend differs:
        // there only an amount above 0 counts.
        query.slap = note->slap != -1 ? 1 : 0;
        query.pluck = note->pluck != -1 ? 1 : 0;
        query.anyNoteChord = note->anyNoteChord;
        query.string = note->string;
        query.bendAmount = note->bend;
        query.slideTarget = note->slideTarget;
        query.sustainLength = note->sustain;
    }
    query.expectedNote = gem.expectedNote;
    query.fret = gem.isOpenString ? 0 : gem.fret;
    query.noteTime = gem.noteTime;
    query.windowStart = gem.earlyOffset;
    query.windowEnd = gem.lateOffset;
    query.sequenceNumber = gem.sequenceNumber;
    query.inputCode = inputCode;
}
