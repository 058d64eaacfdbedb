// The riff free speed: the section at its current levels, judged by the
// waiting judge that holds the song at an unplayed note. Every moment the
// song stands frozen costs speed; an attempt that ends below 100 % costs an
// attempt and starts over at 100 %. The challenge ends at full speed or
// when the attempts are used up.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/RiffActions.h"
#include "game/play/RiffGame.h"

class TQGame_PlaySong_Riff_FreeSpeed : public TQGame_PlaySong_Riff {
public:
    TQGame_PlaySong_Riff_FreeSpeed();

    // ---- TQGame_PlaySong_Riff
    void UpdatePresentation() override;
    bool QueryB() override;
    void Pause() override;
    void Resume() override;
    void FreezeSongAudio(bool post) override;
    void UnfreezeSongAudio(bool post) override;
    void OnGameStart() override;
    void OnGameEnd() override;
    void OnSongStart() override;
    int32_t UpdateSong() override;
    void OnPresentOutroEnd() override;
    bool DestroyHelper(JSONObject* object) override;
    TQRiffAction& RiffAction() override { return m_action; }
    void SetLevel(uint32_t level) override;

    void SetupSection(bool resetBest);

    // ---- Reading
    const TQRiffSpeedDrop& GetSpeedDrop() const { return m_speedDrop; }
    float GetBestSpeed() const { return m_bestSpeed; }
    TQRiffFreeSpeedAction& GetAction() { return m_action; }

protected:
    // The end of an attempt: true when the attempt starts over.
    bool EndAttempt();
    TQRiffSpeedDrop m_speedDrop;

private:
    bool IsFullSpeed() const { return m_speedDrop.speed == 100.0f; }

    float m_bestSpeed = 0.0f;
    TQRiffFreeSpeedAction m_action;
};
