// Older particle systems after a load: converted at 20.3.0.9 and left at
// 20.3.0.10, the converted system after its siblings, emitters, forces,
// colliders sharing one spawner, colour keys, controllers rebuilt, mesh
// masters, a system at the top of the file, channels and key counts, a
// damaged file, a converted system that plays, controllers whose part did
// not convert, and a controller manager of the older system or naming it.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/keys/KyColorData.h"
#include "engine/animation/keys/KyColorKey.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/particles/colliders/KyPSColliders.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/controllers/KyPSEmitParticlesCtlr.h"
#include "engine/particles/controllers/KyPSParticleCtlrs.h"
#include "engine/particles/core/KyPSMeshEmitter.h"
#include "engine/particles/core/KyPSMeshParticleSystem.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/forces/KyPSForces.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "engine/particles/legacy/KyPSysConversion.h"
#include "engine/particles/legacy/KyPSysLegacy.h"
#include "engine/particles/system/KyParticleLibrary.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "tools/particlegen/LegacyRecords.h"

namespace particletest {
namespace {

class LegacyConversionTest : public ParticleTest {
protected:
    void TearDown() override {
        m_owned.reset();
        ParticleTest::TearDown();
    }
    bool Load(const particlegen::LegacyFountain& fountain) {
        const kyf::Bytes bytes = particlegen::LegacyFountainFile(fountain);
        return m_stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    KyNode* Root() { return KyDynamicCast<KyNode>(m_stream.GetObjectAt(0)); }
    // The root's last child.
    KyPSParticleSystem* Converted() {
        KyNode* root = Root();
        if (root == nullptr || root->GetArrayCount() == 0) return nullptr;
        return KyDynamicCast<KyPSParticleSystem>(root->GetAt(root->GetArrayCount() - 1));
    }
    // The load's top-level objects save a file whose load gives equal ones,
    // as the fuzzing harness asks of every file.
    void ExpectReadsBackEqual() { ExpectTopObjectsReadBackEqual(m_stream); }
    // The fountain's controller manager where the fountain put it: the
    // second top-level object, or the first controller of the ground's
    // chain; null when it is not there.
    KyControllerManager* FountainManager(particlegen::LegacyFountain::ManagerPlace place) {
        if (place == particlegen::LegacyFountain::ManagerPlace::kTopLevel) {
            if (m_stream.GetObjectCount() != 2) return nullptr;
            return KyDynamicCast<KyControllerManager>(m_stream.GetObjectAt(1));
        }
        KyNode* root = Root();
        KyAVObject* ground =
            root != nullptr ? root->GetObjectByName(KyFixedString("ground")) : nullptr;
        return ground != nullptr ? KyDynamicCast<KyControllerManager>(ground->GetControllers())
                                 : nullptr;
    }
    std::unique_ptr<KyStream> m_owned = std::make_unique<KyStream>();
    KyStream& m_stream = *m_owned;
};

template <class T>
T* StepOf(KyPSParticleSystem* system) {
    return static_cast<T*>(system->GetSimulator()->GetStepByType(&T::ms_RTTI));
}

TEST_F(LegacyConversionTest, TwentyThreeZeroNineConvertsAndTwentyThreeZeroTenStays) {
    for (uint32_t version : {0x14030009u, 0x1403000Au}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        particlegen::LegacyFountain fountain;
        fountain.version = version;
        ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
        KyNode* root = Root();
        ASSERT_NE(root, nullptr);
        uint32_t legacy = 0, current = 0;
        KyAVObject* last = nullptr;
        for (uint32_t i = 0; i < root->GetArrayCount(); ++i) {
            KyAVObject* child = root->GetAt(i);
            if (child == nullptr) continue;
            last = child;
            if (KyDynamicCast<KyParticleSystem>(child) != nullptr) ++legacy;
            if (KyDynamicCast<KyPSParticleSystem>(child) != nullptr) ++current;
        }
        if (version < 0x1403000A) {
            EXPECT_EQ(legacy, 0u);
            EXPECT_EQ(current, 1u);
            EXPECT_EQ(last, Converted()) << "after its former sibling";
            EXPECT_TRUE(Converted()->GetLegacyEmission());
            EXPECT_STREQ(static_cast<const char*>(Converted()->GetName()), "water");
        } else {
            EXPECT_EQ(legacy, 1u);
            EXPECT_EQ(current, 0u);
        }
    }
}

TEST_F(LegacyConversionTest, SeveralSystemsOfOneFileEachConvertInTheirOrder) {
    particlegen::LegacyFountain fountain;
    fountain.systems = 3;
    ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
    KyNode* root = Root();
    ASSERT_NE(root, nullptr);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < root->GetArrayCount(); ++i) {
        KyAVObject* child = root->GetAt(i);
        if (child == nullptr) continue;
        EXPECT_EQ(KyDynamicCast<KyParticleSystem>(child), nullptr);
        auto* system = KyDynamicCast<KyPSParticleSystem>(child);
        if (system == nullptr) continue;
        names.emplace_back(static_cast<const char*>(system->GetName()));
        SCOPED_TRACE(names.back());
        EXPECT_EQ(system->GetEmitterCount(), 3u);
        // Each keeps its own chain, which drives it and not the first system.
        uint32_t controllers = 0;
        for (KyTimeController* c = system->GetControllers(); c != nullptr; c = c->GetNext(), ++controllers)
            EXPECT_EQ(c->GetTarget(), system);
        EXPECT_EQ(controllers, 8u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"water", "water2", "water3"}));
}

TEST_F(LegacyConversionTest, EmittersTakeTheirValuesAndTheRotationModifiers) {
    ASSERT_TRUE(Load({})) << m_stream.GetLastErrorMessage();
    KyPSParticleSystem* system = Converted();
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->GetEmitterCount(), 3u);
    const char* names[] = {"box", "sphere", "cylinder"};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        KyPSEmitter* e = system->GetEmitterAt(i);
        EXPECT_STREQ(static_cast<const char*>(e->GetName()), names[i]);
        EXPECT_EQ(e->m_fSpeed, 5.0f);
        EXPECT_EQ(e->m_fSize, 0.06f);
        EXPECT_EQ(e->m_fSizeVar, 0.01f);
        EXPECT_EQ(e->m_fSpeedFlipRatio, 0.0f);
        EXPECT_EQ(e->m_fRotSpeed, 1.0f);
        EXPECT_EQ(e->m_fRotAngle, 0.5f);
        EXPECT_TRUE(e->m_bRandomRotSpeedSign);
        EXPECT_FALSE(e->m_bRandomRotAxis);
        EXPECT_EQ(e->m_kRotAxis, (KyPoint3{0, 0, 1}));
        EXPECT_EQ(e->m_kColor, (KyRGBA{255, 127, 0, 255}));
    }
    EXPECT_NE(KyDynamicCast<KyPSBoxEmitter>(system->GetEmitterAt(0)), nullptr);
    EXPECT_NE(KyDynamicCast<KyPSCylinderEmitter>(system->GetEmitterAt(2)), nullptr);
}

