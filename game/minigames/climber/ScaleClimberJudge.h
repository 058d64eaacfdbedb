// The scale climber's judge: the queue of notes the player played and not
// yet judged, and the once-a-frame decision whether the runner jumps to a
// candidate platform, played another note of the scale, or a wrong note.
// Notes are queued in every play frame, also while the runner is in the
// air, and judged only while the game listens. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "game/minigames/climber/ScaleClimberConfig.h"

class ScaleClimberStage;

class ScaleClimberJudge {
public:
    enum Decision : int32_t { kNone = 0, kJump = 1, kScaleNote = 2, kWrongNote = 3 };

    // What one frame of judging looks at.
    struct Frame {
        bool attract = false;
        bool listening = false;
        bool autoRun = false;
        int32_t heardNote = -1;  // what the detector found this frame, -1 nothing
        int32_t currentPlatform = -1;
        const std::vector<int32_t>* candidates = nullptr;
        // The notes of the selected scale in the selected key.
        const std::vector<ScaleClimberNote>* validNotes = nullptr;
        // Open-string MIDI notes of the player's instrument, low string first.
        std::array<int32_t, 6> openNotes{40, 45, 50, 55, 59, 64};
    };

    // The decision and the target for the frame (target -1 for none).
    void Judge(const Frame& frame, ScaleClimberStage& stage);
    void ClearQueue() { queue.clear(); }

    int32_t bufferSize = 8;  // the stage's PlayedNoteBufferSize
    std::deque<int32_t> queue;
    int32_t decision = kNone;
    int32_t target = -1;

private:
    void JudgeNote(int32_t note, const Frame& frame, ScaleClimberStage& stage);
};
