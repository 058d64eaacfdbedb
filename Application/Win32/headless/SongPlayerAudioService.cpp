// The silent song player.
#include "Application/Win32/headless/SongPlayerAudioService.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"
#include "tov/System/PreciseTimer.h"

// Answers the audio interface from bookkeeping alone. A bank load is queued, and the next tick
// marks the bank as loaded and calls back; a posted event becomes an entry in m_playings, which is
// handed the time from Now() with each post, seek, speed change and position query, so all of
// these must stay on one clock. Shutdown drops loads still queued without calling them back.
TOV_IMPLEMENT_CLASS(SongPlayerAudioService, AudioService)

SongPlayerAudioService::SongPlayerAudioService() {
    m_priority = kPriority;
}

SongPlayerAudioService::~SongPlayerAudioService() = default;

double SongPlayerAudioService::Now() const {
    return m_manager != nullptr ? m_manager->GetMasterClock().GetCurrentTime()
                                : tov::GetCurrentTimeInSec();
}

int32_t SongPlayerAudioService::OnTick() {
    // Callbacks may ask for more loads; those wait for the next frame.
    std::vector<PendingLoad, tov::StdAllocator<PendingLoad>> due;
    // Swapping empties the queue before the first callback runs, so a LoadBank made inside a
    // callback appends to m_pendingLoads and cannot invalidate the vector being walked.
    due.swap(m_pendingLoads);
    for (const PendingLoad& load : due) {
        // LoadBank checks only loaded banks, so one bank can be queued twice before a tick: two
        // requests then give one entry in m_loadedBanks but two callbacks, each with its own
        // cookie.
        if (!IsBankLoaded(load.bankName.c_str())) m_loadedBanks.push_back(load.bankName);
        if (load.callback != nullptr) load.callback(load.bankName.c_str(), 0, load.cookie);
    }
    return tov::kStepPending;
}

int32_t SongPlayerAudioService::OnShutdown() {
    m_pendingLoads.clear();
    m_playings.Clear();
    m_loadedBanks.clear();
    return tov::kStepComplete;
}

bool SongPlayerAudioService::IsBankLoaded(const char* bankName) const {
    return bankName != nullptr &&
           std::find(m_loadedBanks.begin(), m_loadedBanks.end(), bankName) != m_loadedBanks.end();
}

int32_t SongPlayerAudioService::LoadBank(const char* bankName, BankCallback callback,
                                         void* cookie) {
    if (bankName == nullptr || bankName[0] == '\0') return kBankUnknown;
    if (IsBankLoaded(bankName)) return kBankAlreadyLoaded;
    m_pendingLoads.push_back(PendingLoad{Text(bankName), callback, cookie});
    TOV_LOG(tov::kLogLvl0, "audio: bank %s loading", bankName);
    return kBankLoadStarted;
}

bool SongPlayerAudioService::UnloadBank(const char* bankName, BankCallback callback) {
    if (!IsBankLoaded(bankName)) return false;
    // OnTick lists a bank only once, so erasing the first match is enough to unload it.
    m_loadedBanks.erase(std::find(m_loadedBanks.begin(), m_loadedBanks.end(), bankName));
    if (callback != nullptr) callback(bankName, 0, nullptr);
    return true;
}

uint32_t SongPlayerAudioService::PostEvent(const char* eventName, uint32_t flags, EventCallback,
                                           void*) {
    if (eventName == nullptr || eventName[0] == '\0') return 0;
    const uint32_t id = m_nextPlayingId++;
    // Id 0 is the answer for a missing event name, so the counter skips it when it wraps: after
    // 4294967295 the next id is 1.
    if (m_nextPlayingId == 0) m_nextPlayingId = 1;
    // Nothing plays, so nothing ends: no callback is ever due.
    m_playings.Add(id, eventName, (flags & kPostEventPositionQueries) != 0, Now());
    return id;
}

void SongPlayerAudioService::SeekOnEvent(const char* eventName, int32_t positionMs) {
    m_playings.Seek(eventName, positionMs, Now());
}

bool SongPlayerAudioService::SetGlobalRTPC(const char* name, float value) {
    if (name == nullptr || !std::isfinite(value)) return false;
    // The time stretch also goes to the playings, and is stored like any other parameter so that
    // it can be read back.
    if (std::strcmp(name, kTimeStretchParameter) == 0) m_playings.SetSpeedPercent(value, Now());
    m_parameters[Text(name)] = value;
    return true;
}

bool SongPlayerAudioService::SetRTPC(const char* name, float value) {
    return SetGlobalRTPC(name, value);
}

bool SongPlayerAudioService::GetGlobalRTPC(const char* name, float& value) {
    const auto found =
        name != nullptr ? m_parameters.find(std::string_view(name)) : m_parameters.end();
    if (found == m_parameters.end()) return false;
    value = found->second;
    return true;
}

float SongPlayerAudioService::GetParameter(const char* name, float fallback) const {
    const auto found = m_parameters.find(std::string_view(name));
    return found != m_parameters.end() ? found->second : fallback;
}

bool SongPlayerAudioService::GetPlayPosition(uint32_t playingId, int32_t& positionMs) {
    return m_playings.GetPosition(playingId, Now(), positionMs);
}
