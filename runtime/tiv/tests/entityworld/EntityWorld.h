// The small world of entities (runtime/tiv/testworld) for the camera and
// light tests, whose model and entity steps must succeed.
#pragma once

#include <string>

#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/testworld/ServiceWorld.h"

namespace entityworld {

using testworld::SteppedManager;

// A render service whose renderer the test gives it (SetRenderer) instead
// of making one at start-up.
class GivenRenderService : public RenderService {
public:
    int32_t OnPreInit() override { return tov::kPreInitSucceeded; }
    int32_t OnInit() override { return tov::kStepComplete; }
};

// The shared world (runtime/tiv/testworld) whose model and entity steps
// the tests expect to succeed.
class EntityWorld : public testworld::ServiceWorld {
public:
    void AddModel(const std::string& name, uint32_t id, const std::string& body);
    tun::EntityPtr Spawn(const char* model);
    tun::EntityPtr Make(const char* model);
};

using testworld::Mixin;
using testworld::Property;

}  // namespace entityworld
