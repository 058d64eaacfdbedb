// The particle system's file form by version, its links, its clone and its
// equality: older layouts written record by record, current ones saved and
// loaded through the stream.
#include <vector>

#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/colliders/KyPSColliders.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/core/KyPSBoundUpdater.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSMeshEmitter.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/forces/KyPSForces.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "tools/particlegen/ParticleRecords.h"
#include "tools/particlegen/ParticleScenes.h"
#include "tov/Math/Random.h"
#include "tov/Memory/Memory.h"

using namespace particletest;
using PS = KyPSParticleSystem;

namespace {

// Checks what a particle system keeps when it is loaded, saved or cloned. Older layouts come from
// a particlegen::OlderSystem description, which LoadSystem turns into bytes, loads and searches
// for the system under the root node. Current layouts come from scenes built in memory and then
// saved or deep-copied. Loaded systems start without particles, whereas clones take the live ones
// along, so the clone tests can compare particle arrays directly. Pointers from LoadSystem are not
// owning and are used only while the caller's stream exists.
class FileFormTest : public ParticleTest {};

// The loaded system of an older file, or null (the stream kept alive).
PS* LoadSystem(KyStream& stream, const particlegen::OlderSystem& older) {
    const kyf::Bytes bytes = particlegen::OlderSprayFile(older);
    if (!stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size()))) return nullptr;
    auto* root = KyDynamicCast<KyNode>(stream.GetObjectAt(0));
    // The system is expected as the first child of the file's first object. Any other shape gives
    // null, just as a failed load does.
    if (root == nullptr || root->GetChildCount() == 0) return nullptr;
    return KyDynamicCast<PS>(root->GetAt(0));
}

const KyPSSimulatorGeneralStep* General(const PS* system) {
    if (system->GetSimulator() == nullptr) return nullptr;
    // The lookup is by exact type tag, which is what makes the static cast valid. The callers
    // check the result for null.
    return static_cast<const KyPSSimulatorGeneralStep*>(
        system->GetSimulator()->GetStepByType(&KyPSSimulatorGeneralStep::ms_RTTI));
}

TEST_F(FileFormTest, OlderVersionsKeepTheDefaultsOfTheRowsTheyLack) {
    struct Row {
        const char* name;
        uint32_t version;
        bool legacyFlagStored;
        uint32_t method;  // both methods as loaded
        bool legacy;
    };
    const Row rows[] = {
        {"20.4.0.0: colour words", 0x14040000, false, KyPSAlignMethod::kCamera, true},
        {"20.6.0.0: no alignment rows", 0x14060000, false, KyPSAlignMethod::kCamera, true},
        {"20.6.1.0: the current rule without a flag", 0x14060100, false, 2, false},
        {"30.0.0.1: a flag still not stored", 0x1E000001, false, 2, true},
        {"30.0.0.2: the flag stored", 0x1E000002, true, 2, false},
    };
    for (const Row& row : rows) {
        // Each version is read in both byte orders, so a field that is not swapped shows up as a
        // wrong value in one of them.
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (bigEndian ? ", big-endian" : ", little-endian"));
            particlegen::OlderSystem older;
            older.version = row.version;
            older.bigEndian = bigEndian;
            older.animatedTextures = true;
            older.legacyEmission = false;
            // Claimed and written counts agree here, which keeps the record intact. The damaged
            // records further down make them differ.
            older.rateKeyCount = older.rateKeysWritten = 2;
            KyStream stream;
            PS* system = LoadSystem(stream, older);
            ASSERT_NE(system, nullptr) << stream.GetLastErrorMessage();
            // Packed versions compare as plain integers because the most significant part sits in
            // the highest byte.
            const bool aligned = row.version >= 0x14060100;
            // The two methods differ, 2 for the normal and 5 for the up vector, so reading them in
            // the wrong order would fail.
            EXPECT_EQ(system->GetNormalMethod(), aligned ? 2u : row.method);
            EXPECT_EQ(system->GetUpMethod(), aligned ? 5u : row.method);
            EXPECT_EQ(system->GetNormalDirection(), aligned ? (KyPoint3{0, 0, 1}) : KyPoint3{});
            EXPECT_EQ(system->GetAnimationOffsets() != nullptr, aligned);
            EXPECT_EQ(system->GetLegacyEmission(), row.legacy);
            EXPECT_EQ(system->GetMaxNumParticles(), 512u);
            EXPECT_EQ(system->GetNumParticles(), 0u);
            EXPECT_TRUE(system->HasColors());
            EXPECT_TRUE(system->HasRotations());
            EXPECT_EQ(system->GetEmitterCount(), 1u);
            ASSERT_NE(system->GetSimulator(), nullptr);
            EXPECT_EQ(system->GetSimulator()->GetStepCount(), 2u);
            // Loading must also link the simulator back to the system. Having the object and its
            // steps is not enough.
            EXPECT_TRUE(system->GetSimulator()->IsAttached());
            ASSERT_NE(system->GetBoundUpdater(), nullptr);
        }
    }
}

