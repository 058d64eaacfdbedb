// The motion device manager: up to four players, each following one
// listener and owning motion-device plug-ins; each frame it routes the
// voices' motion into per-player, per-device buffers and hands them to the
// devices. It exists only once a game asked for a device, so a game without
// one pays nothing.
//
// Thread safety: audio thread under the engine's global lock (the command
// handlers and the lower engine's mix); game threads reach it only through
// the queued commands of AU::MotionEngine.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/MixVoice.h"

namespace AU {
class IAuMotionDevicePlugin;
}
class CAuMotionRouting;

class CAuMotionMgr {
public:
    static constexpr uint32_t kMaxPlayers = 4;
    static constexpr uint32_t kMaxListeners = 8;

    // Made through Get, gone with Destroy.
    CAuMotionMgr();
    ~CAuMotionMgr();
    CAuMotionMgr(const CAuMotionMgr&) = delete;
    CAuMotionMgr& operator=(const CAuMotionMgr&) = delete;

    // The engine's manager, created when absent (null without memory).
    static CAuMotionMgr* Get();
    // The manager once a device was added; the mix renders motion only
    // through it. Null before.
    static CAuMotionMgr* Active();
    // Lower-engine shutdown: every table and device goes.
    static void Destroy();
    // The output rate sizes the motion-rate buffers; the lower engine sets it.
    static void SetOutputRate(uint32_t rate);
    // Registers the handlers of the motion commands.
    static void InstallCommandHandlers();

    // AU_Success (also for a device the player has already), AU_Fail when
    // the device cannot be made or its array cannot grow, a routing table's
    // refusal; AU_InvalidParameter for a player above 3.
    AURESULT AddDevice(uint32_t player, uint32_t companyId, uint32_t deviceId, void* initData);
    void RemoveDevice(uint32_t player, uint32_t companyId, uint32_t deviceId);
    // Players above 3 and listeners above 7 are passed over.
    void SetPlayerListener(uint32_t player, uint32_t listener);
    void SetPlayerVolume(uint32_t player, float dB);
    bool IsDeviceActive(uint32_t companyId, uint32_t deviceId) const;

    // Bit n: player n follows a listener that is both in `listenerMask` and
    // renders motion.
    uint32_t PlayerSet(uint32_t listenerMask) const;
    bool HasDevices() const { return m_activePlayers != 0; }
    uint32_t NumPlayers() const { return m_playerCount; }
    uint32_t ActivePlayers() const { return m_activePlayers; }
    uint32_t NumDevices(uint32_t player) const;
    uint32_t PlayerListener(uint32_t player) const { return m_playerListener[player & 3]; }
    uint32_t ListenerPlayers(uint32_t listener) const { return m_listenerPlayers[listener & 7]; }

    // --- one voice of the mix ---
    // False for a motion source, a voice without a feedback matrix or
    // without players; else a copy of its buffer is kept when the matrix
    // filters it.
    bool PrepareVoice(AuVoiceMixRecord& record);
    void FilterVoice(AuVoiceMixRecord& record);
    void MixVoice(AuVoiceMixRecord& record);
    void FreeVoiceBuffer(AuVoiceMixRecord& record);

    // --- each frame and pass ---
    // After the output went to the sink: every device gets its buffers.
    void Render();
    void Flush();
    void StopAll();

private:
    struct Device {
        uint32_t key;  // company id | device id << 16
        AU::IAuMotionDevicePlugin* plugin;
    };
    struct Routing {
        uintptr_t bus;  // the feedback bus
        CAuMotionRouting* table;
    };

    CAuMotionRouting* RoutingFor(uintptr_t bus);
    AURESULT AddToTable(CAuMotionRouting& table, uint32_t player, const Device& device);
    void Recount();

    // One voice's feedback copy at a time: its storage stays from voice to
    // voice so the mix takes no block per voice. m_noCopy stands for a
    // voice that is mixed from its own buffer.
    AuMixBuffer m_voiceCopy;  // storage in the lower-engine pool
    AuMixBuffer m_noCopy;     // never holds storage
    uint32_t m_voiceCopyBytes = 0;
    AuArray<Routing> m_routings;                 // lower-engine pool
    AuArray<Device> m_devices[kMaxPlayers];      // default pool
    uint8_t m_playerListener[kMaxPlayers] = {};  // every player follows listener 0
    uint8_t m_listenerPlayers[kMaxListeners] = {0xF};
    uint8_t m_playerCount = 0;    // one more than the highest player with a device
    uint8_t m_activePlayers = 0;  // bit n: player n has a device
};

namespace AU::MotionEngine {

// Queue the motion commands. A player above 3 makes AddPlayerMotionDevice
// answer AU_InvalidParameter, and the other calls do nothing; so does a
// listener above 7. Ids keep their low 16 bits. Any game thread.
AURESULT AddPlayerMotionDevice(unsigned char player, uint32_t companyId, uint32_t deviceId,
                               void* initData);
void RemovePlayerMotionDevice(unsigned char player, uint32_t companyId, uint32_t deviceId);
void SetPlayerListener(unsigned char player, unsigned char listener);
void SetPlayerVolume(unsigned char player, float volumeDb);

}  // namespace AU::MotionEngine
