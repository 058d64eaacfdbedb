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
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"

using namespace songsaveprops;

namespace {

tun::Entity* LookupRef(tun::EntityManager* entities, tun::EntityID id) {
    return entities != nullptr && !TQIsNullEntityRef(id) ? entities->LookupEntity(id) : nullptr;
}

tun::Entity* MakeEntity(ITQResultsData& data, tun::FlatModelID model) {
    tun::EntityManager* entities = data.GetEntityManager();
    tun::FlatModelManager* models = data.GetFlatModelManager();
    if (entities == nullptr || models == nullptr) return nullptr;
    tun::EntityPtr entity = models->FactoryEntityByModelID(model, tun::kInvalidEntityID, true);
    if (entity == nullptr || !entities->AddEntity(entity, nullptr)) {
        TOV_LOG(tov::kLogErr1, "phrase report: no entity of model 0x%08X could be made", model);
        return nullptr;
    }
    return entity.Get();
}

// The entity under `key` of an associative reference.
tun::Entity* KeyedEntity(tun::EntityManager* entities, tun::Entity* owner, uint32_t property,
                         const tov::utf8string& key) {
    tun::EntityID id = 0;
    if (owner->GetPropertyValueByKey(property, key, &id, tun::kEntityRefDataType) != 0)
        return nullptr;
    return LookupRef(entities, id);
}

// Adds the entity under the decimal text of the count of keys present.
bool AppendKeyed(tun::Entity* owner, uint32_t property, tun::Entity* entity) {
    tun::PropertyKeyList keys;
    owner->GetPropertyKeys(property, keys);
    const tov::utf8string key(std::to_string(keys.size()).c_str());
    const tun::EntityID id = entity->GetID();
    return owner->SetPropertyValueByKey(property, key, &id, tun::kEntityRefDataType) == 0;
}

tov::utf8string ReadText(tun::Entity* entity, uint32_t property) {
    tov::utf8string text;
    entity->GetPropertyValue(property, &text, tun::StringType::kDataType);
    return text;
}

}  // namespace

tun::Entity* TQFindSongSaveEntity(ITQResultsData& data, tun::Entity* profile,
                                  const tov::ID128& song, bool make, const char* displayText) {
    tun::EntityManager* entities = data.GetEntityManager();
    if (profile == nullptr || entities == nullptr || song.IsZero()) return nullptr;
    tun::EntityID containerId = 0;
    profile->GetPropertyValue(kContainer, &containerId, tun::kEntityRefDataType);
    tun::Entity* container = LookupRef(entities, containerId);
    if (container == nullptr) {
        if (!make) return nullptr;
        container = MakeEntity(data, kContainerModel);
        if (container == nullptr) return nullptr;
        containerId = container->GetID();
        if (profile->SetPropertyValue(kContainer, &containerId, tun::kEntityRefDataType) != 0) {
            entities->RemoveEntity(container);
            return nullptr;
        }
    }
    tun::PropertyKeyList keys;
    container->GetPropertyKeys(kSongEntities, keys);
    for (const tov::utf8string& key : keys) {
        tun::Entity* save = KeyedEntity(entities, container, kSongEntities, key);
        tov::ID128 id;
        if (save != nullptr && id.FromGUIDString(ReadText(save, kSongId)) && !id.IsZero() &&
            id == song)
            return save;
    }
    if (!make) return nullptr;
    tun::Entity* save = MakeEntity(data, kSongModel);
    if (save == nullptr) return nullptr;
    if (!AppendKeyed(container, kSongEntities, save)) {
        entities->RemoveEntity(save);
        return nullptr;
    }
    const tov::utf8string idText = song.ToString();
    save->SetPropertyValue(kSongId, &idText, tun::StringType::kDataType);
    const tov::utf8string display(displayText != nullptr ? displayText : "");
    save->SetPropertyValue(kDisplayText, &display, tun::StringType::kDataType);
    return save;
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
    tun::EntityManager* entities = data.GetEntityManager();
    if (songSave == nullptr || entities == nullptr) return nullptr;
    tun::PropertyKeyList keys;
    songSave->GetPropertyKeys(kPhraseEntities, keys);
    for (const tov::utf8string& key : keys) {
        tun::Entity* phrase = KeyedEntity(entities, songSave, kPhraseEntities, key);
        if (phrase != nullptr && ReadText(phrase, kPhraseName) == phraseName) return phrase;
    }
    tun::Entity* phrase = MakeEntity(data, kPhraseModel);
    if (phrase == nullptr) return nullptr;
    if (!AppendKeyed(songSave, kPhraseEntities, phrase)) {
        entities->RemoveEntity(phrase);
        return nullptr;
    }
    const tov::utf8string name(phraseName);
    phrase->SetPropertyValue(kPhraseName, &name, tun::StringType::kDataType);
    return phrase;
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
