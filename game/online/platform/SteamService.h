// The platform service: the one place that talks to the online platform's
// client (platform/steam/). `TQSteamService` is the null service, every
// operation answering as unavailable; `TQSteamService_Win32` serves them
// over the client, with its four wrappers: achievements and statistics,
// leaderboards, cloud files and the activity feed.
//
// Settings, read at initialisation:
//   "Steam.CloudFolder"  the folder of the platform's store and of every
//                        user's cloud folder, a program path relative to the
//                        executable's folder or absolute; "Tmp\Cloud\" by
//                        default
//   "Steam.UserID"       the signed-in user's id (decimal); 0 is no user, and
//                        the client does not start
//   "Steam.Cloud"        0 switches the cloud files off
//
// Main thread only: the client's answers arrive inside OnTick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/steam/SteamStandIn.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class TQSteamAchievement_Win32;
class TQSteamActivityFeed_Win32;
class TQSteamCloudFile_Win32;
class TQSteamLeaderboards_Win32;
struct TQLeaderboardScoreRecord;
struct TQPlatformLeaderboardRequest;

namespace tov {
class IConfigManager;
}

// A platform notice bound to a member handler of its owner.
template <typename Owner, typename Payload>
class TQSteamCallback final : public platformsteam::CallbackBase {
public:
    using Handler = void (Owner::*)(Payload*);

    TQSteamCallback(int32_t id) { callbackId = id; }
    ~TQSteamCallback() override { Unregister(); }
    TQSteamCallback(const TQSteamCallback&) = delete;
    TQSteamCallback& operator=(const TQSteamCallback&) = delete;

    void Register(Owner* owner, Handler handler) {
        Unregister();
        m_owner = owner;
        m_handler = handler;
        platformsteam::SteamAPI_RegisterCallback(this, callbackId);
    }
    void Unregister() {
        if ((flags & kRegistered) != 0) platformsteam::SteamAPI_UnregisterCallback(this);
    }
    void Run(void* payload) override {
        if (m_owner != nullptr) (m_owner->*m_handler)(static_cast<Payload*>(payload));
    }
    void Run(void* payload, bool, platformsteam::CallHandle) override { Run(payload); }
    int32_t GetCallbackSizeBytes() const override { return static_cast<int32_t>(sizeof(Payload)); }

private:
    Owner* m_owner = nullptr;
    Handler m_handler = nullptr;
};

// One pending asynchronous call bound to a member handler.
template <typename Owner, typename Payload>
class TQSteamCallResult final : public platformsteam::CallbackBase {
public:
    using Handler = void (Owner::*)(Payload*, bool ioFailure);

    explicit TQSteamCallResult(int32_t id) { callbackId = id; }
    ~TQSteamCallResult() override { Cancel(); }
    TQSteamCallResult(const TQSteamCallResult&) = delete;
    TQSteamCallResult& operator=(const TQSteamCallResult&) = delete;

    void Set(platformsteam::CallHandle handle, Owner* owner, Handler handler) {
        Cancel();
        m_owner = owner;
        m_handler = handler;
        m_handle = handle;
        if (handle != 0) platformsteam::SteamAPI_RegisterCallResult(this, handle);
    }
    void Cancel() {
        if (m_handle != 0) platformsteam::SteamAPI_UnregisterCallResult(this, m_handle);
        m_handle = 0;
    }
    bool IsPending() const { return m_handle != 0; }
    platformsteam::CallHandle GetHandle() const { return m_handle; }

    void Run(void* payload) override {
        m_handle = 0;
        if (m_owner != nullptr) (m_owner->*m_handler)(static_cast<Payload*>(payload), false);
    }
    void Run(void* payload, bool ioFailure, platformsteam::CallHandle handle) override {
        if (handle != m_handle) return;
        m_handle = 0;
        if (m_owner != nullptr) (m_owner->*m_handler)(static_cast<Payload*>(payload), ioFailure);
    }
    int32_t GetCallbackSizeBytes() const override { return static_cast<int32_t>(sizeof(Payload)); }

private:
    Owner* m_owner = nullptr;
    Handler m_handler = nullptr;
    platformsteam::CallHandle m_handle = 0;
};

class TQSteamService : public tov::ISystemService {
    TOV_DECLARE_CLASS(TQSteamService, 0x01000616)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr const char* kCloudFolderSetting = "Steam.CloudFolder";
    static constexpr const char* kUserIDSetting = "Steam.UserID";
    static constexpr const char* kCloudSetting = "Steam.Cloud";
    // What the stand-in client reports as the game's language and country.
    static constexpr const char* kLanguageSetting = "Steam.Language";
    static constexpr const char* kCountrySetting = "Steam.Country";
    static constexpr const char* kDefaultCloudFolder = "Tmp\\Cloud\\";
    static constexpr uint64_t kDefaultUserID = 1;
    // The program's application id on the platform.
    static constexpr uint32_t kAppID = 0x5F0A01;

    TQSteamService();
    ~TQSteamService() override;

    // The process's platform service; null when none exists.
    static TQSteamService* GetInstance();
    static TQSteamService* Find(const tov::ServiceManager* manager);

