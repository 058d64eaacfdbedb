// The motion device manager, its commands and the game's motion calls.
//
// Index
//   manager   creation, players and devices
//   mix       one voice, one frame, one pass
//   commands  the queued messages and AU::MotionEngine
#include "audio/engine/core/MotionMgr.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/Listener.h"
#include "audio/engine/core/MotionRouting.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/VoiceLowPass.h"
#include "audio/engine/plugin/AuPlugin.h"
#include "audio/engine/plugin/PluginRegistry.h"

namespace {

// Made by Get and gone with Destroy. The command handlers read this pointer directly, so a
// listener, volume or removal command does not create the manager.
CAuMotionMgr* g_pMotionMgr = nullptr;
// AddDevice sets it as soon as the player number passes its range check, before the plug-in is
// made. Destroy is what clears it again.
CAuMotionMgr* g_pActiveMotionMgr = nullptr;
// Kept outside the manager, so the rate can be set before there is one. It is read each time a
// device goes into a routing table.
uint32_t g_motionOutputRate = 48000;

// Both ids lose their upper 16 bits, so company 1 and device 3 give 0x00030001. Lookups in the
// device lists and in the tables go by this one number.
constexpr uint32_t DeviceKey(uint32_t companyId, uint32_t deviceId) {
    return (companyId & 0xFFFF) | (deviceId & 0xFFFF) << 16;
}

// Turns decibels into a linear factor: -20 gives 0.1, 0 gives 1 and +20 gives 1 / 0.1 = 10. Above
// 0 the inverse is computed first, so a value such as +1000, whose inverse underflows to 0, ends
// at 65535 instead of infinity.
float PlayerGain(float dB) {
    if (dB <= 0.0f) return std::pow(10.0f, dB / 20.0f);
    const float inverse = std::pow(10.0f, -dB / 20.0f);
    return inverse == 0.0f ? 65535.0f : 1.0f / inverse;
}

}  // namespace

//===-- manager ------------------------------------------------------------===//

CAuMotionMgr::CAuMotionMgr() {
    m_routings.SetPool(g_LEngineDefaultPoolId);
    for (AuArray<Device>& devices : m_devices) devices.SetPool(g_DefaultPoolId);
}

CAuMotionMgr::~CAuMotionMgr() {
    // PrepareVoice puts a raw block into this buffer by hand, so it is given back by hand, to the
    // same pool.
    if (m_voiceCopy.data != nullptr) AU::MemoryMgr::Free(g_LEngineDefaultPoolId, m_voiceCopy.data);
    // Each table came from the default pool in RoutingFor, although the array that lists them uses
    // the lower-engine pool.
    for (Routing& routing : m_routings) AuDelete(g_DefaultPoolId, routing.table);
    m_routings.Term();
    for (AuArray<Device>& devices : m_devices) {
        for (Device& device : devices) (void)device.plugin->Term(&CAuPluginAllocator::Default());
        devices.Term();
    }
}

CAuMotionMgr* CAuMotionMgr::Get() {
    if (g_pMotionMgr == nullptr) g_pMotionMgr = AuNew<CAuMotionMgr>(g_LEngineDefaultPoolId);
    return g_pMotionMgr;
}

CAuMotionMgr* CAuMotionMgr::Active() {
    return g_pActiveMotionMgr;
}

void CAuMotionMgr::Destroy() {
    AuDelete(g_LEngineDefaultPoolId, g_pMotionMgr);
    // Both pointers are cleared, so Active answers null and a later Get makes a fresh manager.
    g_pMotionMgr = nullptr;
    g_pActiveMotionMgr = nullptr;
}

void CAuMotionMgr::SetOutputRate(uint32_t rate) {
    // A rate of 0 counts as 48000. Motion buses made earlier keep their size, since the rate
    // matters only when a bus is created.
    g_motionOutputRate = rate == 0 ? 48000 : rate;
}

uint32_t CAuMotionMgr::NumDevices(uint32_t player) const {
    return player < kMaxPlayers ? m_devices[player].Length() : 0;
}

AURESULT CAuMotionMgr::AddToTable(CAuMotionRouting& table, uint32_t player, const Device& device) {
    // The plug-in's format serves as the cell's channel mask, and the output rate decides how many
    // frames the cell's motion bus holds: 2 at 48000.
    return table.AddDevice(player, device.key, device.plugin->GetFormat(), g_motionOutputRate);
}

