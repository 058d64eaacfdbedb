// The song game's answers to the show lights.
#include "game/presentation/showlights/SongGameShowLights.h"

#include <cstring>

#include "game/play/SongData.h"
#include "game/play/SongGame.h"

// Hands the show lights' questions on to the song game and its chart, and gives a fixed answer
// when either is null: a period of 1.0, marker -1, false or an empty name.
float TQSongGameShowLights::GetBeatPeriod() const {
    return m_game != nullptr ? m_game->GetBeatPeriod() : 1.0f;
}

int32_t TQSongGameShowLights::GetCurrentMarkerIndex() const {
    return m_game != nullptr ? m_game->GetCurrentMarkerIndex() : -1;
}

bool TQSongGameShowLights::FindPhraseIterationAt(int32_t marker, int32_t& section) const {
    // The chart is asked for on each call and not kept; without one, section stays as the caller
    // set it.
    const TQSongData* chart = m_game != nullptr ? m_game->GetChart() : nullptr;
    return chart != nullptr && chart->FindPhraseIterationAt(marker, section);
}

tov::utf8string TQSongGameShowLights::GetSectionName(int32_t section) const {
    const TQSongData* chart = m_game != nullptr ? m_game->GetChart() : nullptr;
    const TQChartSection* record = chart != nullptr ? chart->GetSectionRecord(section) : nullptr;
    if (record == nullptr) return tov::utf8string();
    // The name's bytes up to its terminating zero, never past the field.
    const size_t length = strnlen(record->name, sizeof record->name);
    return tov::utf8string(record->name, length);
}
