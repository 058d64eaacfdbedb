// The menus' 30-second song preview: a request waits half a second (a
// player scrolling through songs asks for many), then loads the song's bank
// "Song_<key>.bnk", and once it is in posts "Play_30Sec_<key>", seeked to the
// start of the requested phrase iteration when one is given.
//
//   idle -> requested (0.5 s) -> bank loading -> bank loaded -> playing
//
// A new request or a stop ends the preview first ("Stop_30SecPreview") and
// unloads its bank when its load was started.
//
// Threads: the main thread calls; the audio service's bank callback comes on
// the engine's bank thread. Both meet at the preview lock, and the audio
// service is never called with it held: the callback that answers a load
// takes the same lock. A bank the service does not know is asked for again
// every frame, and said once.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"
#include "tov/Threads/CriticalSection.h"

class AudioService;

// "Song_%s.bnk" and "Play_30Sec_%s" of a song key.
tov::utf8string TQBankName(const char* songKey);
tov::utf8string TQPreviewEventName(const char* songKey);

class ITQPreviewServices {
public:
    virtual ~ITQPreviewServices() = default;
    // Null: nothing is heard and the preview waits.
    virtual AudioService* GetAudioService() = 0;
    // The start of one phrase iteration and the end of another of the
    // arrangement, seconds; false when either is missing.
    virtual bool GetPhraseTimes(const tov::utf8string& arrangementId, int32_t startPhrase,
                                int32_t endPhrase, float& startTime, float& endTime) = 0;
};

class TQSongPreview {
public:
    enum State : int32_t {
        kIdle = 0,
        kRequested = 1,
        kBankLoading = 2,
        kBankLoaded = 3,
        kPlaying = 4,
    };
    static constexpr float kRequestDelay = 0.5f;
    static constexpr const char* kStopEvent = "Stop_30SecPreview";

    explicit TQSongPreview(ITQPreviewServices& services);
    ~TQSongPreview();
    TQSongPreview(const TQSongPreview&) = delete;
    TQSongPreview& operator=(const TQSongPreview&) = delete;

    // Main thread.
    void Request(const tov::utf8string& songKey, const tov::utf8string& arrangementId,
                 int32_t startPhrase, int32_t endPhrase);
    void Stop();
    void Update(float frameDelta);

    State GetState();
    float GetDelay();

    // The bank-loaded callback: any thread.
    void OnBankLoaded(const char* bankName);

private:
    struct Record {
        tov::utf8string songKey;
        tov::utf8string arrangementId;
        int32_t state = kIdle;
        float delay = -1.0f;
        int32_t startPhrase = -1;
        int32_t endPhrase = -1;
        bool bankLoaded = false;     // the load's callback came before its answer
        bool unknownLogged = false;  // the service did not know the bank; said once
        uint32_t request = 0;        // counts requests and stops
    };
    static void BankLoaded(const char* bankName, int32_t result, void* cookie);
    void Play(const Record& record, AudioService& audio);

    ITQPreviewServices& m_services;
    tov::CriticalSection m_lock;  // guards m_record
    Record m_record;
};