// Works in three steps: a slot in the player's list, the plug-in, then a cell in each routing
// table there is. A failure takes the slot and the plug-in back, so the list holds no half-made
// device.
AURESULT CAuMotionMgr::AddDevice(uint32_t player, uint32_t companyId, uint32_t deviceId,
                                 void* initData) {
    if (player >= kMaxPlayers) return AU_InvalidParameter;
    g_pActiveMotionMgr = this;
    const uint32_t key = DeviceKey(companyId, deviceId);
    AuArray<Device>& devices = m_devices[player];
    for (const Device& device : devices) {
        // A second request for the same device succeeds without touching the plug-in, and its init
        // data goes unused.
        if (device.key == key) return AU_Success;
    }
    // The slot is taken before the plug-in is made, so when the list cannot grow there is no
    // plug-in to give back.
    Device* entry = devices.AddLast(4);
    if (entry == nullptr) return AU_Fail;
    AU::IAuMotionDevicePlugin* plugin = nullptr;
    if (CAuPluginRegistry::Get().CreateMotionDevice(companyId & 0xFFFF, deviceId & 0xFFFF, nullptr,
                                                    static_cast<uint8_t>(player), plugin,
                                                    initData) != AU_Success) {
        // The slot just added is the last one. Left in place, it would be an entry without a
        // plug-in, and the loops over the devices call the plug-in unchecked.
        devices.RemoveAt(devices.Length() - 1);
        return AU_Fail;
    }
    *entry = Device{key, plugin};
    // Tables that exist already need the device now; one made later picks it up in RoutingFor.
    for (Routing& routing : m_routings) {
        const AURESULT result = AddToTable(*routing.table, player, *entry);
        if (result == AU_Success) continue;
        // RemoveDevice also takes the device out of the tables that accepted it, ends the plug-in
        // and recounts. A table that does not know the device answers AU_Fail, which is ignored
        // there.
        RemoveDevice(player, companyId, deviceId);
        return result;
    }
    Recount();
    return AU_Success;
}

void CAuMotionMgr::RemoveDevice(uint32_t player, uint32_t companyId, uint32_t deviceId) {
    if (player >= kMaxPlayers) return;
    const uint32_t key = DeviceKey(companyId, deviceId);
    AuArray<Device>& devices = m_devices[player];
    for (uint32_t i = 0; i < devices.Length(); ++i) {
        if (devices[i].key != key) continue;
        for (Routing& routing : m_routings) (void)routing.table->RemoveDevice(player, key);
        AU::IAuMotionDevicePlugin* plugin = devices[i].plugin;
        // The device is stopped before its plug-in is terminated, and the list entry goes last.
        plugin->Stop();
        (void)plugin->Term(&CAuPluginAllocator::Default());
        devices.RemoveAt(i);
        Recount();
        // AddDevice keeps keys unique within a player, so there is no second match to look for,
        // and the removal has shifted the entries behind this index.
        return;
    }
}

// Derives both summaries from the device lists, so it has to run after each change to them. With
// devices at players 0 and 2, m_playerCount becomes 3 and m_activePlayers becomes binary 101,
// which is 5.
void CAuMotionMgr::Recount() {
    m_playerCount = 0;
    m_activePlayers = 0;
    for (uint32_t player = 0; player < kMaxPlayers; ++player) {
        if (m_devices[player].Length() == 0) continue;
        m_playerCount = static_cast<uint8_t>(player + 1);
        m_activePlayers = static_cast<uint8_t>(m_activePlayers | 1u << player);
    }
    // A 3-D voice has a gain group per player: its matrix is made again.
    for (CAuPlaybackInstance* each = CAuUpperEngine::First(); each != nullptr;
         each = each->nextInEngine) {
        // Other positionings use a single gain group whatever the number of players, so their
        // matrices can stay.
        if (each->GetPositioningKind() == CAuFeedbackMatrix::kPositioning3D)
            each->ReleaseFeedbackData();
    }
}

// Keeps two views of one relation in step: the listener of each player and the players of each
// listener. Moving player 2 from listener 0 to 3 turns listener 0's bits from 0xF into 0xB and
// sets 0x4 at listener 3.
void CAuMotionMgr::SetPlayerListener(uint32_t player, uint32_t listener) {
    if (player >= kMaxPlayers || listener >= kMaxListeners) return;
    const uint8_t bit = static_cast<uint8_t>(1u << player);
    // This needs the old listener, so it comes before the new one is stored. When both are the
    // same, the bit is cleared here and set again below.
    m_listenerPlayers[m_playerListener[player]] &= static_cast<uint8_t>(~bit);
    m_playerListener[player] = static_cast<uint8_t>(listener);
    m_listenerPlayers[listener] |= bit;
}

