/*
 * Turns a chart note or a bare time into a gem whose windows the judge compares with the song
 * time, and keeps the active gems in reusable slots. Init or InitOther must run before Add, which
 * numbers a gem by the kind flags they set. A gem points to its chart note rather than copying it,
 * so the note must outlive the gem.
 */
#include "game/play/NoteGem.h"

#include "game/notedetect/NoteMapping.h"

void TQGem::Init(const TQChartNote& note, const TQGemWindowOffsets& offsets, int32_t tuningCode,
                 int32_t guitarClass, bool octaveUp) {
    noteRecord = &note;
    noteTime = note.time;
    isChord = note.chordTemplate >= 0;
    isSingleNote = !isChord;
    isOtherGem = false;
    fret = note.fret;
    isOpenString = note.fret == 0;
    instrumentClass = guitarClass;
    bassOctaveUp = octaveUp;
    expectedNote = isSingleNote ? MidiOf(guitarClass, note.string, note.fret, tuningCode) : -1;
    if (isChord) {
        earlyOffset = offsets.chordEarly;
        lateOffset = offsets.chordLate;
    } else {
        earlyOffset = offsets.singleEarly;
        lateOffset = offsets.singleLate;
        if (note.string == 0 && note.fret == 0) lateOffset += offsets.openLowStringLate;
    }
    const float sustain = note.sustain;
    // Bends and slides are judged over their whole length.
    const bool judgedToEnd = note.bend != 0 || note.slideTarget != -1;
    // With the default offsets, a note at 10.0 with sustain 2.0 has its window from 9.85 to 12.15.
    // Detection and expiry end at 10.15 for a plain sustain, but at 12.15 for a bend or slide.
    windowOpenTime = detectOpenTime = noteTime + earlyOffset;
    windowCloseTime = noteTime + lateOffset + sustain;
    detectCloseTime = expireTime = noteTime + lateOffset + (judgedToEnd ? sustain : 0.0f);
    holdUntilTime = noteTime;
}

void TQGem::InitOther(float time, float early, float late) {
    noteRecord = nullptr;
    noteTime = time;
    isSingleNote = isChord = false;
    isOtherGem = true;
    earlyOffset = early;
    lateOffset = late;
    windowOpenTime = detectOpenTime = time + early;
    windowCloseTime = detectCloseTime = expireTime = time + late;
    holdUntilTime = time;
}

TQGem* TQNoteList::Add(std::unique_ptr<TQGem> gem) {
    if (gem->IsJudgeable()) gem->sequenceNumber = m_sequence++;
    for (auto& slot : m_slots) {
        if (slot == nullptr) {
            slot = std::move(gem);
            return slot.get();
        }
    }
    m_slots.push_back(std::move(gem));
    return m_slots.back().get();
}

size_t TQNoteList::LiveCount() const {
    size_t count = 0;
    for (const auto& slot : m_slots) count += slot != nullptr ? 1 : 0;
    return count;
}
