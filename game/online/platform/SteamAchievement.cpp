// Achievements and statistics over the platform's user statistics.
#include "game/online/platform/SteamAchievement.h"

#include "tov/Log/Log.h"

// Keeps a record for each achievement and passes unlocks on in stages. Init builds the records,
// Update requests the statistics until a request is accepted, and the received notice fills the
// records and then plays back the unlocks that were asked too early. An unlock marks the
// achievement with the platform and raises m_storePending; the sending is left to Update or
// StorePending. Init has to come first, because without both interfaces Update does nothing and
// Unlock refuses.
TOV_IMPLEMENT_CLASS(TQSteamAchievement_Win32, tov::IBase)

TQSteamAchievement_Win32::TQSteamAchievement_Win32() {
    m_receivedBinding.Register(this, &TQSteamAchievement_Win32::OnUserStatsReceived);
    m_storedBinding.Register(this, &TQSteamAchievement_Win32::OnUserStatsStored);
    m_achievementBinding.Register(this, &TQSteamAchievement_Win32::OnAchievementStored);
}

void TQSteamAchievement_Win32::Init(platformsteam::PlatformUser* user,
                                    platformsteam::PlatformUserStats* statistics) {
    m_user = user;
    m_statistics = statistics;
    const platformsteam::PlatformUtils* utils = platformsteam::SteamUtils();
    // Keeps the low 24 bits, the part of a game id that holds the app id. Received and stored
    // notices with a different id are ignored. Without the utilities the id is 0.
    m_gameId = utils != nullptr ? (utils->GetAppId() & 0xFFFFFFu) : 0;
    m_records.assign(kCount, TQSteamAchievementRecord{});
    // Ids start at 1 and indexes at 0: id 1 sits at index 0 as "ACHIEVEMENT_1", id 60 at index 59.
    for (int32_t i = 0; i < kCount; ++i) {
        m_records[static_cast<size_t>(i)].id = i + 1;
        m_records[static_cast<size_t>(i)].known = false;
        m_records[static_cast<size_t>(i)].apiName =
            tov::utf8string(tov::utf8string::kFormatted, "ACHIEVEMENT_%d", i + 1);
    }
}

void TQSteamAchievement_Win32::Update() {
    if (!HasInterfaces()) return;
    if (!m_statisticsRequested) m_statisticsRequested = m_statistics->RequestCurrentStats();
    if (m_storePending) {
        // The flag falls only when the store call is accepted, so a refused call is repeated at
        // the next step.
        m_storePending = !m_statistics->StoreStats();
        if (!m_storePending) TOV_LOG(tov::kLogLvl1, "online: achievements sent to be stored");
    }
}

void TQSteamAchievement_Win32::StorePending() {
    if (HasInterfaces() && m_storePending) m_storePending = !m_statistics->StoreStats();
}

void TQSteamAchievement_Win32::OnUserStatsReceived(platformsteam::UserStatsReceivedNotice* notice) {
    if (notice == nullptr || notice->gameId != m_gameId || m_statistics == nullptr) return;
    if (notice->result != platformsteam::kResultOK) {
        // The download failed although the request went out: ask again at
        // the next step.
        m_statisticsRequested = false;
        TOV_LOG(tov::kLogLvl1, "online: the statistics could not be received (result %d); asked again",
                notice->result);
        return;
    }
    for (TQSteamAchievementRecord& record : m_records) {
        bool achieved = false;
        // A name the platform does not answer for leaves its record as it was; while a record is
        // unknown, UnlockKnown refuses it.
        if (!m_statistics->GetAchievement(record.apiName.c_str(), &achieved)) continue;
        record.displayName = m_statistics->GetAchievementDisplayAttribute(record.apiName.c_str(), "name");
        record.description = m_statistics->GetAchievementDisplayAttribute(record.apiName.c_str(), "desc");
        record.known = true;
        // An unlock already recorded here is not undone by an answer that still says locked.
        record.achieved = record.achieved || achieved;
    }
    m_received = true;
    // Unlock checked the range of these ids before queueing them, so UnlockKnown can index with
    // them directly.
    while (!m_waiting.empty()) {
        const int32_t id = m_waiting.front();
        m_waiting.pop_front();
        UnlockKnown(id);
    }
}

void TQSteamAchievement_Win32::OnUserStatsStored(platformsteam::UserStatsStoredNotice* notice) {
    if (notice == nullptr || notice->gameId != m_gameId) return;
    if (notice->result == platformsteam::kResultOK)
        TOV_LOG(tov::kLogLvl1, "online: achievements stored");
    else
        TOV_LOG(tov::kLogLvl1, "online: the achievements could not be stored (result %d)", notice->result);
}

void TQSteamAchievement_Win32::OnAchievementStored(platformsteam::AchievementStoredNotice*) {}

bool TQSteamAchievement_Win32::UnlockKnown(int32_t id) {
    // Needs an id from 1 to kCount and filled records; it checks neither itself.
    TQSteamAchievementRecord& record = m_records[static_cast<size_t>(id - 1)];
    if (!record.known) return false;
    record.achieved = true;
    m_statistics->SetAchievement(record.apiName.c_str());
    m_storePending = true;
    TOV_LOG(tov::kLogLvl0, "online: achievement %d (%s) unlocked", id, record.apiName.c_str());
    return true;
}

bool TQSteamAchievement_Win32::Unlock(int32_t id) {
    if (!HasInterfaces() || id < 1 || id > kCount || m_records.size() != kCount) return false;
    if (!m_received) {
        m_waiting.push_back(id);
        return true;
    }
    return UnlockKnown(id);
}

bool TQSteamAchievement_Win32::IsAchieved(int32_t id) const {
    // After a failed receive this is false for every id until Update has requested the statistics
    // again.
    if (!HasInterfaces() || !m_statisticsRequested || id < 1 || id > kCount ||
        m_records.size() != kCount)
        return false;
    const TQSteamAchievementRecord& record = m_records[static_cast<size_t>(id - 1)];
    return record.known && record.achieved;
}