void CAuMotionMgr::SetPlayerVolume(uint32_t player, float dB) {
    if (player >= kMaxPlayers) return;
    const float gain = PlayerGain(dB);
    // The gain goes to the devices the player has now; the manager keeps no copy of it.
    for (Device& device : m_devices[player]) device.plugin->SetPlayerVolume(gain);
}

bool CAuMotionMgr::IsDeviceActive(uint32_t companyId, uint32_t deviceId) const {
    const uint32_t key = DeviceKey(companyId, deviceId);
    for (const AuArray<Device>& devices : m_devices) {
        for (const Device& device : devices) {
            if (device.key == key && device.plugin->IsActive()) return true;
        }
    }
    return false;
}

uint32_t CAuMotionMgr::PlayerSet(uint32_t listenerMask) const {
    // Say the mask is 0x3 but only listener 0 renders motion, with player 0 on listener 0 and
    // player 1 on listener 1: the answer is 0x1.
    const uint32_t listeners = listenerMask & CAuListener::MotionListenerMask();
    uint32_t set = 0;
    // The count can cover a player without a device, whose bit may then be set too. The mix passes
    // over such a player, since its cells have no motion bus.
    for (uint32_t player = 0; player < m_playerCount; ++player) {
        if ((listeners & (1u << m_playerListener[player])) != 0) set |= 1u << player;
    }
    return set;
}

// Finds the table of a feedback bus or makes it on first use. The address is just a key here and
// is not followed, so voices without a bus share the table under key 0.
CAuMotionRouting* CAuMotionMgr::RoutingFor(uintptr_t bus) {
    for (Routing& routing : m_routings) {
        if (routing.bus == bus) return routing.table;
    }
    // The table comes before its entry, so no entry ever holds a null table, which the loops over
    // m_routings would follow.
    auto* table = AuNew<CAuMotionRouting>(g_DefaultPoolId);
    if (table == nullptr) return nullptr;
    Routing* entry = m_routings.AddLast(4);
    if (entry == nullptr) {
        AuDelete(g_DefaultPoolId, table);
        return nullptr;
    }
    *entry = Routing{bus, table};
    // A table made after the devices knows them all from the start.
    for (uint32_t player = 0; player < kMaxPlayers; ++player) {
        // A refusal here does not fail the call: that device gets no motion from this bus, while
        // the others still do.
        for (const Device& device : m_devices[player]) (void)AddToTable(*table, player, device);
    }
    return table;
}

//===-- mix ----------------------------------------------------------------===//

bool CAuMotionMgr::PrepareVoice(AuVoiceMixRecord& record) {
    // First step for a voice, before FilterVoice, MixVoice and FreeVoiceBuffer. It settles which
    // samples the motion mix will read: the voice's own or a private copy.
    CAuFeedbackMatrix* matrix = record.feedback;
    if (record.motion || matrix == nullptr) return false;
    if (PlayerSet(record.listenerMask) == 0) return false;
    // A buffer without data is a signal: MixVoice then reads the voice's own buffer. A null
    // motionBuffer would instead keep an ordinary voice out of the motion mix.
    m_noCopy = AuMixBuffer{};
    record.motionBuffer = &m_noCopy;
    const AuMixBuffer& voice = record.buffer;
    // Written as a negation, so a NaN also takes the unfiltered way.
    if (!(matrix->feedbackLowPass > 0.1f) || voice.data == nullptr) return true;
    // The filter must not touch the voice's own samples, which still go on
    // to the speakers.
    const uint32_t channels = AuChannelCount(matrix->ChannelMask());
    // For 1024 frames and two channels this is 1024 * 2 * 4 = 8192 bytes. The matrix's mask has no
    // LFE, so no room is made for it.
    const uint32_t bytes = uint32_t{voice.maxFrames} * channels * sizeof(float);
    if (bytes > m_voiceCopyBytes) {
        // The new block is taken before the old one is freed, so a failure leaves the old storage
        // in use for later voices that fit. The old contents are not carried over, since the copy
        // below overwrites them.
        void* grown = AU::MemoryMgr::Malloc(g_LEngineDefaultPoolId, bytes);
        if (grown == nullptr) return true;  // mixed unfiltered rather than not at all
        if (m_voiceCopy.data != nullptr)
            AU::MemoryMgr::Free(g_LEngineDefaultPoolId, m_voiceCopy.data);
        m_voiceCopy.data = static_cast<float*>(grown);
        m_voiceCopyBytes = bytes;
    }
    // The reset on the next line clears the data pointer, so the storage is held here across it.
    float* storage = m_voiceCopy.data;
    m_voiceCopy = AuMixBuffer{};
    m_voiceCopy.data = storage;
    m_voiceCopy.channelMask = matrix->ChannelMask();
    m_voiceCopy.maxFrames = voice.maxFrames;
    // Whole planes are copied, with their unused tails, because one plane starts maxFrames after
    // the last.
    std::memcpy(storage, voice.data, bytes);
    m_voiceCopy.validFrames = voice.validFrames;
    m_voiceCopy.state = voice.state;
    record.motionBuffer = &m_voiceCopy;
    return true;
}

