// The mesh emitter: usable meshes, sources from vertices, triangles and
// edges, the switch away from missing normals, bounded reads, and the
// file form.
#include <cmath>

#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"
#include "engine/particles/core/KyPSMeshEmitter.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "tools/particlegen/ParticleScenes.h"
#include "tov/Math/Random.h"

using namespace particletest;
using E = KyDataStreamElement;
using S = KyDataStream;

namespace {

class MeshEmitterTest : public ParticleTest {};

// The system is updated once at time 0 before an emitter sees it, so its transforms are computed
// without any time passing.
KyPointer<KyPSParticleSystem> System() {
    KyPointer<KyPSParticleSystem> system(new KyPSParticleSystem(
        nullptr, 64, 16, {}, 16, {}, false, false, false, false, false, false, nullptr));
    system->Update(0.0f);
    return system;
}

// Exact comparison is right here because a vertex source returns a stored position without
// blending. Posed or interpolated points need a tolerance instead.
bool IsCorner(const KyPoint3& p) {
    for (const KyPoint3& c : kCorners)
        if (p == c) return true;
    return false;
}

// The triangle over corners 0, 1, 2 skinned in software to one bone under
// a root; its normals point up in the bind pose.
struct SkinnedTriangle {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> bone = new KyNode();
    KyPointer<KyMesh> mesh = new KyMesh();
    KyPointer<KySkinningMeshModifier> skin = new KySkinningMeshModifier(1);

