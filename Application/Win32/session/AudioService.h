// What the session and the games ask of the audio service: sound banks by
// name, audio events with their playing ids and play positions, and game
// parameters. Services find it by its class id through the service manager
// and do nothing when it is missing.
//
// Main thread only; the bank callback may come later, outside the frame
// that asked for the load.
#pragma once

#include <cstdint>

#include "tov/Services/ISystemService.h"

// Answers of LoadBank.
constexpr int32_t kBankUnknown = -1;
constexpr int32_t kBankLoadStarted = 2;  // the callback follows
constexpr int32_t kBankAlreadyLoaded = 3;

// The flag that lets a posted event's play position be asked (the song).
constexpr uint32_t kPostEventPositionQueries = 0x10000;

// The game parameter whose value, in percent, is the song's playback speed.
constexpr const char* kTimeStretchParameter = "Time_Stretch";

// result 0: loaded.
using BankCallback = void (*)(const char* bankName, int32_t result, void* cookie);
using EventEndCallback = void (*)(uint32_t playingId, void* cookie);

class AudioService : public tov::ISystemService {
    TOV_DECLARE_INTERFACE(AudioService, 0x01000506, tov::ISystemService)
public:
    // kBankUnknown, kBankLoadStarted or kBankAlreadyLoaded.
    virtual int32_t LoadBank(const char* bankName, BankCallback callback, void* cookie) = 0;
    // False when the bank is not loaded.
    virtual bool UnloadBank(const char* bankName, BankCallback callback) = 0;
    // The playing id, or 0 when nothing plays.
    virtual uint32_t PostEvent(const char* eventName, uint32_t flags, EventEndCallback endCallback,
                               void* cookie) = 0;
    // The event's playings move to the position.
    virtual void SeekOnEvent(const char* eventName, int32_t positionMs) = 0;
    // For every game object; SetRTPC for the service's own one.
    virtual void SetGlobalRTPC(const char* name, float value) = 0;
    virtual void SetRTPC(const char* name, float value) = 0;
    // False when the playing id has no known position.
    virtual bool GetPlayPosition(uint32_t playingId, int32_t& positionMs) = 0;
};
