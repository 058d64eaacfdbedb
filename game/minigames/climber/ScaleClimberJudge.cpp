// The scale climber's judge.
#include "game/minigames/climber/ScaleClimberJudge.h"

#include "game/minigames/climber/ScaleClimberStage.h"
#include "tov/Math/Random.h"

namespace {

// The fret a MIDI note gives on a string, or -1 off the instrument.
int32_t FretOn(int32_t note, uint16_t string, const std::array<int32_t, 6>& openNotes) {
    // The string is unsigned, so this one test keeps the index inside the array. With an open note
    // of 40, note 45 gives fret 5.
    if (string >= openNotes.size()) return -1;
    return note - openNotes[string];
}

}  // namespace

// Sets `decision`, and `target` where the case calls for it, from random draws, a heard note or
// the auto run. `target` keeps its earlier value through kNone and kScaleNote.
void ScaleClimberJudge::Judge(const Frame& frame, ScaleClimberStage& stage) {
    static const std::vector<int32_t> kNoCandidates;
    const std::vector<int32_t>& candidates =
        frame.candidates != nullptr ? *frame.candidates : kNoCandidates;
    int32_t made = kNone;
    if (frame.attract && frame.listening) {
        if (!candidates.empty()) {
            // One draw per call is split into bands: 2% second candidate (the first if alone), 3%
            // first, 1% scale note, 2% wrong note, and otherwise no decision. A draw of 0.03 jumps
            // to candidates[0].
            const float x = tov::RandomUnit();
            if (x < 0.02f) {
                target = candidates.size() > 1 ? candidates[1] : candidates[0];
                made = kJump;
            } else if (x < 0.05f) {
                target = candidates[0];
                made = kJump;
            } else if (x < 0.06f) {
                made = kScaleNote;
            } else if (x < 0.08f) {
                target = -1;
                made = kWrongNote;
            }
        }
        decision = made;
    } else {
        // Queued before the listening test, so a note played while not listening is kept for a
        // later call. A full queue drops the new note.
        if (frame.heardNote != -1 && int32_t(queue.size()) < bufferSize) {
            queue.push_back(frame.heardNote);
        }
        if (!frame.listening) {
            decision = kNone;
            return;
        }
        // The oldest queued note goes first; the heard note is used directly only when nothing
        // could be queued, as with a bufferSize of 0.
        int32_t note = frame.heardNote;
        if (!queue.empty()) {
            note = queue.front();
            queue.pop_front();
        }
        decision = kNone;
        if (note != -1) JudgeNote(note, frame, stage);
    }
    // Reached only while listening, and replaces whatever was decided above. Without candidates,
    // it jumps only if the next id is the end platform.
    if (frame.autoRun) {
        if (candidates.empty()) {
            const ScaleClimberPlatform* next = stage.FindPlatformById(frame.currentPlatform + 1);
            if (next != nullptr && next->endPlatform) {
                target = frame.currentPlatform + 1;
                decision = kJump;
            }
        } else {
            target = candidates[0];
            decision = kJump;
        }
    }
}

void ScaleClimberJudge::JudgeNote(int32_t note, const Frame& frame, ScaleClimberStage& stage) {
    bool matched = false;
    if (frame.candidates != nullptr) {
        for (int32_t id : *frame.candidates) {
            const ScaleClimberPlatform* platform = stage.FindPlatformById(id);
            if (platform == nullptr) continue;
            // Compared per string, as one note can lie on several: with open notes 40 and 45, note
            // 50 is fret 10 or fret 5.
            if (FretOn(note, platform->desc.string, frame.openNotes) ==
                int32_t(platform->desc.fret)) {
                target = id;  // the last match wins
                matched = true;
            }
        }
    }
    if (matched) {
        decision = kJump;
    } else {
        bool inScale = false;
        if (frame.validNotes != nullptr) {
            for (const ScaleClimberNote& valid : *frame.validNotes) {
                if (FretOn(note, valid.string, frame.openNotes) == int32_t(valid.fret)) {
                    inScale = true;
                    break;
                }
            }
        }
        if (inScale) {
            decision = kScaleNote;
        } else {
            // Clears the target so that no platform from an earlier jump stays selected.
            target = -1;
            decision = kWrongNote;
        }
    }
    // Any judged note, right or wrong, discards the rest: of three queued notes, the first decides
    // and the other two are dropped.
    queue.clear();
}