void CAuMotionMgr::FilterVoice(AuVoiceMixRecord& record) {
    CAuFeedbackMatrix* matrix = record.feedback;
    AuMixBuffer* copy = record.motionBuffer;
    // m_noCopy has no data, so a voice mixed from its own buffer leaves here and its samples stay
    // unfiltered.
    if (matrix == nullptr || copy == nullptr || copy->data == nullptr) return;
    if (!(matrix->feedbackLowPass > 0.1f) || copy->validFrames == 0) return;
    // The filter belongs to the matrix and stays with it from buffer to buffer. When it cannot be
    // had, the copy is mixed as it is.
    CAuVoiceLowPass* filter = matrix->GetLowPassFilter();
    if (filter == nullptr) return;
    (void)filter->SetValue(matrix->feedbackLowPass);
    (void)filter->Process(*copy);
}

void CAuMotionMgr::MixVoice(AuVoiceMixRecord& record) {
    CAuFeedbackMatrix* matrix = record.feedback;
    if (matrix == nullptr) return;
    // Asked again because a motion source reaches this point without having passed PrepareVoice's
    // own check.
    const uint32_t players = PlayerSet(record.listenerMask);
    if (players == 0) return;
    CAuMotionRouting* table = RoutingFor(reinterpret_cast<uintptr_t>(matrix->feedbackBus));
    if (table == nullptr) return;  // no motion for this voice this frame
    // A motion source goes into the motion buses of the device it is meant for; any other voice
    // goes into the audio buses of the chosen players' devices.
    if (record.motion) {
        table->MixMotionSource(*matrix, record.buffer, players);
        return;
    }
    if (record.motionBuffer == nullptr) return;
    const AuMixBuffer& source =
        record.motionBuffer->data != nullptr ? *record.motionBuffer : record.buffer;
    table->MixVoice(*matrix, source, players);
}

void CAuMotionMgr::FreeVoiceBuffer(AuVoiceMixRecord& record) {
    record.motionBuffer = nullptr;  // the copy's storage stays for the next voice
}

// Hands each device its audio and motion buffers from each table in turn, then closes the device's
// frame once. Buffers without valid frames are left out.
void CAuMotionMgr::Render() {
    for (uint32_t player = 0; player < m_playerCount; ++player) {
        for (Device& device : m_devices[player]) {
            for (Routing& routing : m_routings) {
                AuMixBuffer* audio = nullptr;
                AuMixBuffer* motion = nullptr;
                routing.table->GetBuses(player, device.key, audio, motion);
                if (audio != nullptr && audio->validFrames != 0)
                    device.plugin->MixAudioBuffer(*audio);
                if (motion != nullptr && motion->validFrames != 0)
                    device.plugin->MixMotionBuffer(*motion);
            }
            // Called even when no table had anything for the device in this frame.
            device.plugin->EndFrame();
        }
    }
    // The tables are emptied only after the last device has read them, so the next frame's voices
    // add onto silence.
    for (Routing& routing : m_routings) routing.table->ResetBuffers();
}

void CAuMotionMgr::Flush() {
    for (AuArray<Device>& devices : m_devices) {
        for (Device& device : devices) device.plugin->Flush();
    }
}

// The devices stay registered; unlike RemoveDevice, this neither terminates plug-ins nor touches
// the tables.
void CAuMotionMgr::StopAll() {
    for (AuArray<Device>& devices : m_devices) {
        for (Device& device : devices) device.plugin->Stop();
    }
}

//===-- commands -----------------------------------------------------------===//