TEST_F(FileFormTest, AnOlderSystemWithColoursTakesTheEmittersColourAsAKeyAtZero) {
    struct Row {
        const char* name;
        uint32_t version;
        bool colors;
        uint32_t generalKeys;
        bool keyFromEmitter;
    };
    const Row rows[] = {
        {"20.4.0.0 with colours", 0x14040000, true, 0, true},
        {"20.6.0.0 with colours", 0x14060000, true, 0, true},
        {"20.6.0.0 without colours", 0x14060000, false, 0, false},
        {"20.6.0.0 with a key of its own", 0x14060000, true, 1, false},
        {"20.6.1.0 with colours", 0x14060100, true, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        particlegen::OlderSystem older;
        older.version = row.version;
        older.colors = row.colors;
        older.generalColorKeys = row.generalKeys;
        KyStream stream;
        PS* system = LoadSystem(stream, older);
        ASSERT_NE(system, nullptr) << stream.GetLastErrorMessage();
        const KyPSSimulatorGeneralStep* general = General(system);
        ASSERT_NE(general, nullptr);
        if (row.keyFromEmitter) {
            // Asserted rather than expected, since the next lines index the key array.
            ASSERT_EQ(general->GetParameters().numColorKeys, 1u);
            EXPECT_EQ(general->GetColorKeys()[0].color, (KyRGBA{200, 100, 50, 255}));
            EXPECT_EQ(general->GetColorKeys()[0].time, 0.0f);
        } else {
            EXPECT_EQ(general->GetParameters().numColorKeys, row.generalKeys);
            if (row.generalKeys == 1) {
                // The file's own key sits at 0.5 and a key made from the emitter's colour at 0, so
                // the time tells whether the stored key was replaced.
                EXPECT_EQ(general->GetColorKeys()[0].time, 0.5f);
            }
        }
    }
}

TEST_F(FileFormTest, SpawnersLoseTheirTargetInOlderFilesAndWhenItIsTheSystem) {
    struct Row {
        const char* name;
        uint32_t version;
        bool targetsSystem;
    };
    const Row rows[] = {
        {"20.6.0.0: no target stored", 0x14060000, false},
        {"20.6.1.0: the system itself", 0x14060100, true},
        {"30.0.0.2: no target", 0x1E000002, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        particlegen::OlderSystem older;
        older.version = row.version;
        older.spawner = true;
        // With this set, the record names the very system that holds the spawner. The loader must
        // turn that into no target.
        older.spawnerTargetsSystem = row.targetsSystem;
        older.deathSpawner = true;
        KyStream stream;
        PS* system = LoadSystem(stream, older);
        ASSERT_NE(system, nullptr) << stream.GetLastErrorMessage();
        ASSERT_EQ(system->GetSpawnerCount(), 1u);
        EXPECT_EQ(system->GetSpawnerAt(0)->GetMasterParticleSystem(), nullptr);
        // Losing the target does not cost the spawner its other role: the death spawner is still
        // the same object as the list's entry, not a second copy.
        EXPECT_EQ(system->GetDeathSpawner(), system->GetSpawnerAt(0));
        // A spawner that named its own system must not stay registered there as a dependent
        // either.
        EXPECT_EQ(system->GetDependentSpawnerCount(), 0u);
    }
}

TEST_F(FileFormTest, DamagedRecordsAreRefused) {
    struct Row {
        const char* name;
        // The claimed count is written as given, apart from how many keys follow, so the pair can
        // disagree. The second row is the smallest overrun, a single missing key.
        uint8_t claimed;
        uint8_t written;
    };
    // The legacy flag and the spawn rate keys are the record's last bytes:
    // a claimed count past them runs over the end.
    const Row rows[] = {
        {"255 keys claimed, none there", 255, 0},
        {"3 keys claimed, 2 there", 3, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        particlegen::OlderSystem older;
        older.version = 0x1E000002;
        older.rateKeyCount = row.claimed;
        older.rateKeysWritten = row.written;
        KyStream stream;
        EXPECT_EQ(LoadSystem(stream, older), nullptr);
        // LoadSystem also answers null for an unexpected root, so the error code is what shows
        // that the stream itself refused the record.
        EXPECT_EQ(stream.GetLastError(), 6u);
    }
}

TEST_F(FileFormTest, ACapacityPastTheLimitIsClamped) {
    particlegen::OlderSystem older;
    older.version = 0x1E000002;
    // The largest signed 32-bit value. Unlike a key count that runs past the record, it makes the
    // load succeed with the capacity lowered to the limit.
    older.capacity = 0x7FFFFFFF;
    KyStream stream;
    PS* system = LoadSystem(stream, older);
    ASSERT_NE(system, nullptr) << stream.GetLastErrorMessage();
    EXPECT_EQ(system->GetMaxNumParticles(), PS::kMaxCapacity);
}

// A system whose box emitter, two forces and collider point at `target`,
// whose mesh emitter emits from `mesh` and whose collider spawns with
// `spawner`, in a tree under a root; saved with the three as further
// top-level objects. When `orphan`, the target and the mesh hang in no tree,
// the spawner is none of the system's, and their entries are taken out of
// the file's top-level list: the file then names objects that nothing of
// its trees holds.
std::vector<uint8_t> SceneNamingOthers(bool orphan) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<PS> system = PS::Create(16, KyPSAlignMethod::kCamera, {}, KyPSAlignMethod::kCamera,
                                      {}, false, false, false, false, true, true, true, true);
    // Attached first, so the system is child 0. The target and the mesh follow as children 1 and
    // 2, and the test finds them by these indices.
    root->AttachChild(system);
    KyPointer<KyNode> target = new KyNode();
    target->SetTranslate({2, 0, 0});
    // The parts below keep plain pointers to the target, the spawner and the mesh, so these local
    // pointers must keep the three alive until the scene is saved.
    KyPointer<KyPSSpawner> spawner = new KyPSSpawner();
    KyPointer<KyMesh> mesh = MakeMesh({0, 1, 2}, true);
    if (!orphan) {
        root->AttachChild(target);
        root->AttachChild(mesh);
        // Adding the spawner to the system is what makes it part of the tree. Without this call
        // just the collider refers to it.
        system->AddSpawner(spawner);
    }
    KyPointer<KyPSBoxEmitter> box = new KyPSBoxEmitter();
    box->SetEmitterObject(target);
    system->AddEmitter(box);
    KyPointer<KyPSMeshEmitter> fromMesh = new KyPSMeshEmitter();
    // An empty result stands for a failed setup, which the caller asserts against before loading.
    if (!fromMesh->AddMesh(mesh)) return {};
    system->AddEmitter(fromMesh);
    KyPSSimulator* simulator = system->GetSimulator();
    auto* forces = static_cast<KyPSSimulatorForcesStep*>(
        simulator->GetStepByType(&KyPSSimulatorForcesStep::ms_RTTI));
    auto* colliders = static_cast<KyPSSimulatorCollidersStep*>(
        simulator->GetStepByType(&KyPSSimulatorCollidersStep::ms_RTTI));
    // The planar force goes in before the turbulence, and the checks rely on that order: index 0
    // is "pull" and index 1 is "stir".
    forces->AddForce(new KyPSGravityForce(KyFixedString("pull"), target, {0, 0, -1}, 0.0f, 1.0f,
                                          KyPSGravityForce::kPlanar, 0.0f, 0.0f));
    forces->AddForce(
        new KyPSTurbulenceFieldForce(KyFixedString("stir"), target, 0.3f, 0.0f, false, 0.0f, 4.0f));
    colliders->AddCollider(new KyPSSphericalCollider(0.5f, true, false, spawner, target, 0.4f));
    // The root is listed first so that it loads as object 0. The other three entries are the ones
    // removed for an orphan scene.
    return SaveTopObjects({root, target, spawner, mesh}, orphan);
}

// The parts point at scene objects (and a collider at a spawner) without
// holding them, so an object that hangs in none of the file's trees would
// be gone once the stream lets go of its objects: a load clears those
// pointers (the emitter then emits in the system's own frame) and keeps the
// ones into the trees.
TEST_F(FileFormTest, PartsLetGoOfWhatNoneOfTheFilesTreesHolds) {
    for (const bool orphan : {false, true}) {
        SCOPED_TRACE(orphan ? "a node outside the trees" : "a node in the tree");
        const std::vector<uint8_t> bytes = SceneNamingOthers(orphan);
        ASSERT_FALSE(bytes.empty());
        // Declared outside the inner block so that the tree outlives the stream. After the block,
        // whatever the tree does not hold is gone, and a pointer left to it would dangle.
        KyPointer<KyNode> root;
        {
            KyStream stream;
            ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())));
            // Shows that the setup worked: four top-level objects normally, and the root alone
            // once the other three entries are taken out.
            ASSERT_EQ(stream.GetObjectCount(), orphan ? 1u : 4u);
            root = KyDynamicCast<KyNode>(stream.GetObjectAt(0));
        }
        ASSERT_TRUE(root);
        auto* system = KyDynamicCast<PS>(root->GetAt(0));
        ASSERT_NE(system, nullptr);
        ASSERT_EQ(system->GetEmitterCount(), 2u);
        ASSERT_EQ(system->GetSpawnerCount(), orphan ? 0u : 1u);
        const auto* fromMesh = KyDynamicCast<KyPSMeshEmitter>(system->GetEmitterAt(1));
        ASSERT_NE(fromMesh, nullptr);
        // A mesh that is let go leaves the list altogether. It does not stay behind as a null
        // entry that the emitter would have to skip.
        ASSERT_EQ(fromMesh->GetMeshCount(), orphan ? 0u : 1u);
        if (!orphan) {
            EXPECT_EQ(fromMesh->GetMeshAt(0), root->GetAt(2));
        }
        KyPSSimulator* simulator = system->GetSimulator();
        ASSERT_NE(simulator, nullptr);
        auto* forces = static_cast<KyPSSimulatorForcesStep*>(
            simulator->GetStepByType(&KyPSSimulatorForcesStep::ms_RTTI));
        auto* colliders = static_cast<KyPSSimulatorCollidersStep*>(
            simulator->GetStepByType(&KyPSSimulatorCollidersStep::ms_RTTI));
        // The null test comes first within the condition, so a missing step fails the assertion
        // instead of being dereferenced.
        ASSERT_TRUE(forces != nullptr && forces->GetForceCount() == 2);
        ASSERT_TRUE(colliders != nullptr && colliders->GetColliderCount() == 1);
        const auto* pull = KyDynamicCast<KyPSObjectForce>(forces->GetForceAt(0));
        const auto* stir = KyDynamicCast<KyPSFieldForce>(forces->GetForceAt(1));
        ASSERT_TRUE(pull != nullptr && stir != nullptr);
        // Child 1 is the target. One expectation serves the emitter, both forces and the collider,
        // because they all point at the same node.
        const KyAVObject* expected = orphan ? nullptr : root->GetAt(1);
        EXPECT_EQ(system->GetEmitterAt(0)->GetEmitterObject(), expected);
        EXPECT_EQ(pull->GetForceObject(), expected);
        EXPECT_EQ(stir->GetFieldObject(), expected);
        EXPECT_EQ(colliders->GetColliderAt(0)->GetColliderObject(), expected);
        EXPECT_EQ(colliders->GetColliderAt(0)->GetSpawner(),
                  orphan ? nullptr : system->GetSpawnerAt(0));
        // The parts run with what they kept: the emissions read the emitter
        // object's transform and the mesh's vertices, the steps the
        // transforms of the forces' and the collider's objects.
        root->Update(0.0f);
        const float ages[2] = {0.0f, 0.0f};
        for (uint32_t e = 0; e < 2; ++e)
            system->GetEmitterAt(e)->EmitParticles(system, 0.5f, 2, ages);
        system->CompleteAddingParticles(false);
        // Each emitter is asked for two particles. Without its mesh the mesh emitter adds none, so
        // the orphan scene ends with the box emitter's two.
        EXPECT_EQ(system->GetNumParticles(), orphan ? 2u : 4u);
        root->Update(1.0f);
        // Finishes the simulation work that the update started, so the steps have used their
        // objects before the tree is released.
        system->CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_VISIBLE, nullptr, nullptr});
    }
}

