// The stand-in client: interfaces over the store and the cloud folder, a
// worker thread for the asynchronous calls and the dispatch of their answers.
#include "platform/steam/SteamStandIn.h"

#include <errno.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/cloud/CloudFolder.h"
#include "platform/steam/SteamStandInControl.h"
#include "platform/steam/SteamStandInStore.h"

namespace platformsteam {
namespace {

std::atomic<LogSink> s_logSink{nullptr};

void Log(const std::string& message) {
    const LogSink sink = s_logSink.load();
    if (sink != nullptr)
        sink(message.c_str());
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

std::mutex s_controlMutex;
testing::Control s_control;

testing::Control CurrentControl() {
    std::lock_guard<std::mutex> lock(s_controlMutex);
    return s_control;
}

bool MakeFolders(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i < path.size(); ++i) {
        partial.push_back(path[i]);
        if (path[i] != '/' || partial.size() == 1) continue;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

std::vector<uint64_t> ReadFriends(const std::string& path) {
    std::vector<uint64_t> friends;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.size() > 20 || line.find_first_not_of("0123456789") != std::string::npos)
            continue;
        errno = 0;
        const unsigned long long id = std::strtoull(line.c_str(), nullptr, 10);
        if (errno == 0 && id != 0) friends.push_back(id);
    }
    return friends;
}

// One answer, finished by the worker (or a notice), handed over in dispatch.
struct Answer {
    int32_t callbackId = 0;
    CallHandle handle = 0;  // 0: a notice
    std::vector<uint8_t> payload;
    bool ioFailure = false;
    // Runs on the dispatching thread before the answer is delivered.
    std::function<void()> apply;
    // Downloaded rows that live only during the delivery.
    uint64_t entries = 0;
};

template <typename T>
std::vector<uint8_t> Bytes(const T& record) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &record, sizeof(T));
    return bytes;
}

class Client;

class ClientImpl final : public PlatformClient {
public:
    void SetWarningMessageHook(WarningHook hook) override { m_hook = hook; }
    WarningHook m_hook = nullptr;
};

class UserImpl final : public PlatformUser {
public:
    explicit UserImpl(uint64_t id) : m_id(id) {}
    uint64_t GetUserId() const override { return m_id; }
    bool IsLoggedOn() const override { return true; }
    uint64_t m_id;
};

class UtilsImpl final : public PlatformUtils {
public:
    UtilsImpl(uint32_t app, std::string country) : m_app(app), m_country(std::move(country)) {}
    uint32_t GetAppId() const override { return m_app; }
    void SetOverlayNotificationPosition(int32_t position) override { m_position = position; }
    const char* GetIPCountry() const override { return m_country.c_str(); }
    uint32_t m_app;
    std::string m_country;
    int32_t m_position = 0;
};

class AppsImpl final : public PlatformApps {
public:
    AppsImpl(uint32_t app, std::string language) : m_app(app), m_language(std::move(language)) {}
    bool IsSubscribedApp(uint32_t app) override { return app == m_app; }
    const char* GetCurrentGameLanguage() const override { return m_language.c_str(); }
    uint32_t m_app;
    std::string m_language;
};

class Client {
public:
    explicit Client(const StandInConfig& config)
        : m_config(config),
          m_folder(WithSlash(config.folder)),
          m_userFolder(m_folder + std::to_string(config.userId) + "/"),
          m_user(config.userId),
          m_utils(config.appId, config.country),
          m_apps(config.appId, config.language) {}
    ~Client() { Stop(); }

    bool Start();
    void Stop();

    // ---- the worker
    using Job = std::function<void(Answer&, bool fail)>;
    CallHandle Issue(int32_t callbackId, Job job);
    void Finish(Answer answer);
    void Notice(int32_t callbackId, std::vector<uint8_t> payload);
    void Dispatch();
    void WaitIdle();
    void ReleaseDelayed();
    CallHandle NewHandle() { return m_nextHandle.fetch_add(1); }

