// The chord tests and measures over the detector's chord peaks.
//
// [SECTION] What a chord brings: its notes, candidates and extra notes
// [SECTION] Peak walks
// [SECTION] MatchChord
// [SECTION] Chord measures
#include "game/notedetect/ChordTests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMapping.h"
#include "game/notedetect/NoteTests.h"

namespace {

// ---------------------------------------------------------------------------
// [SECTION] What a chord brings

// Notes this far below a note have their 3rd, 5th, 7th or 9th harmonic on it.
constexpr int32_t kChordSubharmonicOffsets[4] = {19, 28, 34, 38};
// Never reached: at most six distinct notes with four offsets each give 24 candidates.
constexpr int32_t kMaxCandidates = 98;
constexpr int32_t kMaxExtras = 10;
// Callers hand MatchedPeaks and PastPeaks arrays of this size. It covers six distinct chord notes
// plus the four extra notes a chord can have at most, one for each shape and two from the tuning.
constexpr int32_t kMaxFound = 10;
// Two open shapes whose barre forms ring a note the chord does not name.
constexpr int32_t kExtraNoteShapes[2][6] = {{0, 0, 2, 2, 2, 0}, {0, 0, 2, 0, 1, 0}};
// The extra note moves with the fret the shape is found at: offset 0 gives note 48, offset 3 gives
// 51.
constexpr int32_t kExtraNoteBase = 48;
// Below these, a chord peak says nothing about the chord (low rumble).
constexpr int32_t kLowestGuitarMiss = 38;
constexpr int32_t kLowestBassMiss = 26;
// The frames after a chord's attack that may still show its strum: a
// strum's strings come up to a few tens of milliseconds apart, and its
// peaks reach the frames a hop after the window that heard them.
constexpr int32_t kStrumFrames = 3;
// Seconds from the attack to the start of a later frame's window; a frame that starts after this
// is not gathered into the strum.
constexpr double kStrumReach = 0.1;
// The notes weightedScore2 looks at.
constexpr int32_t kScoreLowest = 38;
constexpr int32_t kScoreHighest = 85;

// Only the first `count` entries are read, so the lists may be uninitialised beyond that; a count
// of zero finds nothing.
bool Contains(const int32_t* list, int32_t count, int32_t note) {
    return std::find(list, list + count, note) != list + count;
}

// The chord sorted into the classes by which the peak walks judge each peak. Everything is worked
// out in the constructor and only read afterwards, and neither the notes nor the ringing list is
// referred to later. Candidates and ringing notes never include a chord note, but an extra note
// may also be a candidate, so a walk that accepts extra notes must ask for them before IsNeutral.
class ChordNotes {
public:
    ChordNotes(TQNoteDetector& detector, const int32_t notes[6], int32_t count,
               const TQRingingNotes* ringing = nullptr) {
        m_count = std::clamp(count, 0, 6);
        // Strings beyond the count become -1, "not played", so later code may index all six
        // whatever count was passed.
        for (int32_t s = 0; s < 6; ++s) m_strings[s] = s < m_count ? notes[s] : -1;
        // A pitch that two strings share is kept once, since a peak cannot tell the strings apart.
        // The per-string view stays in m_strings for the fret checks.
        for (int32_t s = 0; s < m_count; ++s) {
            const int32_t note = m_strings[s];
            if (note < 0 || Contains(m_distinct, m_distinctCount, note)) continue;
            m_distinct[m_distinctCount++] = note;
        }
        // The two-note test takes the first two entries as its notes, and the range of the chord
        // comes from the two ends.
        std::sort(m_distinct, m_distinct + m_distinctCount);
        m_lowest = m_distinctCount > 0 ? m_distinct[0] : -1;
        m_highest = m_distinctCount > 0 ? m_distinct[m_distinctCount - 1] : -1;
        m_c = DistinctChordCount(m_strings, m_count);

        const int32_t lowestNote = detector.GetLowestNote();
        const int32_t highestNote = detector.GetHighestNote();
        // Note 64, for example, gives 45, 36, 30 and 26; with a lowest detector note of 40 only 45
        // stays. A peak on a candidate neither helps nor harms the chord.
        for (int32_t i = 0; i < m_distinctCount; ++i) {
            for (int32_t offset : kChordSubharmonicOffsets) {
                const int32_t candidate = m_distinct[i] - offset;
                if (candidate < lowestNote || candidate > highestNote) continue;
                if (IsChordNote(candidate) || Contains(m_candidates, m_candidateCount, candidate))
                    continue;
                if (m_candidateCount < kMaxCandidates) m_candidates[m_candidateCount++] = candidate;
            }
        }

        const int32_t instrument = detector.GetKind();
        // Each shape is tried in four forms: whole, without the first string, without the last,
        // and without both. The first that fits adds one extra note. Frets -1 3 5 5 5 3 fit the
        // first shape without its first string at offset 3, so note 51 is accepted too.
        for (const int32_t* shape : kExtraNoteShapes) {
            int32_t variant[6];
            for (int32_t form = 0; form < 4; ++form) {
                std::copy(shape, shape + 6, variant);
                if ((form & 1) != 0) variant[0] = -1;
                if ((form & 2) != 0) variant[5] = -1;
                const int32_t t = ChordOffset(m_strings, variant, instrument);
                if (t >= 0) {
                    AddExtra(kExtraNoteBase + t);
                    break;
                }
            }
        }
        // Without a host the code is 0, which adds nothing.
        const int32_t tuning =
            detector.GetHost() != nullptr ? detector.GetHost()->GetTuningCode() : 0;
        // The checks for played strings matter: an unplayed string is -1, and one semitone up
        // would add note 0 as an extra.
        if (tuning == 1 && m_strings[0] >= 0) AddExtra(m_strings[0] + 1);
        if (tuning == 3) {
            if (m_strings[0] >= 0) AddExtra(m_strings[0] + 1);
            if (m_strings[1] >= 0) AddExtra(m_strings[1] + 1);
        }

        // What still rings from the notes played before: each note and the
        // notes whose harmonics fall on it, unless the chord names them.
        for (int32_t i = 0; ringing != nullptr && i < ringing->count; ++i) {
            // The distinct notes must be complete by now, because AddRinging leaves chord notes
            // out. The upper bound of 127 is checked there as well.
            AddRinging(ringing->notes[i]);
            for (int32_t offset : kChordSubharmonicOffsets)
                if (ringing->notes[i] - offset >= lowestNote)
                    AddRinging(ringing->notes[i] - offset);
        }
    }

