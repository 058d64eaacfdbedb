// The online platform's client, a stand-in of ours: the operations the
// platform service calls, answered from a local store (SteamStandInStore.h)
// and the user's cloud folder (platform/cloud/). There is no network: every
// HTTP request fails.
//
// The asynchronous calls are answered by a worker thread ("Platform
// stand-in"); their answers, and the notices, are handed over only inside
// the next SteamAPI_RunCallbacks, on the caller's thread, in the order they
// were finished. Call handles are 64-bit and never 0 (0 = not issued); a
// handle nobody waits for is dropped at delivery.
//
// Init, shutdown, dispatch and the registrations: one thread (the main
// thread). The interfaces may be used from that thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platformsteam {

using CallHandle = uint64_t;

// ---- notices and call results
inline constexpr int32_t kOverlayActivated = 331;
inline constexpr int32_t kClientShutdown = 704;
inline constexpr int32_t kUserStatsReceived = 1101;
inline constexpr int32_t kUserStatsStored = 1102;
inline constexpr int32_t kAchievementStored = 1103;
inline constexpr int32_t kLeaderboardFound = 1104;
inline constexpr int32_t kLeaderboardScoresDownloaded = 1105;
inline constexpr int32_t kLeaderboardScoreUploaded = 1106;
inline constexpr int32_t kHttpRequestCompleted = 2101;

inline constexpr int32_t kResultOK = 1;
inline constexpr int32_t kResultFail = 2;

struct OverlayActivatedNotice {
    uint8_t active = 0;
};
struct ClientShutdownNotice {
    uint8_t unused = 0;
};
struct UserStatsReceivedNotice {
    uint64_t gameId = 0;
    int32_t result = 0;
    uint64_t userId = 0;
};
struct UserStatsStoredNotice {
    uint64_t gameId = 0;
    int32_t result = 0;
};
struct AchievementStoredNotice {
    uint64_t gameId = 0;
    uint8_t groupAchievement = 0;
    char apiName[128] = {};
};
struct LeaderboardFoundResult {
    uint64_t board = 0;
    uint8_t found = 0;
};
struct ScoresDownloadedResult {
    uint64_t board = 0;
    uint64_t entries = 0;
    int32_t count = 0;
};
struct ScoreUploadedResult {
    uint8_t success = 0;
    uint64_t board = 0;
    int32_t score = 0;
    uint8_t changed = 0;
};
struct HttpCompletedResult {
    uint64_t request = 0;
    uint8_t success = 0;
    int32_t status = 0;
};
struct DownloadedEntry {
    uint64_t user = 0;
    int32_t globalRank = 0;
    int32_t score = 0;
    int32_t detailCount = 0;
    uint64_t content = 0;
};

// A binding's base: the registration calls keep a pointer to it, the
// dispatch calls Run. Bit 0 of `flags` is set while registered.
class CallbackBase {
public:
    static constexpr uint8_t kRegistered = 1;

    virtual ~CallbackBase() = default;
    // A notice.
    virtual void Run(void* payload) = 0;
    // A call result.
    virtual void Run(void* payload, bool ioFailure, CallHandle handle) = 0;
    // The payload size of the binding's callback id.
    virtual int32_t GetCallbackSizeBytes() const = 0;

    uint8_t flags = 0;
    int32_t callbackId = 0;
};

// ---- the interfaces
class PlatformClient {
public:
    using WarningHook = void (*)(int32_t severity, const char* text);
    virtual ~PlatformClient() = default;
    virtual void SetWarningMessageHook(WarningHook hook) = 0;
};

class PlatformUser {
public:
    virtual ~PlatformUser() = default;
    virtual uint64_t GetUserId() const = 0;
    virtual bool IsLoggedOn() const = 0;
};

class PlatformUtils {
public:
    virtual ~PlatformUtils() = default;
    virtual uint32_t GetAppId() const = 0;
    virtual void SetOverlayNotificationPosition(int32_t position) = 0;
    // The two-letter country code of the user's address ("US").
    virtual const char* GetIPCountry() const = 0;
};