    // Builds the mesh and the skin but does not join them: the test adds the modifier itself, once
    // the streams, the root parent and the bone are in place.
    SkinnedTriangle() {
        root->AttachChild(bone);
        // The live streams are mutable because the skinning rewrites them for each pose. The
        // bind-pose streams are static input, so every pose starts from the same data and errors
        // do not pile up.
        constexpr uint8_t kLive = S::CPU_READ | S::CPU_WRITE_MUTABLE | S::GPU_READ;
        constexpr uint8_t kBindPose = S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ;
        // All streams hold four vertices although the triangle uses three, so a vertex source may
        // also return corner 3.
        const KyPoint3 up[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        // Three weights per vertex, all of it on the first. With every bone index 0, each vertex
        // follows the single bone rigidly, and the expected pose is just that bone's transform.
        const float weights[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
        const uint8_t bones[16] = {};
        const uint16_t indices[3] = {0, 1, 2};
        // Type 0 is a triangle list. The tests below also use 1 for a strip, 2 for lines and 5 for
        // points.
        mesh->SetPrimitiveType(0);
        mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 4, kLive, S::USAGE_VERTEX, kCorners);
        mesh->AddStream(KySemantic::PositionBP(), 0, E::F_FLOAT32_3, 4, kBindPose, S::USAGE_VERTEX,
                        kCorners);
        mesh->AddStream(KySemantic::Normal(), 0, E::F_FLOAT32_3, 4, kLive, S::USAGE_VERTEX, up);
        mesh->AddStream(KySemantic::NormalBP(), 0, E::F_FLOAT32_3, 4, kBindPose, S::USAGE_VERTEX, up);
        mesh->AddStream(KySemantic::BlendWeight(), 0, E::F_FLOAT32_3, 4, kBindPose, S::USAGE_VERTEX,
                        weights);
        mesh->AddStream(KySemantic::BlendIndices(), 0, E::F_UINT8_4, 4, kBindPose, S::USAGE_VERTEX,
                        bones);
        mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, 3, kBindPose, S::USAGE_INDEX, indices);
        // Software skinning puts the posed vertices in memory the CPU can read, which is where the
        // emitter takes its points from.
        skin->SetSoftwareSkinned(true);
        skin->SetRootBoneParent(root);
        skin->SetBone(0, bone);
        // Gives the root and the bone their first world transforms before the skin is used.
        root->Update(0.0f);
    }
};

TEST_F(MeshEmitterTest, OnlyTrianglesAndPointsWithReadableStreamsAreUsable) {
    KyPSMeshEmitter emitter;
    // Type 2 reads these four indices as the segments 0-1 and 1-2. The mesh has positions and
    // normals, so only its primitive type can rule it out.
    KyPointer<KyMesh> lines = MakeMesh({0, 1, 1, 2}, true, 2);
    EXPECT_FALSE(emitter.AddMesh(lines));
    EXPECT_EQ(emitter.GetMeshCount(), 0u);
    KyPointer<KyMesh> triangles = MakeMesh({0, 1, 2}, true);
    EXPECT_TRUE(emitter.AddMesh(triangles));
    KyPointer<KyMesh> empty = new KyMesh();
    EXPECT_FALSE(emitter.AddMesh(empty));  // no positions
    EXPECT_EQ(emitter.GetMeshCount(), 1u);
    // A draw of exactly 1 picks the last of two, not a third.
    EXPECT_EQ(KyPSMeshEmitter::Pick(1.0f, 2), 1u);
    // 0.49 * 2 = 0.98 is cut to 0, so the draw is truncated and not rounded.
    EXPECT_EQ(KyPSMeshEmitter::Pick(0.49f, 2), 0u);
}

TEST_F(MeshEmitterTest, WithoutNormalsTheVelocityTurnsToTheDirectionRuleForGood) {
    KyPointer<KyMesh> mesh = MakeMesh({0, 1, 2}, false);
    // Asks for normals from a mesh built without them. The constructor accepts this; the change of
    // rule shows only after a particle has been computed.
    KyPSMeshEmitter emitter(KyFixedString("skin"), nullptr, mesh, KyPSMeshEmitter::kVertex,
                            KyPSMeshEmitter::kNormal);
    emitter.m_fSpeed = 1.0f;
    KyPointer<KyPSParticleSystem> system = System();
    KyPoint3 position;
    KyPoint3 velocity;
    ASSERT_TRUE(emitter.ComputePositionAndVelocity(system, {}, position, velocity));
    // The emitter's own setting has changed, not just this particle's result, so later particles
    // follow the direction rule as well.
    EXPECT_EQ(emitter.GetVelocitySource(), KyPSMeshEmitter::kDirection);
    EXPECT_TRUE(IsCorner(position));
    EXPECT_NEAR(velocity.z, 1.0f, 1e-6f);  // declination 0: (0, 0, 1) by the current rule's cos
}

TEST_F(MeshEmitterTest, EverySourceWithoutIndexDataEmitsFromVertices) {
    KyPointer<KyMesh> mesh = MakeMesh({}, true);
    KyPointer<KyPSParticleSystem> system = System();
    // Sources 1 to 4 are the triangle and edge choices, which need indices. With none they must
    // fall back to whole vertices, so a centre or a blended point would fail the exact corner
    // test.
    for (uint32_t source = 1; source <= 4; ++source) {
        SCOPED_TRACE(source);
        KyPSMeshEmitter emitter(KyFixedString("m"), nullptr, mesh, source,
                                KyPSMeshEmitter::kNormal);
        for (int k = 0; k < 8; ++k) {
            KyPoint3 position;
            KyPoint3 velocity;
            ASSERT_TRUE(emitter.ComputePositionAndVelocity(system, {}, position, velocity));
            EXPECT_TRUE(IsCorner(position));
        }
    }
}

TEST_F(MeshEmitterTest, TrianglesAndEdgesStayOnTheMesh) {
    struct Row {
        const char* name;
        uint32_t source;
    };
    // These are the raw source numbers; 0, the vertex source, is left out because the other tests
    // cover it.
    const Row rows[] = {{"centre", 1}, {"edge centre", 2}, {"point", 3}, {"edge point", 4}};
    KyPointer<KyMesh> mesh = MakeMesh({0, 1, 2}, true);
    KyPointer<KyPSParticleSystem> system = System();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPSMeshEmitter emitter(KyFixedString("m"), nullptr, mesh, row.source,
                                KyPSMeshEmitter::kNormal);
        emitter.m_fSpeed = 2.0f;
        // The sources draw at random, so each is sampled several times and checked against bounds,
        // not against one exact point.
        for (int k = 0; k < 20; ++k) {
            KyPoint3 position;
            KyPoint3 velocity;
            ASSERT_TRUE(emitter.ComputePositionAndVelocity(system, {}, position, velocity));
            EXPECT_GE(position.x, -1e-6f);
            EXPECT_GE(position.y, -1e-6f);
            // Corners 0, 1 and 2 bound the region x >= 0, y >= 0, x + y <= 1. A point on the
            // slanted edge has a sum of exactly 1, hence the small allowance for rounding.
            EXPECT_LE(position.x + position.y, 1.0f + 1e-5f);
            // The mesh normals point along z and have length 1, so the speed of 2 appears
            // unchanged in the z component.
            EXPECT_NEAR(velocity.z, 2.0f, 1e-5f);
        }
        // Only the triangle's centre is a fixed point: with one triangle, x is (0 + 1 + 0) / 3.
        if (row.source == 1) {
            KyPoint3 position;
            KyPoint3 velocity;
            emitter.ComputePositionAndVelocity(system, {}, position, velocity);
            EXPECT_NEAR(position.x, 1.0f / 3.0f, 1e-6f);
        }
    }
}

