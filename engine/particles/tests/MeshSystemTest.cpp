// The mesh particle system: generations and pools, the particles' objects
// under the container, their placement from the mesh-align step's arrays,
// the bound updater's mesh branch, and the file form and clone.
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/particles/core/KyPSBoundUpdater.h"
#include "engine/particles/core/KyPSMeshParticleSystem.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorMeshAlignStep.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tov/Math/Random.h"

using namespace particletest;
using MPS = KyPSMeshParticleSystem;

namespace {

// Exercises a mesh particle system that gives particles objects cloned from one master per
// generation. Systems come from MakeMeshes, whose masters carry their generation in the name and
// in the x translation, so that NameOf and MasterOf can tell which master an object stems from.
// Each test that adds particles first calls Update(0.0f), then adds and initialises them, mostly
// through Emit; CompleteAddingParticles then makes the new ones live. Results are read from the
// per-particle arrays, the particle objects and the pool counts.
class MeshSystemTest : public ParticleTest {};

// One align method is passed for both directions, with the vectors (1, 0, 0) and (0, 0, 1), so a
// test switches both with a single argument. The pool size is per generation.
KyPointer<MPS> MakeMeshes(uint32_t capacity, uint16_t generations, uint32_t poolSize = 4,
                          uint32_t method = KyPSAlignMethod::kLocalFixed, bool autoFill = false) {
    KyPointer<MPS> system(MPS::Create(capacity, method, {1, 0, 0}, method, {0, 0, 1}, false, false,
                                      false, false, true, true, generations, poolSize, autoFill,
                                      0.0f, 1.0f, 10000.0f));
    for (uint16_t g = 0; g < generations; ++g) {
        // No KyPointer holds the master here, so the system's own reference is what keeps it alive
        // after the loop.
        auto* master = new KyNode();
        master->SetName(KyFixedString(("master" + std::to_string(g)).c_str()));
        // Clones are unnamed by default: the translation tells them apart.
        master->SetTranslate({static_cast<float>(g), 0, 0});
        system->SetMasterParticle(g, master);
    }
    return system;
}

// A live particle of the flags, initialised like an emitted one.
uint32_t Emit(MPS* system, uint32_t flags) {
    Particle p;
    p.flags = flags;
    const uint32_t i = Add(system, p);
    // This is the emitted path. Particles spawned with a chosen generation go through
    // InitializeSpawnedParticle instead. The returned index holds only until a removal, which
    // moves the last particle into the freed slot.
    system->InitializeParticle(i);
    return i;
}

std::string NameOf(const KyAVObject* object) {
    // A null object and a null text both become "", because building a std::string from a null
    // pointer is undefined.
    return object != nullptr && object->GetName().GetText() != nullptr ? object->GetName().GetText()
                                                                       : "";
}

// The generation of the master an object was cloned from; -1 for none.
int MasterOf(const KyAVObject* object) {
    // Usable only before RecordUpdateTime, which overwrites the translation with the particle's
    // position. Generations start at 0, so -1 cannot be mistaken for a master.
    return object != nullptr ? static_cast<int>(object->GetLocalTransform().translate.x) : -1;
}

TEST_F(MeshSystemTest, EmittedParticlesSpreadOverTheGenerationsUnlessLegacy) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy emission" : "current emission");
        KyPointer<MPS> system = MakeMeshes(32, 3, 32);
        system->SetLegacyEmission(legacy);
        system->Update(0.0f);
        // The expected generations are worked out by replaying the random stream: one draw per
        // particle, modulo the 3 generations. Reseeding with the same value restarts that stream
        // for the system, so an additional draw during emission would shift the later generations
        // and fail the comparison.
        tov::SRand(7);
        std::vector<uint32_t> expected;
        for (int k = 0; k < 12; ++k)
            expected.push_back(legacy ? 0 : static_cast<uint32_t>(tov::Rand()) % 3);
        tov::SRand(7);
        bool spread = false;
        for (int k = 0; k < 12; ++k) {
            const uint32_t i = Emit(system, 0);
            const uint32_t generation = system->GetFlags()[i] & KyPSParticleSystem::kGenerationMask;
            EXPECT_EQ(generation, expected[k]) << k;
            EXPECT_EQ(MasterOf(system->GetParticleObject(i)), static_cast<int>(expected[k]));
            spread = spread || generation != 0;
        }
        // Guards against a sequence of zeros, for which both modes would look alike. Under current
        // emission at least one of the twelve draws must be nonzero; under legacy emission none
        // may be.
        EXPECT_EQ(spread, !legacy);
    }
}