    // ---- call results waited for, dispatching thread only
    std::multimap<CallHandle, CallbackBase*> m_callResults;

    StandInConfig m_config;
    std::string m_folder;
    std::string m_userFolder;
    ClientImpl m_client;
    UserImpl m_user;
    UtilsImpl m_utils;
    AppsImpl m_apps;
    std::unique_ptr<PlatformFriends> m_friends;
    std::unique_ptr<PlatformUserStats> m_stats;
    std::unique_ptr<PlatformRemoteStorage> m_storage;
    std::unique_ptr<PlatformHttp> m_http;
    std::unique_ptr<platform::CloudFolder> m_cloud;
    uint32_t m_nullInterfaces = 0;

    // The store: the worker's, and the dispatching thread's under the lock.
    std::mutex m_storeMutex;
    std::unique_ptr<StandInStore> m_store;

    // Statistics as the dispatching thread knows them.
    bool m_statsKnown = false;
    std::vector<bool> m_achieved;
    std::vector<int32_t> m_unstored;
    std::map<uint64_t, std::vector<StoredRow>> m_downloads;
    // Persona names the downloads brought, so that naming their rows asks
    // the store nothing.
    std::map<uint64_t, std::string> m_names;
    std::string m_nameBuffer;

private:
    void Work();

    std::atomic<CallHandle> m_nextHandle{1};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::pair<Answer, Job>> m_jobs;
    std::deque<Answer> m_finished;
    std::deque<Answer> m_held;
    bool m_stopping = false;
    bool m_busy = false;
    std::thread m_worker;
};

std::unique_ptr<Client> s_client;
// Notices may be subscribed before the client starts and outlive it.
std::multimap<int32_t, CallbackBase*> s_callbacks;

// ---- friends
class FriendsImpl final : public PlatformFriends {
public:
    explicit FriendsImpl(Client& client) : m_client(client) {}
    const char* GetPersonaName() override { return m_client.m_config.personaName.c_str(); }
    const char* GetFriendPersonaName(uint64_t user) override {
        m_client.m_nameBuffer.clear();
        if (user == m_client.m_config.userId) return GetPersonaName();
        const auto known = m_client.m_names.find(user);
        if (known != m_client.m_names.end()) return known->second.c_str();
        std::lock_guard<std::mutex> lock(m_client.m_storeMutex);
        if (m_client.m_store != nullptr) m_client.m_store->GetUserName(user, m_client.m_nameBuffer);
        return m_client.m_nameBuffer.c_str();
    }
    Client& m_client;
};

int32_t AchievementId(const char* apiName) {
    if (apiName == nullptr || std::strncmp(apiName, "ACHIEVEMENT_", 12) != 0) return 0;
    const char* digits = apiName + 12;
    if (digits[0] < '1' || digits[0] > '9' || std::strlen(digits) > 2) return 0;
    int32_t id = 0;
    for (const char* c = digits; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return 0;
        id = id * 10 + (*c - '0');
    }
    return id <= kAchievementCount ? id : 0;
}

// ---- user statistics and leaderboards
class UserStatsImpl final : public PlatformUserStats {
public:
    explicit UserStatsImpl(Client& client) : m_client(client) {}

    bool RequestCurrentStats() override {
        const uint64_t user = m_client.m_config.userId;
        const uint64_t game = m_client.m_config.appId & 0xFFFFFFu;
        Client* client = &m_client;
        m_client.Issue(kUserStatsReceived, [client, user, game](Answer& answer, bool fail) {
            std::vector<bool> achieved;
            bool ok = !fail;
            {
                std::lock_guard<std::mutex> lock(client->m_storeMutex);
                ok = ok && client->m_store != nullptr && client->m_store->ReadAchievements(user, achieved);
            }
            UserStatsReceivedNotice notice;
            notice.gameId = game;
            notice.result = ok ? kResultOK : kResultFail;
            notice.userId = user;
            answer.payload = Bytes(notice);
            answer.handle = 0;
            if (ok)
                answer.apply = [client, achieved] {
                    client->m_achieved = achieved;
                    client->m_statsKnown = true;
                };
        });
        return true;
    }