TEST_F(LegacyConversionTest, ChannelsAreClampedBeforeTheyBecomeBytes) {
    struct Case {
        float channel;
        uint8_t byte;
    };
    const Case cases[] = {{1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {1.5f, 255}, {-0.5f, 0}, {NAN, 0}, {0.999f, 254}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(ConvertLegacyChannel(c.channel), c.byte);
    }
}

TEST_F(LegacyConversionTest, ForcesFollowTheListAndEnumerationsOutOfRangeBecomeZero) {
    ASSERT_TRUE(Load({})) << m_stream.GetLastErrorMessage();
    KyPSParticleSystem* system = Converted();
    ASSERT_NE(system, nullptr);
    auto* forces = StepOf<KyPSSimulatorForcesStep>(system);
    ASSERT_EQ(forces->GetForceCount(), 9u);
    const char* names[] = {"gravity", "drag", "bomb", "air", "dragfield", "pull", "radial", "turbulence", "vortex"};
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(static_cast<const char*>(forces->GetForceAt(i)->GetName()), names[i]);
    }
    auto* gravity = KyDynamicCast<KyPSGravityForce>(forces->GetForceAt(0));
    ASSERT_NE(gravity, nullptr);
    EXPECT_EQ(gravity->GetBlock().forceType, 0) << "type 7 is planar";
    EXPECT_EQ(gravity->GetStrength(), 6.0f);
    EXPECT_NE(KyDynamicCast<KyPSVortexFieldForce>(forces->GetForceAt(8)), nullptr);
}

