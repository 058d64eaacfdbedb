// The animation service among the entity framework's services, with a real
// asset factory manager (the KFM factory runs on its loader thread) and the
// doubles of runtime/tiv/testworld: a locator that only records its queries
// (the test answers them), and a model host that loads the actor's model
// file itself; the test announces the scene graph when it says so. Actor announcements are recorded as
// "added <id>" / "removed <id>".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "runtime/tiv/animation/AnimationService.h"
#include "runtime/tiv/testworld/AnimationDoubles.h"
#include "runtime/tiv/tests/animation/ActorFiles.h"
#include "runtime/tiv/tests/entityworld/EntityWorld.h"
#include "tov/Assets/AssetLocatorResponse.h"

namespace animworld {

// The flat-model ids of the tests' entities.
constexpr uint32_t kSharedActorModel = 0xA11A0001;
constexpr uint32_t kOwnActorModel = 0xA11A0002;

using testworld::ModelHost;

class AnimationWorld : public fvtest::ActorFiles {
protected:
    void SetUp() override;
    void TearDown() override;

    // An actor entity model: the actor mixin, the asset (a String), share,
    // and optionally a default sequence.
    void AddActorModel(uint32_t id, const std::string& asset, bool share,
                       const std::string& defaultSequence = "");
    tun::EntityPtr Spawn(uint32_t model);
    void Frames(int count);
    // An empty answer of the kind the asset locator posts.
    static tov::SmartPointer<tov::AssetLocatorResponse> LocatorAnswer() { return testworld::LocatorAnswer(); }
    // Answers the locator's query with one location.
    void AnswerLocate(const std::string& query, const std::string& urn, const std::string& path);
    // Frames until no KFM load is in flight (bounded).
    bool WaitForLoads();
    // The scene graph of the entity attached: the host announces it.
    void ModelArrives(tun::Entity* entity);
    // The entity's scene graph removed (or about to be replaced).
    void ModelLeaves(tun::Entity* entity);

    std::unique_ptr<entityworld::EntityWorld> world;
    tov::SmartPointer<AnimationService> service;
    tov::SmartPointer<tov::ReloadManager> reloads;
    ModelHost host;
    std::vector<std::string> heard;
    tov::IBasePtr recorder;
    tov::SmartPointer<testworld::RecordingLocator> locator;
};

}  // namespace animworld