    bool GetAchievement(const char* apiName, bool* achieved) override {
        const int32_t id = AchievementId(apiName);
        if (id == 0 || !m_client.m_statsKnown) return false;
        if (achieved != nullptr) *achieved = m_client.m_achieved[static_cast<size_t>(id - 1)];
        return true;
    }

    bool SetAchievement(const char* apiName) override {
        const int32_t id = AchievementId(apiName);
        if (id == 0 || !m_client.m_statsKnown) return false;
        m_client.m_achieved[static_cast<size_t>(id - 1)] = true;
        m_client.m_unstored.push_back(id);
        return true;
    }

    bool StoreStats() override {
        if (!m_client.m_statsKnown) return false;
        std::vector<int32_t> ids;
        ids.swap(m_client.m_unstored);
        const uint64_t user = m_client.m_config.userId;
        const uint64_t game = m_client.m_config.appId & 0xFFFFFFu;
        Client* client = &m_client;
        m_client.Issue(kUserStatsStored, [client, user, game, ids](Answer& answer, bool fail) {
            bool ok = !fail;
            {
                std::lock_guard<std::mutex> lock(client->m_storeMutex);
                ok = ok && client->m_store != nullptr && client->m_store->StoreAchievements(user, ids);
            }
            UserStatsStoredNotice notice;
            notice.gameId = game;
            notice.result = ok ? kResultOK : kResultFail;
            answer.payload = Bytes(notice);
            answer.handle = 0;
            if (!ok) {
                // Not stored: the unlocks go with the next store.
                answer.apply = [client, ids] {
                    client->m_unstored.insert(client->m_unstored.begin(), ids.begin(), ids.end());
                };
                return;
            }
            answer.apply = [client, game, ids] {
                for (const int32_t id : ids) {
                    AchievementStoredNotice stored;
                    stored.gameId = game;
                    std::snprintf(stored.apiName, sizeof(stored.apiName), "ACHIEVEMENT_%d", id);
                    client->Notice(kAchievementStored, Bytes(stored));
                }
            };
        });
        return true;
    }

    const char* GetAchievementDisplayAttribute(const char* apiName, const char* key) override {
        m_client.m_nameBuffer.clear();
        const int32_t id = AchievementId(apiName);
        if (id == 0 || key == nullptr) return "";
        std::string name;
        std::string description;
        std::lock_guard<std::mutex> lock(m_client.m_storeMutex);
        if (m_client.m_store == nullptr || !m_client.m_store->GetAchievementText(id, name, description))
            return "";
        if (std::strcmp(key, "name") == 0) m_client.m_nameBuffer = name;
        if (std::strcmp(key, "desc") == 0) m_client.m_nameBuffer = description;
        return m_client.m_nameBuffer.c_str();
    }

    bool ResetAllStats(bool achievementsToo) override {
        std::lock_guard<std::mutex> lock(m_client.m_storeMutex);
        return m_client.m_store != nullptr &&
               m_client.m_store->ResetUser(m_client.m_config.userId, achievementsToo);
    }

    CallHandle FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override {
        return Find(name, true, sort, display);
    }
    CallHandle FindLeaderboard(const char* name) override { return Find(name, false, 0, 0); }

