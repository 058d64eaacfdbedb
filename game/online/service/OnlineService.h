// The online service: the game's online state in the transient database
// object "Online", and its online work run as tasks on its own scheduler
// (OnlineTaskScheduler.h). Its parts, one source each:
//   OnlineService.cpp       life, the "Online" root, signed-in players
//   OnlineLeaderboards.cpp  leaderboard requests and their completion message
//   LeaderboardCache.cpp    the page cache, the own row, preview, publish
//   OnlineSubmission.cpp    score submission and stacked achievements
//   OnlineFeeds.cpp         the activity feed lists and keyboard text entry
// Everything here runs on the main thread; only the tasks' Run is the
// worker's. The program around it is reached through ITQOnlinePort.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "data/database/DatabaseMessageSystem.h"
#include "game/online/service/OnlinePort.h"
#include "game/online/service/OnlineTaskScheduler.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class IFile;
class TQOnlineTask;

// One stacked achievement; a player of kFreeStackedPlayer marks a free pair.
struct TQStackedAchievement {
    uint32_t player = 0;      // player index, or kFreeStackedPlayer
    int32_t achievement = 0;  // the platform's achievement id
};
constexpr uint32_t kFreeStackedPlayer = 0xFFFFFFFF;

// Answers of the online content state.
constexpr int32_t kOnlineContentNone = 0;
constexpr int32_t kOnlineContentLoaded = 2;

class TQOnlineService : public tov::ISystemService, public IDatabaseMessageHandler {
    TOV_DECLARE_CLASS(TQOnlineService, 0x01000609)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tov::ClassID kDatabaseServiceClassID = 0x0100060F;
    static constexpr const char* kDestination = "Online";
    static constexpr const char* kLeaderboardDestination = "Leaderboard";
    static constexpr const char* kKeyboardDestination = "Keyboard";
    static constexpr const char* kLeaderboardCompletedMessage = "OnRequestLeaderboardDataCompleted";
    static constexpr const char* kKeyboardCompletedMessage = "OnShowKeyboardUICompleted";
    static constexpr const char* kKeyboardDialog = "SaveCustomeTone";
    static constexpr int32_t kPlayerCount = 2;

    // The port must outlive the service; null: the database port over the
    // service manager's database service.
    explicit TQOnlineService(ITQOnlinePort* port = nullptr,
                             TQOnlineTaskScheduler::ThreadCreator creator = &tov::Thread::Create);
    ~TQOnlineService() override;
    TQOnlineService(const TQOnlineService&) = delete;
    TQOnlineService& operator=(const TQOnlineService&) = delete;

    // The process's online service, or null.
    static TQOnlineService* GetOnlineService();

    //===-- Life --------------------------------------------------------===//
    // 1 when the worker started, else 0.
    int32_t OnPreInit() override;
    // Registers the "Online" message handler.
    int32_t OnInit() override;
    // The scheduler's update, the keyboard step, the completion delivery.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "TQOnlineService"; }
    // Every message to "Online" is accepted and dropped.
    void HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                               JSONValue* payload) override;

    // "Transient"."Online", made empty when missing; null without a database.
    JSONObject* GetOnlineRoot();
    TQOnlineTaskScheduler& GetScheduler() { return *m_scheduler; }
    ITQOnlinePort& GetPort() { return *m_port; }
    // The service takes the port (made for it, so made after it) and owns
    // it from now on; before the service is registered.
    void AdoptPort(ITQOnlinePort* port);
    double GetSystemTime() { return m_port->GetSystemTime(); }

    //===-- Signed-in players (players 0 and 1) ---------------------------===//
    JSONObject* GetSignedInPlayer(uint32_t player);
    bool IsSignedIn(uint32_t player);
    bool IsPlayerOnline(uint32_t player);
    tov::utf8string GetGamerID(uint32_t player);
    tov::utf8string GetGamertag(uint32_t player);
    // Both ids read whole as C integers (decimal, 0x hexadecimal, leading 0
    // octal, a sign, leading blanks) with equal values; an empty text is no
    // number and matches nobody.
    bool IsSignedInGamer(uint32_t player, const char* gamerId);
    void SignInLocalPlayer(uint32_t player);
    // A copy of the record, or (null) the stored one marked signed out.
    bool SetSignedInPlayer(uint32_t player, const JSONObject* record);
    void SignOutPlayer(uint32_t player) { (void)SetSignedInPlayer(player, nullptr); }
    bool ShowProfileSelector();
    bool IsOnlineFlagSet();

    //===-- Leaderboard completion (OnlineLeaderboards.cpp) ---------------===//
    void ClearLeaderboardCompletion();
    void SetLeaderboardCompletion(bool succeeded, const tov::utf8string& message);
    void DeliverLeaderboardCompletion();
    // Sends "OnRequestLeaderboardDataCompleted" to "Leaderboard" now.
    void SendLeaderboardCompletion(bool wasError, const tov::utf8string& message);
    bool IsLeaderboardCompletionPending() const { return m_completionPending; }

    //===-- Score submission and achievements (OnlineSubmission.cpp) ------===//
    bool SubmitScore(const JSONObject* record, const char* type, const char* leaderboardId);
    bool StackAchievement(uint32_t player, int32_t achievement);
    bool ObtainStackedAchievements(uint32_t player);
    bool QueueAchievementUnlock(uint32_t player, int32_t achievement);
    const std::vector<TQStackedAchievement>& GetStackedAchievements() const { return m_stacked; }

    //===-- Activity feeds and keyboard entry (OnlineFeeds.cpp) -----------===//
    tov::utf8string GetActivityFeedsFileName();
    void LoadActivityFeeds(const char* text);
    bool ReloadActivityFeeds();
    bool PopActivityFeed(tov::utf8string& out);
    // "TQOnlineService_PublishFeed": the text joins the pending entries.
    void AppendPendingFeed(const char* text);
    void AppendLoadedFeed(const char* text);
    void ClearPendingFeeds() { m_pendingFeeds.clear(); }
    void ClearLoadedFeeds() { m_loadedFeeds.clear(); }
    const std::deque<tov::utf8string>& GetPendingFeeds() const { return m_pendingFeeds; }
    const std::deque<tov::utf8string>& GetLoadedFeeds() const { return m_loadedFeeds; }
    // The online content archive arrived (or failed); the service keeps the
    // file (taking one reference) and reads its feed file.
    void OnOnlineContentMounted(bool succeeded, IFile* file);
    int32_t GetOnlineContentState() const { return m_contentState; }

    bool ShowKeyboardUI();
    void UpdateKeyboardUI();
    void OnShowKeyboardUICompleted(bool cancelled, const tov::utf8string& text);
    bool IsKeyboardOpen() const { return m_keyboardOpen; }

    // The longest feed file and archive member read, and the deepest feed.
    static constexpr uint32_t kFeedFileLimit = 1u << 20;
    static constexpr int32_t kFeedDepthLimit = 32;

