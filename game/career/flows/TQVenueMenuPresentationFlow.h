// The venue behind the main menu: while the main menu is registered the flow
// plays an endless playlist of ambient camera shots (one T, one H and one V
// shot a pass, ten passes, never a shot twice) on a camera rig, switches a
// toggle entity on for the presentation and tells a notify entity when it
// begins and ends. The reward flow begins and ends it too.
//
// A built-in model component (model "TQVenueMenuPresentation_Flow"); it
// reaches other entities through TQFlowWorld. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/career/flows/TQFlowBindings.h"
#include "game/career/flows/TQFlowWorld.h"
#include "runtime/tun/Entities/BuiltinModel.h"

class TQVenueMenuPresentation_Flow : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(TQVenueMenuPresentation_Flow, 0x701102F)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPasses = 10;
    static constexpr const char* kMainMenu = "MainMenu";

    TQVenueMenuPresentation_Flow() = default;
    ~TQVenueMenuPresentation_Flow() override { ReleaseEntities(); }

    static tun::IBuiltinModel* Create();
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    static const TQFlowBehaviorTable& GetBehaviorTable();
    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override;
    // Step 3 starts the flow, step 4 stops it.
    void OnLifecycleEnd(int32_t step) override;
    void DetachOwner() override;

    // ---- Behaviours.
    void BeginPresentation();
    void EndPresentation();
    void Update();

    // Resolve the three entities, state 1, begin when the main menu is
    // registered, join the music service's entity list.
    void Start();
    // End the presentation and leave the entity list.
    void Stop();

    bool IsPresenting() const { return m_presenting; }
    int32_t GetState() const { return m_state; }
    const std::vector<int32_t>& GetPlaylist() const { return m_playlist; }
    uint32_t GetNextIndex() const { return m_nextIndex; }
    int32_t GetCurrentSequence() const { return m_currentSequence; }

    // Entity properties.
    bool m_enabled = false;
    uint64_t m_notifyEntityId = 0;
    uint64_t m_cameraEntityId = 0;
    uint64_t m_toggleEntityId = 0;

private:
    bool IsMainMenuRegistered() const;
    void BuildPlaylist();
    void PlayNext();
    void StopCurrentShot();
    void ReleaseEntities();
    uint64_t OwnerId() const;

    // The resolved entities (held through the world), 0 when not resolved.
    uint64_t m_notify = 0;
    uint64_t m_camera = 0;
    uint64_t m_toggle = 0;
    bool m_presenting = false;
    int32_t m_state = 0;
    int32_t m_currentSequence = kTQNoSequence;
    std::vector<int32_t> m_playlist;
    uint32_t m_nextIndex = 0;
};

// The family of a pattern on the entity's actor: names for 1, 2, 3, ...
// until the first that gives no sequence.
std::vector<int32_t> TQCollectSequenceFamily(uint64_t entity, const tov::utf8string& pattern);