TEST_F(LegacyConversionTest, CollidersAndTheDeathShareOneSpawner) {
    ASSERT_TRUE(Load({})) << m_stream.GetLastErrorMessage();
    KyPSParticleSystem* system = Converted();
    ASSERT_NE(system, nullptr);
    auto* colliders = StepOf<KyPSSimulatorCollidersStep>(system);
    ASSERT_EQ(colliders->GetColliderCount(), 2u);
    EXPECT_NE(KyDynamicCast<KyPSPlanarCollider>(colliders->GetColliderAt(0)), nullptr);
    EXPECT_NE(KyDynamicCast<KyPSSphericalCollider>(colliders->GetColliderAt(1)), nullptr);
    KyPSSpawner* spawner = colliders->GetColliderAt(0)->GetSpawner();
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(colliders->GetColliderAt(1)->GetSpawner(), spawner);
    EXPECT_EQ(system->GetDeathSpawner(), spawner);
    for (uint32_t i = 0; i < system->GetSpawnerCount(); ++i) EXPECT_EQ(system->GetSpawnerAt(i), spawner);
}

TEST_F(LegacyConversionTest, KeysAtTwoTenthsAndEightTenthsBecomeFour) {
    ASSERT_TRUE(Load({})) << m_stream.GetLastErrorMessage();
    KyPSParticleSystem* system = Converted();
    ASSERT_NE(system, nullptr);
    auto* general = StepOf<KyPSSimulatorGeneralStep>(system);
    ASSERT_EQ(general->GetParameters().numColorKeys, 4u);
    const KyPSColorKey* keys = general->GetColorKeys();
    const float times[] = {0.0f, 0.2f, 0.8f, 1.0f};
    const KyRGBA first{255, 127, 0, 255}, second{51, 102, 255, 127};
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(keys[k].time, times[k]);
        EXPECT_EQ(keys[k].color, k < 2 ? first : second);
    }
    EXPECT_EQ(general->GetParameters().growTime, 0.1f);
    EXPECT_EQ(general->GetParameters().shrinkTime, 0.3f);
}

TEST_F(LegacyConversionTest, ThreeHundredColourKeysKeepTheFirstAndTheClosingOne) {
    struct Case {
        uint32_t keys;
        float first, last;
        uint32_t entries;
    };
    const Case cases[] = {{300, 0.1f, 0.9f, 255}, {254, 0.1f, 0.9f, 255}, {2, 0.0f, 1.0f, 2}, {253, 0.1f, 0.9f, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        auto* keys = new KyColorKeyLinear[c.keys];
        for (uint32_t k = 0; k < c.keys; ++k) {
            keys[k].m_time = c.first + (c.last - c.first) * k / (c.keys - 1);
            keys[k].m_color = KyColorA{1, 0, 0, 1};
        }
        KyPointer<KyColorData> data(new KyColorData());
        data->SetKeys(keys, c.keys, KyAnimationKey::KEY_LINEAR);
        const std::vector<KyPSColorKey> out = ConvertLegacyColorKeys(*data);
        ASSERT_EQ(out.size(), c.entries);
        EXPECT_EQ(out.front().time, 0.0f);
        EXPECT_EQ(out.back().time, 1.0f);
        for (size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i - 1].time, out[i].time);
    }
}