TEST_F(MeshEmitterTest, AnOddStripPrimitiveSwapsItsFirstTwoIndices) {
    // Strip 0, 1, 2, 3: primitive 1 reads 1, 2, 3 as 2, 1, 3, so its edge
    // (I1, I2) runs from corner 1 to corner 3.
    KyPointer<KyMesh> mesh = MakeMesh({0, 1, 2, 3}, true, 1);
    KyPointer<KyPSParticleSystem> system = System();
    // A seed whose draws pick primitive 1 and edge 1: the speed, the
    // primitive, the edge.
    uint32_t seed = 1;
    // Replays the emitter's draws for each seed until they come out as wanted. The order and
    // number of draws must match those in ComputePositionAndVelocity; if they change there, this
    // search has to change too, or it finds a seed for a different primitive or edge.
    for (;; ++seed) {
        tov::SRand(seed);
        // Stands in for the speed draw; its value does not matter, but skipping it would shift the
        // two that follow.
        tov::Rand();
        // Four strip indices make 4 - 2 = 2 primitives. Dividing by 32767 maps the draw to 0 to 1
        // inclusive, the range Pick has to handle.
        const uint32_t t = KyPSMeshEmitter::Pick(static_cast<float>(tov::Rand() / 32767.0), 2);
        if (t == 1 && tov::Rand() % 3 == 1) break;
    }
    KyPSMeshEmitter emitter(KyFixedString("m"), nullptr, mesh, KyPSMeshEmitter::kEdgeCentre,
                            KyPSMeshEmitter::kRandom);
    // Seeded directly before the call, after the emitter and system exist, so nothing else can use
    // up a draw in between.
    tov::SRand(seed);
    KyPoint3 position;
    KyPoint3 velocity;
    ASSERT_TRUE(emitter.ComputePositionAndVelocity(system, {}, position, velocity));
    // The midpoint of corners 1 and 3. Without the swap, edge 1 of (1, 2, 3) would join corners 2
    // and 3 and give another point.
    EXPECT_EQ(position, (KyPoint3{1.0f, 0.5f, 0.0f}));
}

TEST_F(MeshEmitterTest, AllDegenerateTrianglesStillGiveAPoint) {
    // The three triangles (0, 0, 1), (2, 2, 3) and (1, 1, 1) each repeat an index and have no
    // area. A search that waited for a proper triangle would never end here, so the emitter has to
    // settle for one of these.
    KyPointer<KyMesh> mesh = MakeMesh({0, 0, 1, 2, 2, 3, 1, 1, 1}, true);
    KyPSMeshEmitter emitter(KyFixedString("m"), nullptr, mesh, KyPSMeshEmitter::kTriangleCentre,
                            KyPSMeshEmitter::kRandom);
    KyPointer<KyPSParticleSystem> system = System();
    KyPoint3 position;
    KyPoint3 velocity;
    EXPECT_TRUE(emitter.ComputePositionAndVelocity(system, {}, position, velocity));
}

