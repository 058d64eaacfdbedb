// The online platform's user and cloud files over a local folder.
#include "Application/Win32/session/platform/SteamService.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/cloud/CloudFolder.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/NativePath.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(TQSteamService, tov::ISystemService)

namespace {

// A user id from the settings: decimal digits only; anything else is no user.
uint64_t ParseUserID(const tov::utf8string& text) {
    // The digit test comes first because strtoull alone would accept leading spaces, a sign or
    // trailing text: "-5" and "12a" both give 0 here, not a number.
    if (text.empty() || text.find_first_not_of("0123456789") != tov::utf8string::npos) return 0;
    // strtoull sets errno on overflow but never clears it, so an old error would otherwise reject
    // a good id. 18446744073709551616, one past the 64-bit range, sets it and gives 0.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0 ? value : 0;
}

// A leading slash of either kind or a colon in second place counts as rooted, so "C:\Saves" and
// "\Saves" are kept as they are, while "Tmp\Cloud\" is placed under the executable's folder.
bool IsRooted(const tov::utf8string& path) {
    return !path.empty() && (path[0] == '\\' || path[0] == '/' ||
                             (path.size() > 1 && path[1] == ':'));
}

}  // namespace

TQSteamService::TQSteamService() {
    m_priority = tov::kDefaultServicePriority;
}

TQSteamService::~TQSteamService() = default;

TQSteamService* TQSteamService::Find(const tov::ServiceManager* manager) {
    return manager != nullptr ? manager->GetSystemServiceAs<TQSteamService>() : nullptr;
}

int32_t TQSteamService::OnInit() {
    // A Configure call made before OnInit wins: it sets m_initialised, and the settings are then
    // not read over it.
    if (!m_initialised) {
        tov::ServiceManager* services = GetManager();
        ReadSettings(services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>()
                                         : nullptr);
    }
    return tov::kStepComplete;
}

void TQSteamService::ReadSettings(const tov::IConfigManager* config) {
    tov::utf8string folder = kDefaultCloudFolder;
    uint64_t user = kDefaultUserID;
    bool cloud = true;
    if (config != nullptr) {
        const tov::utf8string configured = config->GetValueString(kCloudFolderSetting);
        if (!configured.empty()) folder = configured;
        tov::utf8string userText;
        // A missing setting keeps the default user 1, but one that is present and not a plain
        // number becomes 0, which means nobody is signed in.
        if (config->GetValue(kUserIDSetting, userText)) user = ParseUserID(userText);
        cloud = !config->IsFalse(kCloudSetting, false);
    }
    if (!IsRooted(folder)) {
        // If the executable's folder can't be found, the path simply stays relative.
        char executable[1024];
        if (tov::FilePath::GetExecutableDirectory(executable, sizeof(executable)))
            folder = tov::FilePath::Combine(executable, folder);
    }
    // Each id gets its own subfolder, so user 1 with the default setting ends in "Tmp\Cloud\1\".
    // This keeps the files of different users apart.
    const tov::utf8string userFolder =
        tov::FilePath::Combine(folder, tov::utf8string(tov::utf8string::kFormatted, "%llu\\",
                                                       static_cast<unsigned long long>(user)));
    Configure(user, tov::ToNativePath(userFolder.c_str()).c_str(), cloud);
    TOV_LOG(tov::kLogLvl0, "steam: user %llu, cloud files %s in %s",
            static_cast<unsigned long long>(user), cloud ? "on" : "off",
            GetCloudFolder().c_str());
}

// May be called again: the new cloud folder replaces and frees the old one. The folder object is
// created even with the cloud off, so GetCloudFolder can still name the path.
void TQSteamService::Configure(uint64_t userId, const char* userFolder, bool cloudEnabled) {
    m_userId = userId;
    m_cloudEnabled = cloudEnabled;
    m_cloud.reset(new platform::CloudFolder(userFolder != nullptr ? userFolder : ""));
    m_initialised = true;
}

tov::utf8string TQSteamService::GetCloudFolder() const {
    return m_cloud != nullptr ? tov::utf8string(m_cloud->GetPath().c_str()) : tov::utf8string();
}

bool TQSteamService::FileRead(const char* name, TQSaveBytes& bytes) const {
    // Clearing first means the caller never sees old bytes after a false answer.
    bytes.clear();
    if (!IsCloudEnabled()) return false;
    std::vector<uint8_t> read;
    // A file of zero bytes is reported like a missing one, so a true answer always comes with
    // data.
    if (!m_cloud->Read(name, read) || read.empty()) return false;
    bytes.assign(read.begin(), read.end());
    return true;
}

bool TQSteamService::FileWrite(const char* name, const void* bytes, size_t size) {
    // IsCloudEnabled also checks that m_cloud exists, so it must stay on the left of the && to
    // guard the dereference. The calls below rely on the same order.
    return IsCloudEnabled() && m_cloud->Write(name, bytes, size);
}

bool TQSteamService::FileExists(const char* name) const {
    return IsCloudEnabled() && m_cloud->Exists(name);
}

bool TQSteamService::FileDelete(const char* name) {
    return IsCloudEnabled() && m_cloud->Delete(name);
}

int32_t TQSteamService::GetFileCount() const {
    return IsCloudEnabled() ? m_cloud->GetFileCount() : 0;
}

bool TQSteamService::GetFileNameAndSize(int32_t index, tov::utf8string& name,
                                        uint64_t& size) const {
    if (!IsCloudEnabled()) return false;
    std::string text;
    // The name goes through a local string and is assigned only on success, so a failed lookup
    // leaves the caller's name unchanged.
    if (!m_cloud->GetFileNameAndSize(index, text, size)) return false;
    name = text.c_str();
    return true;
}

void TQSteamService::SetActivityFeedPath(const char* path) {
    m_activityFeedPath = path != nullptr ? path : "";
    TOV_LOG(tov::kLogLvl1, "steam: activity feed in %s", m_activityFeedPath.c_str());
}
