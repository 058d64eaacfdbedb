// The null platform service and the service over the platform's client.
#include "game/online/platform/SteamService.h"

#include <cerrno>
#include <cstdlib>

#include "game/online/platform/SteamAchievement.h"
#include "game/online/platform/SteamCloudAndFeed.h"
#include "game/online/platform/SteamLeaderboards.h"
#include "platform/steam/SteamStandIn.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/NativePath.h"
#include "tov/Log/Log.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ServiceManager.h"

// Answers the game's online requests, either as unavailable through the null service or by
// forwarding them to the platform's client through reference-counted wrappers. The client-backed
// service creates its wrappers in the constructor and, apart from the activity feed, keeps them
// until it is destroyed, so the client can be stopped and started again beneath them. OnInit turns
// the settings into a configuration for Init, unless Init or Configure ran earlier. OnTick then
// drives the wrappers on a slow step and delivers the client's answers on each tick. OnShutdown
// sends pending unlocks before it stops the client, and m_initialised tells the other methods
// whether the client is running.
TOV_IMPLEMENT_CLASS(TQSteamService, tov::ISystemService)

TQSteamService* TQSteamService::s_instance = nullptr;

namespace {

// Kept at file scope rather than in the service, so the answer outlives the instance that received
// the notice. It stays set until ResetShutdownRequested.
bool s_shutdownRequested = false;

// A user id from the settings: decimal digits only; anything else is no user.
uint64_t ParseUserID(const tov::utf8string& text) {
    // strtoull by itself would skip leading spaces, accept a sign and stop quietly at the first
    // stray character. This test turns " 7", "-5" and "12a" into 0 instead.
    if (text.empty() || text.find_first_not_of("0123456789") != tov::utf8string::npos) return 0;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // reject a good id. With the reset, 18446744073709551616, one past the 64-bit range, gives 0.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0 ? value : 0;
}

bool IsRooted(const tov::utf8string& path) {
    // "\data", "/data" and "C:\data" count as rooted; "Tmp\Cloud\" does not, and ReadSettings puts
    // it below the executable's folder.
    return !path.empty() && (path[0] == '\\' || path[0] == '/' || (path.size() > 1 && path[1] == ':'));
}

// The client's text is passed as an argument, not as the format, so a percent sign in it is
// printed as it stands.
void LogFromClient(const char* message) { TOV_LOG(tov::kLogErr1, "%s", message); }

// The platform's warnings are not ours to show.
void DropWarning(int32_t, const char*) {}

}  // namespace

//===--- The null service ------------------------------------------------===//

TQSteamService::TQSteamService() { m_priority = tov::kDefaultServicePriority; }
TQSteamService::~TQSteamService() = default;

// The pointer is set by the client-backed service's constructor alone, so a plain null service is
// not found here.
TQSteamService* TQSteamService::GetInstance() { return s_instance; }

TQSteamService* TQSteamService::Find(const tov::ServiceManager* manager) {
    return manager != nullptr ? manager->GetSystemServiceAs<TQSteamService>() : nullptr;
}

bool TQSteamService::GetPersonaName(tov::utf8string&) const { return false; }
bool TQSteamService::ObtainAchievement(uint32_t, int32_t) { return false; }
bool TQSteamService::HasAchievement(uint32_t, int32_t) const { return false; }
bool TQSteamService::ResetAllStats(bool) { return false; }
void TQSteamService::LoadActivityFeed(const char*) {}
tov::utf8string TQSteamService::GetNextActivityFeed() { return tov::utf8string(); }
// Both outputs are cleared although the read fails, so a caller that frees or walks the buffer
// does not meet stale values.
bool TQSteamService::ReadCloudFile(const char*, void*& buffer, uint32_t& size) {
    buffer = nullptr;
    size = 0;
    return false;
}
bool TQSteamService::WriteCloudFile(const char*, const void*, uint32_t) { return false; }
bool TQSteamService::DeleteCloudFile(const char*) { return false; }
bool TQSteamService::CloudFileExists(const char*) const { return false; }
bool TQSteamService::GetCloudFileCount(int32_t&) const { return false; }
bool TQSteamService::GetCloudFileNameAndSize(tov::utf8string&, uint32_t&, int32_t) const { return false; }
bool TQSteamService::UploadLeaderboardScore(const char*, const TQLeaderboardScoreRecord&) { return false; }
bool TQSteamService::DownloadLeaderboardEntries(const TQPlatformLeaderboardRequest&) { return false; }

