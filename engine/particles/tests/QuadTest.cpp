// The facing quad generator, the bound updater, and one and four workers
// giving the same particles.
#include <cmath>

#include "engine/main/render/KyCamera.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/particles/core/KyPSBoundUpdater.h"
#include "engine/particles/core/KyPSFacingQuadGenerator.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/particlegen/ParticleScenes.h"

using namespace particletest;
using PS = KyPSParticleSystem;
using Kernel = KyPSFacingQuadGeneratorKernel;

namespace {

class QuadTest : public ParticleTest {};

KyPointer<PS> WithQuads(uint32_t capacity, bool colors) {
    return KyPointer<PS>(PS::Create(capacity, 16, {}, 16, {}, false, colors, false, false, true, false, true, true));
}

KyPSFacingQuadGenerator* Generator(PS* system) {
    // A null result stays null through the cast, so a test can check the returned pointer.
    return static_cast<KyPSFacingQuadGenerator*>(system->GetModifierByType(&KyPSFacingQuadGenerator::ms_RTTI));
}

// Culls the system with a camera whose up is +y and right +z.
void Visible(PS* system, KyCamera* camera) {
    // This leaves the generator's work submitted but not completed. The callers finish it
    // afterwards, by completing the render point or by drawing the system.
    KyVisibleArray visible;
    KyPointer<KyMeshCullingProcess> culler = new KyMeshCullingProcess(&visible);
    KySceneList scenes;
    scenes.Append(system);
    culler->ProcessScenes(camera, scenes, nullptr);
    culler->PostCull();
}

}  // namespace

TEST_F(QuadTest, IndicesAreSixteenBitsUpTo16382Particles) {
    // The last capacity with narrow indices and the first with wide ones. 16382 quads have 4 *
    // 16382 = 65528 vertices, so their greatest index is 65527.
    for (uint32_t capacity : {16382u, 16383u}) {
        SCOPED_TRACE(capacity);
        KyPointer<PS> system = WithQuads(capacity, false);
        KyPSFacingQuadGenerator* generator = Generator(system);
        ASSERT_NE(generator, nullptr);
        ASSERT_TRUE(system->IsModifierActive(1));
        const bool wide = capacity > 16382;
        EXPECT_EQ(generator->Uses32BitIndices(), wide);
        const KyBoundElement index = KyBoundElement::Find(system, KySemantic::Index(), 0);
        ASSERT_TRUE(index);
        EXPECT_EQ(index.GetFormat(), wide ? KyDataStreamElement::F_UINT32_1 : KyDataStreamElement::F_UINT16_1);
        // Two triangles of three indices for each quad, 6 * 16382 = 98292 in the narrow case. The
        // stream is sized by the capacity: no particle has been added here.
        EXPECT_EQ(index.GetRecordCount(), 6 * capacity);
        // No colour array: no COLOR stream.
        EXPECT_FALSE(KyBoundElement::Find(system, KySemantic::Color(), 0));
    }
}

TEST_F(QuadTest, TheCornersOfTheExample) {
    // The fields are up, right and normal, with the normal as right × up: (0, 0, 1) × (0, 1, 0) =
    // (-1, 0, 0).
    Kernel::Camera camera{{0, 1, 0}, {0, 0, 1}, KyPoint3::Cross({0, 0, 1}, {0, 1, 0})};
    EXPECT_EQ(camera.normal, (KyPoint3{-1, 0, 0}));
    KyPoint3 corners[4];
    // The size is half an edge, so this quad is 4 wide. Corner 0 is up minus right, (0, 2, -2);
    // the others follow by way of the lower side to up plus right.
    Kernel::Corners(camera, {0, 0, 0}, 2.0f, false, 0.0f, corners);
    EXPECT_EQ(corners[0], (KyPoint3{0, 2, -2}));
    EXPECT_EQ(corners[1], (KyPoint3{0, -2, -2}));
    EXPECT_EQ(corners[2], (KyPoint3{0, -2, 2}));
    EXPECT_EQ(corners[3], (KyPoint3{0, 2, 2}));
    // A quarter turn takes corner 0 to where corner 3 was, y = 2 and z = 2. Sine and cosine of the
    // rounded angle are not exact, hence the tolerance.
    Kernel::Corners(camera, {0, 0, 0}, 2.0f, true, 1.5707964f, corners);
    EXPECT_NEAR(corners[0].y, 2.0f, 1e-5f);
    EXPECT_NEAR(corners[0].z, 2.0f, 1e-5f);
    // At angle 0 the rotated form is the plain one.
    KyPoint3 rotated[4];
    // A centre off the origin and another size make sure that both forms apply them alike. The
    // comparison is exact because sine 0 and cosine 1 bring in no rounding.
    Kernel::Corners(camera, {1, 2, 3}, 0.5f, true, 0.0f, rotated);
    Kernel::Corners(camera, {1, 2, 3}, 0.5f, false, 0.0f, corners);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rotated[i], corners[i]) << i;
}

