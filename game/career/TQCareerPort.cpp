/*
 * Forwards career requests to the static functions for stats, timelines, unlock rules and event
 * panels, handing each the shared m_world or the caller's context. Timeline calls bundle world,
 * player and guitar class, since a session is looked up by all three. The play-next calls work on
 * m_playNext instead, which may be null, and check it and the player number before forwarding.
 */
#include "game/career/TQCareerPort.h"

#include "game/career/events/TQCareerRules.h"
#include "game/career/events/TQEventPanels.h"
#include "game/career/playnext/TQProfileChecks.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQTimeline.h"

// The guitar class is read once, so rank and session are set up for the same one.
void TQCareerPort::RefreshPlayerCareer(int32_t player) {
    const int32_t guitarClass = m_world.GetPlayerGuitarClass(player);
    TQStats::InitRank(m_world, player, guitarClass);
    TQTimeline::EnsureSession({m_world, player, guitarClass});
}

// The unnamed second argument is ignored: the points do not depend on it.
void TQCareerPort::AddPoints(int32_t player, int32_t, uint64_t amount) {
    TQStats::AddFretvaultPoints(m_world, player, amount, "");
}

JSONObjectPtr TQCareerPort::GetCurrentTimeline(int32_t player, int32_t guitarClass) {
    return TQTimeline::GetCurrentSession({m_world, player, guitarClass});
}

JSONObjectPtr TQCareerPort::GetLastTimeline(int32_t player, int32_t guitarClass) {
    return TQTimeline::GetLastSession({m_world, player, guitarClass});
}

// Unlike GetCurrentTimeline, this also clears the session, so a second call does not return the
// same one.
JSONObjectPtr TQCareerPort::TakeCurrentTimeline(int32_t player, int32_t guitarClass) {
    return TQTimeline::GetAndClearCurrentSession({m_world, player, guitarClass});
}

std::unique_ptr<ITQUnlockRule> TQCareerPort::CreateUnlockRule(const JSONObject& rule,
                                                              const TQUnlockRuleContext& context) {
    return TQCareerRules::CreateRule(context, rule);
}

int32_t TQCareerPort::GetRankIndex(int32_t player) { return TQStats::GetRankIndex(m_world, player); }

// A key that fails the check is dropped silently; the caller gets no sign of it.
void TQCareerPort::AddTemplatePoints(int32_t player, const char* templateKey) {
    if (TQStats::IsAcceptableAwardKey(templateKey))
        TQStats::AddPointsFromTemplate(m_world, player, templateKey);
}

void TQCareerPort::AddUnlockTimelinePoint(int32_t player, const char* key, const char* instance,
                                          int32_t guitarClass) {
    TQTimeline::AddUnlockPoint({m_world, player, guitarClass}, key, instance);
}

// The class comes from the player's present state, whereas AddUnlockTimelinePoint takes it from
// its caller. The same where serves both to build the point and to add it.
void TQCareerPort::AddMilestonePoint(int32_t player, const char* type, const char* subType) {
    const TQTimeline::Where where{m_world, player, m_world.GetPlayerGuitarClass(player)};
    TQTimeline::AddPointOnce(where, TQTimeline::CreatePointFromTemplate(where, type, subType));
}

// Here the guitar class comes before the player, the reverse of the timeline calls. Both are
// int32_t, so swapped arguments would still compile.
void TQCareerPort::RecordRewardReceived(int32_t guitarClass, int32_t player, const char* key) {
    TQStats::OnUnlockGranted(m_world, guitarClass, player, key);
}

// Only players 0 and 1 are served. The sign of eventId is tested before the cast, as -1 would
// otherwise become 4294967295. A null text is passed on as an empty one.
JSONObjectPtr TQCareerPort::BuildEventInfoPanel(int32_t player, int32_t eventId, const char* text) {
    if (m_playNext == nullptr || player < 0 || player > 1 || eventId < 0) return nullptr;
    return TQEvents::BuildEventInfoPanel(*m_playNext, player, uint32_t(eventId),
                                         text != nullptr ? text : "");
}

// The tests short-circuit, so m_playNext is dereferenced only when set. False therefore also
// covers a missing m_playNext or a player such as 2.
bool TQCareerPort::DestroyExpiredPlayNextData(int32_t player) {
    return m_playNext != nullptr && player >= 0 && player <= 1 &&
           TQDestroyExpiredData(*m_playNext, player);
}