//===--- The service over the client -------------------------------------===//

TQSteamService_Win32::TQSteamService_Win32() {
    // The newest instance takes over the process-wide pointer; the destructor allows for that.
    s_instance = this;
    m_overlay.Register(this, &TQSteamService_Win32::OnGameOverlayActivated);
    m_shutdown.Register(this, &TQSteamService_Win32::OnSteamShutdown);
    // The wrappers are held as raw pointers, so one reference is taken by hand on each and given
    // back in the destructor. One statistics object is added, which makes 0 the valid player index
    // for the achievement methods.
    auto* statistics = new TQSteamAchievement_Win32();
    statistics->IncRefCount();
    m_statistics.push_back(statistics);
    // The cloud and leaderboard wrappers exist for the service's whole life, even when the client
    // did not start. The forwarding methods below therefore use them without a null test.
    m_cloudFiles = new TQSteamCloudFile_Win32();
    m_cloudFiles->IncRefCount();
    m_leaderboards = new TQSteamLeaderboards_Win32();
    m_leaderboards->IncRefCount();
}

TQSteamService_Win32::~TQSteamService_Win32() {
    for (TQSteamAchievement_Win32* statistics : m_statistics) statistics->DecRefCount();
    m_cloudFiles->DecRefCount();
    m_leaderboards->DecRefCount();
    // The feed is created by LoadActivityFeed, so it is still null if none was loaded.
    if (m_activityFeed != nullptr) m_activityFeed->DecRefCount();
    m_overlay.Unregister();
    m_shutdown.Unregister();
    // OnShutdown clears m_initialised, so the client is stopped here just when that has not
    // happened yet.
    if (m_initialised) platformsteam::SteamAPI_Shutdown();
    // If a newer service has taken the pointer over, it must stay.
    if (s_instance == this) s_instance = nullptr;
}

// Starts from the defaults and lets each setting that is present replace one, so a null config
// still gives a full configuration: user 1, cloud files on, and the default folder below the
// executable's.
platformsteam::StandInConfig TQSteamService_Win32::ReadSettings(const tov::IConfigManager* config) {
    tov::utf8string folder = kDefaultCloudFolder;
    uint64_t user = kDefaultUserID;
    bool cloud = true;
    platformsteam::StandInConfig settings;
    if (config != nullptr) {
        tov::utf8string text;
        // An empty value counts as not set and leaves the default of StandInConfig in place; the
        // country below works the same way.
        if (config->GetValue(kLanguageSetting, text) && !text.empty()) settings.language = text.c_str();
        if (config->GetValue(kCountrySetting, text) && !text.empty()) settings.country = text.c_str();
        const tov::utf8string configured = config->GetValueString(kCloudFolderSetting);
        if (!configured.empty()) folder = configured;
        tov::utf8string userText;
        // A setting that is present but malformed does not fall back to the default: "abc" gives
        // user 0, with which the client does not start, while an absent setting keeps user 1.
        if (config->GetValue(kUserIDSetting, userText)) user = ParseUserID(userText);
        cloud = !config->IsFalse(kCloudSetting, false);
    }
    if (!IsRooted(folder)) {
        char executable[1024];
        // If the executable's folder can't be found, the folder stays relative.
        if (tov::FilePath::GetExecutableDirectory(executable, sizeof(executable)))
            folder = tov::FilePath::Combine(executable, folder);
    }
    settings.folder = tov::ToNativePath(folder.c_str()).c_str();
    settings.userId = user;
    settings.appId = kAppID;
    settings.cloud = cloud;
    return settings;
}

int32_t TQSteamService_Win32::OnInit() {
    // An earlier Init or Configure wins over the settings, even if it failed, because Init sets
    // the flag before it tries to start the client.
    if (m_configured) return tov::kStepComplete;
    tov::ServiceManager* services = GetManager();
    Init(ReadSettings(services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr));
    // A platform that did not start leaves the service running, unavailable.
    return tov::kStepComplete;
}

// The folder is used as given, without the rooting and path conversion of ReadSettings. Language
// and country keep the defaults of StandInConfig.
bool TQSteamService_Win32::Configure(uint64_t userId, const char* folder, bool cloud) {
    platformsteam::StandInConfig config;
    config.folder = folder != nullptr ? folder : "";
    config.userId = userId;
    config.appId = kAppID;
    config.cloud = cloud;
    return Init(config);
}

