// The core runtime sits on the entity framework, the engine (input system,
// scene graph, meshes, the Direct3D 9 renderer), the platform's window and
// dialog layers and the foundation.
#include <gtest/gtest.h>

#include "platform/tests/IncludeLayering.h"

namespace {

TEST(TivLayering, TheCoreRuntimeIncludesOnlyTheLayersBelowIt) {
    EXPECT_GT(fvtest::ExpectIncludesOnly(FV_TEST_SOURCE_DIR,
                                         {"runtime/tiv/", "runtime/tun/", "engine/input/", "engine/main/", "engine/mesh/", "engine/dx9/", "engine/animation/",
                                          "platform/window/", "platform/dialog/", "tov/"}),
              30);
}

}  // namespace
