// The tuner game.
#include "game/play/TunerGame.h"

#include "game/play/SongGamePorts.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

// The game entity's list of the entities the tuner screen covers.
constexpr const char* kHiddenListProperty = "mHidden";

}  // namespace

// Fills every port with its do-nothing version, so the methods below can call through them without
// null checks.
TQGame_Tuner::TQGame_Tuner() {
    SetPorts(TQInputGamePorts());
}

TQGame_Tuner::~TQGame_Tuner() = default;

void TQGame_Tuner::SetPorts(const TQInputGamePorts& ports) {
    m_ports = TQCompleteInputGamePorts(ports);
}

bool TQGame_Tuner::Init() {
    // Both are reset first, so a repeated Init does not list an entity twice. Without a game
    // entity the tuner still starts, with nothing to hide.
    m_tunerEntityId = 0;
    m_hidden.clear();
    tun::Entity* game = GetGameEntity();
    if (game == nullptr) return true;
    m_tunerEntityId = TQReadSceneEntity(game);
    const tun::PropertyID hidden = game->GetPropertyIDByName(kHiddenListProperty);
    tun::PropertyKeyList keys;
    // Zero has two meanings here: as a property id it means there is no such property, as a call's
    // result it means success.
    if (hidden != 0 && game->GetPropertyKeys(hidden, keys) == 0) {
        for (const auto& key : keys) {
            tun::EntityID id = 0;
            // Unreadable and zero references are dropped, so Start and Stop pass on real ids only.
            if (game->GetPropertyValueByKey(hidden, key, &id, tun::kEntityRefDataType) == 0 &&
                id != 0)
                m_hidden.push_back(id);
        }
    }
    return true;
}

void TQGame_Tuner::StartMicrophone(int32_t inputCode, const char* playEvent) {
    // The record takes the events even without a slot; only a slot that
    // plays is heard.
    if (m_ports.tone->PlayInputEvent(inputCode, playEvent, "Stop_Microphone", kMicrophoneGain,
                                     kMicrophoneNoiseFloor))
        m_ports.input->StartDetection(inputCode, 1, 0);
}

bool TQGame_Tuner::Start() {
    ITQPlayerInputPort& input = *m_ports.input;
    // The slots are refreshed before the microphones below look for one.
    input.RefreshInputSlots();
    for (tun::EntityID id : m_hidden) m_ports.scene->SetEntityShown(id, false);
    TQSetSceneEntityActive(m_tunerEntityId, true);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_ports.scene->SetSceneBackground(black);
    m_ports.tone->ActivateByName(0, kTunerTone);
    m_ports.tone->ActivateByName(1, kTunerTone);
    // Player p has input codes 2p for the instrument and 2p + 1 for the microphone: player 1 gets
    // 2 and 3.
    input.StartDetection(0, TQPlayerInstrumentMode(input, 0), 0);
    input.StartDetection(2, TQPlayerInstrumentMode(input, 1), 0);
    StartMicrophone(1, "Play_Mic1_Input");
    StartMicrophone(3, "Play_Mic2_Input");
    input.ClearTunerFlags();
    SendGameEvent("OnShowHudMenu");
    SendEvent("OnGameStart");
    return true;
}

bool TQGame_Tuner::Tick() {
    SendGameEvent("OnTunerTick");
    return TQGame::Tick();
}

void TQGame_Tuner::Stop() {
    ITQPlayerInputPort& input = *m_ports.input;
    // Shows the whole list again, without regard to how each entity stood before Start.
    for (tun::EntityID id : m_hidden) m_ports.scene->SetEntityShown(id, true);
    TQSetSceneEntityActive(m_tunerEntityId, false);
    input.RefreshInputSlots();
    m_ports.tone->DeactivateTones(0);
    m_ports.tone->DeactivateTones(1);
    // Only the microphone codes had an input event started; StopAllDetection below covers the
    // instruments as well.
    m_ports.tone->StopInputEvent(1);
    m_ports.tone->StopInputEvent(3);
    input.StopAllDetection();
    input.ClearTunerFlags();
    SendGameEvent("OnHideHudMenu");
    SendEvent("OnGameEnd");
    // The base stops last, after the scripts have heard both closing events.
    TQGame::Stop();
}