bool TQSteamService_Win32::Init(const platformsteam::StandInConfig& config) {
    m_configured = true;
    // A restart goes through the normal shutdown, so unlocks of the previous user are stored
    // before the client changes. It also clears m_initialised, which leaves the service
    // unavailable if the new start fails.
    if (m_initialised) OnShutdown();
    // Set before the client starts, so that messages from the start itself reach the log.
    platformsteam::SetLogSink(&LogFromClient);
    if (!platformsteam::SteamAPI_Init(config)) {
        TOV_LOG(tov::kLogLvl0, "online: the platform did not start (user %llu); online features are off",
                static_cast<unsigned long long>(config.userId));
        return false;
    }
    if (platformsteam::PlatformClient* client = platformsteam::SteamClient())
        client->SetWarningMessageHook(&DropWarning);
    if (platformsteam::PlatformUtils* utils = platformsteam::SteamUtils()) utils->SetOverlayNotificationPosition(1);
    m_initialised = true;
    // The storage interface is null when cloud files are off; then there is nothing to list.
    if (platformsteam::SteamRemoteStorage() != nullptr) m_cloudFiles->ListFiles();
    // The interfaces are handed over again at each start, since a restart may serve another user.
    if (!m_statistics.empty()) m_statistics[0]->Init(platformsteam::SteamUser(), platformsteam::SteamUserStats());
    TOV_LOG(tov::kLogLvl0, "online: user %llu on the platform stand-in in %s, cloud files %s",
            static_cast<unsigned long long>(config.userId), config.folder.c_str(),
            platformsteam::SteamRemoteStorage() != nullptr ? "on" : "off");
    return true;
}

// Without a manager the time is 0, so OnTick's slow step does not come due on a fresh service.
double TQSteamService_Win32::GetTime() const {
    const tov::ServiceManager* services = GetManager();
    return services != nullptr ? services->GetMasterClock().GetCurrentTime() : 0.0;
}

int32_t TQSteamService_Win32::OnTick() {
    const double now = GetTime();
    // The comparison is strict: after a step at 10.0 a tick at 11.0 does nothing and one at 11.1
    // steps. The time is then set to now rather than moved on by one interval, so a five-second
    // stall causes one step, not five.
    if (now - m_lastStepTime > kStepInterval) {
        m_lastStepTime = now;
        if (m_initialised) {
            for (TQSteamAchievement_Win32* statistics : m_statistics)
                if (statistics->HasInterfaces()) statistics->Update();
            m_leaderboards->Update(now);
        }
    }
    // Outside the slow step, so answers and notices arrive on the next tick instead of waiting up
    // to a second.
    if (m_initialised) platformsteam::SteamAPI_RunCallbacks();
    return tov::kStepPending;
}

int32_t TQSteamService_Win32::OnShutdown() {
    if (m_initialised) {
        // Unlocks not yet sent go with this last store; the client finishes
        // its calls before it stops.
        for (TQSteamAchievement_Win32* statistics : m_statistics) statistics->StorePending();
        // Cleared before the client stops, so a handler that runs while it finishes its calls
        // already sees the service as inactive. A second OnShutdown finds the flag false and does
        // nothing.
        m_initialised = false;
        platformsteam::SteamAPI_Shutdown();
    }
    return tov::kStepComplete;
}

void TQSteamService_Win32::OnGameOverlayActivated(platformsteam::OverlayActivatedNotice*) {}

void TQSteamService_Win32::OnSteamShutdown(platformsteam::ClientShutdownNotice*) {
    // Repeated notices are dropped, so the manager is asked to shut down once.
    if (s_shutdownRequested) return;
    s_shutdownRequested = true;
    TOV_LOG(tov::kLogLvl0, "online: the platform is shutting down; so is the program");
    if (tov::ServiceManager* services = GetManager()) services->Shutdown(0);
}

bool TQSteamService_Win32::WasShutdownRequested() { return s_shutdownRequested; }
void TQSteamService_Win32::ResetShutdownRequested() { s_shutdownRequested = false; }

bool TQSteamService_Win32::IsUserLoggedOn() const {
    return m_initialised && platformsteam::SteamUser() != nullptr;
}

