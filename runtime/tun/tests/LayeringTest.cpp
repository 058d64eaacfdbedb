// The entity framework sits on the foundation alone: its sources include
// their own headers, the foundation's, TinyXML and the standard library.
#include <gtest/gtest.h>

#include "platform/tests/IncludeLayering.h"

namespace {

TEST(Layering, TheFrameworkIncludesOnlyItselfAndTheFoundation) {
    EXPECT_GT(fvtest::ExpectIncludesOnly(FV_TEST_SOURCE_DIR,
                                         {"runtime/tun/", "tov/"}),
              50);
}

}  // namespace