TEST_F(LegacyConversionTest, TheControllerChainIsRebuiltInPlace) {
    ASSERT_TRUE(Load({})) << m_stream.GetLastErrorMessage();
    KyPSParticleSystem* system = Converted();
    ASSERT_NE(system, nullptr);
    std::vector<std::string> classes;
    std::vector<KyTimeController*> chain;
    for (KyTimeController* c = system->GetControllers(); c != nullptr; c = c->GetNext()) {
        classes.push_back(c->GetRTTI()->GetName());
        chain.push_back(c);
        EXPECT_EQ(c->GetTarget(), system);
    }
    const std::vector<std::string> expected = {
        "KyPSEmitParticlesCtlr", "KyPSEmitterRotSpeedCtlr", "KyPSEmitterRotSpeedCtlr", "KyPSEmitterRotSpeedCtlr",
        "KyPSFieldMagnitudeCtlr", "KyPSForceActiveCtlr",    "KyPSResetOnLoopCtlr",     "KyTransformController"};
    ASSERT_EQ(classes, expected);
    const char* emitters[] = {"box", "sphere", "cylinder"};
    for (uint32_t j = 0; j < 3; ++j) {
        auto* speed = static_cast<KyPSEmitterCtlr*>(chain[1 + j]);
        EXPECT_STREQ(static_cast<const char*>(speed->GetEmitterName()), emitters[j]);
        EXPECT_EQ(speed->GetInterpolator(0), static_cast<KyInterpController*>(chain[1])->GetInterpolator(0))
            << "one shared interpolator";
    }
    EXPECT_NE(static_cast<KyInterpController*>(chain[1])->GetInterpolator(0), nullptr);
    EXPECT_TRUE(chain[0]->IsActive());
}

TEST_F(LegacyConversionTest, ASystemAtTheTopReplacesItsEntry) {
    particlegen::LegacyFountain fountain;
    fountain.systemAtTop = true;
    ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
    EXPECT_NE(KyDynamicCast<KyPSParticleSystem>(m_stream.GetObjectAt(0)), nullptr);
    EXPECT_NE(KyDynamicCast<KyNode>(m_stream.GetObjectAt(1)), nullptr);
}

TEST_F(LegacyConversionTest, AMeshSystemsMastersAreTheConvertedShapes) {
    particlegen::LegacyFountain fountain;
    fountain.meshSystem = true;
    ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
    auto* system = KyDynamicCast<KyPSMeshParticleSystem>(Converted());
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->GetNumGenerations(), 3u) << "the mesh-update modifier's count, not the data's 2";
    for (uint16_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        EXPECT_NE(KyDynamicCast<KyMesh>(system->GetMasterParticle(g)), nullptr);
    }
    ASSERT_EQ(system->GetEmitterCount(), 1u);
    auto* mesh = KyDynamicCast<KyPSMeshEmitter>(system->GetEmitterAt(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetEmissionSource(), 0u) << "9 is out of range";
    EXPECT_EQ(mesh->GetVelocitySource(), 1u);
}

TEST_F(LegacyConversionTest, OlderVersionsWithInlineNamesConvertAlike) {
    for (uint32_t version : {0x14000002u, 0x0A030002u}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        particlegen::LegacyFountain fountain;
        fountain.version = version;
        ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
        KyPSParticleSystem* system = Converted();
        ASSERT_NE(system, nullptr);
        ASSERT_EQ(system->GetEmitterCount(), 3u);
        EXPECT_STREQ(static_cast<const char*>(system->GetEmitterAt(1)->GetName()), "sphere");
        // Before 20.0.0.2 the rotation modifier holds its speed alone.
        EXPECT_EQ(system->GetEmitterAt(0)->m_fRotAngle, version >= 0x14000002 ? 0.5f : 0.0f);
        EXPECT_EQ(system->GetEmitterAt(0)->m_fRotSpeed, 1.0f);
    }
}

TEST_F(LegacyConversionTest, TheFuzzSeedsLoad) {
    for (const kyf::Bytes& bytes : particlegen::LegacyParticleSeedFiles()) {
        KyStream stream;
        EXPECT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size()))) << stream.GetLastErrorMessage();
    }
}