// Relies on the friends interface being null when unavailable; the caller's string is then left
// untouched.
bool TQSteamService_Win32::GetPersonaName(tov::utf8string& name) const {
    platformsteam::PlatformFriends* friends = platformsteam::SteamFriends();
    if (friends == nullptr) return false;
    name = friends->GetPersonaName();
    return true;
}

// An unknown player gives null, which the caller must test for.
TQSteamAchievement_Win32* TQSteamService_Win32::GetAchievements(uint32_t player) const {
    return player < m_statistics.size() ? m_statistics[player] : nullptr;
}

bool TQSteamService_Win32::ObtainAchievement(uint32_t player, int32_t id) {
    if (!m_initialised || player >= m_statistics.size()) return false;
    return m_statistics[player]->Unlock(id);
}

bool TQSteamService_Win32::HasAchievement(uint32_t player, int32_t id) const {
    if (!m_initialised || player >= m_statistics.size()) return false;
    return m_statistics[player]->IsAchieved(id);
}

bool TQSteamService_Win32::ResetAllStats(bool achievementsToo) {
    platformsteam::PlatformUserStats* statistics = platformsteam::SteamUserStats();
    if (!m_initialised || m_statistics.empty() || statistics == nullptr) return false;
    return statistics->ResetAllStats(achievementsToo);
}

// Each load builds a new feed object and drops the old one, so no entries or reading position
// carry over. This does not need a running client.
void TQSteamService_Win32::LoadActivityFeed(const char* path) {
    if (m_activityFeed != nullptr) m_activityFeed->DecRefCount();
    m_activityFeed = new TQSteamActivityFeed_Win32();
    m_activityFeed->IncRefCount();
    m_activityFeed->Parse(path);
}

tov::utf8string TQSteamService_Win32::GetNextActivityFeed() {
    return m_activityFeed != nullptr ? m_activityFeed->GetNext() : tov::utf8string();
}

void TQSteamService_Win32::RewindActivityFeed() {
    if (m_activityFeed != nullptr) m_activityFeed->Rewind();
}

// The cloud methods forward without testing m_initialised; the result is whatever the wrapper
// reports.
bool TQSteamService_Win32::ReadCloudFile(const char* name, void*& buffer, uint32_t& size) {
    return m_cloudFiles->Read(name, buffer, size);
}
bool TQSteamService_Win32::WriteCloudFile(const char* name, const void* data, uint32_t size) {
    return m_cloudFiles->Write(name, data, size);
}
bool TQSteamService_Win32::DeleteCloudFile(const char* name) { return m_cloudFiles->Delete(name); }
bool TQSteamService_Win32::CloudFileExists(const char* name) const { return m_cloudFiles->Exists(name); }
bool TQSteamService_Win32::GetCloudFileCount(int32_t& count) const { return m_cloudFiles->GetFileCount(count); }
bool TQSteamService_Win32::GetCloudFileNameAndSize(tov::utf8string& name, uint32_t& size, int32_t index) const {
    return m_cloudFiles->GetFileNameAndSize(name, size, index);
}

bool TQSteamService_Win32::UploadLeaderboardScore(const char* board, const TQLeaderboardScoreRecord& record) {
    if (platformsteam::SteamUserStats() == nullptr) return false;
    return m_leaderboards->UploadScore(board, record);
}

bool TQSteamService_Win32::DownloadLeaderboardEntries(const TQPlatformLeaderboardRequest& request) {
    if (platformsteam::SteamUserStats() == nullptr) return false;
    // The request gets its time from the same clock that OnTick passes to the leaderboards'
    // Update, so the two can be compared.
    return m_leaderboards->DownloadEntries(request, GetTime());
}

platformsteam::PlatformUser* TQSteamService_Win32::GetPlatformUser() const {
    return m_initialised ? platformsteam::SteamUser() : nullptr;
}

void TQCreateSteamService(tov::ServiceManager* manager) {
    if (manager == nullptr) return;
    // The smart pointer holds the new service during registration and drops its reference on
    // return. Registration uses the base class's id, so a lookup for TQSteamService, as in Find,
    // reaches this derived service.
    tov::SmartPointer<TQSteamService_Win32> service(new TQSteamService_Win32());
    manager->RegisterSystemServiceDefault(TQSteamService::kClassID, service);
}
