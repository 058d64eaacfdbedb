// The silent song player.
#include "Application/Win32/headless/SongPlayerAudioService.h"

#include <algorithm>
#include <cmath>

#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/SoundEngine.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"
#include "tov/System/PreciseTimer.h"

TOV_IMPLEMENT_CLASS(SongPlayerAudioService, AudioService)

namespace {

constexpr float kNormalSpeedPercent = 100.0f;

}  // namespace

SongPlayerAudioService::SongPlayerAudioService() {
    // Before the session (1000), so that a load asked for in one frame is
    // answered in the next.
    m_priority = 1100;
}

SongPlayerAudioService::~SongPlayerAudioService() = default;

double SongPlayerAudioService::Now() const {
    return m_manager != nullptr ? m_manager->GetMasterClock().GetCurrentTime()
                                : tov::GetCurrentTimeInSec();
}

void SongPlayerAudioService::AdvanceAll() {
    const double now = Now();
    const double speed =
        std::max(0.0, GetParameter(kTimeStretchParameter, kNormalSpeedPercent) / 100.0);
    for (Playing& playing : m_playings) {
        // A clock that went back (a new time source in tests) moves nothing.
        const double elapsed = std::max(0.0, now - playing.lastClock);
        playing.positionMs += elapsed * 1000.0 * speed;
        playing.lastClock = now;
    }
}

int32_t SongPlayerAudioService::OnTick() {
    // Callbacks may ask for more loads; those wait for the next frame.
    std::vector<PendingLoad, tov::StdAllocator<PendingLoad>> due;
    due.swap(m_pendingLoads);
    for (const PendingLoad& load : due) {
        int32_t result = 0;
        if (!IsBankLoaded(load.bankName.c_str())) {
            if (m_engineHeard && !LoadIntoEngine(load.bankName)) result = -1;
            if (result == 0) m_loadedBanks.push_back(load.bankName);
        }
        if (load.callback != nullptr) load.callback(load.bankName.c_str(), result, load.cookie);
    }
    return tov::kStepPending;
}

int32_t SongPlayerAudioService::OnShutdown() {
    while (!m_engineBanks.empty()) UnloadFromEngine(m_engineBanks.back().bankName.c_str());
    m_pendingLoads.clear();
    m_playings.clear();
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
    m_loadedBanks.erase(std::find(m_loadedBanks.begin(), m_loadedBanks.end(), bankName));
    UnloadFromEngine(bankName);
    if (callback != nullptr) callback(bankName, 0, nullptr);
    return true;
}

uint32_t SongPlayerAudioService::PostEvent(const char* eventName, uint32_t flags,
                                           EventEndCallback endCallback, void* cookie) {
    if (eventName == nullptr || eventName[0] == '\0') return 0;
    Playing playing;
    playing.id = m_nextPlayingId++;
    if (m_nextPlayingId == 0) m_nextPlayingId = 1;
    playing.eventName = eventName;
    playing.hasPosition = (flags & kPostEventPositionQueries) != 0;
    playing.lastClock = Now();
    m_playings.push_back(playing);
    // The engine's own end notifications are not asked for: the song
    // player's playings never end either.
    if (m_engineHeard) (void)AU::SoundEngine::PostEvent(eventName, kEngineObject);
    return playing.id;
}

void SongPlayerAudioService::SeekOnEvent(const char* eventName, int32_t positionMs) {
    if (eventName == nullptr) return;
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
    if (m_engineHeard) (void)AU::SoundEngine::SetRTPCValue(name, value);
}

void SongPlayerAudioService::SetRTPC(const char* name, float value) {
    SetGlobalRTPC(name, value);
    if (m_engineHeard && name != nullptr && std::isfinite(value))
        (void)AU::SoundEngine::SetRTPCValue(name, value, kEngineObject);
}

void SongPlayerAudioService::HearThroughEngine(const char* bankFolder) {
    if (m_engineHeard || !AU::SoundEngine::IsInitialized()) return;
    m_engineFolder = bankFolder != nullptr ? bankFolder : "";
    m_engineHeard = true;
    (void)AU::SoundEngine::RegisterGameObj(kEngineObject, "Audio service");
}

bool SongPlayerAudioService::LoadIntoEngine(const Text& bankName) {
    Text path = m_engineFolder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += bankName;
    tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileReadBinary, 0x10000, false);
    const uint32_t size = file != nullptr && file->IsGood() ? file->GetSize() : 0;
    // The engine reads the image in place until the bank goes: 16-byte
    // aligned, padded to a whole line.
    void* image = size != 0 ? tov::AlignedMalloc((size + 15) / 16 * 16, 16) : nullptr;
    const bool read = image != nullptr && file->Read(image, size) == size;
    delete file;
    AuBankID bankId = 0;
    if (!read || AU::SoundEngine::LoadBank(image, size, bankId) != AU_Success) {
        TOV_LOG(tov::kLogErr1, "audio: the sound engine could not load %s", path.c_str());
        if (image != nullptr) tov::AlignedFree(image);
        return false;
    }
    m_engineBanks.push_back(EngineBank{bankName, bankId, image, size});
    TOV_LOG(tov::kLogLvl0, "audio: bank %s in the sound engine (id %u)", bankName.c_str(),
            bankId);
    return true;
}

void SongPlayerAudioService::UnloadFromEngine(const char* bankName) {
    for (auto it = m_engineBanks.begin(); it != m_engineBanks.end(); ++it) {
        if (it->bankName != bankName) continue;
        // The engine reads the image until its voices of the bank have
        // stopped, which takes rendering, and this thread may be the one that
        // renders (the headless tone): the image goes when the unload ends.
        const auto release = [](AuBankID, AURESULT, AuMemPoolId, void* image) {
            tov::AlignedFree(image);
        };
        if (AU::SoundEngine::UnloadBank(it->bankId, release, it->image) != AU_Success)
            TOV_LOG(tov::kLogErr1, "audio: the sound engine could not unload %s", bankName);
        m_engineBanks.erase(it);
        return;
    }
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
        positionMs = static_cast<int32_t>(std::min(playing.positionMs, 2147483647.0));
        return true;
    }
    return false;
}
