// The silent song player.
#include "Application/Win32/SongPlayerAudioService.h"

#include <algorithm>
#include <cmath>

#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"
#include "tov/System/PreciseTimer.h"

TOV_IMPLEMENT_CLASS(SongPlayerAudioService, AudioService)

namespace {

// The stretch parameter is a percentage; until it is set, songs run at this value.
constexpr float kNormalSpeedPercent = 100.0f;

}  // namespace

SongPlayerAudioService::SongPlayerAudioService() {
    // Before the session (1000), so that a load asked for in one frame is
    // answered in the next.
    m_priority = 1100;
}

SongPlayerAudioService::~SongPlayerAudioService() = default;

// Follows the manager's master clock when there is a manager, and the foundation's timer
// otherwise.
double SongPlayerAudioService::Now() const {
    return m_manager != nullptr ? m_manager->GetMasterClock().GetCurrentTime()
                                : tov::GetCurrentTimeInSec();
}

// Positions are not moved per frame: they are brought up to date here when one is read, sought or
// about to change speed. Each gains the time since its lastClock at the present speed, so 0.5 s at
// 50 percent adds 250 ms. A negative percentage counts as 0 and holds the songs still.
void SongPlayerAudioService::AdvanceAll() {
    const double now = Now();
    const double speed =
        std::max(0.0, GetParameter(kTimeStretchParameter, kNormalSpeedPercent) / 100.0);
    for (Playing& playing : m_playings) {
        // A clock that went back (a new time source in tests) moves nothing.
        const double elapsed = std::max(0.0, now - playing.lastClock);
        playing.positionMs += elapsed * 1000.0 * speed;
        // Set even when the clock went back, so that counting resumes from the new time at once.
        playing.lastClock = now;
    }
}

int32_t SongPlayerAudioService::OnTick() {
    // Callbacks may ask for more loads; those wait for the next frame.
    std::vector<PendingLoad, tov::StdAllocator<PendingLoad>> due;
    due.swap(m_pendingLoads);
    for (const PendingLoad& load : due) {
        // LoadBank checks loaded banks only, so one bank may be pending twice; both requests get
        // their callback, but the bank is listed once.
        if (!IsBankLoaded(load.bankName.c_str())) m_loadedBanks.push_back(load.bankName);
        if (load.callback != nullptr) load.callback(load.bankName.c_str(), 0, load.cookie);
    }
    return tov::kStepPending;
}

// Loads still pending are dropped without their callbacks being run.
int32_t SongPlayerAudioService::OnShutdown() {
    m_pendingLoads.clear();
    m_playings.clear();
    m_loadedBanks.clear();
    return tov::kStepComplete;
}

bool SongPlayerAudioService::IsBankLoaded(const char* bankName) const {
    return bankName != nullptr &&
           std::find(m_loadedBanks.begin(), m_loadedBanks.end(), bankName) != m_loadedBanks.end();
}

// Only queues the request; the bank counts as loaded from the tick that answers it, just before
// its callback runs.
int32_t SongPlayerAudioService::LoadBank(const char* bankName, BankCallback callback,
                                         void* cookie) {
    if (bankName == nullptr || bankName[0] == '\0') return kBankUnknown;
    if (IsBankLoaded(bankName)) return kBankAlreadyLoaded;
    m_pendingLoads.push_back(PendingLoad{Text(bankName), callback, cookie});
    TOV_LOG(tov::kLogLvl0, "audio: bank %s loading", bankName);
    return kBankLoadStarted;
}

// The callback runs before this returns, when the bank has already left the list. A bank still
// pending gives false.
bool SongPlayerAudioService::UnloadBank(const char* bankName, BankCallback callback) {
    if (!IsBankLoaded(bankName)) return false;
    m_loadedBanks.erase(std::find(m_loadedBanks.begin(), m_loadedBanks.end(), bankName));
    if (callback != nullptr) callback(bankName, 0, nullptr);
    return true;
}

uint32_t SongPlayerAudioService::PostEvent(const char* eventName, uint32_t flags,
                                           EventEndCallback endCallback, void* cookie) {
    if (eventName == nullptr || eventName[0] == '\0') return 0;
    Playing playing;
    playing.id = m_nextPlayingId++;
    // Zero is the answer for a missing event name, so the counter skips it when it wraps.
    if (m_nextPlayingId == 0) m_nextPlayingId = 1;
    playing.eventName = eventName;
    playing.hasPosition = (flags & kPostEventPositionQueries) != 0;
    playing.lastClock = Now();
    m_playings.push_back(playing);
    return playing.id;
}

void SongPlayerAudioService::SeekOnEvent(const char* eventName, int32_t positionMs) {
    if (eventName == nullptr) return;
    // Brings lastClock up to now; otherwise time from before the seek would later be added to the
    // new position.
    AdvanceAll();
    for (Playing& playing : m_playings) {
        if (playing.eventName == eventName) playing.positionMs = std::max(0, positionMs);
    }
}

void SongPlayerAudioService::SetGlobalRTPC(const char* name, float value) {
    if (name == nullptr || !std::isfinite(value)) return;
    // The song time so far was played at the old speed.
    AdvanceAll();
    m_parameters[Text(name)] = value;
}

void SongPlayerAudioService::SetRTPC(const char* name, float value) {
    SetGlobalRTPC(name, value);
}

float SongPlayerAudioService::GetParameter(const char* name, float fallback) const {
    const auto found = m_parameters.find(std::string_view(name));
    return found != m_parameters.end() ? found->second : fallback;
}

bool SongPlayerAudioService::GetPlayPosition(uint32_t playingId, int32_t& positionMs) {
    AdvanceAll();
    for (const Playing& playing : m_playings) {
        if (playing.id != playingId) continue;
        if (!playing.hasPosition) return false;
        // Fractions are cut off, and the cap keeps the conversion within int32_t, beyond which its
        // result is undefined.
        positionMs = static_cast<int32_t>(std::min(playing.positionMs, 2147483647.0));
        return true;
    }
    return false;
}
