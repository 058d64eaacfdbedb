// fv_rendercheck on the GL device, headless: every rectangle of the frame
// lands where its fractions say and the picture is written; the shaders
// frame draws both cubes, compiling the fragment programs once and taking
// them from the cache files the next time; compile writes program files
// and reports what does not compile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/json/JSONLibrary.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tools/kyf/FVBox.h"
#include "tools/kyf/KyfDescription.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tools/rendercheck/RenderEffects.h"
#include "tools/rendercheck/RenderScene.h"
#include "tools/rendercheck/RenderShaders.h"
#include "tools/rendercheck/RenderTextures.h"
#include "tools/shadergen/EffectFiles.h"
#include "tov/Strings/InternedString.h"

namespace {

// The engine's libraries and a renderer on the GL device, headless.
class RenderCheckShaders : public ::testing::Test {
protected:
    // Each test gets its own start of the libraries and its own renderer, so no state such as a
    // reset count carries over from another test. A fatal assertion here skips the test body, but
    // TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Library::Init();
        KyDX9Direct3D::SetDeviceChoice(gpu::DeviceChoice());
        KyDX9CreationParameters settings;
        // The reset test depends on this size: its first picture is expected under the name
        // reset-320x200.png.
        settings.m_uiWidth = 320;
        settings.m_uiHeight = 200;
        settings.m_uiFlags = KyDX9Renderer::kFlagStencil;
        settings.m_uiDeviceKind = 1;
        renderer = KyDX9Renderer::Create(settings);
        // The message is read from KyDX9Direct3D because a failed Create leaves no renderer to
        // ask.
        ASSERT_TRUE(renderer) << KyDX9Direct3D::GetLastFailure();
        folder = std::filesystem::path(FV_TEST_BINARY_DIR) / "rendercheck-shaders";
        // Files left by an earlier test or run would satisfy the existence and size checks, and
        // old cache files would upset the count of compiled programs. The folder is not made again
        // here, so a test that writes into it directly has to create it first.
        std::filesystem::remove_all(folder);
    }
    void TearDown() override {
        // The fixture's members outlive TearDown, so the pointer is cleared by hand to let go of
        // the renderer while the libraries are still up. The shutdowns then follow in the reverse
        // order of SetUp.
        renderer = nullptr;
        KyDX9Library::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    KyPointer<KyDX9Renderer> renderer;
    std::filesystem::path folder;
};

TEST_F(RenderCheckShaders, BothCubesAreDrawnAndTheSecondRunCompilesNothing) {
    rendercheck::ShadersOutcome first, second;
    std::string error;
    ASSERT_TRUE(rendercheck::DrawShaders(*renderer, folder.string(), first, nullptr, &error)) << error;
    EXPECT_TRUE(first.litCubeDrawn);
    EXPECT_TRUE(first.fragmentCubeDrawn);
    // With the folder removed in SetUp there is nothing to take from a cache, so both programs
    // count as compiled. The second run must show the same two moved to the other counter: 2 and 0
    // become 0 and 2.
    EXPECT_EQ(first.compiledPrograms, 2u);
    EXPECT_EQ(first.cachedPrograms, 0u);
    // This form of file_size throws when the file is missing, so the line checks existence too.
    // The low limit rules out an empty or barely begun picture without fixing the encoder's exact
    // size.
    EXPECT_GT(std::filesystem::file_size(folder / "shaders.png"), 100u);
    // The material's shaders and caches go; the next material reads the files.
    KyMaterial::UnloadShadersForAllMaterials();
    ASSERT_TRUE(rendercheck::DrawShaders(*renderer, folder.string(), second, nullptr, &error)) << error;
    EXPECT_EQ(second.compiledPrograms, 0u);
    EXPECT_EQ(second.cachedPrograms, 2u);
    EXPECT_TRUE(second.fragmentCubeDrawn);
}

TEST_F(RenderCheckShaders, CompileWritesProgramFilesAndReportsTheCompiler) {
    // An ofstream does not create missing directories, so without this neither source file would
    // be written.
    std::filesystem::create_directories(folder);
    const std::filesystem::path good = folder / "good.hlsl", bad = folder / "bad.hlsl";
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the compiler opens the file.
    std::ofstream(good) << "float4 Tint;\nfloat4 main() : COLOR { return Tint; }\n";
    std::ofstream(bad) << "float4 main() : COLOR { return nothingHere; }\n";
    std::vector<std::string> report;
    std::string error;
    // The null entry name falls back to main, as the error text checked further down shows. The
    // profile is given here and left null in the later calls.
    ASSERT_TRUE(rendercheck::CompileProgramFile(good.string(), (folder / "good.pso").string(), nullptr, "ps_2_0",
                                                &report, &error))
        << error;
    EXPECT_GT(std::filesystem::file_size(folder / "good.pso"), 16u);
    // The count is asserted before report[1] is read. That line describes the source's one
    // constant: a float4 fills a single register, here c0.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[1], "  Tint: c0, 1 register(s)");
    EXPECT_FALSE(rendercheck::CompileProgramFile(bad.string(), (folder / "bad.pso").string(), nullptr, nullptr,
                                                 nullptr, &error));
    // Searching backwards from position 0 can match at the start alone, so a result of 0 means
    // that the text begins with this prefix. The same idiom is used for the other prefix checks.
    EXPECT_EQ(error.rfind("Failed to compile shader main in file ", 0), 0u) << error;
    EXPECT_NE(error.find("nothingHere"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.pso"));
    // The source is the one that compiled above, so the refusal comes from the .bin extension and
    // not from the program.
    EXPECT_FALSE(rendercheck::CompileProgramFile(good.string(), (folder / "good.bin").string(), nullptr, nullptr,
                                                 nullptr, &error));
}

// The render framework's frame scene (frame.json) through the renderer: a
// click into a rendered texture and two into the halves of the back
// buffer, ten boxes each after culling, the screen box, the picture.
TEST_F(RenderCheckShaders, TheFrameSceneDrawsItsBoxesInBothHalves) {
    std::ifstream description(std::string(FV_TEST_SOURCE_DIR) + "/../kyf/frame.json");
    ASSERT_TRUE(description);
    // The empty braces make an end-of-stream iterator, so the string takes the whole file.
    const std::string json((std::istreambuf_iterator<char>(description)), {});
    JSONLibraryStartup();
    // The loader stays registered through both the build and the later load of the saved scene,
    // and is removed once the picture has been checked.
    kyf::RegisterBoxLoader();
    std::filesystem::create_directories(folder);
    const std::string scene = (folder / "frame.kyf").string();
    {
        // The scene goes through a saved file, so the renderer is tested on what was written and
        // not on the stream in memory.
        KyStream built;
        std::string error;
        ASSERT_TRUE(kyf::BuildFromDescription(json.c_str(), built, error)) << error;
        ASSERT_TRUE(built.Save(scene.c_str()));
    }
    rendercheck::SceneOutcome outcome;
    std::string error;
    // A failure here does not end the test, so the loader and the JSON library are still shut down
    // below.
    EXPECT_TRUE(rendercheck::RenderSceneFile(*renderer, scene, (folder / "frame.png").string(), outcome, nullptr,
                                             &error))
        << error;
    EXPECT_EQ(outcome.clicks, 3u);
    // Ten boxes for each of the three clicks and one screen box: 3 * 10 + 1 = 31.
    EXPECT_EQ(outcome.boxesDrawn, 31u) << "the ten boxes the camera sees, into the texture and each half, and the screen";
    EXPECT_GT(std::filesystem::file_size(folder / "frame.png"), 100u);
    kyf::UnregisterBoxLoader();
    JSONLibraryShutdown();
}

// This test stands outside the fixture and starts KyDX9Direct3D alone instead of the whole
// KyDX9Library, so the frame of clears is shown to work without the rest. It has to pair its own
// shutdowns.
TEST(RenderCheck, TheFrameOfClearsIsWhereItsFractionsSay) {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    KyDX9Direct3D::Init();
    KyDX9Direct3D::SetDeviceChoice(gpu::DeviceChoice());
    {
        KyDX9CreationParameters settings;
        settings.m_uiWidth = 320;
        settings.m_uiHeight = 200;
        settings.m_uiDeviceKind = 1;
        // The pointer lives in the inner block so that it is released before KyDX9Direct3D shuts
        // down below.
        KyPointer<KyDX9Renderer> renderer = KyDX9Renderer::Create(settings);
        ASSERT_TRUE(renderer) << KyDX9Direct3D::GetLastFailure();
        const std::vector<std::string> description = rendercheck::Describe(*renderer);
        ASSERT_GE(description.size(), 4u);
        EXPECT_EQ(description[0].rfind("adapter 0: ", 0), 0u);
        const std::filesystem::path folder = std::filesystem::path(FV_TEST_BINARY_DIR) / "rendercheck";
        std::filesystem::remove_all(folder);
        std::vector<std::string> report;
        std::string error;
        EXPECT_TRUE(rendercheck::DrawFrame(*renderer, folder.string(), &report, &error)) << error;
        EXPECT_EQ(report.size(), 4u);
        EXPECT_GT(std::filesystem::file_size(folder / "frame.png"), 100u);
    }
    KyDX9Direct3D::Shutdown();
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

}  // namespace

namespace {

// Every kind of texture through the fixed-function default shader: each
// quad, the copied render-to-texture and both screenshots; then the same
// scene after Recreate2 changes the back buffer's size.
TEST_F(RenderCheckShaders, TexturedQuadsOfEveryKindAreDrawnAndSaved) {
    rendercheck::TexturesOutcome outcome;
    std::string error;
    std::vector<std::string> report;
    // The result is kept and asserted after the report has been joined, so a failure prints every
    // report line beside the error.
    const bool drawn =
        rendercheck::DrawTextures(*renderer, folder.string(), outcome, &report, &error);
    std::string lines;
    for (const std::string& line : report) lines += line + "\n";
    ASSERT_TRUE(drawn) << error << "\n" << lines;
    EXPECT_EQ(outcome.quadsDrawn, outcome.quads);
    // The comparison above would also hold if quads vanished from the scene, even at 0 of 0; the
    // fixed count catches that.
    EXPECT_EQ(outcome.quads, 10u);
    EXPECT_TRUE(outcome.fastCopyShown);
    EXPECT_TRUE(outcome.directLoads);
    EXPECT_TRUE(outcome.dxt1Texel) << "the DXT1 texel read back on the GL device";
    EXPECT_GT(std::filesystem::file_size(folder / "textures.png"), 100u);
    std::ifstream jpeg(folder / "textures.jpg", std::ios::binary);
    // The zeroed bytes make a missing or empty file fail the comparison. A JPEG stream begins with
    // FF D8, and unsigned char keeps 0xFF from turning into -1 when it is compared.
    unsigned char start[2] = {};
    jpeg.read(reinterpret_cast<char*>(start), 2);
    EXPECT_EQ(start[0], 0xFF);
    EXPECT_EQ(start[1], 0xD8);
}

TEST_F(RenderCheckShaders, TheSceneIsDrawnAgainAfterTheBackBufferChangesSize) {
    std::vector<std::string> report;
    std::string error;
    // The new size differs from the fixture's but keeps its 8:5 shape (320 / 200 = 400 / 250 =
    // 1.6).
    ASSERT_TRUE(rendercheck::DrawReset(*renderer, folder.string(), 400, 250, &report, &error))
        << error;
    EXPECT_TRUE(std::filesystem::exists(folder / "reset-320x200.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "reset-400x250.png"));
    EXPECT_EQ(renderer->GetPresentParameters().BackBufferWidth, 400u);
    // The renderer is new for this test, so the one size change must account for the entire count.
    EXPECT_EQ(renderer->GetResetCount(), 1u);
    // The search matches a whole report line, so changing its wording or the number of points in
    // DrawReset means changing it here too.
    EXPECT_NE(
        std::find(report.begin(), report.end(),
                  "after Recreate2 every quad shows the colours it had before (64 points each)"),
        report.end());
}

TEST(RenderCheck, ThePicturesAreComparedPointByPointAndTheQuadsThatDifferNamed) {
    // Builds an outcome by hand, without a renderer. Names and samples run in parallel: the first
    // list of colours belongs to "first", the second to "second".
    auto outcome = [](std::vector<uint32_t> first, std::vector<uint32_t> second) {
        rendercheck::TexturesOutcome made;
        made.quadNames = {"first", "second"};
        made.samples = {std::move(first), std::move(second)};
        return made;
    };
    const rendercheck::TexturesOutcome before = outcome({0x102030, 0x405060}, {0x808080, 0x00FF00});
    struct Case {
        const char* what;
        rendercheck::TexturesOutcome after;
        std::vector<std::string> lines;
    };
    // The cases pin the tolerance per channel. 0x10 to 0x18, 0x60 to 0x68 and 0xFF to 0xF7 are
    // each 8 apart and pass; 0x80 to 0x89 is 9 apart and is reported. A point marked kNotCompared
    // in either picture must not count as a difference.
    const Case cases[] = {
        {"the same", outcome({0x102030, 0x405060}, {0x808080, 0x00FF00}), {}},
        {"within the interpolation's steps",
         outcome({0x182030, 0x405068}, {0x808080, 0x00F700}),
         {}},
        {"a point covered in one picture",
         outcome({0x102030, rendercheck::kNotCompared}, {0x808080, 0x00FF00}),
         {}},
        {"one channel nine steps off",
         outcome({0x102030, 0x405060}, {0x808089, 0x00FF00}),
         {"second: 1 of 2 points in other colours, the first (row 0, column 0) 0x808080 before and "
          "0x808089 after"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // An empty list means no quad differs. Otherwise the text must match exactly, and a quad
        // that agrees, such as "first" in the last case, gets no line.
        EXPECT_EQ(rendercheck::CompareSamples(before, row.after), row.lines);
    }
}

}  // namespace

// The effect files fv_shadergen writes, loaded through the effect library
// and drawn: the library's description, each object's technique, the cube
// and the quad's two times; a broken file is reported and the rest drawn.
TEST_F(RenderCheckShaders, EffectFilesLoadThroughTheLibraryAndDraw) {
    const std::string fx = (folder / "fx").string();
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(shadergen::WriteEffectFiles(fx, false, &written, &error)) << error;
    rendercheck::EffectsOutcome outcome;
    std::vector<std::string> report;
    ASSERT_TRUE(rendercheck::DrawEffects(*renderer, fx, (folder / "out").string(), outcome, &report, &error)) << error;
    EXPECT_EQ(outcome.reportedErrors, 0u);
    EXPECT_TRUE(outcome.cubeDrawn);
    EXPECT_TRUE(outcome.pulsesDiffer);
    EXPECT_TRUE(outcome.armBent) << "the arm skinned on the device by its bent bones";
    ASSERT_GE(report.size(), 4u);
    // Four shader names come from three files, so files and shaders do not pair one to one. The
    // lines are checked by position, so their order is part of what DrawEffects must keep.
    EXPECT_EQ(report[0], "library: 3 files, shaders Lit (2), Unlit, Pulse, Skin");
    EXPECT_EQ(report[1], "Lit: Lit_SM3, best");
    EXPECT_EQ(report[2], "Pulse: Pulse, best");
    EXPECT_EQ(report[3], "Skin: Skin, best");
    EXPECT_GT(std::filesystem::file_size(folder / "out" / "effects.png"), 100u);

    written.clear();
    // The same folder is written again, now with a file that does not compile beside the good
    // ones.
    ASSERT_TRUE(shadergen::WriteEffectFiles(fx, true, &written, &error)) << error;
    // The compile message goes to standard output and not into the error string, so it has to be
    // captured. The capture ends before the checks, so that their own failure text reaches the
    // console.
    testing::internal::CaptureStdout();
    rendercheck::EffectsOutcome broken;
    const bool drawn = rendercheck::DrawEffects(*renderer, fx, (folder / "out").string(), broken, nullptr, &error);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(drawn) << error << "\n" << printed;
    // A broken file does not make DrawEffects return false; it shows in this counter alone. A
    // caller must test both, as the effects command does before it chooses its exit code.
    EXPECT_EQ(broken.reportedErrors, 1u);
    EXPECT_TRUE(broken.cubeDrawn && broken.pulsesDiffer && broken.armBent) << "the other files draw";
    EXPECT_EQ(printed.rfind("Failed to compile D3D Effect using Temp Device:\n ", 0), 0u) << printed;
    EXPECT_NE(printed.find("Broken.fx(4)"), std::string::npos) << "the file and its line: " << printed;
}
