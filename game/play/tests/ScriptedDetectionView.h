// A note-detection view for tests: the matcher is a table of records whose
// flags the test sets, the detector answers what the test scripts, and every
// call is recorded.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "game/play/NoteDetectionView.h"

// Takes the place of the global detection view for as long as it lives: building it registers it,
// destroying it leaves no view at all. Since the destructor clears the registration without
// looking at who holds it, two of these must not overlap in one test.
class ScriptedDetectionView : public INoteDetectionView {
public:
    ScriptedDetectionView() { SetNoteDetectionView(this); }
    ~ScriptedDetectionView() override { SetNoteDetectionView(nullptr); }
    // A copy would clear the registration of the first one when it is destroyed, so copying is
    // ruled out.
    ScriptedDetectionView(const ScriptedDetectionView&) = delete;
    ScriptedDetectionView& operator=(const ScriptedDetectionView&) = delete;

    struct Record {
        TQNoteQueryRecord fields;
        int32_t inputCode = 5;
        bool active = true;
        bool techniqueFlag = false;
        bool flagB = false;
    };

    // The handle given out is the index in records. Nothing here erases a record, so a handle
    // stays good after a reset, but an append may move the records: reach one through its index
    // again after each add instead of keeping a reference. A full table answers -1 and stores
    // nothing.
    int32_t AddNoteRecord(int32_t inputCode, const TQNoteQueryRecord& record) override {
        if (full) return -1;
        records.push_back({record, inputCode});
        return int32_t(records.size()) - 1;
    }
    // The handle is noted even when it names no record, so a test can see stray resets. A known
    // record only turns inactive and keeps its slot and flags.
    void ResetNoteRecord(int32_t inputCode, int32_t record) override {
        resets.push_back(record);
        if (Valid(record)) records[size_t(record)].active = false;
    }
    bool IsRecordActive(int32_t, int32_t record) override {
        return Valid(record) && records[size_t(record)].active;
    }
    // Unlike GetFlagB below, this can still answer true for a record that was reset, because the
    // active flag is not asked.
    bool GetTechniqueFlag(int32_t, int32_t record) override {
        return Valid(record) && records[size_t(record)].techniqueFlag;
    }
    bool GetFlagB(int32_t, int32_t record) override {
        return Valid(record) && records[size_t(record)].active && records[size_t(record)].flagB;
    }

    float GetLevel(int32_t) override { return level; }
    float GetLoudness(int32_t) override { return loudness; }
    bool MatchChord(int32_t inputCode, const int32_t notes[6], bool singleNoteMode, float start,
                    float end, const TQRingingNotes& ringing) override {
        // Only the latest question is kept here; calls shows how often it was asked. notes must
        // hold six values, since all six are copied.
        chordWindowAsked = {start, end};
        ringingAsked = ringing;
        calls.push_back("MatchChord");
        std::copy(notes, notes + 6, chordAsked.begin());
        singleNoteAsked = singleNoteMode;
        return chordHeard;
    }
    bool IsPitchDetected(int32_t, int32_t fret, int32_t string) override {
        calls.push_back("IsPitchDetected");
        return pitchHeard;
    }
    bool IsPalmMuteDetected(int32_t, int32_t) override {
        calls.push_back("IsPalmMuteDetected");
        return palmMuteHeard;
    }
    bool CheckNoteInWindow(int32_t, int32_t, int32_t sequence, float start, float end) override {
        calls.push_back("CheckNoteInWindow");
        windowAsked = {start, end};
        return noteHeard;
    }
    bool IsSlapOrPluckDetected(int32_t, int32_t, int32_t) override {
        calls.push_back("IsSlapOrPluckDetected");
        return slapHeard;
    }
    // Shares windowAsked with CheckNoteInWindow, so the later of the two calls decides what a test
    // reads there. It adds no entry to calls.
    bool HeardAttackInWindow(int32_t, float start, float end) override {
        windowAsked = {start, end};
        return attackHeard;
    }

    double GetAnalysisClock(int32_t) override { return analysisClock; }
    double GetMatchedAttackTime(int32_t) override { return matchedAttack; }
    void MarkRecordJudged(int32_t, int32_t record) override { judgedMarks.push_back(record); }
    int32_t GetHeardNote(int32_t) override { return heardNote; }
    float GetChordStrength(int32_t) override { return chordStrength; }
    float GetInputGain(int32_t) override { return inputGain; }
    float GetTechniqueQuality(int32_t, int32_t record) override {
        return Valid(record) && records[size_t(record)].active ? techniqueQuality : -1.0f;
    }

    bool full = false;
    float inputGain = -1.0f;
    double analysisClock = -1.0;
    double matchedAttack = -1.0;  // what every window test that answers true stood on
    int32_t heardNote = -1;
    float chordStrength = 0.0f;
    float techniqueQuality = 0.5f;
    std::vector<int32_t> judgedMarks;
    float level = -20.0f;
    float loudness = 80.0f;
    bool chordHeard = true;
    bool pitchHeard = true;
    bool palmMuteHeard = true;
    bool noteHeard = true;
    bool slapHeard = true;
    bool attackHeard = true;  // an attack in the window the technique tests ask about

    std::vector<Record> records;
    std::vector<int32_t> resets;
    std::vector<std::string> calls;
    std::array<int32_t, 6> chordAsked{};
    std::array<float, 2> chordWindowAsked{-1.0f, -1.0f};
    TQRingingNotes ringingAsked;
    bool singleNoteAsked = false;
    std::pair<float, float> windowAsked{};

private:
    // Keeps -1, the handle of a full table, and any index past the end away from records.
    bool Valid(int32_t record) const { return record >= 0 && size_t(record) < records.size(); }
};
