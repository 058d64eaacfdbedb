// The audio service of tests and headless runs: nothing is heard, but banks
// load (their callbacks come in the next frame), events get playing ids, and
// a song posted with position queries plays on the master clock at the speed
// of the "Time_Stretch" parameter (percent, 100 by default), so a game can
// follow its song as it would the sound engine's.
//
// A run that wants to hear the engine (a tone played through it) asks the
// service to load every bank into the sound engine as well, from a folder,
// and to pass events and parameters on to it.
//
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Application/Win32/session/AudioService.h"
#include "tov/Memory/Memory.h"

class SongPlayerAudioService : public AudioService {
    TOV_DECLARE_CLASS(SongPlayerAudioService, 0x0100FFF7)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    SongPlayerAudioService();
    ~SongPlayerAudioService() override;

    // Completes the loads asked for in earlier frames.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "AudioService"; }

    int32_t LoadBank(const char* bankName, BankCallback callback, void* cookie) override;
    bool UnloadBank(const char* bankName, BankCallback callback) override;
    uint32_t PostEvent(const char* eventName, uint32_t flags, EventEndCallback endCallback,
                       void* cookie) override;
    void SeekOnEvent(const char* eventName, int32_t positionMs) override;
    void SetGlobalRTPC(const char* name, float value) override;
    void SetRTPC(const char* name, float value) override;
    bool GetPlayPosition(uint32_t playingId, int32_t& positionMs) override;

    // From now on banks also load into the sound engine from `bankFolder`,
    // and events and parameters reach it; the engine must run by then.
    void HearThroughEngine(const char* bankFolder);
    // The game object the service's own events and parameters use there.
    static constexpr uint32_t kEngineObject = 0x200;

    bool IsBankLoaded(const char* bankName) const;
    // The last value set, or the fallback.
    float GetParameter(const char* name, float fallback) const;

private:
    using Text = std::basic_string<char, std::char_traits<char>, tov::StdAllocator<char>>;
    struct Playing {
        uint32_t id = 0;
        Text eventName;
        bool hasPosition = false;  // posted with kPostEventPositionQueries
        double positionMs = 0.0;   // song time at lastClock
        double lastClock = 0.0;    // master clock, seconds
    };
    struct PendingLoad {
        Text bankName;
        BankCallback callback = nullptr;
        void* cookie = nullptr;
    };

    struct EngineBank {
        Text bankName;
        uint32_t bankId = 0;
        void* image = nullptr;  // kept until the engine unloads the bank
        size_t size = 0;
    };

    // False when the engine refused the bank or its file.
    bool LoadIntoEngine(const Text& bankName);
    void UnloadFromEngine(const char* bankName);
    double Now() const;
    // Brings the song time of every playing up to the clock at the current speed.
    void AdvanceAll();

    std::map<Text, float, std::less<>, tov::StdAllocator<std::pair<const Text, float>>>
        m_parameters;
    std::vector<Text, tov::StdAllocator<Text>> m_loadedBanks;
    std::vector<PendingLoad, tov::StdAllocator<PendingLoad>> m_pendingLoads;
    std::vector<Playing, tov::StdAllocator<Playing>> m_playings;
    uint32_t m_nextPlayingId = 1;
    Text m_engineFolder;
    bool m_engineHeard = false;
    std::vector<EngineBank, tov::StdAllocator<EngineBank>> m_engineBanks;
};
