/*
 * Brings the engine's libraries up and down around each test and builds the small systems,
 * particles and meshes the tests work on. Particles are written straight into a system's arrays:
 * Add fills one pending slot, and AddLive completes the adding once its whole list is in. Frame
 * then drives the live particles through an update and completes the modifier work due at the
 * visible point, after which a test can read the arrays. The libraries are global state, so
 * shutdown must mirror startup.
 */
#include "engine/particles/tests/ParticleTestSupport.h"

#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/particles/system/KyParticleLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tov/Strings/InternedString.h"

namespace particletest {

// If the string table fails to start, the assertion returns before the libraries are started.
// GoogleTest then skips the test body but still calls TearDown.
void ParticleTest::SetUp() {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    KyAnimationLibrary::Init();
    KyParticleLibrary::Init();
}

// The exact reverse of SetUp, so that each library goes down before those started ahead of it.
void ParticleTest::TearDown() {
    KyParticleLibrary::Shutdown();
    KyAnimationLibrary::Shutdown();
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

// Only the task system is restarted; the other libraries stay up. The callers do this while no
// scene of theirs is alive.
void ParticleTest::UseWorkers(uint32_t workers) {
    KySluicewayLibrary::Shutdown();
    KySluicewayLibrary::InitWithWorkers(workers);
}

// The constructor takes nextSpawnTimes before colors and rotations, this function after them. All
// three are bools, so a swapped pair would still compile.
KyPointer<KyPSParticleSystem> MakeBare(uint32_t capacity, bool colors, bool rotations, bool nextSpawnTimes) {
    return KyPointer<KyPSParticleSystem>(new KyPSParticleSystem(nullptr, capacity, KyPSAlignMethod::kCamera,
                                                                KyPoint3(), KyPSAlignMethod::kCamera, KyPoint3(),
                                                                nextSpawnTimes, colors, rotations, false, false,
                                                                true, nullptr));
}

uint32_t Add(KyPSParticleSystem* system, const Particle& p) {
    const uint32_t i = system->AddParticle();
    // Without a slot there is nothing to write to; the invalid index would run past the arrays.
    if (i == KyPSParticleSystem::kInvalidIndex) return i;
    system->GetPositions()[i] = p.position;
    system->GetVelocities()[i] = p.velocity;
    system->GetAges()[i] = p.age;
    system->GetLifeSpans()[i] = p.lifeSpan;
    system->GetLastUpdateTimes()[i] = p.lastUpdate;
    system->GetFlags()[i] = p.flags;
    system->GetInitialSizes()[i] = p.initialSize;
    system->GetSizes()[i] = p.size;
    // Colours and rotations are optional arrays, so each is written only where the system has it.
    if (system->GetColors() != nullptr) system->GetColors()[i] = 0xFFFFFFFF;
    if (system->HasRotations()) {
        system->GetRotationInitialAngles()[i] = 0.0f;
        system->GetRotationAngles()[i] = 0.0f;
        system->GetRotationSpeeds()[i] = 0.0f;
    }
    return i;
}

void AddLive(KyPSParticleSystem* system, const std::vector<Particle>& particles) {
    // The index from Add is ignored, so a particle that gets no slot is left out without a sign.
    // Keep the list within the capacity.
    for (const Particle& p : particles) Add(system, p);
    system->CompleteAddingParticles(false);
}

void Frame(KyPSParticleSystem* system, float time) {
    system->Update(time);
    system->CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_VISIBLE, nullptr, nullptr});
}

// Bit 0 of the index is x and bit 1 is y, so corner 2 is (0, 1, 0). The triangle 0, 1, 2 runs
// counterclockwise seen from +z, which agrees with the normals of MakeMesh.
const KyPoint3 kCorners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};

KyPointer<KyMesh> MakeMesh(const std::vector<uint16_t>& indices, bool normals, uint32_t type) {
    using E = KyDataStreamElement;
    using S = KyDataStream;
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetPrimitiveType(type);
    constexpr uint8_t kAccess = S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ;
    mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 4, kAccess, S::USAGE_VERTEX,
                    kCorners, true);
    if (normals) {
        const KyPoint3 up[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh->AddStream(KySemantic::Normal(), 0, E::F_FLOAT32_3, 4, kAccess, S::USAGE_VERTEX, up,
                        true);
    }
    if (!indices.empty())
        mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1,
                        static_cast<uint32_t>(indices.size()), kAccess, S::USAGE_INDEX,
                        indices.data(), true);
    mesh->Update(0.0f);
    return mesh;
}

// A failed ASSERT here returns from this helper only; the calling test goes on.
void ExpectTopObjectsReadBackEqual(const KyStream& stream) {
    std::vector<KyObject*> objects;
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i) objects.push_back(stream.GetObjectAt(i));
    const std::vector<uint8_t> bytes = SaveTopObjects(objects, false);
    ASSERT_FALSE(bytes.empty());
    KyStream again;
    ASSERT_TRUE(again.Load(bytes.data(), static_cast<uint32_t>(bytes.size())))
        << again.GetLastErrorMessage();
    ASSERT_EQ(again.GetObjectCount(), stream.GetObjectCount());
    for (uint32_t i = 0; i < again.GetObjectCount(); ++i) {
        const KyObject* mine = stream.GetObjectAt(i);
        const KyObject* theirs = again.GetObjectAt(i);
        // A null entry must be null in both streams. Once this holds, testing one side is enough
        // before comparing the two objects.
        ASSERT_EQ(mine == nullptr, theirs == nullptr);
        if (mine != nullptr) {
            EXPECT_TRUE(mine->IsEqual(theirs)) << i;
        }
    }
}

}  // namespace particletest
