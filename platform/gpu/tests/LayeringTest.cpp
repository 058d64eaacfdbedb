// The device layer is the lowest layer: its sources include the platform
// layer's own headers, the packages it links and the standard library.
#include <gtest/gtest.h>

#include "platform/tests/IncludeLayering.h"

namespace {

TEST(GpuLayering, TheDeviceLayerIncludesOnlyThePlatformLayer) {
    EXPECT_GT(fvtest::ExpectIncludesOnly(FV_TEST_SOURCE_DIR,
                                         {"platform/"}),
              40);
}

}  // namespace
