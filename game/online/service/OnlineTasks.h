// The task kinds of the online service. The leaderboard and friends kinds do
// their work without a network: the friends list and the pages are made up
// from the request in a fixed pattern, so the whole road from a request to
// the menus' message runs without a platform. Their Run touches only the
// task's own data object (worker thread).
#pragma once

#include <cstdint>

#include "game/online/service/OnlineTask.h"

// The kinds with an error code: the completions read any value but 0 as a
// failure; no kind here sets one.
class TQOnlineErrorTask : public TQOnlineTask {
public:
    bool Accept() override { return true; }
    void Finish() override {}
    int32_t GetErrorCode() const { return m_errorCode; }
    void SetErrorCode(int32_t code) { m_errorCode = code; }

private:
    int32_t m_errorCode = 0;
};

// Fills "FriendsList" with "Friends0" to "Friends99".
class TQFriendsListTask final : public TQOnlineErrorTask {
public:
    static constexpr int32_t kFriendCount = 100;
    bool Run() override;
};

// A page of 100 rows from the request's "StartingRowIndex", stored at
// "Leaderboards.<platform number>".
class TQLeaderboardTask final : public TQOnlineErrorTask {
public:
    static constexpr int32_t kRowCount = 100;
    static constexpr int32_t kTotalRows = 1000;
    bool Run() override;
};

// A page of one row per element of "PlayerList".
class TQPlayerListLeaderboardTask final : public TQOnlineErrorTask {
public:
    bool Run() override;
};

// Score submission's task: nothing to do offline; it succeeds.
class TQScoreSubmitTask final : public TQOnlineErrorTask {
public:
    bool Run() override { return true; }
};

// One stacked achievement's unlock. The platform is not thread-safe, so the
// worker does nothing: the unlock is made by the task's completion on the
// main thread, and tasks retire in the order they were queued.
class TQAchievementTask final : public TQOnlineTask {
public:
    TQAchievementTask(int32_t profileId, int32_t achievementId)
        : m_profileId(profileId), m_achievementId(achievementId) {}
    bool Accept() override { return true; }
    bool Run() override { return true; }
    void Finish() override {}
    int32_t GetProfileID() const { return m_profileId; }
    int32_t GetAchievementID() const { return m_achievementId; }

private:
    int32_t m_profileId = -1;
    int32_t m_achievementId = -1;
};