TEST_F(MeshEmitterTest, ReadsStayInsideTheData) {
    struct Row {
        const char* name;
        std::vector<uint16_t> indices;
        uint32_t type;
        bool emits;
    };
    const Row rows[] = {
        {"indices past the vertices", {0, 1, 9}, 0, false},
        {"fewer indices than a triangle", {0, 1}, 0, false},
        {"the last points of a point list", {0, 1, 2}, 5, true},
    };
    KyPointer<KyPSParticleSystem> system = System();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KyMesh> mesh = MakeMesh(row.indices, true, row.type);
        // Built without a mesh so that AddMesh does the adding. The count is then asserted, which
        // shows that bad indices do not keep a mesh out: they are caught when a particle is
        // computed.
        KyPSMeshEmitter emitter(KyFixedString("m"), nullptr, nullptr,
                                KyPSMeshEmitter::kTriangleCentre, KyPSMeshEmitter::kNormal);
        emitter.AddMesh(mesh);
        ASSERT_EQ(emitter.GetMeshCount(), 1u);
        bool any = false;
        for (int k = 0; k < 10; ++k) {
            KyPoint3 position;
            KyPoint3 velocity;
            // The call stands to the left of the or so that it runs in all ten rounds; the other
            // way round, the first success would stop further reads.
            any = emitter.ComputePositionAndVelocity(system, {}, position, velocity) || any;
        }
        // A row that must not emit needs all ten attempts to fail, while an emitting row needs
        // only one success.
        EXPECT_EQ(any, row.emits);
    }
}

TEST_F(MeshEmitterTest, SourcesPastTheTable) {
    KyPointer<KyMesh> mesh = MakeMesh({0, 1, 2}, true);
    // The source 7 lies past the last choice, 4, and is stored as given; the failure comes only
    // when a start point is asked for.
    KyPointer<KyPSMeshEmitter> emitter =
        new KyPSMeshEmitter(KyFixedString("m"), nullptr, mesh, 7, KyPSMeshEmitter::kNormal);
    KyPointer<KyPSParticleSystem> system = System();
    KyPoint3 position;
    KyPoint3 velocity;
    // Such a choice has no start point: the particle is skipped.
    EXPECT_FALSE(emitter->ComputePositionAndVelocity(system, {}, position, velocity));
    emitter->SetVelocitySource(5);
    KyPointer<KyObject> copy = emitter->CreateDeepCopy();
    auto* loaded = KyDynamicCast<KyPSMeshEmitter>(copy.Get());
    ASSERT_NE(loaded, nullptr);
    // The deep copy replaces both out-of-range choices, 7 and 5, by 0, and still keeps its mesh.
    // That is why equality is checked only after valid values are set below.
    EXPECT_EQ(loaded->GetEmissionSource(), 0u);
    EXPECT_EQ(loaded->GetVelocitySource(), 0u);
    EXPECT_EQ(loaded->GetMeshCount(), 1u);
    emitter->SetEmissionSource(3);
    emitter->SetVelocitySource(1);
    KyPointer<KyObject> again = emitter->CreateDeepCopy();
    EXPECT_TRUE(emitter->IsEqual(again));
    KyPointer<KyObject> clone = emitter->Clone();
    EXPECT_TRUE(emitter->IsEqual(clone));
    // The clone refers to the very same mesh object; it does not duplicate the geometry.
    EXPECT_EQ(static_cast<KyPSMeshEmitter*>(clone.Get())->GetMeshAt(0), mesh.Get());
}

