// The aligned quad generator: its directions by method, the stretch, the
// centre shift, the texture sheet, the four kernels against one reference
// loop, and its file form and clone.
#include <cmath>

#include "engine/main/render/KyCamera.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/particles/core/KyPSAlignedQuadGenerator.h"
#include "engine/particles/tests/ParticleTestSupport.h"

using namespace particletest;
using PS = KyPSParticleSystem;
using Quad = KyPSAlignedQuad;
using Texture = KyPSAlignedQuadTextureParameters;

namespace {

// Adds nothing to the shared fixture; each test builds its own system or generator, so none
// depends on the order they run in.
class AlignedQuadTest : public ParticleTest {};

// The tolerance is absolute and per component, which suits quads a few units across; much larger
// coordinates would run into float rounding. Failures do not end the test, so a loop still reports
// its later corners.
void ExpectNear(const KyPoint3& a, const KyPoint3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// A system of the methods in object space with animation offsets and
// rotations, without generator.
KyPointer<PS> MakeSystem(uint32_t normalMethod, const KyPoint3& normal, uint32_t upMethod,
                         const KyPoint3& up, bool animated = false, bool rotations = false) {
    return KyPointer<PS>(new PS(nullptr, 64, normalMethod, normal, upMethod, up, false, false,
                                rotations, false, animated, false, nullptr));
}

// The camera stands at x = -1.5 with its axes on the world's, so a quad around the origin lies
// ahead of it and gets past the culling. The update follows both setters so that the culling sees
// the new placement.
KyPointer<KyCamera> LookingAlongX() {
    KyPointer<KyCamera> camera = new KyCamera();
    KyMatrix3 view;
    view.SetCols({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    camera->SetRotate(view);
    camera->SetTranslate({-1.5f, 0, 0});
    camera->Update(0.0f);
    return camera;
}

// Culls the system so its generator submits, then completes its work.
void Draw(PS* system, KyCamera* camera) {
    KyVisibleArray visible;
    KyPointer<KyMeshCullingProcess> culler = new KyMeshCullingProcess(&visible);
    KySceneList scenes;
    scenes.Append(system);
    culler->ProcessScenes(camera, scenes, nullptr);
    culler->PostCull();
    // The tests call Read and SharedNormal only after this wait; before it the generator's tasks
    // may still be writing the streams they lock.
    system->CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_RENDER, nullptr, nullptr});
}

// Copies the elements out while the lock is held, so the result outlives it. T must have the exact
// size of the stream's element, since the range is walked as a plain array of T.
template <typename T>
std::vector<T> Read(PS* system, const KyFixedString& semantic) {
    const KyDataStreamLock lock(system, semantic, 0, 0,
                                KyDataStream::LOCK_READ | KyDataStream::LOCK_TOOL_READ);
    // An empty vector stands for a failed lock; the callers check the size before they index.
    if (!lock.IsLocked()) return {};
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    const auto* data = reinterpret_cast<const T*>(range.m_pointer);
    return std::vector<T>(data, data + range.m_count);
}

// The one shared element of a fixed normal.
KyPoint3 SharedNormal(PS* system) {
    // Every way of not finding a single shared record ends in (-9, -9, -9), which no unit normal
    // can equal, so the caller's comparison fails instead of reading a wrong stream.
    const KyBoundElement shared = KyBoundElement::Find(system, KySemantic::Normal(), 0);
    if (!shared || !shared.stream->GetSharedData() || shared.GetRecordCount() != 1)
        return {-9, -9, -9};
    constexpr uint8_t kRead = KyDataStream::LOCK_READ | KyDataStream::LOCK_TOOL_READ;
    const auto* normal = static_cast<const KyPoint3*>(shared.stream->Lock(kRead));
    // Copied before the unlock, as the pointer is good only while the stream is locked.
    const KyPoint3 value = normal != nullptr ? *normal : KyPoint3{-9, -9, -9};
    shared.stream->Unlock(kRead);
    return value;
}

TEST_F(AlignedQuadTest, LocalFixedDirectionsGiveTheExampleVertices) {
    KyPointer<PS> system = MakeSystem(KyPSAlignMethod::kLocalFixed, {1, 0, 0},
                                      KyPSAlignMethod::kLocalFixed, {0, 0, 1});
    // The raw pointer is used after AddModifier on the strength of the system's hold on the
    // modifier, so the system has to stay alive as long as the generator is read.
    auto* generator = new KyPSAlignedQuadGenerator();
    ASSERT_TRUE(system->AddModifier(generator, true));
    // The two last letters of a kernel's name stand for the normal and then the up direction: F
    // for one fixed direction, V for one that varies by particle.
    EXPECT_STREQ(generator->GetKernelName(), "KyPSAlignedQuadGeneratorKernelFF");
    system->Update(0.0f);
    // The particles go in after the update and no other update follows, so the quads are drawn
    // from exactly the values given here.
    AddLive(system, {Particle{}});
    KyPointer<KyCamera> camera = LookingAlongX();
    Draw(system, camera);
    const std::vector<KyPoint3> vertices = Read<KyPoint3>(system, KySemantic::Position());
    ASSERT_EQ(vertices.size(), 4u);
    // With n = (1, 0, 0) and up = (0, 0, 1), w = up × n = (0, 1, 0) and the quad's own up is n × w
    // = (0, 0, 1). The corners run (-w, +up), (-w, -up), (+w, -up), (+w, +up), each one unit out.
    ExpectNear(vertices[0], {0, -1, 1});
    ExpectNear(vertices[1], {0, -1, -1});
    ExpectNear(vertices[2], {0, 1, -1});
    ExpectNear(vertices[3], {0, 1, 1});
    // A fixed normal is the one shared element.
    EXPECT_EQ(SharedNormal(system), (KyPoint3{1, 0, 0}));
}

TEST_F(AlignedQuadTest, ShortFixedDirectionsTakeTheDefaults) {
    // Both directions are zero vectors, which have no length to normalise by, so the generator has
    // to put its own in their place.
    KyPointer<PS> system =
        MakeSystem(KyPSAlignMethod::kLocalFixed, {}, KyPSAlignMethod::kLocalFixed, {});
    auto* generator = new KyPSAlignedQuadGenerator();
    ASSERT_TRUE(system->AddModifier(generator, true));
    system->Update(0.0f);
    AddLive(system, {Particle{}});
    KyPointer<KyCamera> camera = LookingAlongX();
    Draw(system, camera);
    EXPECT_EQ(generator->GetParameters().normal, (KyPoint3{1, 0, 0}));
    EXPECT_EQ(generator->GetParameters().up, (KyPoint3{0, 0, 1}));
}

TEST_F(AlignedQuadTest, TheStretchGrowsWithSpeed) {
    struct Row {
        float speed;
        float stretch;
    };
    // The stretch is (speed × k × limit + rest) / (speed × k + 1). With k = 0.5, limit 3 and rest
    // 1, speed 2 gives (3 + 1) / 2 = 2, and speed 1e6 gives about 2.999996, which comes near the
    // limit without reaching it.
    const Row rows[] = {{0.0f, 1.0f}, {2.0f, 2.0f}, {1.0e6f, 3.0f}};
    KyPSAlignedQuadGenerator generator;
    generator.SetScaleU(1.0f, 3.0f, 1.0f);
    // The stored rate is amount / (limit - rest) = 1 / (3 - 1) = 0.5, which makes the amount the
    // slope of the stretch at speed 0. The V rate was not set and stays 0.
    EXPECT_EQ(generator.GetParameters().stretchU, 0.5f);
    EXPECT_EQ(generator.GetParameters().stretchV, 0.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        EXPECT_NEAR(Quad::Stretch(0.5f, 3.0f, 1.0f, row.speed), row.stretch, 1e-5f);
        // Through the quad: the half width along w is r × sU.
        KyPSAlignedQuadParameters p = generator.GetParameters();
        p.normal = {1, 0, 0};
        p.up = {0, 0, 1};
        const KyPoint3 velocity{0, 0, row.speed};
        KyPoint3 corners[4];
        KyPoint3 normal;
        Quad::Compute(p, {false, false}, {}, &velocity, 1.0f, false, 0.0f, corners, normal);
        EXPECT_NEAR(corners[0].y, -row.stretch, 1e-4f);
        // The height keeps its plain half size because only U stretches; a mix-up of the two axes
        // would show here.
        EXPECT_NEAR(corners[0].z, 1.0f, 1e-5f);
    }
}

TEST_F(AlignedQuadTest, ContradictoryStretchFailsTheAttach) {
    struct Row {
        const char* name;
        float amount;
        float limit;
        float rest;
        bool attaches;
    };
    // The rates amount / (limit - rest) are -2, -1, 0.5 and 2. A negative rate would bring the
    // divisor speed × k + 1 to zero, for -2 at speed 0.5, so the attach refuses the first two
    // rows.
    const Row rows[] = {
        {"growing towards a smaller limit", 1.0f, 0.5f, 1.0f, false},
        {"shrinking towards a larger limit", -1.0f, 2.0f, 1.0f, false},
        {"growing towards a larger limit", 1.0f, 3.0f, 1.0f, true},
        {"shrinking towards a smaller limit", -1.0f, 0.5f, 1.0f, true},
    };
    for (const Row& row : rows) {
        for (bool onV : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (onV ? " (V)" : " (U)"));
            KyPointer<PS> system = MakeSystem(2, {1, 0, 0}, 2, {0, 0, 1});
            // Held by a pointer of the test's own, since the generator is attached directly and
            // not handed to the system's modifier list.
            KyPointer<KyPSAlignedQuadGenerator> generator = new KyPSAlignedQuadGenerator();
            if (onV)
                generator->SetScaleV(row.amount, row.limit, row.rest);
            else
                generator->SetScaleU(row.amount, row.limit, row.rest);
            EXPECT_EQ(generator->Attach(system), row.attaches);
            // Runs after a refused attach too, so Detach has to cope with a system the generator
            // never took.
            generator->Detach(system);
        }
    }
}

TEST_F(AlignedQuadTest, CenterUShiftsTheQuadAlongMinusW) {
    KyPSAlignedQuadParameters p;
    p.normal = {1, 0, 0};
    p.up = {0, 0, 1};  // w = (0, 1, 0)
    KyPoint3 plain[4];
    KyPoint3 shifted[4];
    KyPoint3 normal;
    // No stretch is set and both directions are fixed, so the quad needs no speed and the velocity
    // may be null.
    Quad::Compute(p, {false, false}, {}, nullptr, 2.0f, false, 0.0f, plain, normal);
    p.centerU = 1.0f;
    Quad::Compute(p, {false, false}, {}, nullptr, 2.0f, false, 0.0f, shifted, normal);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The shift is w × (r × sU × centerU) = (0, 1, 0) × (2 × 1 × 1), taken away from every
        // corner: a centre of 1 moves the quad by its whole half width.
        ExpectNear(shifted[i], KySubtract(plain[i], {0, 2, 0}));
    }
}