TEST_F(LegacyConversionTest, AMeshSystemWithoutMeshUpdateTakesTheDatasGenerationsAndSimulatesWithoutObjects) {
    particlegen::LegacyFountain fountain;
    fountain.meshSystem = true;
    fountain.meshUpdate = false;
    ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
    auto* system = KyDynamicCast<KyPSMeshParticleSystem>(Converted());
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->GetNumGenerations(), 2u);
    for (uint16_t g = 0; g < 2; ++g) EXPECT_EQ(system->GetMasterParticle(g), nullptr);
    for (uint32_t f = 1; f <= 30; ++f) Frame(system, f / 60.0f);
    for (uint32_t i = 0; i < system->GetNumParticles(); ++i) EXPECT_EQ(system->GetParticleObject(i), nullptr);
}

// What a load made (converted or left older) saves a file that reads back
// equal, as the fuzzing harness asks of every file.
TEST_F(LegacyConversionTest, WhatTheLoadMadeSavesAndReadsBackEqual) {
    struct Case {
        const char* what;
        uint32_t version;
        bool meshSystem, systemAtTop;
    };
    const Case cases[] = {{"converted", 0x14030009, false, false},
                          {"kept", 0x1403000A, false, false},
                          {"mesh system", 0x14030009, true, false},
                          {"at the top", 0x14030009, false, true},
                          {"inline names", 0x14000002, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        particlegen::LegacyFountain fountain;
        fountain.version = c.version;
        fountain.meshSystem = c.meshSystem;
        fountain.systemAtTop = c.systemAtTop;
        ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
        ExpectReadsBackEqual();
    }
}

// A controller whose current class finds no part of its name and class
// in the converted system (the emitter controller naming the rotation
// modifier, the field-magnitude controller naming gravity, which is no
// field, the rotation controller made for an emitter without a name) holds
// no interpolator after the conversion, as a load of the converted file
// leaves it: the file reads back equal to what it was saved from.
TEST_F(LegacyConversionTest, AControllerWhosePartDidNotConvertKeepsNoInterpolator) {
    struct Case {
        const char* emitterModifier;
        const char* magnitudeModifier;
        bool unnamedBox;
        uint32_t place;  // in the converted chain
        const char* className;
    };
    const Case cases[] = {{"spin", "", false, 0, "KyPSEmitParticlesCtlr"},
                          {"", "gravity", false, 4, "KyPSFieldMagnitudeCtlr"},
                          {"", "", true, 1, "KyPSEmitterRotSpeedCtlr"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        particlegen::LegacyFountain fountain;
        fountain.emitterControllerModifier = c.emitterModifier;
        fountain.magnitudeControllerModifier = c.magnitudeModifier;
        fountain.unnamedBox = c.unnamedBox;
        ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
        KyPSParticleSystem* system = Converted();
        ASSERT_NE(system, nullptr);
        KyTimeController* controller = system->GetControllers();
        for (uint32_t i = 0; i < c.place && controller != nullptr; ++i)
            controller = controller->GetNext();
        ASSERT_NE(controller, nullptr);
        ASSERT_STREQ(controller->GetRTTI()->GetName(), c.className);
        EXPECT_EQ(static_cast<KyInterpController*>(controller)->GetInterpolator(0), nullptr);
        ExpectReadsBackEqual();
    }
}

// The older data's pool size enters the mesh system as a load of the saved
// system would read it: never above the capacity (16 here).
TEST_F(LegacyConversionTest, AMeshSystemsPoolSizeIsKeptWithinTheCapacity) {
    struct Case {
        uint32_t stored, converted;
    };
    const Case cases[] = {{8, 8}, {16, 16}, {16648, 16}, {0xFFFFFFFF, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        particlegen::LegacyFountain fountain;
        fountain.meshSystem = true;
        fountain.capacity = 16;
        fountain.poolSize = c.stored;
        ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
        auto* system = KyDynamicCast<KyPSMeshParticleSystem>(Converted());
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->GetPoolSize(), c.converted);
        ExpectReadsBackEqual();
    }
}

// A damaged file may give a mesh master the older system's controllers (from
// any place of its chain) as its own. The older system is replaced and
// freed after the load, so they keep no target, as a load of the saved file
// gives them: nothing points at the freed system, and the file reads back
// equal.
TEST_F(LegacyConversionTest, OlderControllersOnAMeshMasterKeepNoTarget) {
    for (int32_t from : {0, 1, 5}) {
        SCOPED_TRACE(from);
        particlegen::LegacyFountain fountain;
        fountain.meshSystem = true;
        fountain.shapeControllers = from;
        ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
        auto* system = KyDynamicCast<KyPSMeshParticleSystem>(Converted());
        ASSERT_NE(system, nullptr);
        KyAVObject* master = system->GetMasterParticle(2);
        ASSERT_NE(master, nullptr);
        ASSERT_NE(master->GetControllers(), nullptr);
        for (KyTimeController* k = master->GetControllers(); k != nullptr; k = k->GetNext())
            EXPECT_EQ(k->GetTarget(), nullptr) << k->GetRTTI()->GetName();
        ExpectReadsBackEqual();
    }
}

// A damaged older file may name the root that holds a mesh system among
// its prototypes (the mesh-update modifier's meshes, the data's particle
// meshes). Converted, the root became a master of the system it holds, and
// comparing, cloning or filling a pool from it never ended. The load passes
// over that link as over a link to nothing: the masters are the three
// shapes, the root still holds the system, and the file reads back equal.
TEST_F(LegacyConversionTest, AMeshUpdateMeshThatHoldsItsSystemBecomesNoMaster) {
    particlegen::LegacyFountain fountain;
    fountain.meshSystem = true;
    fountain.prototypesNameRoot = true;
    ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
    auto* system = KyDynamicCast<KyPSMeshParticleSystem>(Converted());
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->GetNumGenerations(), 3u);
    for (uint16_t g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        EXPECT_NE(KyDynamicCast<KyMesh>(system->GetMasterParticle(g)), nullptr);
    }
    ExpectReadsBackEqual();
}

// The same file at 20.3.0.10 keeps its older system, which held its own
// tree through both prototypes: comparing it never ended. Its data lets go
// of the particle meshes and its mesh-update modifier lists the shapes
// alone.
TEST_F(LegacyConversionTest, AKeptOlderSystemLetsGoOfPrototypesThatHoldIt) {
    particlegen::LegacyFountain fountain;
    fountain.version = 0x1403000A;
    fountain.meshSystem = true;
    fountain.prototypesNameRoot = true;
    ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
    ASSERT_NE(Root(), nullptr);
    auto* system = KyDynamicCast<KyMeshParticleSystem>(Root()->GetAt(0));
    ASSERT_NE(system, nullptr);
    auto* data = KyDynamicCast<KyMeshPSysData>(system->GetModelData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_spParticleMeshes, nullptr);
    const KyPSysMeshUpdateModifier* update = nullptr;
    for (uint32_t i = 0; i < system->GetModifierCount() && update == nullptr; ++i)
        update = KyDynamicCast<KyPSysMeshUpdateModifier>(system->GetModifierAt(i));
    ASSERT_NE(update, nullptr);
    ASSERT_EQ(update->m_kMeshes.size(), 3u);
    for (const KyPointer<KyObject>& mesh : update->m_kMeshes) EXPECT_NE(mesh.Get(), Root());
    ExpectReadsBackEqual();
}

// A controller manager whose target is the older system, placed by a file
// in another node's chain or at the top of the file, outlives the system.
// It loses that target, and its palette the system as its scene and entry,
// as a load of the saved file builds it: nothing is left pointing at the
// freed system, and the file reads back equal.
TEST_F(LegacyConversionTest, AManagerOfTheOlderSystemKeepsNoTargetAndItsPaletteNoSystem) {
    using Place = particlegen::LegacyFountain::ManagerPlace;
    struct Case {
        const char* what;
        Place place;
    };
    const Case cases[] = {{"in the ground's chain", Place::kGroundChain},
                          {"at the top", Place::kTopLevel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        particlegen::LegacyFountain fountain;
        fountain.systemManager = c.place;
        ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
        ASSERT_NE(Converted(), nullptr);
        KyControllerManager* manager = FountainManager(c.place);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetTarget(), nullptr);
        auto* palette = KyDynamicCast<KyDefaultAVObjectPalette>(manager->GetPalette());
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->GetScene(), nullptr);
        EXPECT_EQ(palette->GetCount(), 0u);
        EXPECT_EQ(palette->GetAVObject("water"), nullptr);
        ExpectReadsBackEqual();
    }
}