    // String slots, unplayed ones included; NoteCount is the number of different pitches.
    int32_t Count() const { return m_count; }
    const int32_t* Strings() const { return m_strings; }
    // The distinct count c.
    int32_t C() const { return m_c; }
    // Can be larger than C(), which counts two notes a semitone apart as one.
    int32_t NoteCount() const { return m_distinctCount; }
    const int32_t* Notes() const { return m_distinct; }
    int32_t Highest() const { return m_highest; }
    // Both ends belong to the range. A chord without notes has the range -1 to -1, which holds no
    // MIDI note.
    bool InRange(int32_t note) const { return note >= m_lowest && note <= m_highest; }
    bool IsChordNote(int32_t note) const { return Contains(m_distinct, m_distinctCount, note); }
    // Only MatchedPeaks counts these as matches. WithMisses and PastPeaks treat an extra note as
    // foreign unless it is also neutral.
    bool IsExtraNote(int32_t note) const { return Contains(m_extras, m_extraCount, note); }
    // The candidates that are no chord notes themselves; the form with the
    // chord notes included is IsChordNote || IsCandidate.
    bool IsCandidate(int32_t note) const {
        return Contains(m_candidates, m_candidateCount, note);
    }
    int32_t CandidateCount() const { return m_candidateCount; }
    const int32_t* Candidates() const { return m_candidates; }
    // A peak left by the notes played before the chord (or their
    // companions below them).
    bool IsRinging(int32_t note) const {
        // The range test has to come first, as it keeps the index and the shift valid. Note 64 is
        // bit 0 of the second word.
        return note >= 0 && note < 128 && (m_ringing[note >> 6] >> (note & 63) & 1u) != 0;
    }
    bool HasRinging() const { return m_ringing[0] != 0 || m_ringing[1] != 0; }
    // Neither helps nor contradicts the chord.
    bool IsNeutral(int32_t note) const { return IsCandidate(note) || IsRinging(note); }

private:
    // A chord note that already rang is not marked: it is expected again, and DropKnownRinging
    // would otherwise take it out of the two-note test.
    void AddRinging(int32_t note) {
        if (note < 0 || note >= 128 || IsChordNote(note)) return;
        m_ringing[note >> 6] |= uint64_t(1) << (note & 63);
    }

    void AddExtra(int32_t note) {
        if (m_extraCount < kMaxExtras && !Contains(m_extras, m_extraCount, note))
            m_extras[m_extraCount++] = note;
    }

