// The riff leveller: the section climbs the difficulty levels. A good
// attempt (accuracy of at least 0.9 and one phrase iteration without a
// miss) raises every iteration of the section one level; a poor one costs
// one of the attempts; too many misses stop an attempt early. The
// challenge ends when the section is mastered or the attempts are used up.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/RiffActions.h"
#include "game/play/RiffGame.h"

class TQGame_PlaySong_Riff_Leveller : public TQGame_PlaySong_Riff {
public:
    // Accuracy above the single-precision 0.9 passes (exactly 0.9 does).
    static constexpr double kPassAccuracy = 0.89999997615814208984375;

    TQGame_PlaySong_Riff_Leveller();

    // ---- TQGame_PlaySong_Riff
    void UpdatePresentation() override;
    bool PrepareSession() override;
    void OnGameStart() override;
    void OnGameEnd() override;
    void OnSongStart() override;
    int32_t UpdateSong() override;
    void OnPresentOutroEnd() override;
    bool DestroyHelper(JSONObject* object) override;
    TQRiffAction& RiffAction() override { return m_action; }
    void SetLevel(uint32_t level) override;
    // The best levels reached back as the current ones, applied.
    void RestoreLevels() override;

    // Chooses the section and lays its levels on the song; `resetBest`
    // forgets the best levels reached.
    void SetupSection(bool resetBest);

    // ---- Reading
    bool HasResult() const { return m_hasResult; }
    bool LastAttemptSucceeded() const { return m_lastSuccess; }
    int32_t GetMasteryAtFirstStart() const { return m_masteryAtFirstStart; }
    TQRiffLevellerAction& GetAction() { return m_action; }

protected:
    // The end of an attempt: true when the attempt starts over.
    bool EndAttempt();

private:
    bool AttemptSucceeded() const;
    void MarkRecommendation();
    int32_t BestMastery() const;

    bool m_setupDone = false;
    bool m_recommendationMarked = false;
    bool m_hasResult = false;
    bool m_introSent = false;
    bool m_lastSuccess = false;  // the success rule held for the last judged attempt
    float m_maxMisses = 0.0f;
    float m_maxHits = 0.0f;
    int32_t m_masteryAtStart = -1;
    int32_t m_masteryAtFirstStart = -1;
    int32_t m_lastIteration = -1;
    float m_missesAtIteration = 0.0f;
    float m_hitsAtIteration = 0.0f;
    float m_cleanIteration = 0.0f;  // 100 once an iteration ended without a miss and with a hit
    TQRiffLevellerAction m_action;
};