TEST_F(FileFormTest, ASavedSystemLoadsEqualAndEmpty) {
    particlegen::Scene scene;
    ASSERT_TRUE(particlegen::BuildScene("spray", {}, scene));
    for (uint32_t f = 1; f <= 60; ++f) particlegen::StepFrame(scene, f);
    // The source must have live particles here, otherwise the empty copy checked below would prove
    // nothing.
    ASSERT_GT(scene.system->GetNumParticles(), 0u);
    KyPointer<KyObject> copy = scene.system->CreateDeepCopy();
    ASSERT_TRUE(copy);
    auto* loaded = KyDynamicCast<PS>(copy.Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetNumParticles(), 0u);
    EXPECT_EQ(loaded->GetMaxNumParticles(), scene.system->GetMaxNumParticles());
    EXPECT_EQ(loaded->GetEmitterCount(), 1u);
    // The running source is compared part by part, not as a whole, because it carries drawn
    // vertices that the copy lacks.
    EXPECT_TRUE(loaded->GetEmitterAt(0)->IsEqual(scene.system->GetEmitterAt(0)));
    EXPECT_TRUE(
        KyBothAbsentOrEqual<KyObject>(loaded->GetBoundUpdater(), scene.system->GetBoundUpdater()));
    ASSERT_NE(loaded->GetSimulator(), nullptr);
    EXPECT_TRUE(loaded->GetSimulator()->IsEqual(scene.system->GetSimulator()));
    EXPECT_EQ(loaded->GetSimulator()->GetStepCount(), 4u);
    // Saved again, the loaded system comes back equal (the drawn vertices
    // of the running source are no part of the file).
    KyPointer<KyObject> again = loaded->CreateDeepCopy();
    ASSERT_TRUE(again);
    // Both systems have now come from the saved form and neither has run, so here the whole
    // systems can be compared, in both directions.
    EXPECT_TRUE(loaded->IsEqual(again));
    EXPECT_TRUE(again->IsEqual(loaded));
}

