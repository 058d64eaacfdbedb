// The entity world of the camera and light tests.
#include "runtime/tiv/tests/entityworld/EntityWorld.h"

#include <gtest/gtest.h>

namespace entityworld {

// Hides the base method and adds the check. A failure prints the model's body and the test goes
// on.
void EntityWorld::AddModel(const std::string& name, uint32_t id, const std::string& body) {
    EXPECT_TRUE(ServiceWorld::AddModel(name, id, body)) << name << ": " << body;
}

// A null entity is reported with its model name and still returned, so callers go on with it.
tun::EntityPtr EntityWorld::Spawn(const char* model) {
    tun::EntityPtr entity = ServiceWorld::Spawn(model);
    EXPECT_NE(entity, nullptr) << model;
    return entity;
}

tun::EntityPtr EntityWorld::Make(const char* model) {
    tun::EntityPtr entity = ServiceWorld::Make(model);
    EXPECT_NE(entity, nullptr) << model;
    return entity;
}

}  // namespace entityworld
