// The session's side of the input calibration play.
#include "Application/Win32/session/inputs/SessionCalibration.h"

#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/music/MusicService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModel.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"

// Answers the calibration play for player 1 alone, passing its questions to an input selection
// adapter built on the same session. ShowDialog keeps the handle of the dialog it opens and
// GetDialogAnswer reads that handle, so until a dialog has been shown the answer stays open. The
// request to leave travels as an event sent through the music manager entity.
TQSessionCalibration::TQSessionCalibration(TQMusicService& session)
    : m_session(session), m_services(session) {}

int32_t TQSessionCalibration::FindPlayerSlot(int32_t playerIndex) {
    if (playerIndex != 0) return -1;
    // The slots are refreshed before the search, so the code is looked up in the current table.
    m_services.RefreshInputSlots();
    const int32_t slot = m_session.GetPlayerInputs().FindSlotByCode(kPlayerCode);
    return slot >= 0 && slot < TQPlayerInputs::kSlotCount ? slot : -1;
}

void TQSessionCalibration::StartDetection(int32_t, int32_t) {
    // The slot holds player 1's code; its host detects in the player's mode.
    m_services.StartDetection(kPlayerCode, 0);
}

TQDialogAnswer TQSessionCalibration::GetDialogAnswer() {
    if (m_dialog == nullptr) return kDialogOpen;
    // Refusal is tested before acceptance, so a handle that reported both would count as
    // cancelled.
    if (m_dialog->IsCancel() || m_dialog->IsNo()) return kDialogCancelled;
    if (m_dialog->IsOK() || m_dialog->IsYes()) return kDialogAccepted;
    return kDialogOpen;
}

void TQSessionCalibration::RaiseExitGame() {
    tun::Entity* manager = m_session.GetMusicManagerEntity();
    if (manager == nullptr) return;
    tov::DataStreamPtr arguments(new tov::DataStream(16));
    arguments->WriteUInt64(manager->GetID());
    arguments->WriteUInt8(1);
    const tun::FlatModel* model = manager->GetModel();
    if (manager->SendEvent(manager->GetID(), model != nullptr ? model->GetName() : tov::utf8string(),
                           "ExitGame", arguments, tov::utf8string(), 0.0) == 0)
        TOV_LOG(tov::kLogErr2, "calibration: ExitGame not sent");
}
