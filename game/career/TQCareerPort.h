// The career as the data modules see it (ITQCareerPort): points with their
// cap, awards, timelines, rank and the unlock rule factory, all over one
// ITQCareerWorld. The session installs it with TQSetCareerPort.
#pragma once

#include "data/modules/TQModulePorts.h"
#include "game/career/TQCareerWorld.h"

class ITQPlayNextWorld;

class TQCareerPort : public ITQCareerPort {
public:
    explicit TQCareerPort(ITQCareerWorld& world) : m_world(world) {}

    void RefreshPlayerCareer(int32_t player) override;
    // The amount goes to the player's current class, as every points award.
    void AddPoints(int32_t player, int32_t guitarClass, uint64_t amount) override;
    JSONObjectPtr GetCurrentTimeline(int32_t player, int32_t guitarClass) override;
    JSONObjectPtr GetLastTimeline(int32_t player, int32_t guitarClass) override;
    JSONObjectPtr TakeCurrentTimeline(int32_t player, int32_t guitarClass) override;
    std::unique_ptr<ITQUnlockRule> CreateUnlockRule(const JSONObject& rule,
                                                    const TQUnlockRuleContext& context) override;
    int32_t GetRankIndex(int32_t player) override;
    void AddTemplatePoints(int32_t player, const char* templateKey) override;
    void AddUnlockTimelinePoint(int32_t player, const char* key, const char* instance,
                                int32_t guitarClass) override;
    void AddMilestonePoint(int32_t player, const char* type, const char* subType) override;
    // A granted unlock was presented: the achievements it brings.
    void RecordRewardReceived(int32_t guitarClass, int32_t player, const char* key) override;
    // The menus' event info panel: the player (0 or 1), the event id and
    // the selected song's asset id; null without the events' world, for
    // another player or an event that is not open.
    JSONObjectPtr BuildEventInfoPanel(int32_t player, int32_t eventId, const char* text) override;

    // The checks after a profile load (TQDestroyExpiredData); false
    // without the events' world.
    bool DestroyExpiredPlayNextData(int32_t player) override;

    // The world of the events and Play Next records; none until set.
    void SetPlayNextWorld(ITQPlayNextWorld* world) { m_playNext = world; }

private:
    ITQCareerWorld& m_world;
    ITQPlayNextWorld* m_playNext = nullptr;
};
