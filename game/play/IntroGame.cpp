// The intro game.
#include "game/play/IntroGame.h"

#include "game/play/SongGamePorts.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Streams/DataStream.h"

TQGame_Intro::TQGame_Intro() {
    // Empty ports become the do-nothing ones, so m_ports holds no null from construction on and
    // the methods below use it unchecked.
    SetPorts(TQInputGamePorts());
}

TQGame_Intro::~TQGame_Intro() = default;

void TQGame_Intro::SetPorts(const TQInputGamePorts& ports) {
    m_ports = TQCompleteInputGamePorts(ports);
}

bool TQGame_Intro::Init() {
    // Must run before Start, which switches this entity on. With id 0 the game still runs, and
    // only the switching is left out.
    m_introEntityId = TQReadSceneEntity(GetGameEntity());
    return true;
}

void TQGame_Intro::PlayEntry(const InputEntry& entry, const char* event) {
    const int32_t player = TQPlayerOfInputCode(entry.inputCode);
    // The defaults are set first because the reads write into the same variables.
    float gain = kDefaultInputGain;
    float noiseFloor = kDefaultNoiseFloor;
    m_ports.input->ReadPlayerOptionFloat(player, "InputVolumeCalibration", gain);
    m_ports.input->ReadPlayerOptionFloat(player, "NoiseFloor", noiseFloor);
    m_ports.tone->PlayInputEvent(entry.inputCode, event, "Stop_Microphone", gain, noiseFloor);
}

bool TQGame_Intro::Start() {
    TQSetSceneEntityActive(m_introEntityId, true);
    // The list is built anew, so a second Start does not double the entries.
    m_entries.clear();
    const struct {
        int32_t code;
        const char* parameter;
    } inputs[] = {{0, "P1_Instrument_Volume"}, {2, "P2_Instrument_Volume"}};
    for (const auto& input : inputs) {
        InputEntry entry;
        entry.inputCode = input.code;
        // May be -1 when no slot holds the code. The entry is kept all the same, and Tick passes
        // over it until ReadPlaybackSettings finds a slot.
        entry.captureSlot = m_ports.input->FindSlotByCode(input.code);
        entry.toneEvent = kIntroTone;
        entry.volumeParameter = input.parameter;
        m_entries.push_back(entry);
    }
    for (const InputEntry& entry : m_entries) {
        PlayEntry(entry, entry.toneEvent.c_str());
        const int32_t player = TQPlayerOfInputCode(entry.inputCode);
        // The mode comes from the entry's own player: code 0 asks for player 0, code 2 for player
        // 1.
        m_ports.input->StartDetection(entry.inputCode,
                                      TQPlayerInstrumentMode(*m_ports.input, player), 0);
    }
    m_ports.input->RefreshInputSlots();
    m_ports.audio->PostEvent("Play_IntroCrowdControl", false);
    m_ports.audio->PostEvent("Play_Crowd_Vol_Reactive", false);
    SendGameEvent("OnShowHudMenu");
    SendEvent("OnGameStart");
    return true;
}

void TQGame_Intro::ReadPlaybackSettings() {
    for (InputEntry& entry : m_entries)
        entry.captureSlot = m_ports.input->FindSlotByCode(entry.inputCode);
}

bool TQGame_Intro::Tick() {
    for (InputEntry& entry : m_entries) {
        // An unplugged device keeps its parameter where it was.
        if (entry.captureSlot < 0 || !m_ports.input->IsInputDevicePresent(entry.captureSlot))
            continue;
        // Read into a copy, so a failed read leaves the entry's last level as it was.
        float level = entry.level;
        if (!m_ports.input->ReadInputLevel(entry.inputCode, level)) continue;
        entry.level = level;
        m_ports.audio->SetStoredParameter(entry.volumeParameter.c_str(), level);
    }
    // Reached even when all entries were skipped; the base class decides what the tick returns.
    return TQGame::Tick();
}

void TQGame_Intro::HandleCommand(tov::DataStream* arguments, int32_t /*player*/) {
    tov::utf8string event;
    if (arguments == nullptr || !arguments->ReadString(event) || event.empty()) return;
    for (const InputEntry& entry : m_entries) {
        // The old event is stopped before the new one plays on the same input. The entry's
        // toneEvent stays unchanged, and the next Start goes back to the intro tone.
        m_ports.tone->StopInputEvent(entry.inputCode);
        PlayEntry(entry, event.c_str());
    }
}

void TQGame_Intro::SetGuitarVolume(float value) {
    m_ports.audio->SetParameter("Intro_Guitar_Volume", value);
}

// Undoes Start: the entity is switched off, the crowd events are stopped, then detection and tone
// for each input.
void TQGame_Intro::Stop() {
    TQSetSceneEntityActive(m_introEntityId, false);
    m_ports.audio->PostEvent("Stop_CrowdControl", false);
    m_ports.audio->PostEvent("Stop_Crowd_Vol_Reactive", false);
    for (const InputEntry& entry : m_entries) {
        m_ports.input->StopDetection(entry.inputCode);
        m_ports.tone->StopInputEvent(entry.inputCode);
    }
    m_ports.input->RefreshInputSlots();
    // Cleared only after the loop, which needs the input codes to stop what Start began. From here
    // on Tick has no levels to publish.
    m_entries.clear();
    SendGameEvent("OnHideHudMenu");
    SendEvent("OnGameEnd");
    TQGame::Stop();
}
