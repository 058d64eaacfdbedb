// The presentation sits on the gameplay core, note detection, the core
// runtime, the entity framework, the engine and the foundation; nothing of
// the game reaches up into the application that runs it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/tests/IncludeLayering.h"

namespace {

TEST(PresentationLayering, ThePresentationIncludesOnlyTheLayersBelowIt) {
    EXPECT_GT(fvtest::ExpectIncludesOnly(FV_TEST_SOURCE_DIR,
                                         {"game/presentation/", "game/play/", "game/notedetect/", "runtime/tiv/",
                                          "runtime/tun/", "engine/main/", "engine/mesh/", "engine/sluiceway/", "tov/",
                                          "platform/uikit/"}),
              100);
}

TEST(GameLayering, NothingOfTheGameIncludesTheApplication) {
    const std::filesystem::path game = std::filesystem::path(FV_TEST_SOURCE_DIR).parent_path();
    ASSERT_EQ(game.filename(), "game");
    EXPECT_GT(fvtest::ExpectIncludesNone(game, {"Application/"}), 1000);
}

}  // namespace
