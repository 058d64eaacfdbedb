// The online platform's service, as far as the saves need it: whether a user
// is signed in to the platform, that user's 64-bit id, and the user's cloud
// files. The cloud files are kept in a folder of this machine
// (platform/cloud/), one folder per user:
//   "Steam.CloudFolder"  the folder of every user's folder, a program path
//                        relative to the executable's folder or absolute;
//                        "Tmp\Cloud\" by default
//   "Steam.UserID"       the signed-in user's id (decimal); 0 is no user
//   "Steam.Cloud"        0 switches the cloud files off: every cloud call
//                        answers false
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "data/saves/SaveCompression.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

namespace platform {
class CloudFolder;
}
namespace tov {
class IConfigManager;
}

class TQSteamService : public tov::ISystemService {
    TOV_DECLARE_CLASS(TQSteamService, 0x01000616)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr const char* kCloudFolderSetting = "Steam.CloudFolder";
    static constexpr const char* kUserIDSetting = "Steam.UserID";
    static constexpr const char* kCloudSetting = "Steam.Cloud";
    static constexpr const char* kDefaultCloudFolder = "Tmp\\Cloud\\";
    static constexpr uint64_t kDefaultUserID = 1;

    TQSteamService();
    ~TQSteamService() override;

    static TQSteamService* Find(const tov::ServiceManager* manager);

    // Reads the settings (the defaults without a configuration manager).
    int32_t OnInit() override;
    int32_t OnTick() override { return tov::kStepPending; }
    const char* GetDisplayName() const override { return "TQSteamService"; }

    // Sets the user and the folder of that user's cloud files (an operating
    // system path) directly: tests and tools.
    void Configure(uint64_t userId, const char* userFolder, bool cloudEnabled);

    // Initialised, and a user is signed in.
    bool IsAvailable() const { return m_initialised && m_userId != 0; }
    uint64_t GetUserID() const { return m_userId; }
    bool IsCloudEnabled() const { return m_cloudEnabled && m_cloud != nullptr; }
    // The user's folder, operating-system form; empty before OnInit.
    tov::utf8string GetCloudFolder() const;

    // ---- Cloud files (false while the cloud is off).
    // False when missing or empty.
    bool FileRead(const char* name, TQSaveBytes& bytes) const;
    bool FileWrite(const char* name, const void* bytes, size_t size);
    bool FileExists(const char* name) const;
    bool FileDelete(const char* name);
    int32_t GetFileCount() const;
    bool GetFileNameAndSize(int32_t index, tov::utf8string& name, uint64_t& size) const;

    // The platform would publish the player's activity from this folder; it
    // is only remembered here.
    void SetActivityFeedPath(const char* path);

private:
    void ReadSettings(const tov::IConfigManager* config);

    bool m_initialised = false;
    bool m_cloudEnabled = true;
    uint64_t m_userId = 0;
    std::unique_ptr<platform::CloudFolder> m_cloud;
    tov::utf8string m_activityFeedPath;
};
