// The phrase-statistics report after a song: the song's save entity under
// the player's profile (found, or made), one phrase entity per chart phrase
// under it (found by name, or made), and the game's action driven through
// them in its fixed order: player index and profile, game entity, chart and
// levels, song id, arrangement record, Begin, OnPhrase per phrase, End.
// After each phrase the level it stands at becomes its saved level.
//
// The entities' models come from the content (only their ids are fixed);
// without a model nothing of that kind is made and the step that needed it
// is skipped.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/SongSaves.h"
#include "runtime/tun/Ids.h"
#include "tov/Math/ID128.h"

class ITQResultsData;
class TQArrangementProgress;
class TQGameAction;
class TQSongData;
namespace tun {
class Entity;
}


// The song's save entity under the profile; with `make`, made (with the
// container) when missing. Null without a profile, for the zero id, or when
// a model is missing. (TQSongSaves::FindOrCreateSongEntity over `data`.)
tun::Entity* TQFindSongSaveEntity(ITQResultsData& data, tun::Entity* profile,
                                  const tov::ID128& song, bool make, const char* displayText = "");
// The phrase entity of that name under the song-save entity, made (keyed by
// the count of keys before it) when missing (TQSongSaves::FindOrCreatePhraseEntity).
tun::Entity* TQFindOrMakePhraseEntity(ITQResultsData& data, tun::Entity* songSave,
                                      const char* phraseName);

// What a phrase entity keeps of its phrase.
struct TQEntityIntPair {
    uint32_t currentLevel = 0;  // kCurrentLevel
    int32_t counter = 0;        // kCounter
};
// Reads both from the entity; a property the entity lacks (or a null
// entity) leaves its half as it was.
void TQReadEntityIntPair(tun::Entity* entity, TQEntityIntPair& pair);

// The report (TQSongSaves::SavePhraseLevels). `playerCode` is 1 or 2 (-1
// none); nothing happens without the player's profile or for the zero song
// id. `action` may be null.
void TQReportPhraseStats(ITQResultsData& data, const TQSongData& chart,
                         TQArrangementProgress& levels, int32_t playerCode, tun::Entity* gameEntity,
                         const tov::ID128& song, TQGameAction* action);
