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

// The save helper is a temporary built over the data for this one call, so these wrappers keep no
// state between calls.
tun::Entity* TQFindSongSaveEntity(ITQResultsData& data, tun::Entity* profile,
                                  const tov::ID128& song, bool make, const char* displayText) {
    return TQSongSaves(data).FindOrCreateSongEntity(profile, song, make, displayText);
}

// The two reads are independent, so the pair can end up half updated. If the entity holds level 7
// but no counter, the level becomes 7 and the old counter stays.
void TQReadEntityIntPair(tun::Entity* entity, TQEntityIntPair& pair) {
    if (entity == nullptr) return;
    // The read goes into a local that starts at the current value, and the pair is assigned only
    // when the call answers 0.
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
    // The callee takes the song id before the game entity, the reverse of this function's own
    // parameter order.
    TQSongSaves(data).SavePhraseLevels(chart, levels, playerCode, song, gameEntity, action);
}
