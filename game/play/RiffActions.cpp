/*
 * Stores what a riff session achieved. The set-up calls take in the song, the practised section
 * and the counted entities; OnPhrase then writes phrase levels to phrase entities, and End marks
 * play-next records through keys built by PlayNextKey. OnPhrase depends on keepLevels and End on
 * completed, so the owning game has to set both flags before the statistics report runs.
 */
#include "game/play/RiffActions.h"

#include "game/play/PlayNextItems.h"

#include <algorithm>

#include "game/play/ArrangementProgress.h"
#include "game/play/ChartRecords.h"
#include "game/play/GameplayHelpers.h"
#include "runtime/tun/Properties/PropertyTypes.h"

TQRiffAction::TQRiffAction(std::initializer_list<Exercise> exercises, bool writesMaximum)
    : m_writesMaximum(writesMaximum) {
    // Exercises past the third are dropped, which keeps the writes inside m_exercises; a longer
    // list needs a larger array first.
    for (Exercise exercise : exercises)
        if (m_exerciseCount < 3) m_exercises[m_exerciseCount++] = exercise;
}

TQRiffAction::~TQRiffAction() {
    // Assigning null gives up the counted references taken by the two setters.
    TQCountedAssign(m_record, static_cast<tun::Entity*>(nullptr));
    TQCountedAssign(m_profile, static_cast<tun::Entity*>(nullptr));
}

void TQRiffAction::SetProfileEntity(tun::Entity* profile) {
    TQCountedAssign(m_profile, profile);
}

void TQRiffAction::SetArrangementRecord(tun::Entity* record) {
    TQCountedAssign(m_record, record);
}

void TQRiffAction::SetSongData(const TQSongData* chart, TQArrangementProgress* levels) {
    m_chart = chart;
    m_levels = levels;
}

// A null name also forces the number to -1, and End returns early on a negative number.
void TQRiffAction::SetPractisedSection(const char* name, int32_t number) {
    m_sectionName = name != nullptr ? name : "";
    m_sectionNumber = name != nullptr ? number : -1;
}

tov::utf8string TQRiffAction::PlayNextKey(Exercise exercise, const tov::ID128& song,
                                          const char* section, int32_t number) {
    const char* format = exercise == Exercise::kFreeSpeed     ? "RiffFreeSpeed_Section(%s,%s:%d)"
                         : exercise == Exercise::kAccelerator ? "RiffAccelerator_Section(%s,%s:%d)"
                                                              : "RiffLeveller_Section(%s,%s:%d)";
    return tov::utf8string(tov::utf8string::kFormatted, format, song.ToString().c_str(), section,
                           int(number));
}

void TQRiffAction::OnPhrase(int32_t, const TQChartPhrase& phrase, TQPhraseState& levels,
                            tun::Entity* phraseEntity) {
    using namespace riffactionprops;
    if (!keepLevels || levels.currentLevel == -1 || phraseEntity == nullptr) return;
    const uint32_t level = uint32_t(levels.currentLevel);
    // 0xFFFFFFFF stands for "nothing stored yet". It is set again after a failed read, so a first
    // level of 0 is still written. With 5 stored, a level of 3 changes nothing and 6 replaces it.
    uint32_t stored = 0xFFFFFFFFu;
    if (phraseEntity->GetPropertyValue(kPhraseLevel, &stored, tun::UInt32Type::kDataType) != 0)
        stored = 0xFFFFFFFFu;
    if (stored == 0xFFFFFFFFu || level > stored)
        phraseEntity->SetPropertyValue(kPhraseLevel, &level, tun::UInt32Type::kDataType);
    // The highest level the phrase reached, never lowered.
    if (levels.highestLevel >= 0) {
        const uint32_t highest = uint32_t(levels.highestLevel);
        uint32_t had = 0xFFFFFFFFu;
        if (phraseEntity->GetPropertyValue(kPhraseHighest, &had, tun::UInt32Type::kDataType) != 0)
            had = 0xFFFFFFFFu;
        if (had == 0xFFFFFFFFu || had < highest)
            phraseEntity->SetPropertyValue(kPhraseHighest, &highest, tun::UInt32Type::kDataType);
    }
    if (m_writesMaximum) {
        // Clipped at 0 before the conversion, since a negative difficulty would turn into a huge
        // unsigned maximum.
        const uint32_t top = uint32_t(std::max(phrase.maxDifficulty, 0));
        phraseEntity->SetPropertyValue(kPhraseMaximum, &top, tun::UInt32Type::kDataType);
    }
}

void TQRiffAction::End() {
    if (!completed || m_playNext == nullptr || m_sectionNumber < 0) return;
    const bool yes = true;
    for (uint32_t k = 0; k < m_exerciseCount; ++k) {
        const tov::utf8string key =
            PlayNextKey(m_exercises[k], m_song, m_sectionName.c_str(), m_sectionNumber);
        tun::Entity* record = m_playNext->FindPlayNextRecord(playerIndex, m_song, key.c_str());
        // An exercise without a record is skipped and the remaining ones are still marked.
        if (record == nullptr) continue;
        record->SetPropertyValue(playnextids::kSuccessfulPerformance, &yes, tun::BooleanType::kDataType);
        record->SetPropertyValue(playnextids::kCleaned, &yes, tun::BooleanType::kDataType);
    }
}
