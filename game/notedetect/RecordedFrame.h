// One analysis block as recordings store it (".transdata" files are the
// plain sequence of these records, no header): little-endian, 19656 bytes,
// offsets checked below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/notedetect/NoteFrame.h"

struct TQRecordedFrame {
    static constexpr int32_t kSpectrumNotes = 129;
    static constexpr int32_t kSamples = 2048;

    uint8_t longWindow;                       // 1 when the window exceeds 2048 samples (bass)
    uint8_t padding1[3];
    float inputTime;                          // the host's input time, seconds
    float gameTime;                           // the session's game time, seconds
    float salience[kSpectrumNotes];           // the spectrum the peak step read
    float averagedSalience[kSpectrumNotes];
    float summedSalience[kSpectrumNotes];
    float samples[kSamples];                  // the newest 2048 samples of the window
    uint8_t reserved[8192];                   // zero
    TQNoteFrame frame;                        // the detector's current frame

    // The initial state: zero bytes and a reset frame.
    void Clear() {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        frame.Reset();
    }
};

static_assert(sizeof(TQRecordedFrame) == 19656, "recordings hold 19656-byte records");
static_assert(offsetof(TQRecordedFrame, inputTime) == 4);
static_assert(offsetof(TQRecordedFrame, gameTime) == 8);
static_assert(offsetof(TQRecordedFrame, salience) == 12);
static_assert(offsetof(TQRecordedFrame, averagedSalience) == 528);
static_assert(offsetof(TQRecordedFrame, summedSalience) == 1044);
static_assert(offsetof(TQRecordedFrame, samples) == 1560);
static_assert(offsetof(TQRecordedFrame, reserved) == 9752);
static_assert(offsetof(TQRecordedFrame, frame) == 17944);