TEST_F(QuadTest, AVisibleFrameWritesTheQuadsAndTheNormal) {
    KyPointer<PS> system = WithQuads(8, true);
    system->Update(0.0f);
    Particle p;
    // The quad's half edge is size times initial size, 1 * 2 = 2, which gives the same corners as
    // the kernel's example above.
    p.size = 1.0f;
    p.initialSize = 2.0f;
    AddLive(system, {p});
    KyPointer<KyCamera> camera = new KyCamera();
    KyMatrix3 view;
    // The columns are the camera's direction, up and right, so it looks along +x and the quad's
    // normal (-1, 0, 0) points back at it.
    view.SetCols({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    camera->SetRotate(view);
    // The default frustum reaches from 1 to 2 ahead.
    camera->SetTranslate({-1.5f, 0, 0});
    // The particle at the origin is 1.5 ahead of the camera, between the near and far planes. The
    // update comes before the culling so that the new rotation and translation are in effect.
    camera->Update(0.0f);
    Visible(system, camera);
    // The vertices may be read only after this: the culling has merely submitted the work that
    // writes them.
    system->CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_RENDER, nullptr, nullptr});
    const KyDataStreamLock positions(system, KySemantic::Position(), 0, 0,
                                     KyDataStream::LOCK_READ | KyDataStream::LOCK_TOOL_READ);
    ASSERT_TRUE(positions.IsLocked());
    const KyDataStreamLock::Range range = positions.GetElementRange(0);
    // The range covers the live quads and not the capacity: 1 * 4 vertices, where 8 particles
    // would have 32.
    ASSERT_EQ(range.m_count, 4u);
    const auto* vertices = reinterpret_cast<const KyPoint3*>(range.m_pointer);
    EXPECT_EQ(vertices[0], (KyPoint3{0, 2, -2}));
    EXPECT_EQ(vertices[3], (KyPoint3{0, 2, 2}));
    // The one shared normal: the stream's only element.
    const KyBoundElement shared = KyBoundElement::Find(system, KySemantic::Normal(), 0);
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared.stream->GetSharedData());
    EXPECT_EQ(shared.GetRecordCount(), 1u);
    constexpr uint8_t kRead = KyDataStream::LOCK_READ | KyDataStream::LOCK_TOOL_READ;
    // This stream is locked directly, so it needs the matching Unlock below with the same flags.
    const auto* normal = static_cast<const KyPoint3*>(shared.stream->Lock(kRead));
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(*normal, (KyPoint3{-1, 0, 0}));
    shared.stream->Unlock(kRead);
    const KyDataStreamLock colors(system, KySemantic::Color(), 0, 0,
                                  KyDataStream::LOCK_READ | KyDataStream::LOCK_TOOL_READ);
    ASSERT_TRUE(colors.IsLocked());
    EXPECT_EQ(colors.GetElementRange(0).m_count, 4u);
    // The value Add wrote into the system's colour array. All four bytes are equal, so this check
    // does not depend on the channel order.
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(colors.GetElementRange(0).m_pointer), 0xFFFFFFFFu);
}