    CallHandle UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score,
                                      const int32_t* details, int32_t detailCount) override {
        if (board == 0 || (method != kUploadKeepBest && method != kUploadForce)) return 0;
        std::vector<int32_t> copied;
        if (details != nullptr && detailCount > 0)
            copied.assign(details, details + std::min(detailCount, kMaxBoardDetails));
        const uint64_t user = m_client.m_config.userId;
        Client* client = &m_client;
        return m_client.Issue(kLeaderboardScoreUploaded,
                              [client, user, board, method, score, copied](Answer& answer, bool fail) {
            bool changed = false;
            bool ok = !fail;
            {
                std::lock_guard<std::mutex> lock(client->m_storeMutex);
                ok = ok && client->m_store != nullptr &&
                     client->m_store->Upload(static_cast<int64_t>(board), user, score, copied.data(),
                                             static_cast<int32_t>(copied.size()), method, changed);
            }
            ScoreUploadedResult result;
            result.success = ok ? 1 : 0;
            result.board = board;
            result.score = score;
            result.changed = changed ? 1 : 0;
            answer.payload = Bytes(result);
        });
    }

    CallHandle DownloadLeaderboardEntries(uint64_t board, int32_t kind, int32_t start,
                                          int32_t end) override {
        if (board == 0 || kind < kDownloadGlobal || kind > kDownloadFriends) return 0;
        const uint64_t user = m_client.m_config.userId;
        const std::vector<uint64_t> friends = ReadFriends(m_client.m_userFolder + "friends.txt");
        Client* client = &m_client;
        const uint64_t entries = m_client.NewHandle();
        return m_client.Issue(kLeaderboardScoresDownloaded,
                              [client, user, board, kind, start, end, friends, entries](Answer& answer,
                                                                                       bool fail) {
            std::vector<StoredRow> rows;
            bool ok = !fail;
            {
                std::lock_guard<std::mutex> lock(client->m_storeMutex);
                ok = ok && client->m_store != nullptr &&
                     client->m_store->Download(static_cast<int64_t>(board), kind, start, end, user,
                                               friends, rows);
            }
            ScoresDownloadedResult result;
            result.board = board;
            result.entries = ok ? entries : 0;
            result.count = ok ? static_cast<int32_t>(rows.size()) : 0;
            answer.payload = Bytes(result);
            if (ok) {
                answer.entries = entries;
                auto shared = std::make_shared<std::vector<StoredRow>>(std::move(rows));
                answer.apply = [client, entries, shared] {
                    for (const StoredRow& row : *shared)
                        if (!row.name.empty()) client->m_names[row.user] = row.name;
                    client->m_downloads[entries] = std::move(*shared);
                };
            }
        });
    }

    bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, DownloadedEntry* entry,
                                       int32_t* details, int32_t maxDetails) override {
        const auto found = m_client.m_downloads.find(entries);
        if (found == m_client.m_downloads.end() || index < 0 ||
            static_cast<size_t>(index) >= found->second.size() || entry == nullptr)
            return false;
        const StoredRow& row = found->second[static_cast<size_t>(index)];
        entry->user = row.user;
        entry->globalRank = row.rank;
        entry->score = row.score;
        entry->detailCount = static_cast<int32_t>(row.details.size());
        entry->content = 0;
        if (details != nullptr && maxDetails > 0) {
            const size_t copied = std::min(row.details.size(), static_cast<size_t>(maxDetails));
            std::copy(row.details.begin(), row.details.begin() + static_cast<std::ptrdiff_t>(copied), details);
        }
        return true;
    }

private:
    CallHandle Find(const char* name, bool create, int32_t sort, int32_t display) {
        if (!IsValidBoardName(name)) return 0;
        const std::string board = name;
        Client* client = &m_client;
        return m_client.Issue(kLeaderboardFound, [client, board, create, sort, display](Answer& answer,
                                                                                      bool fail) {
            int64_t id = 0;
            if (!fail) {
                std::lock_guard<std::mutex> lock(client->m_storeMutex);
                if (client->m_store != nullptr)
                    id = create ? client->m_store->FindOrCreateBoard(board.c_str(), sort, display)
                                : client->m_store->FindBoard(board.c_str());
            }
            LeaderboardFoundResult result;
            result.board = static_cast<uint64_t>(id);
            result.found = id != 0 ? 1 : 0;
            answer.payload = Bytes(result);
        });
    }

    Client& m_client;
};

