// The frame record of one analysed block. Recordings store it byte for byte,
// so its layout is fixed: little-endian, 1712 bytes, offsets checked below.
#pragma once

#include <cstddef>
#include <cstdint>

// Defines the fixed record that carries one block's analysis from the detector to its readers and
// into recordings. Lists are fixed arrays, each followed by a count of the slots in use, so the
// record holds no pointers and can be copied as plain bytes. Padding is spelled out as named
// fields, and the assertions at the end stop the build if a checked offset or the total size
// moves. The note matcher reads copies of this record to judge what was played.
struct TQNotePair {
    int32_t note;
    float level;
};

// Has the size of TQNotePair, but the note here is a float, so the two cannot stand in for each
// other in the stored bytes.
struct TQAcfPeak {
    float note;  // fractional MIDI note
    float value;
};

struct TQNoteFrame {
    // Sets the size of five note-pair or ACF lists. Changing it moves the fields behind them:
    // peaks starts at 24 and takes 10 * 8 bytes, which puts peakCount at 104.
    static constexpr int32_t kMaxPeaks = 10;
    static constexpr int32_t kMaxSalienceList = 128;

    uint8_t reserved0;
    uint8_t reserved1;
    uint8_t padding2[2];
    float tuningPitch;
    float tuningPitchCopy;
    int32_t stableNote;
    int32_t longStableNote;
    int32_t loudestNote;
    TQNotePair peaks[kMaxPeaks];
    int32_t peakCount;
    TQNotePair peakHistory[kMaxPeaks];
    int32_t peakHistoryCount;
    // 128 pairs of 8 bytes take 1024 bytes, so the list runs from offset 192 to its count at 1216.
    TQNotePair salienceList[kMaxSalienceList];
    int32_t salienceListCount;
    TQNotePair risingPeaks[kMaxPeaks];
    int32_t risingPeakCount;
    TQNotePair chordPeaks[kMaxPeaks];
    int32_t chordPeakCount;
    TQAcfPeak acfPeaks[kMaxPeaks];
    int32_t acfPeakCount;
    // -1 after Reset. The matcher's hold test compares this field with the expected note, or with
    // the range a bend or slide may cover.
    int32_t sustainNote;
    int32_t stableSustainNote;
    uint8_t spectrumPitch;
    uint8_t padding1481[3];
    float quickTuningPitch;
    uint8_t isSustaining;
    // Fills offsets 1489 to 1495 so that the double after it starts at 1496, a multiple of 8.
    uint8_t padding1489[7];
    // With `onset`: the game time of the attack that raised it, placed
    // within the window that heard it; -1 without.
    double attackTime;
    uint8_t padding1504[28];
    int32_t reserved1532;
    float peakAmplitude;
    float reserved1540;
    float rms;
    float volume;
    float reserved1552;
    float maxSalience;
    float reserved1560;
    float meanSalience;
    float salienceFlux;
    float acpPurity;
    int32_t reserved1576;
    int32_t maxSalienceNote;
    double gameTime;
    double centreTime;
    double inputTime;
    double startGameTime;
    double startInputTime;
    int32_t frameId;
    float reserved1628;
    float volPercent;
    float volPercentAboveFloor;
    // -1 means no note. Classification gathers this field from past frames to find out what was
    // played.
    int32_t geeseNote;
    uint8_t manyStrongPeaks;
    uint8_t severalStrongPeaks;
    uint8_t padding1646[2];
    float quarterPeaks[4];
    float leastQuarterPeak;
    uint8_t purePitch;
    uint8_t onset;
    uint8_t reserved1670;
    uint8_t padding1671;
    float reserved1672;
    float complexDistance;
    float reserved1680;
    float cdStddev;
    uint8_t snOnset;
    uint8_t padding1689[3];
    float cdThresh;
    float tremoloCount;
    float volumePercentSideways;
    uint8_t bassAttack;
    // Brings the end from 1705 to 1712, a multiple of 8, so the compiler adds no unnamed tail
    // padding.
    uint8_t padding1705[7];

    // The initial values of a fresh frame; unused list slots are zeroed.
    void Reset();
    bool HasPeak(int32_t note) const;
    bool HasRisingPeak(int32_t note) const;
    // The level of the note among `peaks`, 0 when absent.
    float PeakLevel(int32_t note) const;
    // The first peak is rising: its averaged earlier salience is below its
    // current salience.
    bool FirstPeakRising() const {
        // Both counts are tested first because an empty slot holds level 0 and would look like a
        // real value. Levels 0.3 before and 0.5 now give true; equal levels give false. The note
        // numbers of the two entries are not compared.
        return peakCount > 0 && peakHistoryCount > 0 && peakHistory[0].level < peaks[0].level;
    }
};

static_assert(sizeof(TQNoteFrame) == 1712, "recordings hold 1712-byte frames");
// The size check alone would not notice two fields of equal size trading places, so offsets are
// pinned as well. A new field has to come out of reserved or padding bytes to keep these true.
static_assert(offsetof(TQNoteFrame, tuningPitch) == 4);
static_assert(offsetof(TQNoteFrame, peaks) == 24);
static_assert(offsetof(TQNoteFrame, peakCount) == 104);
static_assert(offsetof(TQNoteFrame, salienceList) == 192);
static_assert(offsetof(TQNoteFrame, salienceListCount) == 1216);
static_assert(offsetof(TQNoteFrame, risingPeaks) == 1220);
static_assert(offsetof(TQNoteFrame, chordPeaks) == 1304);
static_assert(offsetof(TQNoteFrame, acfPeaks) == 1388);
static_assert(offsetof(TQNoteFrame, sustainNote) == 1472);
static_assert(offsetof(TQNoteFrame, spectrumPitch) == 1480);
static_assert(offsetof(TQNoteFrame, quickTuningPitch) == 1484);
static_assert(offsetof(TQNoteFrame, isSustaining) == 1488);
static_assert(offsetof(TQNoteFrame, attackTime) == 1496);
static_assert(offsetof(TQNoteFrame, reserved1532) == 1532);
static_assert(offsetof(TQNoteFrame, peakAmplitude) == 1536);
static_assert(offsetof(TQNoteFrame, volume) == 1548);
static_assert(offsetof(TQNoteFrame, maxSalienceNote) == 1580);
static_assert(offsetof(TQNoteFrame, gameTime) == 1584);
static_assert(offsetof(TQNoteFrame, startInputTime) == 1616);
static_assert(offsetof(TQNoteFrame, frameId) == 1624);
static_assert(offsetof(TQNoteFrame, volPercent) == 1632);
static_assert(offsetof(TQNoteFrame, geeseNote) == 1640);
static_assert(offsetof(TQNoteFrame, manyStrongPeaks) == 1644);
static_assert(offsetof(TQNoteFrame, quarterPeaks) == 1648);
static_assert(offsetof(TQNoteFrame, leastQuarterPeak) == 1664);
static_assert(offsetof(TQNoteFrame, onset) == 1669);
static_assert(offsetof(TQNoteFrame, complexDistance) == 1676);
static_assert(offsetof(TQNoteFrame, cdStddev) == 1684);
static_assert(offsetof(TQNoteFrame, snOnset) == 1688);
static_assert(offsetof(TQNoteFrame, cdThresh) == 1692);
static_assert(offsetof(TQNoteFrame, tremoloCount) == 1696);
static_assert(offsetof(TQNoteFrame, volumePercentSideways) == 1700);
static_assert(offsetof(TQNoteFrame, bassAttack) == 1704);