// A controller manager of another node whose palette names the older
// system (as its only entry, with that node or no scene) keeps its target
// and scene, and its palette loses the system, as a load of the saved file
// builds it: nothing is left pointing at the freed system, and the file
// reads back equal.
TEST_F(LegacyConversionTest, AManagerOfAnotherNodeKeepsItsTargetAndItsPaletteNoSystem) {
    using Place = particlegen::LegacyFountain::ManagerPlace;
    using Target = particlegen::LegacyFountain::ManagerTarget;
    struct Case {
        const char* what;
        Place place;
        Target target;
    };
    const Case cases[] = {
        {"in the ground's chain, the ground its scene", Place::kGroundChain, Target::kGround},
        {"at the top, the ground its scene", Place::kTopLevel, Target::kGround},
        {"in the ground's chain, no scene", Place::kGroundChain, Target::kGroundWithoutScene},
        {"at the top, no scene", Place::kTopLevel, Target::kGroundWithoutScene}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        particlegen::LegacyFountain fountain;
        fountain.systemManager = c.place;
        fountain.systemManagerTarget = c.target;
        ASSERT_TRUE(Load(fountain)) << m_stream.GetLastErrorMessage();
        ASSERT_NE(Converted(), nullptr);
        KyAVObject* ground = Root()->GetObjectByName(KyFixedString("ground"));
        ASSERT_NE(ground, nullptr);
        KyControllerManager* manager = FountainManager(c.place);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetTarget(), ground);
        auto* palette = KyDynamicCast<KyDefaultAVObjectPalette>(manager->GetPalette());
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->GetScene(), c.target == Target::kGround ? ground : nullptr);
        EXPECT_EQ(palette->GetCount(), 0u);
        ExpectReadsBackEqual();
    }
}

