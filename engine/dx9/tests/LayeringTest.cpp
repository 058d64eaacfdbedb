// The renderer's layers: the library reaches only the layers below it, and
// inside it each folder only the folders after it (defaults/ -> effects/,
// binary/ -> shaders/ ->
// programs/ -> renderer/ -> streams/, state/, buffers/, textures/, lights/
// -> device/); the renderer meets the shader system and the defaults
// through its seams alone.
#include <gtest/gtest.h>

#include "platform/tests/IncludeLayering.h"

namespace {

const std::filesystem::path kRoot = FV_TEST_SOURCE_DIR;

// What every folder may reach below the renderer.
#define KY_DX9_BELOW "engine/main/", "engine/mesh/", "engine/sluiceway/", "platform/", "tov/"
// The folders beside the renderer's header.
#define KY_DX9_BESIDE                                                                          \
    "engine/dx9/buffers/", "engine/dx9/state/", "engine/dx9/streams/", "engine/dx9/textures/", \
        "engine/dx9/lights/", "engine/dx9/device/"

TEST(DX9Layering, TheRendererIncludesOnlyTheLayersBelowIt) {
    EXPECT_GT(fvtest::ExpectIncludesOnly(kRoot, {"engine/dx9/", KY_DX9_BELOW}), 100);
}

TEST(DX9Layering, EachFolderIncludesOnlyTheFoldersAfterIt) {
    EXPECT_GT(fvtest::ExpectIncludesOnly(kRoot / "device", {"engine/dx9/device/", KY_DX9_BELOW}), 5);
    for (const char* folder : {"buffers", "state", "streams", "textures", "lights"}) {
        SCOPED_TRACE(folder);
        EXPECT_GT(fvtest::ExpectIncludesOnly(
                      kRoot / folder,
                      {KY_DX9_BESIDE, "engine/dx9/renderer/KyDX9Renderer.h", KY_DX9_BELOW}),
                  3);
    }
    EXPECT_GT(fvtest::ExpectIncludesOnly(kRoot / "renderer",
                                         {"engine/dx9/renderer/", KY_DX9_BESIDE, KY_DX9_BELOW}),
              10);
    EXPECT_GT(fvtest::ExpectIncludesOnly(
                  kRoot / "programs",
                  {"engine/dx9/programs/", "engine/dx9/renderer/", KY_DX9_BESIDE, KY_DX9_BELOW}),
              10);
    EXPECT_GT(fvtest::ExpectIncludesOnly(kRoot / "effects",
                                         {"engine/dx9/effects/", "engine/dx9/shaders/", "engine/dx9/programs/",
                                          "engine/dx9/renderer/", KY_DX9_BESIDE, KY_DX9_BELOW}),
              1);
    EXPECT_GT(fvtest::ExpectIncludesOnly(kRoot / "binary",
                                         {"engine/dx9/binary/", "engine/dx9/shaders/", "engine/dx9/programs/",
                                          "engine/dx9/renderer/", KY_DX9_BESIDE, KY_DX9_BELOW}),
              5);
    // The settings dialog sits beside the shader system: it reaches the
    // renderer's setup and the adapter descriptions only.
    EXPECT_GT(fvtest::ExpectIncludesOnly(kRoot / "settings",
                                         {"engine/dx9/settings/", "engine/dx9/renderer/", KY_DX9_BESIDE, KY_DX9_BELOW}),
              3);
    EXPECT_GT(fvtest::ExpectIncludesOnly(kRoot / "shaders",
                                         {"engine/dx9/shaders/", "engine/dx9/programs/",
                                          "engine/dx9/renderer/", KY_DX9_BESIDE, KY_DX9_BELOW}),
              10);
}

}  // namespace