TEST_F(MeshSystemTest, AGenerationPastTheLastUsesTheLast) {
    KyPointer<MPS> system = MakeMeshes(8, 3);
    system->Update(0.0f);
    Particle p;
    // Masters exist for generations 0 to 2, so a particle that asks for 5 must get a clone of
    // master 2.
    p.flags = 5;
    const uint32_t i = Add(system, p);
    system->InitializeSpawnedParticle(i);
    EXPECT_EQ(MasterOf(system->GetParticleObject(i)), 2);
    // Hidden until the particle becomes live.
    ASSERT_NE(system->GetParticleObject(i), nullptr);
    EXPECT_TRUE(system->GetParticleObject(i)->GetAppCulled());
    // This call makes the added particle live and so clears the culled flag on its object.
    system->CompleteAddingParticles(false);
    EXPECT_FALSE(system->GetParticleObject(i)->GetAppCulled());
}

TEST_F(MeshSystemTest, RemovingAParticleMovesTheLastObjectAndPoolsTheRemovedOne) {
    KyPointer<MPS> system = MakeMeshes(8, 1);
    system->Update(0.0f);
    for (int k = 0; k < 3; ++k) Emit(system, 0);
    system->CompleteAddingParticles(false);
    KyAVObject* first = system->GetParticleObject(0);
    KyAVObject* last = system->GetParticleObject(2);
    // Marks the last particle, so that the move into slot 0 can be seen in the scale array as well
    // as in the object pointers.
    system->GetScales()[2] = 7.0f;
    // The pool is empty because nothing filled it: auto fill is off and FillPools was not called.
    // The three objects were therefore cloned on demand.
    ASSERT_EQ(system->GetPoolCount(0), 0u);
    // With three particles, removing 0 copies particle 2 into slot 0 together with its object and
    // its scale of 7. Slot 2 is then cleared, and the object that was in slot 0 goes to its
    // generation's pool.
    system->RemoveParticle(0);
    EXPECT_EQ(system->GetNumParticles(), 2u);
    EXPECT_EQ(system->GetParticleObject(0), last);
    EXPECT_EQ(system->GetParticleObject(2), nullptr);
    EXPECT_EQ(system->GetScales()[0], 7.0f);
    EXPECT_EQ(system->GetPoolCount(0), 1u);
    // The pooled object serves the next particle: nothing is cloned.
    EXPECT_EQ(Emit(system, 0), 2u);
    EXPECT_EQ(system->GetParticleObject(2), first);
    EXPECT_EQ(system->GetPoolCount(0), 0u);
}

TEST_F(MeshSystemTest, APoolSizeOfMinusOneIsTheCapacity) {
    KyPointer<MPS> system = MakeMeshes(40, 2, MPS::kPoolSizeOfCapacity);
    // The getter gives the resolved number, not the marker that was passed in. Each generation
    // gets a pool of that size, so filling makes 80 clones here.
    EXPECT_EQ(system->GetPoolSize(), 40u);
    system->FillPools();
    EXPECT_EQ(system->GetPoolCount(0), 40u);
    EXPECT_EQ(system->GetPoolCount(1), 40u);
}

