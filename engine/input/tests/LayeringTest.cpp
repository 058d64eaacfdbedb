// The engine's input layer sits on the scene-graph core's objects and
// containers, the foundation and the platform's input and window layers.
#include <gtest/gtest.h>

#include "platform/tests/IncludeLayering.h"

namespace {

TEST(InputLayering, TheInputSystemIncludesOnlyItselfTheEngineCoreAndThePlatform) {
    EXPECT_GT(fvtest::ExpectIncludesOnly(FV_TEST_SOURCE_DIR,
                                         {"engine/input/", "engine/main/object/", "engine/main/containers/", "tov/", "platform/input/", "platform/window/"}),
              30);
}

}  // namespace