// ---- remote storage over the user's cloud folder
class RemoteStorageImpl final : public PlatformRemoteStorage {
public:
    explicit RemoteStorageImpl(platform::CloudFolder& cloud) : m_cloud(cloud) {}
    bool FileWrite(const char* name, const void* data, int32_t size) override {
        return size >= 0 && m_cloud.Write(name, data, static_cast<size_t>(size));
    }
    int32_t FileRead(const char* name, void* buffer, int32_t size) override {
        if (size <= 0) return 0;
        const int32_t limit = CurrentControl().cloudReadLimit;
        if (limit >= 0) size = std::min(size, limit);
        return static_cast<int32_t>(m_cloud.ReadBounded(name, buffer, static_cast<size_t>(size)));
    }
    bool FileDelete(const char* name) override { return m_cloud.Delete(name); }
    bool FileExists(const char* name) override { return m_cloud.Exists(name); }
    int32_t GetFileSize(const char* name) override {
        uint64_t size = 0;
        // A file past the cloud's limit is not offered at all.
        if (!m_cloud.GetSize(name, size) || size > platform::kMaxCloudFileSize) return 0;
        return static_cast<int32_t>(size);
    }
    int32_t GetFileCount() override { return m_cloud.GetFileCount(); }
    const char* GetFileNameAndSize(int32_t index, int32_t* size) override {
        uint64_t bytes = 0;
        if (!m_cloud.GetFileNameAndSize(index, m_name, bytes)) {
            m_name.clear();
            bytes = 0;
        }
        if (size != nullptr)
            *size = static_cast<int32_t>(std::min<uint64_t>(bytes, platform::kMaxCloudFileSize));
        return m_name.c_str();
    }

private:
    platform::CloudFolder& m_cloud;
    std::string m_name;
};

class HttpImpl final : public PlatformHttp {
public:
    explicit HttpImpl(Client& client) : m_client(client) {}
    CallHandle SendRequest(const char* url) override {
        if (url == nullptr) return 0;
        const CallHandle request = m_client.NewHandle();
        return m_client.Issue(kHttpRequestCompleted, [request](Answer& answer, bool) {
            HttpCompletedResult result;
            result.request = request;
            result.success = 0;
            answer.payload = Bytes(result);
        });
    }
    Client& m_client;
};

bool Client::Start() {
    const testing::Control control = CurrentControl();
    m_nullInterfaces = control.nullInterfaces;
    if (m_config.personaName.empty()) m_config.personaName = "Player " + std::to_string(m_config.userId);
    m_config.personaName = CleanStoredText(m_config.personaName.c_str());
    if (!MakeFolders(m_folder)) {
        Log("platform stand-in: the folder " + m_folder + " cannot be made");
        return false;
    }
    const std::string path = m_folder + kStoreFileName;
    auto store = std::make_unique<StandInStore>();
    std::string why;
    const StandInStore::OpenResult opened = store->Open(path, &why);
    if (opened == StandInStore::OpenResult::kRefused || opened == StandInStore::OpenResult::kFailed) {
        Log("platform stand-in: the store " + path + " is refused (" + why +
            "); statistics and leaderboards are off");
        store.reset();
    } else {
        if (control.storePages > 0) store->LimitPages(control.storePages);
        if (!store->AddUser(m_config.userId, m_config.personaName.c_str()))
            Log("platform stand-in: user " + std::to_string(m_config.userId) + " not stored in " + path);
        m_store = std::move(store);
        m_stats = std::make_unique<UserStatsImpl>(*this);
    }
    m_friends = std::make_unique<FriendsImpl>(*this);
    m_http = std::make_unique<HttpImpl>(*this);
    if (m_config.cloud) {
        m_cloud = std::make_unique<platform::CloudFolder>(m_userFolder);
        m_storage = std::make_unique<RemoteStorageImpl>(*m_cloud);
    }
    m_worker = std::thread([this] { Work(); });
    return true;
}

