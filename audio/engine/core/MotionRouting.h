// Motion feedback mixing: the gains with which one voice feeds each player's
// motion devices (the feedback matrix), and, per feedback bus, the table of
// mix buffers that gathers a frame's motion for every (player, device).
//
// Thread safety: audio thread, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/MixVoice.h"

class CAuAudioNode;
class CAuVoiceLowPass;

// Per (player group, input channel) the gains of one voice's motion output.
// The header and its entries are one block of the default pool. Previous
// gains always equal the next ones: the motion path does not glide.
class alignas(16) CAuFeedbackMatrix {
public:
    static constexpr uint32_t kMaxPlayers = 4;
    static constexpr float kResetPlayerVolume = -97.0f;
    static constexpr uint8_t kPositioning3D = 3;

    // `playerCount` gain groups for a 3-D voice, else one; null for a mask
    // with only LFE or without memory.
    static CAuFeedbackMatrix* Create(uint32_t playerCount, AuChannelMask mask,
                                     uint8_t positioning);
    static void Destroy(CAuFeedbackMatrix* matrix);

    void Reset();
    // One buffer's gains for the players in `playerSet` (bit n: player n
    // follows a listener of the voice): `raw` is the voice's per-channel
    // gains (used for voices that are not 3-D), `attenuationDb` a 3-D voice's
    // distance attenuation, `thresholdLinear` the engine's volume threshold.
    void ComputeVolumes(uint32_t playerSet, float attenuationDb, const AuVoiceGains* raw,
                        float thresholdLinear);
    // A 3-D voice's speaker gains for one player's group, before
    // ComputeVolumes.
    void SetGroupGains(uint32_t group, const AuVoiceGains& gains) {
        if (group >= NumGroups()) return;
        for (uint32_t c = 0; c < NumChannels(); ++c) Group(group)[c].next = gains.next[c];
    }
    // The group's gains (next, then previous) into the mixing record.
    void CopyGroup(uint32_t group, AuVoiceGains& destination) const;
    void EndBuffer();
    // Created on first need for the matrix's mask; null when it cannot be.
    CAuVoiceLowPass* GetLowPassFilter();

    uint32_t NumChannels() const { return m_flags & 7u; }
    uint32_t NumGroups() const { return (m_flags >> 3) & 7u; }
    bool IsInaudible() const { return (m_flags & kInaudible) != 0; }
    AuChannelMask ChannelMask() const { return m_channelMask; }
    uint8_t Positioning() const { return m_positioning; }
    // The device a motion source feeds: company id | device id << 16.
    uint32_t DeviceKey() const { return m_deviceKey[0] | uint32_t{m_deviceKey[1]} << 16; }
    void SetDeviceKey(uint32_t companyId, uint32_t deviceId);

    CAuAudioNode* feedbackBus = nullptr;  // the first node's with feedback parameters
    float feedbackVolume = 0.0f;          // dB
    float busVolume = 0.0f;               // dB the voice's samples carry already
    float feedbackLowPass = 0.0f;         // 0..100; above 0.1 the filter runs
    float playerVolumes[kMaxPlayers] = {};  // dB

private:
    static constexpr uint16_t kNoGlide = 1u << 6;
    static constexpr uint16_t kInaudible = 1u << 7;

    struct Entry {
        AuSpeakerVector next;
        AuSpeakerVector previous;
    };
    Entry* Entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* Entries() const { return reinterpret_cast<const Entry*>(this + 1); }
    Entry* Group(uint32_t group) { return Entries() + group * NumChannels(); }

    CAuVoiceLowPass* m_lowPass = nullptr;  // lower-engine pool
    uint16_t m_deviceKey[2] = {};
    AuChannelMask m_channelMask = 0;  // without LFE
    uint16_t m_flags = 0;  // bits 0-2 channels, 3-5 groups, 6 no glide, 7 inaudible
    uint8_t m_positioning = 0;
};

// A frame's motion for one (player, device): samples of the device's mask,
// storage from the lower engine's buffer cache.
struct AuMotionBus {
    AuMixBuffer buffer;

    [[nodiscard]] AURESULT Init(AuChannelMask mask, uint16_t frames);
    void Term();
    // Adds the voice's frames with its per-channel gains (next gains; the
    // motion path does not glide).
    void Mix(const AuMixBuffer& voice, const AuVoiceGains& gains);
    void Reset();
};

// The mix buses of one feedback bus: rows of players, columns of devices.
class CAuMotionRouting {
public:
    struct Cell {
        AuMotionBus* audio;   // made from voices' audio; created on first mix
        AuMotionBus* motion;  // made by motion sources; created with the device
        uint32_t device;      // company id | device id << 16
        AuChannelMask mask;
    };

    CAuMotionRouting();
    ~CAuMotionRouting() { Clear(); }
    CAuMotionRouting(const CAuMotionRouting&) = delete;
    CAuMotionRouting& operator=(const CAuMotionRouting&) = delete;

    // `outputRate` sizes the motion-rate buses (96000 / rate frames).
    AURESULT AddDevice(uint32_t player, uint32_t device, AuChannelMask mask, uint32_t outputRate);
    AURESULT RemoveDevice(uint32_t player, uint32_t device);
    // The cell's two buffers, null when absent.
    void GetBuses(uint32_t player, uint32_t device, AuMixBuffer*& audio, AuMixBuffer*& motion);
    void ResetBuffers();
    void Clear();

    // A voice's audio into the audio buses of the players in `playerMask`;
    // `source` is its feedback copy or its own buffer.
    void MixVoice(CAuFeedbackMatrix& matrix, const AuMixBuffer& source, uint32_t playerMask);
    // A motion source's buffer into the motion buses of its device.
    void MixMotionSource(CAuFeedbackMatrix& matrix, const AuMixBuffer& source,
                         uint32_t playerMask);

    uint32_t NumRows() const { return m_rows; }
    uint32_t NumColumns() const { return m_columns; }
    // The cell with its audio bus complete (shared mixing spread out).
    const Cell* At(uint32_t row, uint32_t column);

private:
    Cell* CellAt(uint32_t row, uint32_t column) { return &m_cells[row * m_columns + column]; }
    bool Resize(uint32_t rows, uint32_t columns);
    int32_t ColumnOf(uint32_t device) const;
    bool MixShared(const AuMixBuffer& input, const AuVoiceGains& gains, uint32_t rows);
    void SpreadShared();

    AuArray<Cell> m_cells;  // default pool, rows x columns
    uint32_t m_rows = 0;
    uint32_t m_columns = 0;
    // Every player a voice feeds takes the same gains unless the voice is
    // 3-D, and usually every voice feeds the same players: those voices are
    // mixed once into m_shared, which the cells of those players copy when
    // read. The first voice that feeds other players, or a 3-D one, spreads
    // the shared sums into the cells and the rest of the frame mixes cell by
    // cell, so each cell adds its voices in the same order either way and
    // its samples are the same to the bit.
    AuMotionBus m_shared;            // planes of m_sharedMask; storage made on first need
    AuChannelMask m_sharedMask = 0;  // every plane the shared players' cells have
    uint32_t m_sharedRows = 0;       // players m_shared holds this frame's voices for; 0 none
    bool m_direct = false;           // the cells were mixed directly this frame
};