protected:
    // Started once more by Update when the first start failed.
    std::unique_ptr<TQOnlineTaskScheduler> m_scheduler;

private:
    void SetOnlineContentFile(IFile* file);

    std::unique_ptr<ITQOnlinePort> m_ownedPort;
    ITQOnlinePort* m_port;

    std::deque<tov::utf8string> m_pendingFeeds;  // next one first
    std::deque<tov::utf8string> m_loadedFeeds;   // file order
    int32_t m_contentState = kOnlineContentNone;
    IFile* m_contentFile = nullptr;  // one reference held

    std::vector<TQStackedAchievement> m_stacked;

    bool m_completionPending = false;
    bool m_completionError = false;
    tov::utf8string m_completionMessage;

    std::unique_ptr<ITQOnlineDialog> m_keyboardDialog;
    bool m_keyboardOpen = false;
    bool m_handlerRegistered = false;
};

// The service the application makes: waits for the database service before
// it initialises, and answers its pre-initialisation with success even when
// the worker could not be made (its Update makes it later, or fails the
// tasks so that their callbacks still run).
class TQOnlineService_General final : public TQOnlineService {
    TOV_DECLARE_CLASS(TQOnlineService_General, 0x0100060D)
public:
    explicit TQOnlineService_General(
        ITQOnlinePort* port = nullptr,
        TQOnlineTaskScheduler::ThreadCreator creator = &tov::Thread::Create);
    ~TQOnlineService_General() override;

    static TQOnlineService_General* GetGeneralService();

    int32_t OnPreInit() override;
    int32_t OnInit() override;
    int32_t OnTick() override;
    int32_t OnShutdown() override;

    // One page of a board for the menus (OnlineLeaderboards.cpp): true when
    // answered or queued; false when no request was made (no platform
    // number, or another filter than "MyScore", "Friends" and "World").
    bool RequestLeaderboardData(const char* type, uint32_t player, const char* leaderboardId,
                                const char* filter, int32_t firstRow);
};

// The database part of the port over the service manager's database
// service; the profile, session and platform parts answer "none" (the
// application derives from it).
class TQOnlineDatabasePort : public ITQOnlinePort {
public:
    explicit TQOnlineDatabasePort(const tov::ISystemService* owner) : m_owner(owner) {}
    JSONObject* GetTransientRoot() override;
    int32_t GetDatabaseState() override;
    void SendMessage(const char* destination, const char* message, JSONValue* payload) override;
    void RegisterHandler(const char* destination, IDatabaseMessageHandler* handler) override;
    void UnregisterHandler(const char* destination, IDatabaseMessageHandler* handler) override;
    JSONObjectPtr GetSongAttributes(const tov::ID128& songId) override;

private:
    const tov::ISystemService* m_owner;  // its manager holds the database
    JSONObjectPtr m_transient;           // kept alive between calls
};

//===-- Leaderboard requests (OnlineLeaderboards.cpp) ---------------------===//
// Replaces "Online.Leaderboard.CurrentLeaderboardData".
void TQSetCurrentLeaderboardData(TQOnlineService& service, const char* type, const char* id,
                                 const char* filter);
// The board's platform number, or -1: a song board's is its song's
// "PlatformLeaderboardID" attribute.
int32_t TQGetPlatformLeaderboardID(TQOnlineService& service, const char* type, const char* id);
bool TQHasCurrentLeaderboardEntries(TQOnlineService& service);
tov::utf8string TQGetLeaderboardEmptyMessage(const char* filter);
// The completions given to the tasks (argument: the service).
void TQOnLeaderboardLoaded(TQOnlineTask* task, void* service);
void TQOnFriendsLeaderboardLoaded(TQOnlineTask* task, void* service);
void TQOnMyScoreLeaderboardLoaded(TQOnlineTask* task, void* service);
void TQOnFriendsListLoaded(TQOnlineTask* task, void* service);
void TQOnScoreSubmitted(TQOnlineTask* task, void* service);
void TQOnAchievementUnlocked(TQOnlineTask* task, void* service);

// The texts of the menus.
extern const char* const kLeaderboardNotOnlineText;
extern const char* const kLeaderboardFailedText;
extern const char* const kLeaderboardEmptyMyScoreText;
extern const char* const kLeaderboardEmptyFriendsText;
extern const char* const kLeaderboardEmptyWorldText;