TEST_F(AlignedQuadTest, TheSheetFrames) {
    struct Row {
        const char* name;
        Texture texture;
        float age;  // of a life span of 2
        KyPoint2 first;
        KyPoint2 last;
    };
    Texture sheet;
    sheet.numFramesAcross = 2;
    sheet.numFramesDown = 2;
    sheet.numFrames = 4;
    Texture strip;
    strip.numFramesAcross = 4;
    strip.numFrames = 4;
    strip.pingPong = true;
    strip.finalTime = 0.5f;
    // The frame is the whole part of phase × frames, laid out row by row. Age 1 of 2 on the 2 x 2
    // sheet gives 0.5 × 4 = 2, so column 0 of row 1. On the strip the window ends at 0.5: age 0.5
    // is time 0.25 and phase 0.25 / 0.5 = 0.5, and age 1.8 is time 0.9 and phase (1 - 0.9) / 0.5 =
    // 0.2, where 0.8 of a frame is still frame 0.
    const Row rows[] = {
        {"2 x 2 at half life: frame 2", sheet, 1.0f, {0.0f, 0.5f}, {0.5f, 0.5f}},
        {"2 x 2 at birth: frame 0", sheet, 0.0f, {0.0f, 0.0f}, {0.5f, 0.0f}},
        {"ping-pong forward at phase 0.5", strip, 0.5f, {0.5f, 0.0f}, {0.75f, 0.0f}},
        {"ping-pong back at 0.75: phase 0.5", strip, 1.5f, {0.5f, 0.0f}, {0.75f, 0.0f}},
        {"ping-pong back at 0.9: phase 0.2", strip, 1.8f, {0.0f, 0.0f}, {0.25f, 0.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPoint2 coords[4];
        Quad::TextureCoordinates(row.texture, row.age, 2.0f, 0.0f, coords);
        // Corners 0 and 1 share the left edge and corner 3 is level with corner 0, so one frame
        // height separates 0 from 1.
        const float cv = 1.0f / row.texture.numFramesDown;
        EXPECT_NEAR(coords[0].x, row.first.x, 1e-6f);
        EXPECT_NEAR(coords[0].y, row.first.y, 1e-6f);
        EXPECT_NEAR(coords[1].y, row.first.y + cv, 1e-6f);
        EXPECT_NEAR(coords[3].x, row.last.x, 1e-6f);
        EXPECT_NEAR(coords[3].y, row.last.y, 1e-6f);
    }
    // Per-particle offsets move the first frame by whole frames.
    Texture offset = sheet;
    offset.initialFrameVar = 2.0f;
    KyPoint2 coords[4];
    // The particle's offset of 0.6 times the variation of 2 is 1.2, which counts as one whole
    // frame: column 1 starts at 0.5.
    Quad::TextureCoordinates(offset, 0.0f, 2.0f, 0.6f, coords);
    EXPECT_NEAR(coords[0].x, 0.5f, 1e-6f);
}

TEST_F(AlignedQuadTest, ZeroFrameCountsAndAZeroWindowGiveFiniteCoordinates) {
    Texture zero;
    zero.numFramesAcross = 0;
    zero.numFramesDown = 0;
    zero.numFrames = 3;
    zero.finalTime = 0.0f;  // no window, no ping-pong
    KyPoint2 coords[4];
    Quad::TextureCoordinates(zero, 0.5f, 1.0f, 0.0f, coords);
    for (const KyPoint2& c : coords) {
        EXPECT_TRUE(std::isfinite(c.x));
        EXPECT_TRUE(std::isfinite(c.y));
    }
    // No columns count as one, so the quad spans the full width whichever frame is picked.
    EXPECT_EQ(coords[0].x, 0.0f);
    EXPECT_EQ(coords[2].x, 1.0f);
    KyPSAlignedQuadGenerator generator;
    // The setter stores the counts raised to 1, while the call above got the raw zeros; both ways
    // in have to hold.
    generator.SetTextureAnimation(zero);
    EXPECT_EQ(generator.GetTextureParameters().numFramesAcross, 1u);
    EXPECT_EQ(generator.GetTextureParameters().numFramesDown, 1u);
}

// The quad of one particle written out plainly, without rotation: the
// normal and up from the block or from the source under the transforms.
void Reference(const KyPSAlignedQuadParameters& p, bool varN, bool varU, const KyPoint3& pos,
               const KyPoint3& vel, float r, KyPoint3* out) {
    // A vector of 1e-6 or shorter becomes zero, so nothing is divided by a vanishing length.
    auto unit = [](KyPoint3 v) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return l > 1e-6f ? KyPoint3{v.x / l, v.y / l, v.z / l} : KyPoint3{};
    };
    auto cross = [](const KyPoint3& a, const KyPoint3& b) {
        return KyPoint3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const KyPoint3 nSource = p.normalFromPosition ? pos : vel;
    const KyPoint3 uSource = p.upFromPosition ? pos : vel;
    const KyPoint3 n =
        varN ? unit(KyAdd(p.normalTransform.rotate * nSource, p.normalTransform.translate))
             : p.normal;
    // The up direction is left at its own length, because w is normalised after the cross product
    // and only the direction of up matters. The normal does need unit length, as v = n × w takes
    // its length from it.
    const KyPoint3 u = varU ? KyAdd(p.upTransform.rotate * uSource, p.upTransform.translate) : p.up;
    const KyPoint3 w = unit(cross(u, n));
    const KyPoint3 v = cross(n, w);
    const float speed = std::sqrt(vel.x * vel.x + vel.y * vel.y + vel.z * vel.z);
    float su = 1.0f;
    float sv = 1.0f;
    // With both rates zero the stretches stay 1 and the rest scales are not looked at; with one
    // rate set, the other axis takes its rest scale.
    if (p.stretchU != 0.0f || p.stretchV != 0.0f) {
        su = (speed * p.stretchU * p.scaleLimitU + p.scaleRestU) / (speed * p.stretchU + 1.0f);
        sv = (speed * p.stretchV * p.scaleLimitV + p.scaleRestV) / (speed * p.stretchV + 1.0f);
    }
    for (int k = 0; k < 4; ++k) {
        const float a = (k == 0 || k == 3) ? 1.0f : -1.0f;  // along up'
        const float b = (k >= 2) ? 1.0f : -1.0f;            // along w
        // The centre is measured in stretched half extents, so it moves along with the stretch.
        const KyPoint3 centre = KyAdd(w * (r * su * p.centerU), v * (r * sv * p.centerV));
        out[k] = KySubtract(KyAdd(pos, KyAdd(w * (b * r * su), v * (a * r * sv))), centre);
    }
}

TEST_F(AlignedQuadTest, TheFourKernelsAgreeWithTheReferenceLoop) {
    struct Row {
        const char* kernel;
        uint32_t normalMethod;
        uint32_t upMethod;
    };
    const Row rows[] = {
        {"KyPSAlignedQuadGeneratorKernelFF", KyPSAlignMethod::kLocalFixed,
         KyPSAlignMethod::kLocalFixed},
        {"KyPSAlignedQuadGeneratorKernelFV", KyPSAlignMethod::kLocalFixed,
         KyPSAlignMethod::kLocalVelocity},
        {"KyPSAlignedQuadGeneratorKernelVF", KyPSAlignMethod::kLocalPosition,
         KyPSAlignMethod::kLocalFixed},
        {"KyPSAlignedQuadGeneratorKernelVV", KyPSAlignMethod::kLocalPosition,
         KyPSAlignMethod::kLocalVelocity},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kernel);
        // The normal (0, 1, 1) is deliberately not of unit length, so the fixed rows also show
        // that it gets normalised.
        KyPointer<PS> system = MakeSystem(row.normalMethod, {0, 1, 1}, row.upMethod, {0, 0, 1});
        auto* generator = new KyPSAlignedQuadGenerator();
        // Both stretches and both centres are set, so no term of the reference drops out. The
        // rates are 1 / (3 - 1) and 0.5 / (2 - 1), both 0.5.
        generator->SetScaleU(1.0f, 3.0f, 1.0f);
        generator->SetScaleV(0.5f, 2.0f, 1.0f);
        generator->SetCenter(0.25f, -0.5f);
        ASSERT_TRUE(system->AddModifier(generator, true));
        EXPECT_STREQ(generator->GetKernelName(), row.kernel);
        system->Update(0.0f);
        std::vector<Particle> particles;
        for (int i = 0; i < 40; ++i) {
            Particle p;
            // x is at least 1, so a normal taken from the position has a length and is never
            // parallel to the fixed up (0, 0, 1). The velocity's z is at least 1, so an up taken
            // from it is never zero.
            p.position = {0.1f * i + 1.0f, std::sin(0.3f * i), 0.5f - 0.05f * i};
            p.velocity = {std::cos(0.7f * i), 0.2f * (i % 5), 1.0f + 0.1f * i};
            p.size = 0.5f + 0.01f * i;
            p.initialSize = 1.5f;
            particles.push_back(p);
        }
        AddLive(system, particles);
        KyPointer<KyCamera> camera = LookingAlongX();
        Draw(system, camera);
        const std::vector<KyPoint3> vertices = Read<KyPoint3>(system, KySemantic::Position());
        ASSERT_EQ(vertices.size(), 4 * particles.size());
        // Bit 0 of a method tells a direction that varies by particle from a fixed one; the kernel
        // name checked above confirms the choice.
        const bool varN = (row.normalMethod & 1) != 0;
        const bool varU = (row.upMethod & 1) != 0;
        for (size_t i = 0; i < particles.size(); ++i) {
            SCOPED_TRACE(i);
            KyPoint3 expected[4];
            // The half size is the product of the two sizes, for the first particle 0.5 × 1.5 =
            // 0.75.
            Reference(generator->GetParameters(), varN, varU, particles[i].position,
                      particles[i].velocity, particles[i].size * particles[i].initialSize,
                      expected);
            for (int k = 0; k < 4; ++k) ExpectNear(vertices[4 * i + k], expected[k]);
        }
        // A varying normal is written once per vertex, so particle 3 owns elements 12 to 15 and
        // the first and last of them must agree. A fixed one is a single shared element.
        if (varN) {
            const std::vector<KyPoint3> normals = Read<KyPoint3>(system, KySemantic::Normal());
            ASSERT_EQ(normals.size(), 4 * particles.size());
            KyPoint3 n = particles[3].position;
            KyUnitize(n);
            ExpectNear(normals[12], n);
            ExpectNear(normals[15], n);
        } else {
            const KyPoint3 n = SharedNormal(system);
            EXPECT_NEAR(n.y, std::sqrt(0.5f), 1e-6f);
            EXPECT_NEAR(n.z, std::sqrt(0.5f), 1e-6f);
        }
    }
}

TEST_F(AlignedQuadTest, VVWithRotationsTakesTheDefaultsForZeroDirections) {
    KyPSAlignedQuadParameters p;
    KyPoint3 corners[4];
    KyPoint3 normal;
    // Velocity source for both, at rest: the normal (1, 0, 0), the up
    // (0, 0, 1), so the quad is the Local Fixed example.
    const KyPoint3 still;
    // The angle is 0 in both calls and only the rotation flag differs, so it is the flag that
    // brings in the default directions, not a turn of the quad.
    Quad::Compute(p, {true, true}, {}, &still, 1.0f, true, 0.0f, corners, normal);
    EXPECT_EQ(normal, (KyPoint3{1, 0, 0}));
    ExpectNear(corners[0], {0, -1, 1});
    ExpectNear(corners[2], {0, 1, -1});
    // Without rotation angles a zero normal stays zero and the quad
    // collapses to its centre.
    Quad::Compute(p, {true, true}, {}, &still, 1.0f, false, 0.0f, corners, normal);
    // With a zero normal both cross products are zero, so no corner leaves the particle's
    // position.
    EXPECT_EQ(normal, (KyPoint3{}));
    ExpectNear(corners[0], {});
}

TEST_F(AlignedQuadTest, TheTextureTaskWritesTheSheetFrames) {
    KyPointer<PS> system = MakeSystem(KyPSAlignMethod::kLocalFixed, {1, 0, 0},
                                      KyPSAlignMethod::kLocalFixed, {0, 0, 1}, true);
    auto* generator = new KyPSAlignedQuadGenerator();
    Texture sheet;
    sheet.numFramesAcross = 2;
    sheet.numFramesDown = 2;
    sheet.numFrames = 4;
    generator->SetTextureAnimation(sheet);
    ASSERT_TRUE(system->AddModifier(generator, true));
    EXPECT_TRUE(generator->HasTextureTask());
    system->Update(0.0f);
    Particle half;
    half.age = 1.0f;
    half.lifeSpan = 2.0f;
    AddLive(system, {Particle{}, half});
    // Set to zero by hand so that the first frame does not depend on what the particles were added
    // with.
    system->GetAnimationOffsets()[0] = 0.0f;
    system->GetAnimationOffsets()[1] = 0.0f;
    KyPointer<KyCamera> camera = LookingAlongX();
    Draw(system, camera);
    const std::vector<KyPoint2> coords = Read<KyPoint2>(system, KySemantic::TexCoord());
    ASSERT_EQ(coords.size(), 8u);
    EXPECT_EQ(coords[0], (KyPoint2{0.0f, 0.0f}));
    // The second particle owns coordinates 4 to 7. Its age of 1 in a life of 2 gives frame 2,
    // column 0 of row 1, from (0, 0.5) to the opposite corner (0.5, 1).
    EXPECT_EQ(coords[4], (KyPoint2{0.0f, 0.5f}));
    EXPECT_EQ(coords[6], (KyPoint2{0.5f, 1.0f}));
}

TEST_F(AlignedQuadTest, TheFileFormAndTheCloneKeepEveryValue) {
    KyPointer<KyPSAlignedQuadGenerator> generator = new KyPSAlignedQuadGenerator();
    generator->SetScaleU(1.0f, 3.0f, 1.0f);
    generator->SetScaleV(-0.5f, 0.5f, 1.0f);
    generator->SetCenter(0.5f, 0.25f);
    Texture sheet;
    sheet.numFramesAcross = 4;
    sheet.numFramesDown = 2;
    sheet.numFrames = 8;
    sheet.pingPong = true;
    sheet.initialFrameVar = 3.0f;
    sheet.finalTime = 0.5f;
    generator->SetTextureAnimation(sheet);
    for (const char* how : {"saved and loaded", "cloned"}) {
        SCOPED_TRACE(how);
        // Clone's result goes straight into a pointer, which holds it and gives both branches the
        // same type.
        KyPointer<KyObject> copy = std::string(how) == "cloned"
                                       ? KyPointer<KyObject>(generator->Clone())
                                       : generator->CreateDeepCopy();
        auto* other = KyDynamicCast<KyPSAlignedQuadGenerator>(copy.Get());
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(generator->IsEqual(other));
        // Read directly as well, so a value that both the copy and IsEqual passed over would still
        // be noticed. The V rate is -0.5 / (0.5 - 1) = 1.
        EXPECT_EQ(other->GetParameters().stretchU, 0.5f);
        EXPECT_EQ(other->GetParameters().stretchV, 1.0f);
        EXPECT_EQ(other->GetTextureParameters().numFramesDown, 2u);
        EXPECT_TRUE(other->GetTextureParameters().pingPong);
    }
    // A generator with default values must compare as different, or the equality above would prove
    // nothing.
    KyPointer<KyPSAlignedQuadGenerator> plain = new KyPSAlignedQuadGenerator();
    EXPECT_FALSE(generator->IsEqual(plain));
}

}  // namespace