TEST_F(LegacyConversionTest, AfterShutdownNoConversionRuns) {
    KyParticleLibrary::Shutdown();
    // The older classes alone loadable again: the file reads, and nothing
    // turns its system into a current one.
    uint32_t count = 0;
    const char* const* names = KyParticleLibrary::GetLegacyClassNames(count);
    std::vector<KyObjectCreateFunction> functions;
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(KyStream::GetLoader(names[i]), nullptr) << names[i];
    KyParticleLibrary::Init();
    for (uint32_t i = 0; i < count; ++i) functions.push_back(KyStream::GetLoader(names[i]));
    KyParticleLibrary::Shutdown();
    for (uint32_t i = 0; i < count; ++i) KyStream::RegisterLoader(names[i], functions[i]);
    const bool loaded = Load({});
    for (uint32_t i = 0; i < count; ++i) KyStream::UnregisterLoader(names[i]);
    KyParticleLibrary::Init();
    ASSERT_TRUE(loaded) << m_stream.GetLastErrorMessage();
    KyNode* root = Root();
    ASSERT_NE(root, nullptr);
    for (uint32_t i = 0; i < root->GetArrayCount(); ++i)
        EXPECT_EQ(KyDynamicCast<KyPSParticleSystem>(root->GetAt(i)), nullptr);
}

TEST_F(LegacyConversionTest, ACutFileIsRefusedAndNothingConverts) {
    const kyf::Bytes bytes = particlegen::LegacyFountainFile({});
    EXPECT_FALSE(m_stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size() * 2 / 3)));
    EXPECT_EQ(m_stream.GetObjectCount(), 0u);
}

TEST_F(LegacyConversionTest, AConvertedFountainEmitsAndItsParticlesMove) {
    ASSERT_TRUE(Load({})) << m_stream.GetLastErrorMessage();
    KyPSParticleSystem* system = Converted();
    ASSERT_NE(system, nullptr);
    uint32_t peak = 0;
    for (uint32_t f = 1; f <= 60; ++f) {
        Frame(system, f / 60.0f);
        peak = std::max(peak, system->GetNumParticles());
    }
    EXPECT_GT(peak, 0u);
}

}  // namespace
}  // namespace particletest
