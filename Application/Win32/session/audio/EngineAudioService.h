// The audio service over the sound engine. Banks are known by file name once
// their file is found (TQSoundMediaResolver); each has a state (unloaded,
// unloading, loading, loaded) that the engine's bank thread moves on when a
// load or unload ends, and every caller waiting for a load hears its end
// there, outside the service's locks. Events are posted on the service's own
// game object; a posting's callback hears the kinds it asked for, and its
// record goes with the event's end. A song posted with position queries
// reports the engine's play position of its source, moved on from the last
// rendered buffer by the engine's clock; when no loaded bank
// holds its event the song plays silent on the master clock, so a game still
// follows it (one log line says so).
//
// Threads: the calls on the main thread; bank callbacks on the engine's bank
// thread and event callbacks on its audio thread, which meet the main thread
// at m_stateLock. A callback that arrives while the service goes finds no
// service (s_liveLock) and does nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/audio/ClockPlayings.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/PlayingMgr.h"
#include "tov/Strings/utf8string.h"

class TQSoundMediaResolver;

class EngineAudioService : public AudioService {
    TOV_DECLARE_CLASS(EngineAudioService, 0x0100FFF8)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // The game object of the service's own events and parameters.
    static constexpr AuGameObjectID kServiceObject = 0x200;
    // Playing ids of songs on the clock: above any the engine gives, and
    // still positive as the games keep them (signed, -1 for none).
    static constexpr uint32_t kFirstClockPlayingId = 0x40000000u;

    EngineAudioService();
    ~EngineAudioService() override;

    // Waits for the sound engine; then the service's game object and the
    // resolver of its files.
    int32_t OnInit() override;
    // Sends the voice-overs' text notifications.
    int32_t OnTick() override;
    // Cancels the callbacks still due and forgets the banks.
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

    // The event with one external source: the source named by its sound
    // engine id, decoded by the engine's PCM codec from the file.
    uint32_t PostEventWithExternalFile(const char* eventName, const char* sourceName,
                                       const char* fileName);

    // A voice-over: each marker of its sounds sends its label as a subtitle
    // key (TQAudioTextMessage), and its end sends clear and complete; the
    // messages go out on the main thread, to the session's category, in the
    // frame after the engine told of them.
    uint32_t PlayVoiceOver(const char* eventName);

    // kBankUnknown for a bank never found.
    int32_t GetBankState(const char* bankName);

private:
    using Text = std::basic_string<char, std::char_traits<char>, tov::StdAllocator<char>>;
    struct Waiter {
        BankCallback callback = nullptr;
        void* cookie = nullptr;
    };
    struct Bank {
        Text name;
        uint32_t bankId = 0;
        int32_t state = kBankUnloaded;
        std::vector<Waiter, tov::StdAllocator<Waiter>> loadWaiters;
        std::vector<Waiter, tov::StdAllocator<Waiter>> unloadWaiters;
        bool failureLogged = false;
    };
    // One posting that asked for callbacks; the engine's cookie.
    struct Posting {
        EventCallback callback = nullptr;
        void* cookie = nullptr;
        uint32_t kinds = 0;  // asked for
        uint32_t playingId = 0;
        bool voiceOver = false;  // its markers and end become text notifications
    };
    // A voice-over's marker (its label) or its end, for the main thread.
    struct Subtitle {
        tov::utf8string key;
        bool end = false;
    };
    // A song: where its positions came from, for the log.
    struct Song {
        uint32_t playingId = 0;
        Text eventName;
        uint32_t reads = 0;
        int32_t lastMs = -1;
        bool onClock = false;
    };

    // The bank's state after its load or unload ended, and its waiters told.
    static void EndBankRequest(AuBankID bankId, AURESULT result, bool load);
    static void OnBankLoaded(AuBankID bankId, AURESULT result, AuMemPoolId poolId, void* cookie);
    static void OnBankUnloaded(AuBankID bankId, AURESULT result, AuMemPoolId poolId, void* cookie);
    static void OnEventCallback(AuCallbackType type, AuCallbackInfo* info);

    Bank* FindBank(uint32_t bankId);   // m_stateLock
    Bank* FindBank(const char* name);  // m_stateLock
    double Now() const;
    void LogSongs();

    std::unique_ptr<TQSoundMediaResolver> m_resolver;
    bool m_resolverInstalled = false;
    bool m_objectRegistered = false;

    // Guards everything below against the engine's threads.
    std::mutex m_stateLock;
    std::list<Bank, tov::StdAllocator<Bank>> m_banks;
    std::list<Posting, tov::StdAllocator<Posting>> m_postings;
    std::vector<Subtitle, tov::StdAllocator<Subtitle>> m_subtitles;
    // Main thread only.
    TQClockPlayings m_clock;
    uint32_t m_nextClockPlayingId = kFirstClockPlayingId;
    std::vector<Song, tov::StdAllocator<Song>> m_songs;
    std::vector<Text, tov::StdAllocator<Text>> m_silentEvents;  // logged once each
};