TEST_F(FileFormTest, SystemsThatDifferInOneFieldAreUnequal) {
    const auto make = [] {
        return KyPointer<PS>(PS::Create(64, KyPSAlignMethod::kCamera, {}, KyPSAlignMethod::kCamera,
                                        {}, false, true, false, false, true, true, true, true));
    };
    struct Row {
        const char* name;
        // A plain function pointer suffices because the lambdas in the rows capture nothing.
        void (*change)(PS*);
    };
    const Row rows[] = {
        {"one spawner more", [](PS* s) { s->AddSpawner(new KyPSSpawner()); }},
        {"one emitter more", [](PS* s) { s->AddEmitter(new KyPSBoxEmitter()); }},
        {"legacy emission", [](PS* s) { s->SetLegacyEmission(!s->GetLegacyEmission()); }},
        {"object space", [](PS* s) { s->SetWorldSpace(false); }},
        {"a spawn rate key",
         [](PS* s) {
             const PS::SpawnRateKey key{5.0f, 0.0f};
             s->SetSpawnRateKeys(&key, 1);
         }},
        {"no bound updater", [](PS* s) { s->SetBoundUpdater(nullptr); }},
    };
    KyPointer<PS> a = make();
    KyPointer<PS> same = make();
    // The baseline: two untouched systems must be equal, or the inequalities below could come from
    // something other than the row's change.
    EXPECT_TRUE(a->IsEqual(same));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh system for each row keeps the changes from adding up.
        KyPointer<PS> b = make();
        row.change(b);
        EXPECT_FALSE(a->IsEqual(b));
        // Checked from both sides, since a comparison that walks only its own list would miss an
        // extra entry on the other.
        EXPECT_FALSE(b->IsEqual(a));
    }
}

