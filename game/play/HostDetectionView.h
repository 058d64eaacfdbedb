// The note queries' view of the real note detection: each call finds the
// matcher or the detector of the host that serves the input code
// (TQNoteDetectionHost::FromInputID) and asks it. The session installs one
// for its lifetime; without the host array every call answers as a host
// without audio would.
//
// Main thread only. The matcher and the detector take their own locks
// against the detection thread, so a call sees whole records and frames.
#pragma once

#include "game/play/NoteDetectionView.h"

class TQHostDetectionView : public INoteDetectionView {
public:
    int32_t AddNoteRecord(int32_t inputCode, const TQNoteQueryRecord& record) override;
    void ResetNoteRecord(int32_t inputCode, int32_t record) override;
    bool IsRecordActive(int32_t inputCode, int32_t record) override;
    // The record's technique was carried out (a bend reached its target, a
    // slide its target fret).
    bool GetTechniqueFlag(int32_t inputCode, int32_t record) override;
    // The record's technique was seen (a slide started, a sustain or
    // tremolo note attacked in its window).
    bool GetFlagB(int32_t inputCode, int32_t record) override;

    // The highest level the detector measured since its start, in dB.
    float GetLevel(int32_t inputCode) override;
    // The current frame's loudness in percent of the detector's range.
    float GetLoudness(int32_t inputCode) override;
    // The chord by peak energy; in single-note mode any one of its notes
    // attacked in the current frame is enough.
    bool MatchChord(int32_t inputCode, const int32_t notes[6], bool singleNoteMode, float start,
                    float end, const TQRingingNotes& ringing) override;
    // The natural harmonic of the string and fret rising now.
    bool IsPitchDetected(int32_t inputCode, int32_t fret, int32_t string) override;
    bool IsPalmMuteDetected(int32_t inputCode, int32_t expectedNote) override;
    bool CheckNoteInWindow(int32_t inputCode, int32_t expectedNote, int32_t sequenceNumber,
                           float start, float end) override;
    bool IsSlapOrPluckDetected(int32_t inputCode, int32_t string, int32_t expectedNote) override;
    bool HeardAttackInWindow(int32_t inputCode, float start, float end) override;

    // The game time of the newest analysed frame; -1 before the first.
    double GetAnalysisClock(int32_t inputCode) override;
    double GetMatchedAttackTime(int32_t inputCode) override;
    float GetTechniqueQuality(int32_t inputCode, int32_t record) override;
    int32_t GetTremoloCount(int32_t inputCode, int32_t record) override;
    float GetTechniqueIntensity(int32_t inputCode, int32_t record) override;
    float GetBendProgress(int32_t inputCode, int32_t record) override;
    int32_t GetHeardNote(int32_t inputCode) override;
    // The current frame's loudness in percent.
    float GetChordStrength(int32_t inputCode) override;
    float GetInputGain(int32_t inputCode) override;

private:
    double m_matchedAttack = -1.0;  // of the latest window test, whatever its input
};