void Client::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
    // Calls still waited for are never answered now; their owners may be
    // gone already, so they are not touched.
    m_callResults.clear();
}

void Client::Work() {
    // The system's thread names take 15 bytes.
    pthread_setname_np(pthread_self(), "Platform stand-");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) break;  // stopping, nothing left
        auto [answer, job] = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        const testing::Control control = CurrentControl();
        const bool faulty = control.faultCallbackId == 0 || control.faultCallbackId == answer.callbackId;
        const testing::ResultFault fault = faulty ? control.results : testing::ResultFault::kNone;
        job(answer, fault == testing::ResultFault::kFailed);
        if (control.noticeGameId != 0 && answer.payload.size() >= sizeof(uint64_t) &&
            (answer.callbackId == kUserStatsReceived || answer.callbackId == kUserStatsStored))
            std::memcpy(answer.payload.data(), &control.noticeGameId, sizeof(uint64_t));
        lock.lock();
        m_busy = false;
        switch (fault) {
            case testing::ResultFault::kDropped:
                break;
            case testing::ResultFault::kDelayed:
                m_held.push_back(std::move(answer));
                break;
            case testing::ResultFault::kFlagged:
                answer.ioFailure = true;
                answer.apply = nullptr;
                m_finished.push_back(std::move(answer));
                break;
            default:
                m_finished.push_back(std::move(answer));
                break;
        }
        if (m_jobs.empty()) m_idle.notify_all();
    }
    m_idle.notify_all();
}

CallHandle Client::Issue(int32_t callbackId, Job job) {
    Answer answer;
    answer.callbackId = callbackId;
    answer.handle = NewHandle();
    const CallHandle handle = answer.handle;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.emplace_back(std::move(answer), std::move(job));
    }
    m_wake.notify_one();
    return handle;
}

void Client::Notice(int32_t callbackId, std::vector<uint8_t> payload) {
    Answer answer;
    answer.callbackId = callbackId;
    answer.payload = std::move(payload);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished.push_back(std::move(answer));
}

void Client::WaitIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return (m_jobs.empty() && !m_busy) || !m_worker.joinable(); });
}

void Client::ReleaseDelayed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_held.empty()) {
        m_finished.push_back(std::move(m_held.front()));
        m_held.pop_front();
    }
}

void Client::Dispatch() {
    std::deque<Answer> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        due.swap(m_finished);
    }
    for (Answer& answer : due) {
        if (answer.apply) answer.apply();
        void* payload = answer.payload.empty() ? nullptr : answer.payload.data();
        if (answer.handle != 0) {
            // A call result fires once, for whoever waits for its handle now.
            std::vector<CallbackBase*> targets;
            const auto range = m_callResults.equal_range(answer.handle);
            for (auto it = range.first; it != range.second; ++it) targets.push_back(it->second);
            for (CallbackBase* target : targets) {
                for (auto it = m_callResults.lower_bound(answer.handle);
                     it != m_callResults.end() && it->first == answer.handle; ++it) {
                    if (it->second != target) continue;
                    m_callResults.erase(it);
                    target->flags &= static_cast<uint8_t>(~CallbackBase::kRegistered);
                    target->Run(payload, answer.ioFailure, answer.handle);
                    break;
                }
            }
        } else {
            std::vector<CallbackBase*> targets;
            const auto range = s_callbacks.equal_range(answer.callbackId);
            for (auto it = range.first; it != range.second; ++it) targets.push_back(it->second);
            for (CallbackBase* target : targets) {
                // A handler may have unregistered a later target.
                bool registered = false;
                const auto now = s_callbacks.equal_range(answer.callbackId);
                for (auto it = now.first; it != now.second; ++it) registered = registered || it->second == target;
                if (registered) target->Run(payload);
            }
        }
        if (answer.entries != 0) m_downloads.erase(answer.entries);
    }
}

}  // namespace