class PlatformFriends {
public:
    virtual ~PlatformFriends() = default;
    // The signed-in user's display name.
    virtual const char* GetPersonaName() = 0;
    // Another user's display name; "" for a user the store does not know.
    virtual const char* GetFriendPersonaName(uint64_t user) = 0;
};

class PlatformUserStats {
public:
    virtual ~PlatformUserStats() = default;
    // Asks for the user's statistics; kUserStatsReceived follows.
    virtual bool RequestCurrentStats() = 0;
    // False for an achievement the platform does not have (or before the
    // statistics arrived).
    virtual bool GetAchievement(const char* apiName, bool* achieved) = 0;
    virtual bool SetAchievement(const char* apiName) = 0;
    // Stores the unlocks set since the last store; kUserStatsStored and one
    // kAchievementStored per unlock follow.
    virtual bool StoreStats() = 0;
    // "name" or "desc"; "" otherwise.
    virtual const char* GetAchievementDisplayAttribute(const char* apiName, const char* key) = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;

    // Sort 1 ascending, 2 descending; display 1 numeric.
    virtual CallHandle FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) = 0;
    virtual CallHandle FindLeaderboard(const char* name) = 0;
    // Method 1 keeps the better score, 2 forces it.
    virtual CallHandle UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score,
                                              const int32_t* details, int32_t detailCount) = 0;
    // Kind 0 global ranks start..end, 1 around the user, 2 friends.
    virtual CallHandle DownloadLeaderboardEntries(uint64_t board, int32_t kind, int32_t start,
                                                  int32_t end) = 0;
    // Valid only inside the delivery of its kLeaderboardScoresDownloaded.
    virtual bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, DownloadedEntry* entry,
                                               int32_t* details, int32_t maxDetails) = 0;
};

class PlatformRemoteStorage {
public:
    virtual ~PlatformRemoteStorage() = default;
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    // Bytes read, at most `size`.
    virtual int32_t FileRead(const char* name, void* buffer, int32_t size) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    virtual int32_t GetFileCount() = 0;
    // "" (size 0) beyond the count.
    virtual const char* GetFileNameAndSize(int32_t index, int32_t* size) = 0;
};

class PlatformApps {
public:
    virtual ~PlatformApps() = default;
    virtual bool IsSubscribedApp(uint32_t appId) = 0;
    // The language the player chose for the game ("english").
    virtual const char* GetCurrentGameLanguage() const = 0;
};

class PlatformHttp {
public:
    virtual ~PlatformHttp() = default;
    // There is no network: the call is issued and its result fails.
    virtual CallHandle SendRequest(const char* url) = 0;
};

// ---- the client's configuration, from the program's settings
struct StandInConfig {
    // The folder of every user's cloud folder; the store lies in it.
    std::string folder;
    // 0: no user, init fails.
    uint64_t userId = 0;
    uint32_t appId = 0;
    // False: no remote storage.
    bool cloud = true;
    std::string personaName;
    // What the client reports as the game's language and the user's country.
    std::string language = "english";
    std::string country = "US";
};

bool SteamAPI_Init(const StandInConfig& config);
void SteamAPI_Shutdown();
void SteamAPI_RunCallbacks();
void SteamAPI_RegisterCallback(CallbackBase* callback, int32_t callbackId);
void SteamAPI_UnregisterCallback(CallbackBase* callback);
void SteamAPI_RegisterCallResult(CallbackBase* callback, CallHandle handle);
void SteamAPI_UnregisterCallResult(CallbackBase* callback, CallHandle handle);

// Null before init, after shutdown, and when the store or cloud lacks.
PlatformClient* SteamClient();
PlatformUser* SteamUser();
PlatformUtils* SteamUtils();
PlatformFriends* SteamFriends();
PlatformUserStats* SteamUserStats();
PlatformRemoteStorage* SteamRemoteStorage();
PlatformApps* SteamApps();
PlatformHttp* SteamHTTP();

// Where the client's messages go (a refused store, a failed write); one
// sink for the process, standard error without one. Any thread.
using LogSink = void (*)(const char* message);
void SetLogSink(LogSink sink);

// The user ids of "<folder>/<user>/friends.txt", one decimal id a line;
// other lines are skipped.
std::string FriendsFilePath(const std::string& folder, uint64_t user);

}  // namespace platformsteam
