// The phrase-statistics report and the song's save entities.
#include "game/play/PhraseStatsReport.h"

#include <cstring>
#include <string>

#include "game/play/ArrangementProgress.h"
#include "game/play/GameActionControl.h"
#include "game/play/SongData.h"
#include "game/play/SongFlowPorts.h"
#include "game/play/SongGameComponents.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"

using namespace songsaveprops;

tun::Entity* TQFindSongSaveEntity(ITQResultsData& data, tun::Entity* profile,
                                  const tov::ID128& song, bool make, const char* displayText) {
    return TQSongSaves(data).FindOrCreateSongEntity(profile, song, make, displayText);
}

void TQReadEntityIntPair(tun::Entity* entity, TQEntityIntPair& pair) {
    if (entity == nullptr) return;
    uint32_t level = pair.currentLevel;
    if (entity->GetPropertyValue(songsaveprops::kCurrentLevel, &level,
                                 tun::UInt32Type::kDataType) == 0)
        pair.currentLevel = level;
    int32_t counter = pair.counter;
    if (entity->GetPropertyValue(songsaveprops::kCounter, &counter, tun::SInt32Type::kDataType) ==
        0)
        pair.counter = counter;
}

tun::Entity* TQFindOrMakePhraseEntity(ITQResultsData& data, tun::Entity* songSave,
                                      const char* phraseName) {
    return TQSongSaves(data).FindOrCreatePhraseEntity(songSave, phraseName);
}

void TQReportPhraseStats(ITQResultsData& data, const TQSongData& chart,
                         TQArrangementProgress& levels, int32_t playerCode, tun::Entity* gameEntity,
                         const tov::ID128& song, TQGameAction* action) {
    const int32_t playerIndex = playerCode == 1 ? 0 : playerCode == 2 ? 1 : -1;
    tun::Entity* profile = playerIndex >= 0 ? data.GetProfileEntity(playerIndex) : nullptr;
    if (profile == nullptr || song.IsZero()) return;
    tun::EntityPtr songSave(TQFindSongSaveEntity(data, profile, song, true, chart.textA.c_str()));
    if (action != nullptr) {
        action->SetPlayerIndex(playerIndex);
        action->SetProfileEntity(data.AreProfilesLoaded() ? profile : nullptr);
        action->SetGameEntity(gameEntity);
        action->SetSongData(&chart, &levels);
        action->SetSongId(song);
        action->SetArrangementRecord(songSave.Get());
        action->Begin();
    }
    for (size_t i = 0; i < chart.phrases.size() && i < levels.phraseStates.size(); ++i) {
        const TQChartPhrase& phrase = chart.phrases[i];
        const std::string name(phrase.name, strnlen(phrase.name, sizeof(phrase.name)));
        tun::Entity* entity = TQFindOrMakePhraseEntity(data, songSave.Get(), name.c_str());
        TQPhraseState& record = levels.phraseStates[i];
        if (action != nullptr) action->OnPhrase(int32_t(i), phrase, record, entity);
        record.startLevel = record.currentLevel;
    }
    if (action != nullptr) action->End();
}