bool SteamAPI_Init(const StandInConfig& config) {
    if (s_client != nullptr) return true;
    if (CurrentControl().failInit || config.userId == 0 || config.folder.empty()) return false;
    auto client = std::make_unique<Client>(config);
    if (!client->Start()) return false;
    s_client = std::move(client);
    return true;
}

void SteamAPI_Shutdown() { s_client.reset(); }

void SteamAPI_RunCallbacks() {
    if (s_client != nullptr) s_client->Dispatch();
}

void SteamAPI_RegisterCallback(CallbackBase* callback, int32_t callbackId) {
    if (callback == nullptr) return;
    callback->callbackId = callbackId;
    s_callbacks.emplace(callbackId, callback);
    callback->flags |= CallbackBase::kRegistered;
}

void SteamAPI_UnregisterCallback(CallbackBase* callback) {
    if (callback == nullptr) return;
    callback->flags &= static_cast<uint8_t>(~CallbackBase::kRegistered);
    for (auto it = s_callbacks.begin(); it != s_callbacks.end();)
        it = it->second == callback ? s_callbacks.erase(it) : std::next(it);
}

void SteamAPI_RegisterCallResult(CallbackBase* callback, CallHandle handle) {
    if (callback == nullptr || handle == 0 || s_client == nullptr) return;
    s_client->m_callResults.emplace(handle, callback);
    callback->flags |= CallbackBase::kRegistered;
}

void SteamAPI_UnregisterCallResult(CallbackBase* callback, CallHandle handle) {
    if (callback == nullptr) return;
    callback->flags &= static_cast<uint8_t>(~CallbackBase::kRegistered);
    if (s_client == nullptr) return;
    for (auto it = s_client->m_callResults.begin(); it != s_client->m_callResults.end();)
        it = (it->first == handle && it->second == callback) ? s_client->m_callResults.erase(it) : std::next(it);
}

namespace {
bool Offered(uint32_t which) { return s_client != nullptr && (s_client->m_nullInterfaces & which) == 0; }
}  // namespace

PlatformClient* SteamClient() { return Offered(testing::kNullClient) ? &s_client->m_client : nullptr; }
PlatformUser* SteamUser() { return Offered(testing::kNullUser) ? &s_client->m_user : nullptr; }
PlatformUtils* SteamUtils() { return Offered(testing::kNullUtils) ? &s_client->m_utils : nullptr; }
PlatformFriends* SteamFriends() {
    return Offered(testing::kNullFriends) ? s_client->m_friends.get() : nullptr;
}
PlatformUserStats* SteamUserStats() {
    return Offered(testing::kNullUserStats) ? s_client->m_stats.get() : nullptr;
}
PlatformRemoteStorage* SteamRemoteStorage() {
    return Offered(testing::kNullRemoteStorage) ? s_client->m_storage.get() : nullptr;
}
PlatformApps* SteamApps() { return s_client != nullptr ? &s_client->m_apps : nullptr; }
PlatformHttp* SteamHTTP() { return s_client != nullptr ? s_client->m_http.get() : nullptr; }

void SetLogSink(LogSink sink) { s_logSink.store(sink); }

std::string FriendsFilePath(const std::string& folder, uint64_t user) {
    return WithSlash(folder) + std::to_string(user) + "/friends.txt";
}

namespace testing {

void SetControl(const Control& control) {
    std::lock_guard<std::mutex> lock(s_controlMutex);
    s_control = control;
}
Control GetControl() { return CurrentControl(); }
void ResetControl() { SetControl(Control{}); }
void InjectShutdownNotice() {
    if (s_client != nullptr) s_client->Notice(kClientShutdown, Bytes(ClientShutdownNotice{}));
}
void ReleaseDelayed() {
    if (s_client != nullptr) s_client->ReleaseDelayed();
}
void WaitIdle() {
    if (s_client != nullptr) s_client->WaitIdle();
}

}  // namespace testing
}  // namespace platformsteam