    int32_t m_count = 0;
    // Has no initialiser because the constructor fills all six entries.
    int32_t m_strings[6];
    // Ascending and free of duplicates; only the first m_distinctCount entries count.
    int32_t m_distinct[6] = {};
    int32_t m_distinctCount = 0;
    int32_t m_c = 0;
    int32_t m_lowest = -1;
    int32_t m_highest = -1;
    int32_t m_candidates[kMaxCandidates] = {};
    int32_t m_candidateCount = 0;
    int32_t m_extras[kMaxExtras] = {};
    int32_t m_extraCount = 0;
    // Ringing notes as bits of MIDI notes 0 to 127: every peak of every
    // frame asks.
    uint64_t m_ringing[2] = {0, 0};
};

// ---------------------------------------------------------------------------
// [SECTION] Peak walks

int32_t MatchedPeaks(TQNoteDetector& detector, const TQNoteFrame& frame, const ChordNotes& chord,
                     bool useRange, float percent, int32_t* matched, int32_t& matchedCount) {
    // Walks the peaks, which are expected strongest first, and stops at the first one that is
    // foreign to the chord. The return value counts peaks, while `matched` collects their
    // different notes and needs room for kMaxFound. A quiet frame gives 0 and an empty list.
    matchedCount = 0;
    if (detector.IsFrameQuiet(frame)) return 0;
    // The share is taken of the peaks in question only: with useRange, peaks outside the chord's
    // range add neither to the total nor to the running sum.
    double total = 0.0;
    for (int32_t i = 0; i < frame.chordPeakCount; ++i)
        if (!useRange || chord.InRange(frame.chordPeaks[i].note))
            total += frame.chordPeaks[i].level;
    int32_t count = 0;
    double running = 0.0;
    for (int32_t i = 0; i < frame.chordPeakCount; ++i) {
        const TQNotePair& peak = frame.chordPeaks[i];
        if (useRange && !chord.InRange(peak.note)) continue;
        // Extra notes are asked before the neutral ones, so an extra note that is also a candidate
        // counts as a match.
        if (chord.IsChordNote(peak.note) || chord.IsExtraNote(peak.note)) {
            ++count;
            if (matchedCount < kMaxFound && !Contains(matched, matchedCount, peak.note))
                matched[matchedCount++] = peak.note;
        } else if (!chord.IsNeutral(peak.note)) {
            // What was counted before the foreign peak stands, so the result tells how many
            // matching peaks are stronger than the strongest stranger.
            break;
        }
        // Neutral peaks use up part of the share too. The peak that crosses the limit is still
        // counted: with levels 5, 3, 2 and 60 percent, the second peak brings 80 percent, is
        // counted, and ends the walk. At 100 percent the limit never stops it.
        running += peak.level;
        if (total > 0.0 && running / total > percent / 100.0f) break;
    }
    return count;
}

bool WithMisses(TQNoteDetector& detector, const ChordNotes& chord, bool useRange, int32_t slack,
                int32_t allowedMisses) {
    // Counts chord peaks until there is one miss more than allowed. Too many misses do not fail
    // the chord by themselves; they only end the count. With c = 4 and a slack of 1, three chord
    // peaks before the first miss are enough; with one allowed miss and no slack, four are needed
    // before the second.
    const TQNoteFrame& frame = detector.GetCurrentFrame();
    const int32_t lowestMiss =
        detector.GetKind() == kInstrumentBass ? kLowestBassMiss : kLowestGuitarMiss;
    int32_t matches = 0;
    int32_t misses = 0;
    for (int32_t i = 0; i < frame.chordPeakCount; ++i) {
        const int32_t note = frame.chordPeaks[i].note;
        if (useRange && !chord.InRange(note)) continue;
        if (chord.IsChordNote(note)) {
            ++matches;
        } else if (!chord.IsNeutral(note) && note >= lowestMiss) {
            if (++misses > allowedMisses) break;
        }
    }
    return matches >= chord.C() - slack;
}

int32_t PastPeaks(TQNoteDetector& detector, const ChordNotes& chord, int32_t* foundNotes,
                  int32_t* frameCounts) {
    // Finds the different chord notes seen over recent frames and in how many peaks each was seen.
    // `foundNotes` and `frameCounts` run in parallel, in the order of first sight, and both need
    // room for kMaxFound.
    int32_t found = 0;
    int32_t matched[kMaxFound];
    int32_t matchedCount = 0;
    // The current frame and the nine newest stored ones (the current frame
    // is the newest stored one, so it counts twice).
    for (int32_t k = -1; k <= 8; ++k) {
        const TQNoteFrame& frame =
            k < 0 ? detector.GetCurrentFrame() : detector.GetHistoryFrame(k);
        if (detector.IsFrameQuiet(frame)) continue;
        // A frame speaks only when at least three of its peaks match before a foreign one, so
        // stray single notes in weak frames do not add up to a chord. Extra notes help to reach
        // the three, but are not recorded below.
        if (MatchedPeaks(detector, frame, chord, true, 100.0f, matched, matchedCount) <= 2)
            continue;
        for (int32_t i = 0; i < frame.chordPeakCount; ++i) {
            const int32_t note = frame.chordPeaks[i].note;
            if (!chord.InRange(note)) continue;
            if (chord.IsChordNote(note)) {
                int32_t* at = std::find(foundNotes, foundNotes + found, note);
                if (at != foundNotes + found) {
                    ++frameCounts[at - foundNotes];
                } else if (found < kMaxFound) {
                    foundNotes[found] = note;
                    frameCounts[found] = 1;
                    ++found;
                }
            } else if (!chord.IsNeutral(note)) {
                // Like MatchedPeaks, this trusts only the peaks stronger than the first foreign
                // one. It can stop earlier, because an extra note that is not neutral also ends
                // it.
                break;
            }
        }
    }
    return found;
}

// The most common fret of the chord's notes on their strings, and how many
// strings play it.
int32_t MostCommonFret(const ChordNotes& chord, int32_t instrument, int32_t& strings) {
    // Holds the played strings only, packed together, so its index is not a string number.
    int32_t frets[6];
    int32_t played = 0;
    for (int32_t s = 0; s < chord.Count(); ++s)
        if (chord.Strings()[s] >= 0)
            frets[played++] = FretOnStringOf(instrument, chord.Strings()[s], s);
    int32_t best = -1;
    strings = 0;
    for (int32_t i = 0; i < played; ++i) {
        const int32_t same = int32_t(std::count(frets, frets + played, frets[i]));
        // The strict comparison lets the earliest string win a tie. Frets 1 3 3 2 1 1 give fret 1
        // on three strings. A chord without played strings gives -1 and zero strings.
        if (same > strings) {
            strings = same;
            best = frets[i];
        }
    }
    return best;
}

// Peaks of notes outside the chord that already rang before the attack are
// taken out of the frame: the attack did not play them.
void DropRingingPeaks(TQNoteFrame& frame, const TQNoteFrame& before, const ChordNotes& chord) {
    // Packs the kept peaks to the front in place, so their order by strength survives. Only the
    // chord peaks are filtered; the two-note test's own peaks stay as they are.
    int32_t kept = 0;
    for (int32_t i = 0; i < frame.chordPeakCount; ++i) {
        const TQNotePair peak = frame.chordPeaks[i];
        bool rang = false;
        for (int32_t j = 0; j < before.chordPeakCount && !rang; ++j)
            rang = before.chordPeaks[j].note == peak.note;
        if (chord.IsChordNote(peak.note) || !rang) frame.chordPeaks[kept++] = peak;
    }
    frame.chordPeakCount = kept;
}

// The peaks of a later frame of the same strum joined to those gathered:
// each note at the higher of its levels, strongest first; the two-note
// test's peaks likewise.
void GatherChordPeaks(TQNoteFrame& gathered, const TQNoteFrame& later) {
    // Joined are 57 at 0.8 and 64 at 0.3 with a later 64 at 0.6: the result is 57 at 0.8, then 64
    // at 0.6. The buffer holds two full lists because no note of the two may match.
    auto join = [](TQNotePair* peaks, int32_t& count, const TQNotePair* more, int32_t moreCount) {
        TQNotePair all[2 * TQNoteFrame::kMaxPeaks];
        int32_t n = 0;
        for (int32_t i = 0; i < count; ++i) all[n++] = peaks[i];
        for (int32_t i = 0; i < moreCount; ++i) {
            TQNotePair* same = std::find_if(all, all + n, [&](const TQNotePair& p) {
                return p.note == more[i].note;
            });
            if (same != all + n)
                same->level = std::max(same->level, more[i].level);
            else
                all[n++] = more[i];
        }
        // The peak walks stop at the first foreign peak, so the joined list has to be put back in
        // order of strength. On equal levels the earlier frame's peaks stay ahead.
        std::stable_sort(all, all + n, [](const TQNotePair& a, const TQNotePair& b) {
            return a.level > b.level;
        });
        // A frame has room for kMaxPeaks only; after the sort it is the weakest peaks that drop
        // out.
        count = std::min(n, TQNoteFrame::kMaxPeaks);
        std::copy(all, all + count, peaks);
    };
    join(gathered.chordPeaks, gathered.chordPeakCount, later.chordPeaks, later.chordPeakCount);
    join(gathered.peaks, gathered.peakCount, later.peaks, later.peakCount);
    // Apart from the peaks, only the onset flag and the volume are joined; the times remain those
    // of the frame the gathering began with.
    gathered.onset = gathered.onset != 0 || later.onset != 0 ? 1 : 0;
    gathered.volPercent = std::max(gathered.volPercent, later.volPercent);
}

// The two-note test looks at the first three peaks: peaks of what still
// rings from before are no part of the chord and make way for its notes.
void DropKnownRinging(TQNoteFrame& frame, const ChordNotes& chord) {
    // Packs in place and keeps the order, so that the next strongest peaks move up into the first
    // three.
    int32_t kept = 0;
    for (int32_t i = 0; i < frame.peakCount; ++i)
        if (!chord.IsRinging(frame.peaks[i].note)) frame.peaks[kept++] = frame.peaks[i];
    frame.peakCount = kept;
}

// Takes the frame by value on purpose: dropping peaks must not change the detector's stored frame.
// The chord needs at least two distinct notes, which C() == 2 guarantees.
bool TwoNoteMatch(TQNoteFrame frame, const ChordNotes& chord) {
    if (chord.HasRinging()) DropKnownRinging(frame, chord);
    return IsTwoNoteChordIn(frame, chord.Notes()[0], chord.Notes()[1]);
}

bool PeakEnergyMatch(TQNoteDetector& detector, const TQNoteFrame& frame, const ChordNotes& chord,
                     float percent) {
    const int32_t c = chord.C();
    // Matching peaks needed: three for c of 5 or 6, two for 4, three for 3. A chord of four gets
    // by with fewer than one of three, but has to pass the check of its upper strings below.
    const int32_t required = c > 4 ? 3 : c == 4 ? 2 : c == 3 ? 3 : 0;
    int32_t matched[kMaxFound];
    int32_t matchedCount = 0;
    const int32_t m = MatchedPeaks(detector, frame, chord, true, percent, matched, matchedCount);
    if (m < required) return false;
    const int32_t* strings = chord.Strings();
    // True when a string that passes `onString` has its note among the matched ones. Matched extra
    // notes belong to no string unless the chord names them, so they do not satisfy it.
    auto anyMatched = [&](auto onString) {
        for (int32_t s = 0; s < chord.Count(); ++s)
            if (strings[s] >= 0 && onString(s) && Contains(matched, matchedCount, strings[s]))
                return true;
        return false;
    };
    // A full chord whose three low strings sound must show one of its
    // upper notes: the low strings' harmonics alone fill the peaks.
    if (c > 3 && chord.Count() >= 3 && strings[0] >= 0 && strings[1] >= 0 && strings[2] >= 0 &&
        !anyMatched([](int32_t s) { return s >= 3; }))
        return false;
    // A barre chord: the barre's own notes are not enough, one of the
    // fretted notes off the barre must sound.
    if (c == 6) {
        // As all six strings are played here, the rule applies exactly when three lie on the barre
        // and three off it. Frets 1 3 3 2 1 1 need a match among the 3, 3 and 2; a shape with four
        // strings on the barre is not held to it. Open strings count as fret 0, so 0 2 2 1 0 0 is
        // treated the same way.
        const int32_t instrument = detector.GetKind();
        int32_t onBarre = 0;
        const int32_t barre = MostCommonFret(chord, instrument, onBarre);
        int32_t offBarre = 0;
        for (int32_t s = 0; s < chord.Count(); ++s)
            if (strings[s] >= 0 && FretOnStringOf(instrument, strings[s], s) != barre) ++offBarre;
        if (onBarre >= 3 && offBarre >= 3 && !anyMatched([&](int32_t s) {
                return FretOnStringOf(instrument, strings[s], s) != barre;
            }))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Chord measures

float PercentPeaksInChord(TQNoteDetector& detector, const ChordNotes& chord) {
    // The percentage is of the chord's notes, not of the peaks: four peaks on a chord of five
    // notes give 80 however many foreign peaks there are.
    const TQNoteFrame& frame = detector.GetCurrentFrame();
    if (detector.IsFrameQuiet(frame) || chord.NoteCount() == 0) return 0.0f;
    int32_t inChord = 0;
    for (int32_t i = 0; i < frame.chordPeakCount; ++i)
        if (chord.IsChordNote(frame.chordPeaks[i].note)) ++inChord;
    return 100.0f * float(inChord) / float(chord.NoteCount());
}

float ChordRatio(TQNoteDetector& detector, const ChordNotes& chord) {
    // The chord peaks' levels relative to the strongest peak of all, averaged over the chord's
    // notes. With chord peaks at 1.0 and 0.5 and three notes the ratio is 0.5; a note without a
    // peak counts as zero. A quiet frame gives -1, to be told from a ratio of 0.
    const TQNoteFrame& frame = detector.GetCurrentFrame();
    if (detector.IsFrameQuiet(frame)) return -1.0f;
    float largest = 0.0f;
    for (int32_t i = 0; i < frame.chordPeakCount; ++i)
        largest = std::max(largest, frame.chordPeaks[i].level);
    // Also keeps the divisions below from dividing by zero.
    if (largest <= 0.0f || chord.NoteCount() == 0) return 0.0f;
    double sum = 0.0;
    for (int32_t i = 0; i < frame.chordPeakCount; ++i)
        if (chord.IsChordNote(frame.chordPeaks[i].note))
            sum += frame.chordPeaks[i].level / largest / float(chord.NoteCount());
    return float(sum);
}

float WeightedScore(TQNoteDetector& detector, const ChordNotes& chord) {
    // A quiet current frame gives -1000, far below any real score, even if the stored frames still
    // hold the chord.
    if (detector.IsFrameQuiet(detector.GetCurrentFrame())) return -1000.0f;
    if (chord.NoteCount() == 0) return 0.0f;
    int32_t notes[kMaxFound];
    int32_t counts[kMaxFound];
    const int32_t found = PastPeaks(detector, chord, notes, counts);
    float sum = 0.0f;
    for (int32_t i = 0; i < found; ++i) sum += float(counts[i]);
    // The 10 is the number of frames PastPeaks looks at. Three notes seen 10, 8 and 6 times give
    // 24 / 10 / 3 = 0.8.
    return sum / 10.0f / float(chord.NoteCount());
}

// The distance to the nearest chord note or subharmonic candidate.
int32_t DistanceToChord(const ChordNotes& chord, int32_t note) {
    // Larger than any distance between notes, and returned as it is for a chord without notes.
    // WeightedScore2 does not get that far with such a chord, as its loop then counts no peaks.
    int32_t best = 1 << 20;
    for (int32_t i = 0; i < chord.NoteCount(); ++i)
        best = std::min(best, std::abs(note - chord.Notes()[i]));
    for (int32_t i = 0; i < chord.CandidateCount(); ++i)
        best = std::min(best, std::abs(note - chord.Candidates()[i]));
    return best;
}

float WeightedScore2(TQNoteDetector& detector, const ChordNotes& chord) {
    // Scores as many peaks as the chord has notes. Each chord peak adds one, each foreign peak
    // takes off its distance in semitones, and the sum is scaled to -100 to 100. Two chord peaks
    // and a stranger one semitone off give 100 * (2 - 1) / 3, about 33.
    const TQNoteFrame& frame = detector.GetCurrentFrame();
    if (detector.IsFrameQuiet(frame)) return -100.0f;
    float score = 0.0f;
    float weight = 0.0f;
    int32_t counted = 0;
    for (int32_t i = 0; i < frame.chordPeakCount && counted < chord.NoteCount(); ++i) {
        const int32_t note = frame.chordPeaks[i].note;
        if (note < kScoreLowest || note > kScoreHighest) continue;
        // Peaks outside the score's note range are passed over without using a place, while a
        // candidate uses one although it changes neither score nor weight.
        ++counted;
        if (chord.IsChordNote(note)) {
            score += 1.0f;
            weight += 1.0f;
        } else if (!chord.IsCandidate(note)) {
            // At least 1 here, since the note is neither a chord note nor a candidate.
            const float distance = float(DistanceToChord(chord, note));
            score -= distance;
            weight += distance;
        }
    }
    return weight > 0.0f ? 100.0f * score / weight : 0.0f;
}

float ChordPeakPurity(TQNoteDetector& detector, const ChordNotes& chord) {
    // Compares the level of the chord peaks with that of the foreign ones, from 1 for chord peaks
    // only to -1 for foreign ones only. First the summed salience must show enough of the chord.
    const TQNoteFrame& frame = detector.GetCurrentFrame();
    if (detector.IsFrameQuiet(frame) || chord.NoteCount() == 0) return 0.0f;
    // Which notes the summed salience holds at all.
    const float* summed = detector.GetPublishedSummedSalience();
    double total = 0.0;
    for (int32_t m = detector.GetLowestNote(); m <= detector.GetHighestNote(); ++m)
        total += summed[m];
    int32_t chordNotes = 0, candidates = 0;
    double running = 0.0;
    for (int32_t m = detector.GetLowestNote(); m <= detector.GetHighestNote(); ++m) {
        if (summed[m] <= 0.0f) continue;
        running += summed[m];
        if (running > total) break;
        if (chord.IsChordNote(m))
            ++chordNotes;
        else if (chord.IsCandidate(m))
            ++candidates;
    }
    // Candidates may stand in for chord notes here: a chord of three passes with two of its notes
    // and one candidate present.
    if (chordNotes + candidates < chord.NoteCount()) return 0.0f;
    // The share scales the sum and the weight alike, so it cancels out. Chord levels of 6 against
    // foreign levels of 2 give (6 - 2) / (6 + 2) = 0.5.
    const float share = 1.0f / float(chord.NoteCount());
    double sum = 0.0, weight = 0.0;
    for (int32_t i = 0; i < frame.chordPeakCount; ++i) {
        const TQNotePair& peak = frame.chordPeaks[i];
        if (chord.IsChordNote(peak.note)) {
            sum += peak.level * share;
            weight += peak.level * share;
        } else if (!chord.IsCandidate(peak.note)) {
            sum -= peak.level * share;
            weight += peak.level * share;
        }
    }
    return weight > 0.0 ? float(sum / weight) : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Public forms

void TQRingingNotes::Add(int32_t note) {
    // Notes out of MIDI range, repeats and notes beyond the capacity are dropped silently, so
    // `count` stays within the array.
    if (note < 0 || note > 127 || count >= kMaxNotes || Contains(note)) return;
    notes[count++] = note;
}

bool TQRingingNotes::Contains(int32_t note) const {
    // The leading :: is needed, as the member's own name hides the free function. The clamp keeps
    // the search inside the array whatever `count` holds.
    return ::Contains(notes, std::clamp(count, 0, int32_t(kMaxNotes)), note);
}

// Gives the lowest played fret when the chord has the shape's frets above it, otherwise -1. Frets
// 3 3 5 5 5 3 less 3 are 0 0 2 2 2 0, so that shape is found at offset 3. A shape has to contain a
// 0 to be found, since the lowest fret always becomes 0. Both arrays are read in full.
int32_t ChordOffset(const int32_t notes[6], const int32_t shapeFrets[6], int32_t instrument) {
    int32_t frets[6];
    int32_t lowest = 100000;
    for (int32_t s = 0; s < 6; ++s) {
        frets[s] = notes[s] < 0 ? -1 : notes[s] - OpenNoteOfString(instrument, s);
        if (notes[s] >= 0) lowest = std::min(lowest, frets[s]);
    }
    for (int32_t s = 0; s < 6; ++s) {
        const bool chordPlays = notes[s] >= 0;
        const bool shapePlays = shapeFrets[s] >= 0;
        if (!chordPlays && !shapePlays) continue;
        // A string played in only one of the two rules the shape out; a shape cannot be matched in
        // part.
        if (chordPlays != shapePlays || frets[s] - lowest != shapeFrets[s]) return -1;
    }
    return lowest;
}

// Each pair of notes a semitone apart lowers the count by one, and with it the number of peaks the
// tests ask for. Notes 48 52 55 59 60 are five pitches with one such pair, so the count is 4.
int32_t DistinctChordCount(const int32_t notes[6], int32_t count) {
    int32_t distinct[6];
    int32_t n = 0;
    for (int32_t s = 0; s < std::clamp(count, 0, 6); ++s)
        if (notes[s] >= 0 && !Contains(distinct, n, notes[s])) distinct[n++] = notes[s];
    int32_t pairs = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            if (distinct[j] - distinct[i] == 1) ++pairs;  // each pair once: one order is +1
    return n - pairs;
}

int32_t CountMatchedPeaks(TQNoteDetector& detector, const TQNoteFrame& frame,
                          const int32_t notes[6], int32_t count, bool useRange, float percent,
                          int32_t* matched, int32_t& matchedCount) {
    // The lock is held over the whole walk. No ringing notes are passed on, so only subharmonic
    // candidates are neutral here; `matched` needs room for kMaxFound.
    tov::ScopedLock guard(detector.GetFrameLock());
    const ChordNotes chord(detector, notes, count);
    return MatchedPeaks(detector, frame, chord, useRange, percent, matched, matchedCount);
}

void CountPeakClasses(TQNoteDetector& detector, const int32_t notes[6], int32_t count, float share,
                      int32_t& chordCount, int32_t& otherCount, int32_t& candidateCount) {
    // The outputs are set before anything else, so an empty frame leaves them all at zero.
    chordCount = otherCount = candidateCount = 0;
    tov::ScopedLock guard(detector.GetFrameLock());
    const ChordNotes chord(detector, notes, count);
    const TQNoteFrame& frame = detector.GetCurrentFrame();
    double total = 0.0;
    for (int32_t i = 0; i < frame.chordPeakCount; ++i) total += frame.chordPeaks[i].level;
    double running = 0.0;
    for (int32_t i = 0; i < frame.chordPeakCount; ++i) {
        running += frame.chordPeaks[i].level;
        // `share` is a fraction, not a percentage, and the peak that crosses it is left out,
        // unlike in MatchedPeaks. With levels 5, 3, 2 and a share of 0.7 only the first is
        // counted.
        if (running > share * total) break;
        const int32_t note = frame.chordPeaks[i].note;
        if (chord.IsChordNote(note))
            ++chordCount;
        else if (chord.IsCandidate(note))
            ++candidateCount;
        else
            ++otherCount;
    }
}

int32_t CountPastPeaks(TQNoteDetector& detector, const int32_t notes[6], int32_t count,
                       int32_t* foundNotes, int32_t* frameCounts) {
    // Both arrays need room for kMaxFound; only the returned number of entries is filled.
    tov::ScopedLock guard(detector.GetFrameLock());
    const ChordNotes chord(detector, notes, count);
    return PastPeaks(detector, chord, foundNotes, frameCounts);
}

// The number of notes decides before `kind` does: a single note and a chord with c = 2 have their
// own tests, and `kind` selects among the rest.
bool TQNoteDetector::MatchChord(TQNoteDetector& detector, const int32_t notes[6], int32_t count,
                                int32_t kind, bool& anyNote, const TQRingingNotes* ringing) {
    anyNote = false;
    const ChordNotes chord(detector, notes, count, ringing);
    if (chord.NoteCount() == 0) return false;
    // Set apart from the verdict on the chord, so a caller can learn that one of the notes was
    // heard although the chord failed. The loop stops at the first note heard.
    for (int32_t i = 0; i < chord.NoteCount() && !anyNote; ++i)
        anyNote = CheckNoteInWindow(chord.Notes()[i], detector, 0, -1.0f, -1.0f);
    if (chord.NoteCount() == 1) return CheckNoteInWindow(chord.Notes()[0], detector, 0, -1.0f, -1.0f);
    if (chord.C() == 2) {
        // Ringing peaks have to be removed from a copy of the frame before the test, which is why
        // that case takes the lock and goes through TwoNoteMatch.
        if (!chord.HasRinging()) return IsTwoNoteChord(detector, chord.Notes()[0], chord.Notes()[1]);
        tov::ScopedLock guard(detector.GetFrameLock());
        return TwoNoteMatch(detector.GetCurrentFrame(), chord);
    }

    // The tests below read the current and stored frames by reference, so the lock is held until
    // the return.
    tov::ScopedLock guard(detector.GetFrameLock());
    const int32_t c = chord.C();
    switch (kind) {
        case kChordPeakEnergy:
            return PeakEnergyMatch(detector, detector.GetCurrentFrame(), chord, 100.0f);
        case kChordPeakEnergyLoose:
            // Looks only as far as the peak that crosses 60 percent of the level, so a foreign
            // peak among the weaker ones is not reached.
            return PeakEnergyMatch(detector, detector.GetCurrentFrame(), chord, 60.0f);
        case kChordPeakCount: {
            // More lenient than the energy test for three notes, where two peaks do, and without
            // its checks of upper strings and barre.
            const int32_t required = c > 4 ? 3 : (c == 3 || c == 4) ? 2 : 0;
            int32_t matched[kMaxFound];
            int32_t matchedCount = 0;
            return MatchedPeaks(detector, detector.GetCurrentFrame(), chord, true, 100.0f, matched,
                                matchedCount) >= required;
        }
        // Each distinct note must have a peak in the current frame or one of the three newest
        // stored ones, not necessarily all in the same frame. Foreign peaks do not matter.
        case kChordAllInRecentPeaks:
            for (int32_t i = 0; i < chord.NoteCount(); ++i) {
                const int32_t note = chord.Notes()[i];
                bool seen = detector.GetCurrentFrame().HasPeak(note);
                for (int32_t k = 0; k <= 2 && !seen; ++k)
                    seen = detector.GetHistoryFrame(k).HasPeak(note);
                if (!seen) return false;
            }
            return true;
        case kChordInSalienceList: {
            const TQNoteFrame& frame = detector.GetCurrentFrame();
            int32_t listed = 0;
            for (int32_t i = 0; i < chord.NoteCount(); ++i)
                for (int32_t j = 0; j < frame.salienceListCount; ++j)
                    if (frame.salienceList[j].note == chord.Notes()[i]) {
                        ++listed;
                        // Counts a note once even if the list holds it twice.
                        break;
                    }
            return listed >= c - 1;
        }
        case kChordNoMissesInRange:
            return WithMisses(detector, chord, true, 0, 0);
        case kChordOneShort:
            return WithMisses(detector, chord, false, 1, 0);
        case kChordOneMiss:
            return WithMisses(detector, chord, false, 0, 1);
        case kChordNoMisses:
            return WithMisses(detector, chord, false, 0, 0);
        case kChordPastPeaks: {
            int32_t found[kMaxFound];
            int32_t counts[kMaxFound];
            // One note may be missing over all the frames together: c = 4 asks for three different
            // chord notes.
            return PastPeaks(detector, chord, found, counts) >= c - 1;
        }
        case kChordMostPeaksInChord:
            // With five notes four peaks suffice (80), with four notes three do not (75).
            return PercentPeaksInChord(detector, chord) > 79.0f;
        default:
            return false;
    }
}

// Judges a chord by the attacks between `start` and `end` instead of by the current frame. There
// is no choice of kind: chords with c = 2 take the two-note test, all others the energy test at
// 100 percent.
bool TQNoteDetector::MatchChordInWindow(TQNoteDetector& detector, const int32_t notes[6],
                                        int32_t count, float start, float end, bool& anyNote,
                                        const TQRingingNotes* ringing, double* attackTime) {
    anyNote = false;
    const ChordNotes chord(detector, notes, count, ringing);
    if (chord.NoteCount() == 0) return false;
    for (int32_t i = 0; i < chord.NoteCount() && !anyNote; ++i)
        anyNote = CheckNoteInWindow(chord.Notes()[i], detector, 0, start, end, attackTime);
    if (chord.NoteCount() == 1) return anyNote;

    // Every frame that stands on an attack inside the window may show the
    // chord, and so may the frames just after it: a strum's strings reach
    // the peaks over its spread and wherever it falls against the hops, so
    // a later string may already have moved their attack on. Each is asked
    // alone and with the peaks of the strum's frames before it gathered.
    tov::ScopedLock guard(detector.GetFrameLock());
    const bool twoNotes = chord.C() == 2;
    // Index 0 is the newest stored frame, so the walk goes back in time and the latest attack that
    // shows the chord wins.
    for (int32_t k = 0; k < detector.GetHistoryCount(); ++k) {
        const TQNoteFrame& frame = detector.GetHistoryFrame(k);
        const double attack = AttackBehindFrame(k, detector);
        if (attack >= double(start) && attack <= double(end)) {
            // The newest stored frame from no later than the attack shows what rang already. If
            // the history does not reach back that far it stays null and no peaks are dropped.
            const TQNoteFrame* before = nullptr;
            for (int32_t j = k + 1; j < detector.GetHistoryCount() && before == nullptr; ++j)
                if (detector.GetHistoryFrame(j).gameTime <= attack)
                    before = &detector.GetHistoryFrame(j);
            TQNoteFrame gathered = frame;
            // Lower indices are newer, so this starts at the frame itself and moves on through at
            // most kStrumFrames later ones.
            for (int32_t j = k; j >= std::max(0, k - kStrumFrames); --j) {
                const TQNoteFrame& heard = detector.GetHistoryFrame(j);
                if (j < k && heard.startGameTime > attack + kStrumReach) break;
                // A copy, because DropRingingPeaks changes the frame it is given.
                TQNoteFrame struck = heard;
                if (j < k) GatherChordPeaks(gathered, heard);
                for (TQNoteFrame* asked : {&struck, &gathered}) {
                    // Before anything has been gathered both copies are the same, so asking the
                    // second would only repeat the test.
                    if (asked == &gathered && j == k) continue;
                    // Repeated for `gathered` on each pass, since every join brings in the later
                    // frame's peaks unfiltered.
                    if (before != nullptr) DropRingingPeaks(*asked, *before, chord);
                    const bool matched = twoNotes
                                             ? TwoNoteMatch(*asked, chord)
                                             : PeakEnergyMatch(detector, *asked, chord, 100.0f);
                    if (matched) {
                        if (attackTime != nullptr) *attackTime = attack;
                        return true;
                    }
                }
            }
        }
        // Checked after the frame has been asked, so the first frame from before the window still
        // gets its turn. With a start of 10.0 and frames at 10.02, 9.99 and 9.96, the one at 9.99
        // is asked and the one at 9.96 is not.
        if (frame.gameTime < double(start)) break;
    }
    return false;
}

bool MatchChordIfLoud(TQNoteDetector& detector, int32_t kind, const int32_t notes[6],
                      int32_t count, bool& anyNote) {
    // Set here as well, because the quiet case returns before MatchChord could clear it.
    anyNote = false;
    if (detector.IsQuiet(50.0f)) return false;
    return TQNoteDetector::MatchChord(detector, notes, count, kind, anyNote);
}

bool StrumOpenStrings(TQNoteDetector& detector, int32_t kind, const int32_t openNotes[6],
                      int32_t stringCount) {
    if (openNotes == nullptr) return false;
    int32_t notes[6];
    const int32_t count = std::clamp(stringCount, 0, 6);
    // Reads only the first `count` open notes, so the caller's array may be shorter than six when
    // `stringCount` is.
    for (int32_t i = 0; i < 6; ++i) notes[i] = i < count ? openNotes[i] : -1;
    bool anyNote = false;
    return MatchChordIfLoud(detector, kind, notes, count, anyNote);
}

// Looks up a chord measure by its exact name. An unknown name or a null argument gives -1, which
// chordRatio also returns for a quiet frame. All six notes are read, with -1 for strings not
// played.
float TQNoteDetector::GetChordProperty(const char* name, const int32_t notes[6]) {
    if (name == nullptr || notes == nullptr) return -1.0f;
    tov::ScopedLock guard(GetFrameLock());
    const ChordNotes chord(*this, notes, 6);
    if (std::strcmp(name, "numHighestPeaksInChord") == 0) {
        int32_t matched[kMaxFound];
        int32_t matchedCount = 0;
        // Unlike the match tests this walks without the range limit, so a foreign peak above or
        // below the chord ends the count too.
        return float(
            MatchedPeaks(*this, GetCurrentFrame(), chord, false, 100.0f, matched, matchedCount));
    }
    if (std::strcmp(name, "numChordPastPeaks") == 0) {
        int32_t found[kMaxFound];
        int32_t counts[kMaxFound];
        // Only the number of different notes is passed on; the notes and their counts are
        // discarded.
        return float(PastPeaks(*this, chord, found, counts));
    }
    if (std::strcmp(name, "percentPeaksInChord") == 0) return PercentPeaksInChord(*this, chord);
    if (std::strcmp(name, "chordRatio") == 0) return ChordRatio(*this, chord);
    if (std::strcmp(name, "weightedScore") == 0) return WeightedScore(*this, chord);
    if (std::strcmp(name, "weightedScore2") == 0) return WeightedScore2(*this, chord);
    if (std::strcmp(name, "chordPeakPurity") == 0) return ChordPeakPurity(*this, chord);
    return -1.0f;
}
