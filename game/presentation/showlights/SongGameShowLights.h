// The song game as the show lights read it: its beat period, the phrase
// iteration current at its song time and the chart's section holding it.
//
// Main thread only.
#pragma once

#include "game/presentation/showlights/ShowLightsSystem.h"

class TQGame_PlaySong;

class TQSongGameShowLights : public ITQShowLightsGame {
public:
    // The game outlives the adapter's use; null answers "no chart".
    void SetGame(const TQGame_PlaySong* game) { m_game = game; }
    const TQGame_PlaySong* GetGame() const { return m_game; }

    float GetBeatPeriod() const override;
    int32_t GetCurrentMarkerIndex() const override;
    bool FindPhraseIterationAt(int32_t marker, int32_t& section) const override;
    tov::utf8string GetSectionName(int32_t section) const override;

private:
    const TQGame_PlaySong* m_game = nullptr;
};