TEST_F(QuadTest, AnEmptiedSystemCompletesItsGeneratorsWorkWhenDrawn) {
    KyPointer<PS> system = WithQuads(8, false);
    system->Update(0.0f);
    AddLive(system, {Particle{}});
    KyPointer<KyCamera> camera = new KyCamera();
    camera->SetTranslate({-1.5f, 0, 0});
    camera->Update(0.0f);
    Visible(system, camera);
    KyPSFacingQuadGenerator* generator = Generator(system);
    // The premise of the test: the work submitted by the culling is still outstanding when the
    // system is emptied.
    ASSERT_FALSE(generator->IsComplete(system, {}));
    // The particles go away between culling and drawing. The draw must still complete the
    // generator's work, although it then has nothing to render and records no mesh call.
    system->ResetParticleSystem(0.5f);
    KyPointer<kytest::RecordingRenderer> renderer = new kytest::RecordingRenderer();
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(0));
    system->RenderImmediate(*renderer);
    EXPECT_TRUE(generator->IsComplete(system, {}));
    EXPECT_TRUE(renderer->Find(kytest::RecordingRenderer::Call::kRenderMesh).empty());
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
}

TEST_F(QuadTest, BoundUpdaterSubsets) {
    KyPointer<PS> system = MakeBare(1000);
    std::vector<Particle> particles(100);
    AddLive(system, particles);
    KyPointer<KyPSBoundUpdater> updater = new KyPSBoundUpdater(-1);
    // The call returns the subset that comes next, so a cycle of three reads 1, 2, 0.
    EXPECT_EQ(updater->UpdateBound(system), 1);
    // The skip fits the capacity, 1000 / 50 + 1 = 21, whereas the length of the cycle follows the
    // live count.
    EXPECT_EQ(updater->GetUpdateSkip(), 21);
    // 100 live: 100 / 50 + 1 = 3 subsets.
    EXPECT_EQ(updater->UpdateBound(system), 2);
    EXPECT_EQ(updater->UpdateBound(system), 0);
    // An empty system starts the cycle again.
    KyPointer<PS> empty = MakeBare(10);
    // Moves the cycle on to subset 1, so that the 0 after the empty system shows a restart and not
    // merely where the cycle already stood.
    updater->UpdateBound(system);
    EXPECT_EQ(updater->UpdateBound(empty), 0);
    EXPECT_EQ(updater->GetCurrentSubset(), 0);
}

TEST_F(QuadTest, BoundOfOneParticle) {
    KyPointer<PS> system = MakeBare(10);
    Particle p;
    p.position = {1, 2, 3};
    p.initialSize = 2.0f;
    p.size = 0.5f;
    AddLive(system, {p});
    KyPointer<KyPSBoundUpdater> updater = new KyPSBoundUpdater(1);
    updater->UpdateBound(system);
    EXPECT_EQ(system->GetModelBound().center, (KyPoint3{1, 2, 3}));
    // The particle's size is 2 * 0.5 = 1. A box reaching 1 along each axis has its corners √(1 + 1
    // + 1) from the centre, and the sphere has to hold them.
    EXPECT_FLOAT_EQ(system->GetModelBound().radius, std::sqrt(3.0f));
    // A sphere of radius 0 is not taken as the system's bound.
    KyPointer<PS> point = MakeBare(10);
    Particle dot;
    dot.position = {7, 7, 7};
    dot.size = 0.0f;
    AddLive(point, {dot});
    // This bound differs from the dot's in centre and radius, so any write to it would show.
    KyBound before;
    before.center = {1, 1, 1};
    before.radius = 4.0f;
    point->SetModelBound(before);
    updater->UpdateBound(point);
    EXPECT_EQ(point->GetModelBound(), before);
}

TEST_F(QuadTest, OneAndFourWorkersAgreeAfter120Frames) {
    std::vector<std::vector<uint8_t>> runs;
    for (uint32_t workers : {1u, 4u}) {
        UseWorkers(workers);
        // The scene lives inside the loop body, so it is gone before the next pass restarts the
        // task system under it.
        particlegen::Scene scene;
        ASSERT_TRUE(particlegen::BuildScene("spray", {}, scene));
        for (uint32_t f = 1; f <= 120; ++f) particlegen::StepFrame(scene, f);
        // Two empty systems would also compare equal; this makes sure that there is something to
        // compare.
        EXPECT_GT(scene.system->GetNumParticles(), 20u);
        EXPECT_EQ(particlegen::QuadCount(*scene.system), scene.system->GetNumParticles());
        runs.push_back(particlegen::SnapshotArrays(*scene.system));
    }
    UseWorkers(0);
    // The snapshots are compared byte for byte, without a tolerance: the split among workers must
    // not change even the last bit of a float.
    EXPECT_EQ(runs[0], runs[1]);
}
