// What the session, the games and the scripts ask of the audio service: sound
// banks by file name, audio events with their playing ids, callbacks and play
// positions, and game parameters. Services find it by its class id through
// the service manager and do nothing when it is missing.
//
// Two services answer it: EngineAudioService, which plays everything through
// the sound engine, and SongPlayerAudioService, which hears nothing and
// plays songs on the master clock (tests, and runs that ask for no sound).
//
// Main thread, unless a call says otherwise. Bank callbacks come later,
// outside the frame that asked (the engine's bank thread); event callbacks
// come on the thread that plays the event.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "tov/Services/ISystemService.h"
#include "tov/Threads/CriticalSection.h"

// Answers of LoadBank.
constexpr int32_t kBankUnknown = -1;
constexpr int32_t kBankLoadStarted = 2;  // the callback follows
constexpr int32_t kBankAlreadyLoaded = 3;

// The states of a bank the service knows (a load that cannot be queued
// answers the state the bank stays in).
constexpr int32_t kBankUnloaded = 0;
constexpr int32_t kBankUnloading = 1;
constexpr int32_t kBankLoading = 2;
constexpr int32_t kBankLoaded = 3;

// Callback kinds a posting may ask for (the sound engine's bits).
constexpr uint32_t kEventEnded = 0x1;
constexpr uint32_t kEventMarker = 0x4;
constexpr uint32_t kEventMusicBeat = 0x100;
// The flag that lets a posted event's play position be asked (the song).
constexpr uint32_t kPostEventPositionQueries = 0x10000;

// The game parameter whose value, in percent, is the song's playback speed.
constexpr const char* kTimeStretchParameter = "Time_Stretch";

// result 0: done; anything else: the bank could not be loaded.
using BankCallback = void (*)(const char* bankName, int32_t result, void* cookie);
// One of the kinds the posting asked for; kEventEnded comes last and once.
using EventCallback = void (*)(uint32_t callbackKind, uint32_t playingId, void* cookie);

class AudioService : public tov::ISystemService {
    TOV_DECLARE_INTERFACE(AudioService, 0x01000506, tov::ISystemService)
public:
    // kBankUnknown for a bank the service cannot find; kBankLoadStarted
    // (also when another caller's load is under way: every caller hears the
    // end), kBankAlreadyLoaded, or the state a load that cannot be queued
    // leaves.
    virtual int32_t LoadBank(const char* bankName, BankCallback callback, void* cookie) = 0;
    // False when the bank is neither loaded nor loading; the callback
    // follows the unload (without a cookie).
    virtual bool UnloadBank(const char* bankName, BankCallback callback) = 0;
    // The playing id, or 0 when nothing plays. The callback hears the kinds
    // of `flags` asked for.
    virtual uint32_t PostEvent(const char* eventName, uint32_t flags, EventCallback callback,
                               void* cookie) = 0;
    // The event's playings move to the position.
    virtual void SeekOnEvent(const char* eventName, int32_t positionMs) = 0;
    // For every game object; SetRTPC for the service's own one. No
    // interpolation; false when the value was not taken.
    virtual bool SetGlobalRTPC(const char* name, float value) = 0;
    virtual bool SetRTPC(const char* name, float value) = 0;
    // The parameter's global value; `value` stays as it was when there is
    // none.
    virtual bool GetGlobalRTPC(const char* name, float& value) = 0;
    // False when the playing id has no known position.
    virtual bool GetPlayPosition(uint32_t playingId, int32_t& positionMs) = 0;

    // The sub-folder of the language's banks and streams ("French(France)/"),
    // looked in first; empty for none. Works without a service; main thread.
    static void SetLanguage(const char* folder);

    // An end notice: when the posted event ends, `entity` is told `notice`
    // with `flag`.
    struct EventNotice {
        std::string eventName;
        uint64_t entity = 0;
        std::string notice;
        bool flag = false;
        bool ended = false;        // set on the engine's thread, under the notice lock
        AudioService* service = nullptr;
    };
    // Posts the event on the service's own game object with an end notice;
    // the playing id, or 0 when nothing was posted (the notice is dropped).
    // The end only marks the notice (on the engine's thread);
    // TakeEndedNotices hands the ended ones to the main thread.
    uint32_t PostEventWithNotice(const char* eventName, uint64_t entity, const char* notice,
                                 bool flag);
    std::vector<EventNotice> TakeEndedNotices();
    size_t GetPendingNoticeCount();

    // Held by callers around a run of calls that belong together (a crowd
    // sound and its parameters); the service takes it around each call too.
    tov::CriticalSection& GetLock() { return m_lock; }

protected:
    tov::CriticalSection m_lock;

private:
    static void OnNoticeEvent(uint32_t callbackKind, uint32_t playingId, void* cookie);

    std::mutex m_noticeLock;           // guards m_notices and their ended flags
    std::list<EventNotice> m_notices;  // posted, not yet taken
};