// Clones keep their names, so that equality, which compares names, holds.
KyPointer<PS> CloneOf(PS* system) {
    KyCloneContext context;
    context.m_copyType = KyCloneContext::kCopyExact;
    return KyPointer<PS>(KyDynamicCast<PS>(system->CloneWithProcess(context)));
}

TEST_F(FileFormTest, ACloneCopiesTheLiveParticlesAndItsOwnParts) {
    particlegen::Scene scene;
    ASSERT_TRUE(particlegen::BuildScene("spray", {}, scene));
    for (uint32_t f = 1; f <= 40; ++f) particlegen::StepFrame(scene, f);
    const uint32_t live = scene.system->GetNumParticles();
    ASSERT_GT(live, 0u);
    KyPointer<PS> clone = CloneOf(scene.system);
    ASSERT_TRUE(clone);
    // Unlike a copy through the file, the clone of a running system equals its source as a whole.
    EXPECT_TRUE(scene.system->IsEqual(clone));
    EXPECT_EQ(clone->GetNumParticles(), live);
    EXPECT_EQ(clone->GetMaxNumParticles(), scene.system->GetMaxNumParticles());
    // Compares the contents of the particle arrays, which an equal count alone does not vouch for.
    EXPECT_EQ(particlegen::SnapshotArrays(*clone), particlegen::SnapshotArrays(*scene.system));
    ASSERT_NE(clone->GetSimulator(), nullptr);
    EXPECT_NE(clone->GetSimulator(), scene.system->GetSimulator());
    // The simulator is reachable both directly and as the first modifier. The clone must have one
    // new simulator in both places, not two copies or a link back to the source.
    EXPECT_EQ(clone->GetSimulator(), clone->GetModifierAt(0));
    EXPECT_TRUE(clone->GetSimulator()->IsAttached());
    EXPECT_NE(clone->GetEmitterAt(0), scene.system->GetEmitterAt(0));
    EXPECT_NE(clone->GetBoundUpdater(), scene.system->GetBoundUpdater());
}

