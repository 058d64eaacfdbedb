// The shared do-nothing ports of the games without a chart, and the helpers
// both of them use.
#include "game/play/InputGamePorts.h"

#include "game/play/GameSession.h"
#include "game/play/SongGamePorts.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

// These objects live at file scope, so a pointer to one stays good for as long as a game holds it.
// Games share them.
ITQGameTone g_noTone;
ITQPlayerInputPort g_noInput;
ITQSongAudio g_noAudio;
ITQGameScene g_noScene;

}  // namespace

// The result has no null member, so its holder can call through each port without a test. Only
// pointers are copied: the ports still belong to the caller and must outlive the games that use
// them.
TQInputGamePorts TQCompleteInputGamePorts(const TQInputGamePorts& ports) {
    TQInputGamePorts complete;
    complete.tone = ports.tone != nullptr ? ports.tone : &g_noTone;
    complete.input = ports.input != nullptr ? ports.input : &g_noInput;
    complete.audio = ports.audio != nullptr ? ports.audio : &g_noAudio;
    complete.scene = ports.scene != nullptr ? ports.scene : &g_noScene;
    return complete;
}

int32_t TQPlayerInstrumentMode(ITQPlayerInputPort& input, int32_t playerIndex) {
    TQInstrumentRecord instrument;
    instrument.guitarClass = input.GetPlayerGuitarClass(playerIndex);
    // The option is read straight into the record, and TQInstrumentModeOf then weighs it against
    // the guitar class.
    input.ReadPlayerOptionBool(playerIndex, "GuitarSimulated", instrument.guitarSimulated);
    return TQInstrumentModeOf(instrument);
}

tun::EntityID TQReadSceneEntity(tun::Entity* game) {
    tun::EntityID entity = 0;
    // A result code other than 0 counts as naming no entity.
    if (game == nullptr ||
        game->GetPropertyValue(kGameSceneEntityProperty, &entity, tun::kEntityRefDataType) != 0)
        return 0;
    return entity;
}

void TQSetSceneEntityActive(tun::EntityID entity, bool active) {
    IGameSession* session = GetGameSession();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    if (entity == 0 || entities == nullptr) return;
    // The entity is looked up by id at each call, so one that no longer exists is passed over.
    if (tun::Entity* scene = entities->LookupEntity(entity))
        scene->SetPropertyValue(kGameEntityActiveProperty, &active, tun::BooleanType::kDataType);
}
