// The core runtime's input sits on the entity framework, the engine's input
// system, the platform's window layer and the foundation.
#include <gtest/gtest.h>

#include "platform/tests/IncludeLayering.h"

namespace {

TEST(TivLayering, TheInputServiceIncludesOnlyTheLayersBelowIt) {
    EXPECT_GT(fvtest::ExpectIncludesOnly(FV_TEST_SOURCE_DIR,
                                         {"runtime/tiv/", "runtime/tun/", "engine/input/", "platform/window/", "tov/"}),
              30);
}

}  // namespace