    int32_t OnPreInit() override { return tov::kPreInitSucceeded; }
    int32_t OnInit() override { return tov::kStepComplete; }
    int32_t OnTick() override { return tov::kStepPending; }
    int32_t OnShutdown() override { return tov::kStepComplete; }
    const char* GetDisplayName() const override { return "TQSteamService"; }

    virtual bool IsActive() const { return false; }
    virtual bool IsUserLoggedOn() const { return false; }
    virtual bool GetPersonaName(tov::utf8string& name) const;
    virtual bool ObtainAchievement(uint32_t player, int32_t id);
    virtual bool HasAchievement(uint32_t player, int32_t id) const;
    virtual bool ResetAllStats(bool achievementsToo);
    virtual void LoadActivityFeed(const char* path);
    virtual tov::utf8string GetNextActivityFeed();
    virtual void RewindActivityFeed() {}
    // The buffer is the caller's, freed with tov::Free.
    virtual bool ReadCloudFile(const char* name, void*& buffer, uint32_t& size);
    virtual bool WriteCloudFile(const char* name, const void* data, uint32_t size);
    virtual bool DeleteCloudFile(const char* name);
    virtual bool CloudFileExists(const char* name) const;
    virtual bool GetCloudFileCount(int32_t& count) const;
    virtual bool GetCloudFileNameAndSize(tov::utf8string& name, uint32_t& size, int32_t index) const;
    virtual bool UploadLeaderboardScore(const char* board, const TQLeaderboardScoreRecord& record);
    virtual bool DownloadLeaderboardEntries(const TQPlatformLeaderboardRequest& request);
    virtual platformsteam::PlatformUser* GetPlatformUser() const { return nullptr; }

protected:
    static TQSteamService* s_instance;
};

class TQSteamService_Win32 final : public TQSteamService {
public:
    // Seconds of the master clock between the once-a-second steps.
    static constexpr double kStepInterval = 1.0;

    TQSteamService_Win32();
    ~TQSteamService_Win32() override;

    int32_t OnInit() override;
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "TQSteamService_Win32"; }

    // Starts the client with this configuration (the settings' form).
    bool Init(const platformsteam::StandInConfig& config);
    // Restarts the client for this user and platform folder (an operating
    // system path) instead of the settings: tests and tools.
    bool Configure(uint64_t userId, const char* folder, bool cloud);
    // The configuration the settings give.
    static platformsteam::StandInConfig ReadSettings(const tov::IConfigManager* config);

    bool IsActive() const override { return m_initialised; }
    bool IsUserLoggedOn() const override;
    bool GetPersonaName(tov::utf8string& name) const override;
    bool ObtainAchievement(uint32_t player, int32_t id) override;
    bool HasAchievement(uint32_t player, int32_t id) const override;
    bool ResetAllStats(bool achievementsToo) override;
    void LoadActivityFeed(const char* path) override;
    tov::utf8string GetNextActivityFeed() override;
    void RewindActivityFeed() override;
    bool ReadCloudFile(const char* name, void*& buffer, uint32_t& size) override;
    bool WriteCloudFile(const char* name, const void* data, uint32_t size) override;
    bool DeleteCloudFile(const char* name) override;
    bool CloudFileExists(const char* name) const override;
    bool GetCloudFileCount(int32_t& count) const override;
    bool GetCloudFileNameAndSize(tov::utf8string& name, uint32_t& size, int32_t index) const override;
    bool UploadLeaderboardScore(const char* board, const TQLeaderboardScoreRecord& record) override;
    bool DownloadLeaderboardEntries(const TQPlatformLeaderboardRequest& request) override;
    platformsteam::PlatformUser* GetPlatformUser() const override;

    TQSteamAchievement_Win32* GetAchievements(uint32_t player) const;
    TQSteamLeaderboards_Win32* GetLeaderboards() const { return m_leaderboards; }
    bool IsInitialised() const { return m_initialised; }
    // Whether the process asked for its shutdown on a platform notice.
    static bool WasShutdownRequested();
    static void ResetShutdownRequested();

private:
    void OnGameOverlayActivated(platformsteam::OverlayActivatedNotice* notice);
    void OnSteamShutdown(platformsteam::ClientShutdownNotice* notice);
    double GetTime() const;

    TQSteamCallback<TQSteamService_Win32, platformsteam::OverlayActivatedNotice> m_overlay{
        platformsteam::kOverlayActivated};
    TQSteamCallback<TQSteamService_Win32, platformsteam::ClientShutdownNotice> m_shutdown{
        platformsteam::kClientShutdown};
    double m_lastStepTime = 0.0;
    bool m_initialised = false;
    // Init was called before OnInit: the settings are not read.
    bool m_configured = false;
    std::vector<TQSteamAchievement_Win32*> m_statistics;
    TQSteamActivityFeed_Win32* m_activityFeed = nullptr;
    TQSteamCloudFile_Win32* m_cloudFiles = nullptr;
    TQSteamLeaderboards_Win32* m_leaderboards = nullptr;
};

// Made by the application's service construction: registers a new
// TQSteamService_Win32 at its own priority.
void TQCreateSteamService(tov::ServiceManager* manager);
