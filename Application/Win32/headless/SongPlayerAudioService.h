// The audio service of tests and of runs that ask for no sound
// ("Headless.Audio=none"): nothing is heard, but banks load (their callbacks
// come in the next frame), events get playing ids, and a song posted with
// position queries plays on the master clock at the speed of the
// "Time_Stretch" parameter (percent, 100 by default), so a game follows its
// song as it would the sound engine's.
//
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/audio/ClockPlayings.h"
#include "tov/Memory/Memory.h"

class SongPlayerAudioService : public AudioService {
    TOV_DECLARE_CLASS(SongPlayerAudioService, 0x0100FFF7)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Before the session (1000), so that a load asked for in one frame is
    // answered in the next.
    static constexpr int32_t kPriority = 1100;

    SongPlayerAudioService();
    ~SongPlayerAudioService() override;

    // Completes the loads asked for in earlier frames.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "AudioService"; }

    int32_t LoadBank(const char* bankName, BankCallback callback, void* cookie) override;
    bool UnloadBank(const char* bankName, BankCallback callback) override;
    uint32_t PostEvent(const char* eventName, uint32_t flags, EventCallback callback,
                       void* cookie) override;
    void SeekOnEvent(const char* eventName, int32_t positionMs) override;
    bool SetGlobalRTPC(const char* name, float value) override;
    bool SetRTPC(const char* name, float value) override;
    bool GetGlobalRTPC(const char* name, float& value) override;
    bool GetPlayPosition(uint32_t playingId, int32_t& positionMs) override;

    bool IsBankLoaded(const char* bankName) const;
    // The last value set, or the fallback.
    float GetParameter(const char* name, float fallback) const;

private:
    using Text = std::basic_string<char, std::char_traits<char>, tov::StdAllocator<char>>;
    struct PendingLoad {
        Text bankName;
        BankCallback callback = nullptr;
        void* cookie = nullptr;
    };

    double Now() const;

    std::map<Text, float, std::less<>, tov::StdAllocator<std::pair<const Text, float>>>
        m_parameters;
    std::vector<Text, tov::StdAllocator<Text>> m_loadedBanks;
    std::vector<PendingLoad, tov::StdAllocator<PendingLoad>> m_pendingLoads;
    TQClockPlayings m_playings;
    uint32_t m_nextPlayingId = 1;
};
