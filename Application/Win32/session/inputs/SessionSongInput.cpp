// The song game's player input over the session's hosts and capture slots.
#include "Application/Win32/session/inputs/SessionSongInput.h"

#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "audio/input/SoundInputMgr.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"

// Drives the note-detection hosts for a song, by input code for one input or by index for all of
// them, and answers questions about slots and levels. Each method that touches hosts or detectors
// asks HostsExist first and, without hosts, does nothing or returns false.
void TQSessionSongInput::StartDetection(int32_t inputCode, int32_t instrumentMode,
                                        int32_t tuningCode) {
    if (!TQNoteDetectionHost::HostsExist()) return;
    TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(inputCode);
    if (host == nullptr) return;
    // The expected notes of the chart follow its tuning; the start itself
    // clears the host's song times.
    host->SetTuningCode(tuningCode);
    host->Start(instrumentMode);
}

void TQSessionSongInput::StopDetection(int32_t inputCode) {
    if (!TQNoteDetectionHost::HostsExist()) return;
    if (TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(inputCode)) host->Stop();
}

void TQSessionSongInput::RefreshInputSlots() {
    TQRefreshPlayerInputSlots();
}

int32_t TQSessionSongInput::FindSlotByCode(int32_t inputCode) {
    return TQFindInputSlotByCode(inputCode);
}

bool TQSessionSongInput::IsInputDevicePresent(int32_t slot) {
    // The range is checked first, so the manager is only asked about indexes from 0 to kSlotCount
    // - 1.
    return slot >= 0 && slot < TQPlayerInputs::kSlotCount &&
           SoundInputMgr::GetInstance().GetSlotDevice(slot) != nullptr;
}

void TQSessionSongInput::StopAllDetection() {
    if (!TQNoteDetectionHost::HostsExist()) return;
    // Hosts are walked by index and not by input code, so a host is stopped whichever code it
    // serves; indexes without a host are skipped.
    for (int32_t index = 0; index < TQPlayerInputs::kSlotCount; ++index)
        if (TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(index)) host->Stop();
}

void TQSessionSongInput::ClearTunerFlags() {
    if (!TQNoteDetectionHost::HostsExist()) return;
    for (int32_t index = 0; index < TQPlayerInputs::kSlotCount; ++index)
        if (TQNoteDetectionHost* host = TQNoteDetectionHost::GetByIndex(index))
            host->SetTunerFeed(false);
}

// The level is written only when the result is true; on false the caller's variable keeps its old
// value.
bool TQSessionSongInput::ReadInputLevel(int32_t inputCode, float& level) {
    if (!TQNoteDetectionHost::HostsExist()) return false;
    TQNoteDetector* detector = TQNoteDetector::FromInputID(inputCode);
    if (detector == nullptr) return false;
    level = detector->GetVolumePercentAboveFloor();
    return true;
}
