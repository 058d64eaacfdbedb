// The plain song mode.
#include "game/play/SongFlowGame.h"

#include "game/play/GameRegistry.h"

namespace {

TQGame* MakeFlowGame() {
    return new TQGame_PlaySong_Flow();
}

}  // namespace

TQGame_PlaySong_Flow::TQGame_PlaySong_Flow(uint16_t playerNumber)
    : TQGame_PlaySong(playerNumber) {}

TQGame_PlaySong_Flow::~TQGame_PlaySong_Flow() = default;

bool TQGame_PlaySong_Flow::Register() {
    return TQRegisterGameType("TQGame_PlaySong_Flow", &MakeFlowGame);
}

bool TQGame_PlaySong_Flow::RefreshArrangement() {
    const bool allowed = TQGame_PlaySong::RefreshArrangement();
    if (!LoadArrangement()) return false;
    return allowed;
}

void TQGame_PlaySong_Flow::OnSongStart() {
    TQGame_PlaySong::OnSongStart();
    // A full play is kept: its hits and progress go into a replay.
    if (GetChart() != nullptr) SetReplayRecording(true);
}

int32_t TQGame_PlaySong_Flow::UpdateSong() {
    if (GetChart() == nullptr || !HasJudgingRoad()) return TQGame_PlaySong::UpdateSong();
    if (!IsFrozen()) {
        SyncSongTime();
        FindBeats(m_songTime);
    }
    UpdateNoteRoad(TQJudgeStyle::kTimed);
    if (IsSongFinished()) return kDone;
    return TQGame_PlaySong::UpdateSong();
}
