// The game's 60 achievements kept in step with the platform's user
// statistics: ids 1 to 60 are the platform's "ACHIEVEMENT_1" to
// "ACHIEVEMENT_60". Unlocks reach the platform at the next once-a-second
// store. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "game/online/platform/SteamService.h"
#include "tov/Object/IBase.h"
#include "tov/Strings/utf8string.h"

struct TQSteamAchievementRecord {
    int32_t id = -1;
    tov::utf8string apiName;
    tov::utf8string displayName;
    tov::utf8string description;
    bool achieved = false;
    bool known = false;
};

class TQSteamAchievement_Win32 final : public tov::IBase {
    TOV_DECLARE_CLASS(TQSteamAchievement_Win32, 0x07011039)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kCount = 60;

    TQSteamAchievement_Win32();

    void Init(platformsteam::PlatformUser* user, platformsteam::PlatformUserStats* statistics);
    // The once-a-second step.
    void Update();
    // True when the achievement is unlocked now, or (asked before the
    // statistics arrived) will be once they do.
    bool Unlock(int32_t id);
    bool IsAchieved(int32_t id) const;
    // Stores what is pending at once (shutdown).
    void StorePending();

    bool HasInterfaces() const { return m_user != nullptr && m_statistics != nullptr; }
    uint64_t GetGameID() const { return m_gameId; }
    const std::vector<TQSteamAchievementRecord>& GetRecords() const { return m_records; }
    bool IsStatisticsRequested() const { return m_statisticsRequested; }
    bool IsStorePending() const { return m_storePending; }
    size_t GetWaitingUnlockCount() const { return m_waiting.size(); }

private:
    void OnUserStatsReceived(platformsteam::UserStatsReceivedNotice* notice);
    void OnUserStatsStored(platformsteam::UserStatsStoredNotice* notice);
    void OnAchievementStored(platformsteam::AchievementStoredNotice* notice);
    bool UnlockKnown(int32_t id);

    uint64_t m_gameId = 0;
    platformsteam::PlatformUser* m_user = nullptr;
    platformsteam::PlatformUserStats* m_statistics = nullptr;
    std::vector<TQSteamAchievementRecord> m_records;
    bool m_statisticsRequested = false;
    bool m_storePending = false;
    bool m_received = false;
    // Unlocks asked before the records were known, in order.
    std::deque<int32_t> m_waiting;
    TQSteamCallback<TQSteamAchievement_Win32, platformsteam::UserStatsReceivedNotice> m_receivedBinding{
        platformsteam::kUserStatsReceived};
    TQSteamCallback<TQSteamAchievement_Win32, platformsteam::UserStatsStoredNotice> m_storedBinding{
        platformsteam::kUserStatsStored};
    TQSteamCallback<TQSteamAchievement_Win32, platformsteam::AchievementStoredNotice> m_achievementBinding{
        platformsteam::kAchievementStored};
};