TEST_F(FileFormTest, AClonePlaysLikeItsSource) {
    for (const char* name : {"spray", "fountain"}) {
        SCOPED_TRACE(name);
        particlegen::Scene scene;
        ASSERT_TRUE(particlegen::BuildScene(name, {}, scene));
        // Cloned before the first frame, so both systems start empty and everything compared below
        // was produced separately by each.
        KyPointer<PS> clone = CloneOf(scene.system);
        ASSERT_TRUE(clone);
        EXPECT_TRUE(scene.system->IsEqual(clone));
        // This part applies just to scenes that have a splash spawner. The clone needs a spawner
        // of its own, not a pointer to the source's.
        if (scene.splash) {
            ASSERT_EQ(clone->GetSpawnerCount(), 1u);
            EXPECT_NE(clone->GetSpawnerAt(0), scene.splash.Get());
        }
        // Each draws the same numbers when the generator starts each frame
        // from one seed.
        bool emitted = false;
        for (uint32_t f = 1; f <= 60; ++f) {
            SCOPED_TRACE(f);
            const float time = f * particlegen::kFrameStep;
            tov::SRand(f);
            Frame(scene.system, time);
            // The source's frame has used up part of the sequence. Without this second seeding the
            // clone would continue from there and draw other numbers.
            tov::SRand(f);
            Frame(clone, time);
            emitted = emitted || clone->GetNumParticles() != 0;
            // An assertion, so the run stops at the first frame that differs, which the trace
            // names. Later frames would only repeat the difference.
            ASSERT_EQ(particlegen::SnapshotArrays(*clone),
                      particlegen::SnapshotArrays(*scene.system));
        }
        EXPECT_TRUE(emitted);
    }
}

}  // namespace