namespace {

struct AuMsgMotionPlayerListener {  // type 29
    AuCommandMsg head;
    uint8_t player;
    uint8_t listener;
    uint8_t unused[2];
};
static_assert(sizeof(AuMsgMotionPlayerListener) == 12);

// The add flag sits beside the player: the init-data pointer takes eight
// bytes here.
struct AuMsgMotionDevice {  // type 30
    AuCommandMsg head;
    uint8_t player;
    uint8_t add;
    uint16_t companyId;
    uint16_t deviceId;
    uint16_t unused;
    void* initData;
};
static_assert(offsetof(AuMsgMotionDevice, initData) == 16 && sizeof(AuMsgMotionDevice) == 24);

struct AuMsgMotionPlayerVolume {  // type 31
    AuCommandMsg head;
    float volumeDb;
    uint32_t player;
};
static_assert(sizeof(AuMsgMotionPlayerVolume) == 16);

void ExecutePlayerListener(const AuCommandMsg* head) {
    const auto message = AuCopyCommand<AuMsgMotionPlayerListener>(head);
    if (g_pMotionMgr != nullptr) g_pMotionMgr->SetPlayerListener(message.player, message.listener);
}

void ExecuteMotionDevice(const AuCommandMsg* head) {
    const auto message = AuCopyCommand<AuMsgMotionDevice>(head);
    if (message.add != 0) {
        // Adding is the one command that may create the manager, which is how a game without
        // motion devices stays without one.
        if (CAuMotionMgr* manager = CAuMotionMgr::Get())
            (void)manager->AddDevice(message.player, message.companyId, message.deviceId,
                                     message.initData);
    } else if (g_pMotionMgr != nullptr) {
        g_pMotionMgr->RemoveDevice(message.player, message.companyId, message.deviceId);
    }
}

void ExecutePlayerVolume(const AuCommandMsg* head) {
    const auto message = AuCopyCommand<AuMsgMotionPlayerVolume>(head);
    if (g_pMotionMgr != nullptr) g_pMotionMgr->SetPlayerVolume(message.player, message.volumeDb);
}

// The queue gets a pointer to the head with the size of the whole message, so the head must be the
// first member of each message type.
template <typename Message>
AURESULT PostMotionCommand(Message& message, AuCommandType type) {
    if (g_pAudioMgr == nullptr) return AU_Fail;
    message.head.type = type;
    return g_pAudioMgr->Enqueue(&message.head, sizeof(Message));
}

}  // namespace

void CAuMotionMgr::InstallCommandHandlers() {
    CAuAudioMgr::SetCommandHandler(AuCmd_MotionPlayerListener, ExecutePlayerListener, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_MotionAddRemoveDevice, ExecuteMotionDevice, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_MotionPlayerVolume, ExecutePlayerVolume, nullptr);
}

namespace AU::MotionEngine {

// The answer tells whether the command was queued, not whether the device could be made. The init
// data travels as a bare pointer, so it must stay valid until the audio thread has run the
// command.
AURESULT AddPlayerMotionDevice(unsigned char player, uint32_t companyId, uint32_t deviceId,
                               void* initData) {
    if (player >= CAuMotionMgr::kMaxPlayers) return AU_InvalidParameter;
    AuMsgMotionDevice message{};
    message.player = player;
    message.add = 1;
    message.companyId = static_cast<uint16_t>(companyId);
    message.deviceId = static_cast<uint16_t>(deviceId);
    message.initData = initData;
    return PostMotionCommand(message, AuCmd_MotionAddRemoveDevice);
}

void RemovePlayerMotionDevice(unsigned char player, uint32_t companyId, uint32_t deviceId) {
    if (player >= CAuMotionMgr::kMaxPlayers) return;
    // The braces zero the message, and an add flag of 0 is what makes it a removal.
    AuMsgMotionDevice message{};
    message.player = player;
    message.companyId = static_cast<uint16_t>(companyId);
    message.deviceId = static_cast<uint16_t>(deviceId);
    (void)PostMotionCommand(message, AuCmd_MotionAddRemoveDevice);
}

void SetPlayerListener(unsigned char player, unsigned char listener) {
    if (player >= CAuMotionMgr::kMaxPlayers || listener >= CAuMotionMgr::kMaxListeners) return;
    AuMsgMotionPlayerListener message{};
    message.player = player;
    message.listener = listener;
    (void)PostMotionCommand(message, AuCmd_MotionPlayerListener);
}

void SetPlayerVolume(unsigned char player, float volumeDb) {
    if (player >= CAuMotionMgr::kMaxPlayers) return;
    AuMsgMotionPlayerVolume message{};
    message.volumeDb = volumeDb;
    message.player = player;
    (void)PostMotionCommand(message, AuCmd_MotionPlayerVolume);
}

}  // namespace AU::MotionEngine