TEST_F(MeshSystemTest, ANullMasterGivesTheParticleNoObject) {
    KyPointer<MPS> system = MakeMeshes(8, 2);
    system->SetMasterParticle(1, nullptr);
    system->Update(0.0f);
    const uint32_t i = Emit(system, 1);
    system->CompleteAddingParticles(false);
    EXPECT_EQ(system->GetParticleObject(i), nullptr);
    // The update places nothing and fails nowhere.
    KyUpdateProcess process;
    // The time goes in as 0.5 and must come out unchanged, even though the only live particle has
    // a null object that the update has to pass over.
    process.m_fTime = 0.5f;
    system->RecordUpdateTime(process);
    EXPECT_EQ(process.m_fTime, 0.5f);
}

TEST_F(MeshSystemTest, TheUpdatePlacesEachObjectByItsParticle) {
    KyPointer<MPS> system = MakeMeshes(8, 1);
    system->Update(0.0f);
    Particle p;
    p.position = {1, 2, 3};
    p.age = 0.25f;
    // The same description is added twice, so the two particles differ only in the rotations and
    // scales written below.
    Add(system, p);
    Add(system, p);
    system->InitializeParticle(0);
    system->InitializeParticle(1);
    system->CompleteAddingParticles(false);
    float* r = system->GetRotations();
    // Particle 0: no first column, the third (0, 0, 1); particle 1: a full
    // frame.
    const float zeroFirst[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Nine floats per particle, stored column by column, which is why particle 1 starts at r + 9.
    // The first three, (0, 1, 0), are the first column, so the second float must turn up as
    // m[1][0].
    const float full[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::copy(zeroFirst, zeroFirst + 9, r);
    std::copy(full, full + 9, r + 9);
    // A negative scale reaches the object as its magnitude: -3 becomes 3.
    system->GetScales()[0] = -3.0f;
    KyAVObject* object = system->GetParticleObject(0);
    KyMatrix3 current;
    // Gives the object a rotation that is not the identity, so that a kept first column can be
    // told from a default one. With a = (0, 1, 0), the product (0, 0, 1) × a is (-1, 0, 0), which
    // is the second column expected below.
    current.SetCols({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    object->SetRotate(current);
    KyUpdateProcess process;
    process.m_fTime = 2.0f;
    system->RecordUpdateTime(process);
    EXPECT_EQ(process.m_fTime, 2.0f);
    EXPECT_EQ(object->GetLocalTransform().translate, (KyPoint3{1, 2, 3}));
    EXPECT_EQ(object->GetLocalTransform().scale, 3.0f);
    // The object's first column (0, 1, 0) is kept; u = unit((0, 0, 1) × a).
    const KyMatrix3& kept = object->GetRotate();
    EXPECT_EQ(kept.m[1][0], 1.0f);
    EXPECT_EQ(kept.m[0][1], -1.0f);
    EXPECT_EQ(kept.m[2][2], 1.0f);
    const KyMatrix3& set = system->GetParticleObject(1)->GetRotate();
    EXPECT_EQ(set.m[1][0], 1.0f);
    EXPECT_EQ(set.m[0][1], -1.0f);
}

TEST_F(MeshSystemTest, APassWritesTheRotationsAndACameraMethodIsNotSimulated) {
    KyPointer<MPS> system = MakeMeshes(8, 1);
    ASSERT_NE(system->GetSimulator(), nullptr);
    EXPECT_TRUE(system->GetSimulator()->IsAttached());
    auto* align = static_cast<KyPSSimulatorMeshAlignStep*>(
        system->GetSimulator()->GetStepByType(&KyPSSimulatorMeshAlignStep::ms_RTTI));
    ASSERT_NE(align, nullptr);
    EXPECT_STREQ(align->GetKernelName(), "KyPSSimulatorMeshAlignKernelFF");
    system->Update(0.0f);
    Particle p;
    p.velocity = {0, 0, 1};
    p.initialSize = 2.0f;
    AddLive(system, {p});
    // Cleared so that the 2.0 read after the frame must have been written by the pass, from the
    // particle's initial size.
    system->GetScales()[0] = 0.0f;
    Frame(system, 0.1f);
    const float* r = system->GetRotations();
    // The fixed vectors (1, 0, 0) and (0, 0, 1) become the first and third columns, and (0, 0, 1)
    // × (1, 0, 0) = (0, 1, 0) fills the second. The result is the identity.
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(r[k], identity[k]) << k;
    EXPECT_EQ(system->GetScales()[0], 2.0f);
    KyPointer<MPS> camera = MakeMeshes(8, 1, 4, KyPSAlignMethod::kCamera);
    // A system that aligns to the camera still owns a simulator; it is just not attached.
    EXPECT_FALSE(camera->GetSimulator()->IsAttached());
}

TEST_F(MeshSystemTest, TheBoundUpdaterMeasuresTheObjectsWithItsOwnDivisor) {
    struct Row {
        uint32_t capacity;
        int16_t skip;
    };
    // The rows differ only in capacity, and each system has one particle, so the skip follows the
    // capacity and not the live count. It stops at 32767, the largest value an int16_t can hold.
    const Row rows[] = {{1000, 51}, {1048576, 32767}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.capacity);
        KyPointer<MPS> system = MakeMeshes(row.capacity, 1);
        system->Update(0.0f);
        Emit(system, 0);
        system->CompleteAddingParticles(false);
        KyAVObject* object = system->GetParticleObject(0);
        ASSERT_NE(object, nullptr);
        // The clone of an empty node has no geometry, so its bound is set by hand. It lies away
        // from the origin, so the model bound below can only match if it was taken from the
        // object.
        object->SetWorldBound({{5, 0, 0}, 2.0f});
        // Given -1, the updater works out the skip itself when UpdateBound runs.
        KyPointer<KyPSBoundUpdater> updater = new KyPSBoundUpdater(-1);
        updater->UpdateBound(system);
        EXPECT_EQ(updater->GetUpdateSkip(), row.skip);
        EXPECT_EQ(system->GetModelBound().center, (KyPoint3{5, 0, 0}));
        EXPECT_EQ(system->GetModelBound().radius, 2.0f);
    }
}

TEST_F(MeshSystemTest, TheFileFormAndTheCloneKeepTheMasters) {
    KyPointer<MPS> system = MakeMeshes(16, 2, 3);
    system->Update(0.0f);
    for (int k = 0; k < 3; ++k) Emit(system, static_cast<uint32_t>(k % 2));
    system->CompleteAddingParticles(false);
    // Index 9 is the first float of particle 1's rotation. The changed value shows later that the
    // clone copied the array.
    system->GetRotations()[9] = 0.5f;
    KyPointer<KyObject> loaded = system->CreateDeepCopy();
    auto* fromFile = KyDynamicCast<MPS>(loaded.Get());
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->GetNumGenerations(), 2u);
    EXPECT_EQ(fromFile->GetPoolSize(), 3u);
    // The file form leaves the live particles out, while the clone made further down keeps its
    // three.
    EXPECT_EQ(fromFile->GetNumParticles(), 0u);
    EXPECT_EQ(NameOf(fromFile->GetMasterParticle(1)), "master1");
    ASSERT_NE(fromFile->GetContainer(), nullptr);
    ASSERT_NE(fromFile->GetSimulator(), nullptr);
    EXPECT_EQ(fromFile->GetSimulator()->GetStepCount(), 5u);
    // The second copy is compared with the first, not with the original, since the original still
    // has particles that a file does not carry.
    KyPointer<KyObject> again = fromFile->CreateDeepCopy();
    EXPECT_TRUE(fromFile->IsEqual(again));
    KyCloneContext context;
    // Clones lose their names by default, so an exact copy is asked for before comparing with
    // IsEqual.
    context.m_copyType = KyCloneContext::kCopyExact;
    KyPointer<KyObject> copy = system->CloneWithProcess(context);
    auto* clone = KyDynamicCast<MPS>(copy.Get());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(system->IsEqual(clone));
    EXPECT_EQ(clone->GetNumParticles(), 3u);
    EXPECT_EQ(clone->GetRotations()[9], 0.5f);
    // The clone has masters and a container of its own, so changing them does not reach the source
    // system.
    EXPECT_NE(clone->GetMasterParticle(0), system->GetMasterParticle(0));
    EXPECT_NE(clone->GetContainer(), system->GetContainer());
}

// A file may name as a master an object that holds the system: the system
// itself, its parent, or a node under another system's master whose own
// master leads back. The graph was cyclic: filling a pool cloned without
// end, and comparing the tree never ended. The load drops one master that
// closes the cycle, keeps the others, fills the pools from them, and the
// file reads back equal.
TEST_F(MeshSystemTest, AMasterThatHoldsItsSystemIsDroppedAtLoad) {
    enum class Holder { kItself, kItsParent, kAnotherSystemsMaster };
    struct Case {
        const char* what;
        Holder holder;
        uint32_t systems;
    };
    const Case cases[] = {{"the system itself", Holder::kItself, 1},
                          {"its parent", Holder::kItsParent, 1},
                          {"another system's master", Holder::kAnotherSystemsMaster, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KyPointer<KyNode> root = new KyNode();
        // Auto fill is on with a pool size of 2, so loading itself must fill the pools. This is
        // the step that needs the cycle to be gone already.
        KyPointer<MPS> first = MakeMeshes(8, 2, 2, KyPSAlignMethod::kLocalFixed, true);
        KyPointer<MPS> second = MakeMeshes(8, 2, 2, KyPSAlignMethod::kLocalFixed, true);
        root->AttachChild(first);
        if (c.holder == Holder::kItself) {
            first->SetMasterParticle(1, first);
        } else if (c.holder == Holder::kItsParent) {
            first->SetMasterParticle(1, root);
        } else {
            auto* holder = KyDynamicCast<KyNode>(first->GetMasterParticle(1));
            ASSERT_NE(holder, nullptr);
            // Closes the longer cycle: root, first, its master 1, second, its master 1, and root
            // again. In the other cases second stays outside the graph and is not saved.
            holder->AttachChild(second);
            second->SetMasterParticle(1, root);
        }
        const std::vector<uint8_t> bytes = SaveTopObjects({root}, false);
        // The cycle made here is broken again, so that it frees.
        first->SetMasterParticle(1, nullptr);
        second->SetMasterParticle(1, nullptr);
        ASSERT_FALSE(bytes.empty());
        KyStream stream;
        // The table lets the loop below visit the systems wherever they sit in the graph, not only
        // the top object.
        stream.SetKeepObjectTable(true);
        ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())))
            << stream.GetLastErrorMessage();
        uint32_t systems = 0, dropped = 0;
        for (uint32_t i = 0; i < stream.GetLoadedObjectCount(); ++i) {
            const auto* system = KyDynamicCast<MPS>(stream.GetLoadedObject(i));
            if (system == nullptr) continue;
            // Clones made for the pools can hold systems too, but they are not loaded objects, so
            // the count stays at the number saved.
            ++systems;
            EXPECT_EQ(NameOf(system->GetMasterParticle(0)), "master0");
            EXPECT_EQ(system->GetPoolCount(0), 2u);
            // With two systems, dropping either master 1 breaks the cycle. The test therefore
            // counts the drops instead of naming the system that loses its master.
            const bool kept = system->GetMasterParticle(1) != nullptr;
            if (!kept) ++dropped;
            EXPECT_EQ(system->GetPoolCount(1), kept ? 2u : 0u);
        }
        EXPECT_EQ(systems, c.systems);
        EXPECT_EQ(dropped, 1u);
        std::string reason;
        const KyPointer<KyObject> again = SavedAndReadBack(stream.GetObjectAt(0), &reason);
        ASSERT_TRUE(again) << reason;
        EXPECT_TRUE(stream.GetObjectAt(0)->IsEqual(again));
    }
}