TEST_F(MeshEmitterTest, ASkinnedMeshEmitsFromItsPoseNow) {
    SkinnedTriangle skinned;
    // The modifier goes on before the emitter is built, so the emitter is given a mesh that is
    // already skinned.
    ASSERT_TRUE(skinned.mesh->AddModifier(skinned.skin, true));
    KyPSMeshEmitter emitter(KyFixedString("arm"), nullptr, skinned.mesh, KyPSMeshEmitter::kVertex,
                            KyPSMeshEmitter::kNormal);
    ASSERT_EQ(emitter.GetMeshCount(), 1u);
    emitter.m_fSpeed = 1.0f;
    KyPointer<KyPSParticleSystem> system = System();
    // The bone raised by 5 and turned a quarter about x: the bind pose's
    // points leave the plane z = 0 and the normals lie along y.
    KyMatrix3 quarter;
    quarter.MakeRotation(1.5707964f, KyPoint3{1, 0, 0});
    struct Row {
        const char* name;
        KyPoint3 lift;
        bool turned;
    };
    // One emitter serves both rows, so positions kept from the bind pose would fail in the second.
    const Row rows[] = {{"bind pose", {0, 0, 0}, false}, {"raised and turned", {0, 0, 5}, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        skinned.bone->SetTranslate(row.lift);
        KyMatrix3 turn;
        turn.MakeIdentity();
        skinned.bone->SetRotate(row.turned ? quarter : turn);
        // Moving the bone changes only its local transform; this update carries it to the world
        // transforms that the skinning works from.
        skinned.root->Update(0.0f);
        for (int k = 0; k < 8; ++k) {
            KyPoint3 position;
            KyPoint3 velocity;
            ASSERT_TRUE(emitter.ComputePositionAndVelocity(system, {}, position, velocity));
            bool found = false;
            // Any of the four corners may have been drawn, so each is posed the way the bone does
            // it, turned first and then lifted, and compared with a tolerance because the turn
            // rounds.
            for (const KyPoint3& c : kCorners) {
                const KyPoint3 posed = row.turned ? quarter * c : c;
                if (std::fabs(posed.x + row.lift.x - position.x) +
                        std::fabs(posed.y + row.lift.y - position.y) +
                        std::fabs(posed.z + row.lift.z - position.z) <
                    1e-5f) {
                    found = true;
                }
            }
            EXPECT_TRUE(found) << position.x << " " << position.y << " " << position.z;
            // The lift is left out because a normal is a direction: it turns with the bone but
            // does not move with it.
            const KyPoint3 normal = row.turned ? quarter * KyPoint3{0, 0, 1} : KyPoint3{0, 0, 1};
            EXPECT_NEAR(velocity.x, normal.x, 1e-5f);
            EXPECT_NEAR(velocity.y, normal.y, 1e-5f);
            EXPECT_NEAR(velocity.z, normal.z, 1e-5f);
        }
    }
    // Had the emitter found no readable normals on the skinned mesh, it would have switched to the
    // direction rule, so this shows that the velocities above came from the mesh.
    EXPECT_EQ(emitter.GetVelocitySource(), KyPSMeshEmitter::kNormal);
}

TEST_F(MeshEmitterTest, TheMeshesSceneEmitsFromTheRingAndTheBendingArm) {
    particlegen::Scene scene;
    ASSERT_TRUE(particlegen::BuildScene("meshes", {}, scene));
    // The ring lies within 1.25 of the z axis; the arm, when straight,
    // runs along x at y = -2.5 from x = -2, its joints turning about z.
    uint32_t fromRing = 0;
    uint32_t fromArm = 0;
    uint32_t offTheStraightArm = 0;
    // Several frames are stepped because the arm needs time to bend and both meshes need the
    // chance to be picked.
    for (uint32_t f = 1; f <= 30; ++f) {
        particlegen::StepFrame(scene, f);
        const KyPoint3* positions = scene.system->GetPositions();
        const float* ages = scene.system->GetAges();
        for (uint32_t i = 0; i < scene.system->GetNumParticles(); ++i) {
            // Older particles have travelled, and their position no longer tells which mesh they
            // came from.
            if (ages[i] > 0.02f) continue;  // fresh: still near its birth point
            const KyPoint3& p = positions[i];
            // The limit of 1.3 allows a little travel beyond the ring's 1.25. The straight arm,
            // 2.5 from the axis and at most 0.2 thick around its line, stays at least 2.3 away.
            if (std::sqrt(p.x * p.x + p.y * p.y) < 1.3f) {
                ++fromRing;
            } else {
                ++fromArm;
                // Measures the distance in y from the straight arm's line: a point at y = -2.35 is
                // 0.15 off and could belong to a straight arm, while one at y = -2.1 is 0.4 off
                // and counts as bent.
                if (std::fabs(p.y + 2.5f) > 0.3f) ++offTheStraightArm;
            }
        }
    }
    // The draws are random, so the counts are only required to be nonzero.
    EXPECT_GT(fromRing, 0u);
    EXPECT_GT(fromArm, 0u);
    // The straight arm's rings stay within 0.2 of its axis; bent joints
    // carry its far end off that line.
    EXPECT_GT(offTheStraightArm, 0u);
}

}  // namespace