TEST_F(MeshSystemTest, PurgingReachesTheParticlesObjectsAndThePools) {
    KyPointer<MPS> system = MakeMeshes(8, 1, 4);
    // Attached before the pools are filled, because clones take what the master has at that
    // moment.
    system->GetMasterParticle(0)->AttachProperty(new KyMaterialProperty());
    system->Update(0.0f);
    system->FillPools();
    ASSERT_EQ(system->GetPoolCount(0), 4u);
    for (int k = 0; k < 3; ++k) Emit(system, 0);
    system->CompleteAddingParticles(false);
    ASSERT_EQ(system->GetPoolCount(0), 1u);
    // Each object is a clone of the master and so has a material: the
    // three particles' and the one left in the pool.
    KyPointer<kytest::RecordingRenderer> renderer = new kytest::RecordingRenderer();
    system->ReleaseRendererData(*renderer);
    // Three in use plus one pooled gives 4. The master's own material is not released here, or the
    // count would be 5.
    EXPECT_EQ(renderer->releasedProperties, 4u);
}

TEST_F(MeshSystemTest, TheMeshListHoldsTheSystemAndTheMeshesUnderTheMasters) {
    KyPointer<MPS> system = MakeMeshes(8, 3);
    // Master 0: a node with a mesh and a node holding another; master 1 a
    // mesh itself; master 2 an empty node.
    KyPointer<KyNode> node = new KyNode();
    KyPointer<KyMesh> first = new KyMesh();
    KyPointer<KyNode> inner = new KyNode();
    KyPointer<KyMesh> second = new KyMesh();
    node->AttachChild(first);
    inner->AttachChild(second);
    node->AttachChild(inner);
    KyPointer<KyMesh> third = new KyMesh();
    system->SetMasterParticle(0, node);
    system->SetMasterParticle(1, third);
    std::vector<KyMesh*> meshes;
    system->AppendToMeshList(meshes);
    // The system comes first, being a mesh itself. The masters follow in generation order, each
    // walked depth first, so second, inside the inner node, comes after first. Master 2 is the
    // empty node left from MakeMeshes and adds nothing.
    const std::vector<KyMesh*> expected{system.Get(), first.Get(), second.Get(), third.Get()};
    EXPECT_EQ(meshes, expected);
}

TEST_F(MeshSystemTest, AnObjectBackFromItsPoolTakesTheSystemsStateNow) {
    KyPointer<MPS> system = MakeMeshes(8, 1, 4);
    // The master must be a mesh, since the property and effect states are read from the clone
    // through KyMesh. It is replaced before the first clone is made.
    system->SetMasterParticle(0, new KyMesh());
    system->Update(0.0f);
    Emit(system, 0);
    system->CompleteAddingParticles(false);
    auto* object = KyDynamicCast<KyMesh>(system->GetParticleObject(0));
    ASSERT_NE(object, nullptr);
    // A state the object picked up while its particle lived.
    KyPointer<KyPropertyState> stale = new KyPropertyState();
    object->PushPropertiesDown(stale);
    object->PushEffectsDown(new KyDynamicEffectState());
    ASSERT_EQ(object->GetPropertyState(), stale.Get());
    system->RemoveParticle(0);
    ASSERT_EQ(system->GetPoolCount(0), 1u);
    Emit(system, 0);
    // Proves that the object was reused. A fresh clone would lack the old state anyway and make
    // the checks below meaningless.
    ASSERT_EQ(system->GetParticleObject(0), object);
    // The system has no state of its own yet: a default one, no effects.
    EXPECT_NE(object->GetPropertyState(), nullptr);
    EXPECT_NE(object->GetPropertyState(), stale.Get());
    EXPECT_EQ(object->GetEffectState(), nullptr);
}

}  // namespace
