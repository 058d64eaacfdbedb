// The older particle classes as read from files of each version: the
// modifier list's order, particle records and rotation speeds by version,
// the mesh data's generation values, the rotation modifier and emitters by
// version, the mesh-update modifier's order, the air field's unit copy,
// records read whole with the float rule, damaged counts, a saved copy
// that reads back equal, and the loaders the library registers, which also
// rebuild an object in place.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/legacy/KyPSysControllers.h"
#include "engine/particles/legacy/KyPSysLegacy.h"
#include "engine/particles/system/KyParticleLibrary.h"
#include "engine/particles/tests/ParticleTestSupport.h"
#include "tools/kyf/KyfLegacy.h"
#include "tools/particlegen/LegacyRecords.h"

namespace particletest {
namespace {

using particlegen::kLegacyNull;
constexpr uint32_t kKeep = 0x1403000A;  // 20.3.0.10: loaded, never converted

// An older file built record by record; objects are taken from the kept
// object table, so nothing a post-load function does hides them.
struct LegacyFile {
    kyf::FileBytes file;
    explicit LegacyFile(uint32_t version) {
        file.version = version;
        file.line = particlegen::LegacyFileLine(version);
        file.strings = {"first", "second", "third", "fourth"};
    }
    uint16_t ClassOf(const std::string& name) {
        for (size_t i = 0; i < file.classes.size(); ++i)
            if (file.classes[i] == name) return static_cast<uint16_t>(i);
        file.classes.push_back(name);
        return static_cast<uint16_t>(file.classes.size() - 1);
    }
    uint32_t Add(const std::string& className, const kyf::FieldWriter& record) {
        file.objects.push_back({ClassOf(className), record.Get()});
        return static_cast<uint32_t>(file.objects.size() - 1);
    }
    kyf::FieldWriter Writer() const { return file.Writer(); }
    particlegen::LegacyName Name(uint32_t index) const {
        return {index, file.strings[index]};
    }
    // A plain modifier (position: no fields of its own).
    uint32_t Position(uint32_t name, uint32_t order) {
        kyf::FieldWriter out = Writer();
        particlegen::PutLegacyModifier(out, file.version, Name(name), order, kLegacyNull);
        return Add("KyPSysPositionModifier", out);
    }
    uint32_t Data(uint16_t vertices, bool angles, bool speeds) {
        kyf::FieldWriter out = Writer();
        particlegen::PutLegacyPSysData(out, file.version, vertices, angles, speeds);
        return Add("KyPSysData", out);
    }
    uint32_t System(uint32_t data, const std::vector<uint32_t>& modifiers) {
        kyf::FieldWriter out = Writer();
        particlegen::PutLegacySystem(out, file.version, kLegacyNull, "", data, true, modifiers);
        return Add("KyParticleSystem", out);
    }
};

class LegacyTest : public ParticleTest {
protected:
    // Converted systems hold tasks of the libraries: gone before they stop.
    void TearDown() override {
        m_owned.reset();
        ParticleTest::TearDown();
    }
    // Loads with the object table kept; false when the stream refused it.
    bool Load(LegacyFile& legacy, uint32_t top = 0) {
        legacy.file.topObjects = {top};
        const std::vector<uint8_t> bytes = legacy.file.Build();
        m_stream.SetKeepObjectTable(true);
        return m_stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    template <class T>
    T* Object(uint32_t index) {
        return KyDynamicCast<T>(m_stream.GetLoadedObject(index));
    }
    std::unique_ptr<KyStream> m_owned = std::make_unique<KyStream>();
    KyStream& m_stream = *m_owned;
};

TEST_F(LegacyTest, ModifiersAreHeldByOrderWithTiesInFileOrder) {
    LegacyFile legacy(kKeep);
    const uint32_t a = legacy.Position(0, 3), b = legacy.Position(1, 1), c = legacy.Position(2, 1),
                   d = legacy.Position(3, 2);
    const uint32_t data = legacy.Data(4, false, false);
    const uint32_t system = legacy.System(data, {a, b, kLegacyNull, c, d});
    ASSERT_TRUE(Load(legacy, system)) << m_stream.GetLastErrorMessage();
    auto* s = Object<KyParticleSystem>(system);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetModifierCount(), 4u) << "the null link is passed over";
    const char* expected[] = {"second", "third", "fourth", "first"};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(static_cast<const char*>(s->GetModifierAt(i)->m_kName), expected[i]);
        EXPECT_EQ(s->GetModifierAt(i)->m_pkTarget, s);
    }
}

TEST_F(LegacyTest, RotationSpeedsByVersion) {
    struct Case {
        uint32_t version;
        bool angles, storedSpeeds;
        bool hasSpeeds;
        float speed;
    };
    const Case cases[] = {
        {0x14000001, true, false, true, 0.0f},   // 20.0.0.1 with angles: zeros
        {0x14000001, false, false, false, 0.0f}, // 20.0.0.1 without: none
        {0x14000002, true, false, false, 0.0f},  // 20.0.0.2, the byte 0: none
        {0x14000002, true, true, true, 0.5f},    // 20.0.0.2, stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " angles " << c.angles);
        LegacyFile legacy(c.version);
        const uint32_t data = legacy.Data(3, c.angles, c.storedSpeeds);
        ASSERT_TRUE(Load(legacy, data)) << m_stream.GetLastErrorMessage();
        auto* d = Object<KyPSysData>(data);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_bHasRotationSpeeds, c.hasSpeeds);
        ASSERT_EQ(d->m_kRotationSpeeds.size(), c.hasSpeeds ? 3u : 0u);
        for (float speed : d->m_kRotationSpeeds) EXPECT_EQ(speed, c.speed);
        ASSERT_EQ(d->m_kParticles.size(), 3u);
        EXPECT_EQ(d->m_kParticles[2].m_kVelocity, (KyPoint3{2, 0, 1}));
        EXPECT_EQ(d->m_kParticles[2].m_usGeneration, 2u);
    }
}

// The record's fields add up to 40 bytes with the dropped vector and 28
// without; each particle also has its 12-byte position in the geometry
// data.
TEST_F(LegacyTest, ParticleRecordsCarryTheDroppedVectorBeforeTenThreeFive) {
    for (const auto& [version, bytes] : {std::pair{0x0A020000u, 40u + 12}, std::pair{0x0A030005u, 28u + 12}}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        // The record sizes: one particle's data and the same with two.
        uint32_t sizes[2] = {};
        for (uint16_t count : {1, 2}) {
            kyf::FieldWriter out = LegacyFile(version).Writer();
            particlegen::PutLegacyPSysData(out, version, count, false, false);
            sizes[count - 1] = static_cast<uint32_t>(out.Get().size());
        }
        EXPECT_EQ(sizes[1] - sizes[0], bytes);
        LegacyFile legacy(version);
        const uint32_t data = legacy.Data(2, false, false);
        ASSERT_TRUE(Load(legacy, data)) << m_stream.GetLastErrorMessage();
        auto* d = Object<KyPSysData>(data);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->m_kParticles.size(), 2u);
        EXPECT_EQ(d->m_kParticles[1].m_fAge, 1.0f) << "the dropped vector is passed";
        EXPECT_EQ(d->m_kParticles[1].m_fLifeSpan, 2.0f);
    }
}

// Records of 10.3.0.5 on are read whole; the stream's float rule then holds
// for their float fields, and the generation and code beside them stay as
// stored even when their bytes look like an infinity.
TEST_F(LegacyTest, ParticleRecordsReadWholeKeepTheFloatRuleForTheirFloatsOnly) {
    struct Case {
        const char* name;
        float velocity, age, lifeSpan;
        uint16_t generation, code;
        float loadedVelocity, loadedAge, loadedLifeSpan;
    };
    const Case cases[] = {
        {"no numbers and infinities", -INFINITY, NAN, INFINITY, 1, 0, -FLT_MAX, 0.0f, FLT_MAX},
        {"a generation and code that look like an infinity", 1.5f, 0.25f, 2.0f, 0xFFFF, 0x7F80, 1.5f, 0.25f, 2.0f},
        {"plain values", -3.0f, FLT_MAX, 0.5f, 7, 9, -3.0f, FLT_MAX, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LegacyFile legacy(kKeep);
        kyf::FieldWriter out = legacy.Writer();
        particlegen::PutLegacyPSysData(out, kKeep, 3, false, false);
        // The second of three records, before the speeds byte and the two counts.
        kyf::FieldWriter record = legacy.Writer();
        record.F32(c.velocity).F32(0).F32(1).F32(c.age).F32(c.lifeSpan).F32(0).U16(c.generation).U16(c.code);
        ASSERT_EQ(record.Get().size(), 28u);
        std::copy(record.Get().begin(), record.Get().end(), out.Get().end() - 5 - 2 * 28);
        const uint32_t data = legacy.Add("KyPSysData", out);
        ASSERT_TRUE(Load(legacy, data)) << m_stream.GetLastErrorMessage();
        auto* d = Object<KyPSysData>(data);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->m_kParticles.size(), 3u);
        const auto& p = d->m_kParticles[1];
        EXPECT_EQ(p.m_kVelocity, (KyPoint3{c.loadedVelocity, 0, 1}));
        EXPECT_EQ(p.m_fAge, c.loadedAge);
        EXPECT_EQ(p.m_fLifeSpan, c.loadedLifeSpan);
        EXPECT_EQ(p.m_usGeneration, c.generation);
        EXPECT_EQ(p.m_usCode, c.code);
        EXPECT_EQ(d->m_kParticles[2].m_kVelocity, (KyPoint3{2, 0, 1})) << "the next record is in place";
    }
}

TEST_F(LegacyTest, MeshDataPassesOneValuePerGenerationBeforeItsLink) {
    LegacyFile legacy(kKeep);
    kyf::FieldWriter out = legacy.Writer();
    particlegen::PutLegacyPSysData(out, kKeep, 2, false, false);
    const size_t before = out.Get().size();
    particlegen::PutLegacyMeshPSysData(out, 3, 16, true, 0);
    EXPECT_EQ(out.Get().size() - before, 4u + 1 + 4 + 12 + 4);
    kyf::FieldWriter node = legacy.Writer();
    kyf::PutObjectNET(node, kLegacyNull, {}, kLegacyNull);
    kyf::PutAVObject(node, 0, 0.0f, {});
    kyf::PutNode(node, {}, {});
    const uint32_t meshes = legacy.Add("KyNode", node);
    const uint32_t data = legacy.Add("KyMeshPSysData", out);
    ASSERT_EQ(meshes, 0u);
    ASSERT_TRUE(Load(legacy, data)) << m_stream.GetLastErrorMessage();
    auto* d = Object<KyMeshPSysData>(data);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_uiNumGenerations, 3u);
    EXPECT_EQ(d->m_uiDefaultPoolSize, 16u);
    EXPECT_TRUE(d->m_bFillPoolsOnLoad);
    EXPECT_EQ(d->m_spParticleMeshes.Get(), Object<KyNode>(meshes));
}

TEST_F(LegacyTest, TheRotationModifierReadsItsLaterFieldsFromTwentyZeroZeroTwo) {
    for (uint32_t version : {0x14000001u, 0x14000002u}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        const bool later = version >= 0x14000002;
        LegacyFile legacy(version);
        kyf::FieldWriter out = legacy.Writer();
        particlegen::PutLegacyModifier(out, version, legacy.Name(0), 1, kLegacyNull);
        particlegen::PutLegacyRotation(out, version, {});
        const uint32_t rotation = legacy.Add("KyPSysRotationModifier", out);
        ASSERT_TRUE(Load(legacy, rotation)) << m_stream.GetLastErrorMessage();
        auto* r = Object<KyPSysRotationModifier>(rotation);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->m_fInitialRotSpeed, 1.0f);
        EXPECT_EQ(r->m_fInitialRotSpeedVar, later ? 0.25f : 0.0f);
        EXPECT_EQ(r->m_fInitialRotAngle, later ? 0.5f : 0.0f);
        EXPECT_EQ(r->m_fInitialRotAngleVar, later ? 0.125f : 0.0f);
        EXPECT_EQ(r->m_bRandomRotSpeedSign, later);
        EXPECT_FALSE(r->m_bRandomInitialAxis);
        EXPECT_EQ(r->m_kInitialAxis, (KyPoint3{0, 0, 1}));
    }
}

TEST_F(LegacyTest, AnOlderRotationModifierSetsItsSystemsSpeeds) {
    const uint32_t version = 0x14000001;
    LegacyFile legacy(version);
    kyf::FieldWriter out = legacy.Writer();
    particlegen::PutLegacyModifier(out, version, legacy.Name(0), 1, kLegacyNull);
    particlegen::PutLegacyRotation(out, version, {});
    const uint32_t rotation = legacy.Add("KyPSysRotationModifier", out);
    const uint32_t data = legacy.Data(3, true, false);
    const uint32_t system = legacy.System(data, {rotation});
    ASSERT_TRUE(Load(legacy, system)) << m_stream.GetLastErrorMessage();
    auto* d = Object<KyPSysData>(data);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->m_kRotationSpeeds.size(), 3u);
    for (float speed : d->m_kRotationSpeeds) EXPECT_EQ(speed, 1.0f);
}

TEST_F(LegacyTest, EmittersReadRadiusVarFromTenThreeZeroTwo) {
    for (uint32_t version : {0x0A030001u, 0x0A030002u}) {
        SCOPED_TRACE(testing::Message() << std::hex << version);
        LegacyFile legacy(version);
        kyf::FieldWriter out = legacy.Writer();
        particlegen::PutLegacyModifier(out, version, legacy.Name(0), 1, kLegacyNull);
        particlegen::PutLegacyEmitter(out, version, {});
        out.U32(kLegacyNull).F32(1.0f).F32(2.0f).F32(3.0f);  // no object; the box
        const uint32_t box = legacy.Add("KyPSysBoxEmitter", out);
        ASSERT_TRUE(Load(legacy, box)) << m_stream.GetLastErrorMessage();
        auto* e = Object<KyPSysBoxEmitter>(box);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(static_cast<const char*>(e->m_kName), "first") << "the inline name";
        EXPECT_EQ(e->m_fRadiusVar, version >= 0x0A030002 ? 0.05f : 0.0f);
        EXPECT_EQ(e->m_fLifeSpan, 1.5f);
        EXPECT_EQ(e->m_kInitialColor, (KyColorA{1.0f, 0.5f, 0.0f, 1.0f}));
        EXPECT_EQ(e->m_fDepth, 3.0f);
        EXPECT_EQ(e->m_pkEmitterObject, nullptr);
    }
}

TEST_F(LegacyTest, TheMeshUpdateModifierSortsAtSixThousandFiveHundred) {
    LegacyFile legacy(kKeep);
    kyf::FieldWriter out = legacy.Writer();
    particlegen::PutLegacyModifier(out, kKeep, legacy.Name(0), 5, kLegacyNull);
    out.U32(0);  // no meshes
    const uint32_t update = legacy.Add("KyPSysMeshUpdateModifier", out);
    const uint32_t position = legacy.Position(1, 100);
    const uint32_t data = legacy.Data(2, false, false);
    const uint32_t system = legacy.System(data, {update, position});
    ASSERT_TRUE(Load(legacy, system)) << m_stream.GetLastErrorMessage();
    auto* s = Object<KyParticleSystem>(system);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetModifierCount(), 2u);
    EXPECT_EQ(s->GetModifierAt(1)->m_uiOrder, 6500u);
    EXPECT_TRUE(KyDynamicCast<KyPSysMeshUpdateModifier>(s->GetModifierAt(1)) != nullptr);
}

TEST_F(LegacyTest, AnAirFieldKeepsAZeroDirectionAndGetsAUnitCopyAlongX) {
    struct Case {
        KyPoint3 direction, unit;
    };
    const Case cases[] = {{{0, 0, 0}, {1, 0, 0}}, {{0, 2, 0}, {0, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction.y);
        LegacyFile legacy(kKeep);
        kyf::FieldWriter out = legacy.Writer();
        particlegen::PutLegacyModifier(out, kKeep, legacy.Name(0), 1, kLegacyNull);
        out.U32(kLegacyNull).F32(1).F32(0).U8(0).F32(0);  // the field part
        out.F32(c.direction.x).F32(c.direction.y).F32(c.direction.z);
        out.F32(0.5f).F32(0.25f).U8(1).U8(1).U8(1).F32(0.3f);
        const uint32_t air = legacy.Add("KyPSysAirFieldModifier", out);
        ASSERT_TRUE(Load(legacy, air)) << m_stream.GetLastErrorMessage();
        auto* a = Object<KyPSysAirFieldModifier>(air);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->m_kDirection, c.direction);
        EXPECT_EQ(a->m_kUnitDirection, c.unit);
        EXPECT_EQ(a->m_fSpread, 0.3f);
    }
}

TEST_F(LegacyTest, CountsPastTheBytesLeftRefuseTheFile) {
    struct Case {
        const char* what;
        std::string className;
        std::vector<uint8_t> tail;  // after the modifier part
    };
    const Case cases[] = {
        {"mesh list", "KyPSysMeshUpdateModifier", {0xFF, 0xFF, 0xFF, 0x0F}},
        {"mesh data generations", "KyMeshPSysData", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LegacyFile legacy(kKeep);
        kyf::FieldWriter out = legacy.Writer();
        if (c.className == "KyMeshPSysData") {
            particlegen::PutLegacyPSysData(out, kKeep, 2, false, false);
            out.U32(0).U8(0).U32(0x40000000);  // a billion generations
        } else {
            particlegen::PutLegacyModifier(out, kKeep, legacy.Name(0), 1, kLegacyNull);
            out.Raw(c.tail.data(), c.tail.size());
        }
        const uint32_t object = legacy.Add(c.className, out);
        EXPECT_FALSE(Load(legacy, object));
        EXPECT_EQ(m_stream.GetLastError(), KyStream::kErrorDamaged);
    }
}

// An emitter, gravity, drag, bomb, field, age-death modifier and two
// colliders, each naming `object` where it names a scene object, and the
// age-death modifier and the colliders `spawn` (the system's or not).
void AddPartsNaming(KyParticleSystem& system, KyAVObject* object, KyPSysSpawnModifier* spawn) {
    auto* emitter = new KyPSysBoxEmitter();
    emitter->m_pkEmitterObject = object;
    system.AddModifier(emitter);
    auto* gravity = new KyPSysGravityModifier();
    gravity->m_pkGravityObject = object;
    system.AddModifier(gravity);
    auto* drag = new KyPSysDragModifier();
    drag->m_pkDragObject = object;
    system.AddModifier(drag);
    auto* bomb = new KyPSysBombModifier();
    bomb->m_pkBombObject = object;
    system.AddModifier(bomb);
    auto* field = new KyPSysGravityFieldModifier();
    field->m_pkFieldObject = object;
    system.AddModifier(field);
    auto* death = new KyPSysAgeDeathModifier();
    death->m_bSpawnOnDeath = spawn != nullptr;
    death->m_pkSpawnModifier = spawn;
    system.AddModifier(death);
    auto* colliders = new KyPSysColliderManager();
    auto* plane = new KyPSysPlanarCollider();
    plane->m_pkColliderObject = object;
    auto* sphere = new KyPSysSphericalCollider();
    sphere->m_pkColliderObject = object;
    for (KyPSysCollider* collider :
         {static_cast<KyPSysCollider*>(plane), static_cast<KyPSysCollider*>(sphere)}) {
        collider->m_pkSpawnModifier = spawn;
        collider->m_pkParent = colliders;
    }
    plane->m_spNext = sphere;
    colliders->m_spFirstCollider = plane;
    system.AddModifier(colliders);
}

// The parts of an older system point at scene objects without holding
// them, and such an object is often the node that holds the system (a field
// about its own emitter): two such trees compare by whether each part has
// its object, not by comparing the node, the system and the part again
// without end.
TEST_F(LegacyTest, PartsPointingAtTheirSystemsNodeCompareByPresence) {
    auto tree = [](bool withObjects) {
        KyPointer<KyNode> node = new KyNode();
        KyPointer<KyParticleSystem> system = new KyParticleSystem();
        node->AttachChild(system);
        AddPartsNaming(*system, withObjects ? node.Get() : nullptr, nullptr);
        return node;
    };
    const KyPointer<KyNode> first = tree(true);
    EXPECT_TRUE(first->IsEqual(tree(true)));
    EXPECT_FALSE(first->IsEqual(tree(false)));
    EXPECT_TRUE(tree(false)->IsEqual(tree(false)));
}

// An older system in a tree under a root whose parts name a node and a
// spawn modifier (AddPartsNaming); saved with the two as further top-level
// objects. When `orphan`,
// the node hangs in no tree, the spawn modifier is none of the system's, and
// their entries are taken out of the file's top-level list.
std::vector<uint8_t> OlderSceneNamingOthers(bool orphan) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyParticleSystem> system = new KyParticleSystem();
    root->AttachChild(system);
    KyPointer<KyNode> target = new KyNode();
    KyPointer<KyPSysSpawnModifier> spawn = new KyPSysSpawnModifier();
    if (!orphan) {
        root->AttachChild(target);
        system->AddModifier(spawn);
    }
    AddPartsNaming(*system, target, spawn);
    return SaveTopObjects({root, target, spawn}, orphan);
}

// As the current classes' parts do, the older ones let go of what nothing of
// the file's trees holds: kept, a spawn modifier was freed with the stream's
// table, and a saved file lost it, so the file read back differed from the
// one saved.
TEST_F(LegacyTest, OlderPartsLetGoOfWhatNoneOfTheFilesTreesHolds) {
    for (const bool orphan : {false, true}) {
        SCOPED_TRACE(orphan ? "outside the trees" : "in the tree");
        const std::vector<uint8_t> bytes = OlderSceneNamingOthers(orphan);
        ASSERT_FALSE(bytes.empty());
        KyPointer<KyNode> root;
        {
            KyStream stream;
            ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())))
                << stream.GetLastErrorMessage();
            ASSERT_EQ(stream.GetObjectCount(), orphan ? 1u : 3u);
            root = KyDynamicCast<KyNode>(stream.GetObjectAt(0));
        }
        ASSERT_TRUE(root);
        auto* system = KyDynamicCast<KyParticleSystem>(root->GetAt(0));
        ASSERT_NE(system, nullptr);
        const KyAVObject* node = orphan ? nullptr : root->GetAt(1);
        const KyPSysSpawnModifier* spawn = nullptr;
        for (uint32_t i = 0; i < system->GetModifierCount(); ++i)
            if (auto* held = KyDynamicCast<KyPSysSpawnModifier>(system->GetModifierAt(i)))
                spawn = held;
        EXPECT_EQ(spawn == nullptr, orphan);
        uint32_t checked = 0;
        for (uint32_t i = 0; i < system->GetModifierCount(); ++i) {
            KyPSysModifier* modifier = system->GetModifierAt(i);
            if (auto* emitter = KyDynamicCast<KyPSysBoxEmitter>(modifier)) {
                EXPECT_EQ(emitter->m_pkEmitterObject, node);
            } else if (auto* gravity = KyDynamicCast<KyPSysGravityModifier>(modifier)) {
                EXPECT_EQ(gravity->m_pkGravityObject, node);
            } else if (auto* drag = KyDynamicCast<KyPSysDragModifier>(modifier)) {
                EXPECT_EQ(drag->m_pkDragObject, node);
            } else if (auto* bomb = KyDynamicCast<KyPSysBombModifier>(modifier)) {
                EXPECT_EQ(bomb->m_pkBombObject, node);
            } else if (auto* field = KyDynamicCast<KyPSysFieldModifier>(modifier)) {
                EXPECT_EQ(field->m_pkFieldObject, node);
            } else if (auto* death = KyDynamicCast<KyPSysAgeDeathModifier>(modifier)) {
                EXPECT_EQ(death->m_pkSpawnModifier, spawn);
            } else if (auto* colliders = KyDynamicCast<KyPSysColliderManager>(modifier)) {
                auto* plane =
                    KyDynamicCast<KyPSysPlanarCollider>(colliders->m_spFirstCollider.Get());
                ASSERT_NE(plane, nullptr);
                auto* sphere = KyDynamicCast<KyPSysSphericalCollider>(plane->m_spNext.Get());
                ASSERT_NE(sphere, nullptr);
                EXPECT_EQ(plane->m_pkColliderObject, node);
                EXPECT_EQ(sphere->m_pkColliderObject, node);
                EXPECT_EQ(plane->m_pkSpawnModifier, spawn);
                EXPECT_EQ(sphere->m_pkSpawnModifier, spawn);
            } else {
                continue;
            }
            ++checked;
        }
        EXPECT_EQ(checked, 7u);
        // Saved and read back, the tree is the one saved.
        std::string reason;
        const KyPointer<KyObject> again = SavedAndReadBack(root, &reason);
        ASSERT_TRUE(again) << reason;
        EXPECT_TRUE(root->IsEqual(again));
    }
}

// An older modifier that is a top-level object of its own, in no system,
// lets go of a node as a system's modifiers do: kept, the node went with
// the stream's table, and the file read back without it.
TEST_F(LegacyTest, AnOlderModifierAtTheTopLetsGoOfWhatNoneOfTheFilesTreesHolds) {
    for (const bool orphan : {false, true}) {
        SCOPED_TRACE(orphan ? "outside the trees" : "at the top");
        KyPointer<KyNode> target = new KyNode();
        KyPointer<KyPSysBombModifier> bomb = new KyPSysBombModifier();
        bomb->m_kName = KyFixedString("bomb");
        bomb->m_pkBombObject = target;
        const std::vector<uint8_t> bytes = SaveTopObjects({bomb, target}, orphan);
        ASSERT_FALSE(bytes.empty());
        KyPointer<KyPSysBombModifier> loaded;
        KyPointer<KyObject> node;
        {
            KyStream stream;
            ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())))
                << stream.GetLastErrorMessage();
            ASSERT_EQ(stream.GetObjectCount(), orphan ? 1u : 2u);
            loaded = KyDynamicCast<KyPSysBombModifier>(stream.GetObjectAt(0));
            if (!orphan) node = stream.GetObjectAt(1);
        }
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->m_pkBombObject, node.Get());
        std::string reason;
        const KyPointer<KyObject> again = SavedAndReadBack(loaded, &reason);
        ASSERT_TRUE(again) << reason;
        if (orphan) {
            EXPECT_TRUE(loaded->IsEqual(again));
        }
    }
}

// An older collider that is a top-level object of its own, in no collider
// manager, lets go along its chain of what none of the file's trees holds,
// as a manager's colliders do: kept, its node and spawn modifier went with
// the stream's table, and a save stored no link for them, so the file read
// back different.
TEST_F(LegacyTest, AnOlderColliderAtTheTopLetsGoOfWhatNoneOfTheFilesTreesHolds) {
    for (const bool orphan : {false, true}) {
        SCOPED_TRACE(orphan ? "outside the trees" : "in the tree");
        // A root over a node and an older system that holds the spawn
        // modifier; its entry is taken out of the top-level list when `orphan`.
        KyPointer<KyNode> root = new KyNode();
        KyPointer<KyNode> target = new KyNode();
        root->AttachChild(target);
        KyPointer<KyParticleSystem> system = new KyParticleSystem();
        root->AttachChild(system);
        KyPointer<KyPSysSpawnModifier> spawn = new KyPSysSpawnModifier();
        system->AddModifier(spawn);
        KyPointer<KyPSysPlanarCollider> plane = new KyPSysPlanarCollider();
        KyPointer<KyPSysSphericalCollider> sphere = new KyPSysSphericalCollider();
        plane->m_pkColliderObject = target;
        sphere->m_pkColliderObject = target;
        plane->m_pkSpawnModifier = spawn;
        sphere->m_pkSpawnModifier = spawn;
        plane->m_spNext = sphere.Get();
        const std::vector<uint8_t> bytes = SaveTopObjects({plane, root}, orphan);
        ASSERT_FALSE(bytes.empty());

        KyStream stream;
        ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())))
            << stream.GetLastErrorMessage();
        ASSERT_EQ(stream.GetObjectCount(), orphan ? 1u : 2u);
        auto* first = KyDynamicCast<KyPSysPlanarCollider>(stream.GetObjectAt(0));
        ASSERT_NE(first, nullptr);
        auto* next = KyDynamicCast<KyPSysSphericalCollider>(first->m_spNext.Get());
        ASSERT_NE(next, nullptr);
        const KyAVObject* node = nullptr;
        const KyPSysModifier* held = nullptr;
        if (!orphan) {
            auto* loadedRoot = KyDynamicCast<KyNode>(stream.GetObjectAt(1));
            ASSERT_NE(loadedRoot, nullptr);
            node = loadedRoot->GetAt(0);
            auto* loadedSystem = KyDynamicCast<KyParticleSystem>(loadedRoot->GetAt(1));
            ASSERT_NE(loadedSystem, nullptr);
            held = loadedSystem->GetModifierAt(0);
            ASSERT_NE(KyDynamicCast<KyPSysSpawnModifier>(held), nullptr);
        }
        EXPECT_EQ(first->m_pkColliderObject, node);
        EXPECT_EQ(next->m_pkColliderObject, node);
        EXPECT_EQ(first->m_pkSpawnModifier, held);
        EXPECT_EQ(next->m_pkSpawnModifier, held);

        // The load's top-level objects saved read back equal.
        ExpectTopObjectsReadBackEqual(stream);
    }
}

// A controller of an older system's chain that is also a top-level object
// of its own, the system in none of the file's trees, loses its target with
// the rest of the chain after it: kept, the target was the system only the
// stream's table held (freed with it), a save stored no target, and the file
// read back different. The chain from the controller on stays as the file
// put it.
TEST_F(LegacyTest, AnOlderControllerAtTheTopLetsGoOfASystemNoneOfTheFilesTreesHolds) {
    for (const bool keepTable : {true, false}) {
        SCOPED_TRACE(keepTable ? "the table kept" : "the table let go");
        KyPointer<KyParticleSystem> system = new KyParticleSystem();
        KyPointer<KyPSysPositionModifier> modifier = new KyPSysPositionModifier();
        modifier->m_kName = KyFixedString("wind");
        system->AddModifier(modifier);
        // Chained in this order, each set as its target prepending itself.
        KyPointer<KyPSysUpdateCtlr> update = new KyPSysUpdateCtlr();
        KyPointer<KyPSysFieldMagnitudeCtlr> magnitude = new KyPSysFieldMagnitudeCtlr();
        KyPointer<KyPSysResetOnLoopCtlr> reset = new KyPSysResetOnLoopCtlr();
        magnitude->SetModifierName(KyFixedString("wind"));
        update->SetTarget(system);
        magnitude->SetTarget(system);
        reset->SetTarget(system);
        ASSERT_EQ(magnitude->GetModifier(), modifier.Get());
        const std::vector<uint8_t> bytes = SaveTopObjects({magnitude, system}, true);
        system->RemoveAllControllers();
        ASSERT_FALSE(bytes.empty());

        KyStream stream;
        stream.SetKeepObjectTable(keepTable);
        ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())))
            << stream.GetLastErrorMessage();
        ASSERT_EQ(stream.GetObjectCount(), 1u);
        auto* first = KyDynamicCast<KyPSysFieldMagnitudeCtlr>(stream.GetObjectAt(0));
        ASSERT_NE(first, nullptr);
        auto* next = KyDynamicCast<KyPSysUpdateCtlr>(first->GetNext());
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->GetNext(), nullptr);
        EXPECT_EQ(first->GetTarget(), nullptr);
        EXPECT_EQ(first->GetModifier(), nullptr);
        EXPECT_EQ(next->GetTarget(), nullptr);

        std::string reason;
        const KyPointer<KyObject> again = SavedAndReadBack(first, &reason);
        ASSERT_TRUE(again) << reason;
        EXPECT_TRUE(first->IsEqual(again));
    }
}

TEST_F(LegacyTest, ASavedSystemReadsBackEqual) {
    const uint32_t version = 0x14000001;
    LegacyFile legacy(version);
    kyf::FieldWriter out = legacy.Writer();
    particlegen::PutLegacyModifier(out, version, legacy.Name(0), 1, kLegacyNull);
    particlegen::PutLegacyRotation(out, version, {});
    const uint32_t rotation = legacy.Add("KyPSysRotationModifier", out);
    const uint32_t position = legacy.Position(1, 2);
    const uint32_t data = legacy.Data(3, true, false);
    const uint32_t system = legacy.System(data, {position, rotation});
    ASSERT_TRUE(Load(legacy, system)) << m_stream.GetLastErrorMessage();
    KyPointer<KyParticleSystem> loaded(Object<KyParticleSystem>(system));
    ASSERT_TRUE(loaded);
    std::string reason;
    const KyPointer<KyObject> read = SavedAndReadBack(loaded, &reason);
    ASSERT_TRUE(read) << reason;
    auto* again = KyDynamicCast<KyParticleSystem>(read.Get());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(loaded->IsEqual(again));
    EXPECT_TRUE(again->GetPSysData()->m_bHasRotationSpeeds);
}

// The one modifier of the system that is the root's first child, when it is
// a mesh emitter; else null.
KyPSysMeshEmitter* OnlyMeshEmitterUnder(const KyObject* root) {
    const auto* node = KyDynamicCast<KyNode>(root);
    if (node == nullptr) return nullptr;
    const auto* system = KyDynamicCast<KyParticleSystem>(node->GetAt(0));
    if (system == nullptr || system->GetModifierCount() != 1) return nullptr;
    return KyDynamicCast<KyPSysMeshEmitter>(system->GetModifierAt(0));
}

// An older mesh emitter holds its meshes and saves their links: it saves
// the meshes too, or a mesh that nothing else saved (one in no tree and
// named by no mesh-update modifier) was written as no link and the file
// read back with a shorter list.
TEST_F(LegacyTest, AnOlderMeshEmitterSavesTheMeshesItHolds) {
    struct Case {
        const char* name;
        bool inTree;  // the first mesh also hangs under the root
    };
    for (const Case& row :
         {Case{"held by the emitter alone", false}, Case{"one also in the tree", true}}) {
        SCOPED_TRACE(row.name);
        KyPointer<KyNode> root = new KyNode();
        KyPointer<KyParticleSystem> system = new KyParticleSystem();
        root->AttachChild(system);
        KyPointer<KyPSysMeshEmitter> emitter = new KyPSysMeshEmitter();
        emitter->m_kName = KyFixedString("shapes");
        for (const char* name : {"first", "second"}) {
            KyPointer<KyNode> mesh = new KyNode();
            mesh->SetName(KyFixedString(name));
            emitter->m_kMeshes.emplace_back(mesh.Get());
        }
        if (row.inTree) root->AttachChild(KyDynamicCast<KyNode>(emitter->m_kMeshes[0].Get()));
        system->AddModifier(emitter);

        std::string reason;
        const KyPointer<KyObject> read = SavedAndReadBack(root, &reason);
        ASSERT_TRUE(read) << reason;
        auto* again = KyDynamicCast<KyNode>(read.Get());
        ASSERT_NE(again, nullptr);
        const KyPSysMeshEmitter* loaded = OnlyMeshEmitterUnder(again);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->m_kMeshes.size(), 2u);
        EXPECT_STREQ(KyDynamicCast<KyNode>(loaded->m_kMeshes[0].Get())->GetName().GetText(),
                     "first");
        EXPECT_STREQ(KyDynamicCast<KyNode>(loaded->m_kMeshes[1].Get())->GetName().GetText(),
                     "second");
        if (row.inTree) {
            EXPECT_EQ(loaded->m_kMeshes[0].Get(), again->GetAt(1));
        }
        EXPECT_TRUE(root->IsEqual(again));
    }
}

// A damaged file may give an older mesh emitter a mesh that leads back to
// its own system (the system itself, or the root that holds it). The
// emitter holds its meshes, so the system held itself and outlived every
// reference of the game. The load lets go of that link as of a mesh-update
// mesh that holds the system; the emitter's other mesh stays.
TEST_F(LegacyTest, AnOlderMeshEmitterLetsGoOfAMeshThatHoldsItsSystem) {
    for (const bool namesRoot : {true, false}) {
        SCOPED_TRACE(namesRoot ? "the root" : "the system");
        std::vector<uint8_t> bytes;
        {
            KyPointer<KyNode> root = new KyNode();
            KyPointer<KyParticleSystem> system = new KyParticleSystem();
            root->AttachChild(system);
            KyPointer<KyPSysMeshEmitter> emitter = new KyPSysMeshEmitter();
            KyPointer<KyNode> shape = new KyNode();
            shape->SetName(KyFixedString("shape"));
            emitter->m_kMeshes.emplace_back(shape.Get());
            emitter->m_kMeshes.emplace_back(namesRoot ? static_cast<KyObject*>(root.Get())
                                                      : static_cast<KyObject*>(system.Get()));
            system->AddModifier(emitter);
            bytes = SaveTopObjects({root}, false);
            // The objects made here are let go of.
            emitter->m_kMeshes.clear();
        }
        ASSERT_FALSE(bytes.empty());
        KyStream stream;
        ASSERT_TRUE(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())))
            << stream.GetLastErrorMessage();
        KyObject* root = stream.GetObjectAt(0);
        const KyPSysMeshEmitter* emitter = OnlyMeshEmitterUnder(root);
        ASSERT_NE(emitter, nullptr);
        ASSERT_EQ(emitter->m_kMeshes.size(), 1u);
        auto* shape = KyDynamicCast<KyNode>(emitter->m_kMeshes[0].Get());
        ASSERT_NE(shape, nullptr);
        EXPECT_STREQ(shape->GetName().GetText(), "shape");

        std::string reason;
        const KyPointer<KyObject> again = SavedAndReadBack(root, &reason);
        ASSERT_TRUE(again) << reason;
        EXPECT_TRUE(root->IsEqual(again));
    }
}

TEST_F(LegacyTest, AModifierControllerFindsItsModifierByNameOrFailsTheTargetTest) {
    KyPointer<KyParticleSystem> system(new KyParticleSystem());
    KyPointer<KyPSysPositionModifier> modifier(new KyPSysPositionModifier());
    modifier->m_kName = KyFixedString("wind");
    system->AddModifier(modifier);
    struct Case {
        const char* name;
        bool found;
    };
    for (const Case& c : {Case{"wind", true}, Case{"calm", false}}) {
        SCOPED_TRACE(c.name);
        KyPointer<KyPSysFieldMagnitudeCtlr> ctlr(new KyPSysFieldMagnitudeCtlr());
        ctlr->SetModifierName(KyFixedString(c.name));
        ctlr->SetTarget(system);
        EXPECT_EQ(ctlr->GetModifier(), c.found ? modifier.Get() : nullptr);
        EXPECT_EQ(ctlr->InterpTargetIsCorrectType(system), c.found);
        ctlr->SetTarget(nullptr);
    }
}

TEST_F(LegacyTest, OfTwoUpdateControllersTheOneSetLastEndsTheChain) {
    KyPointer<KyParticleSystem> system(new KyParticleSystem());
    KyPointer<KyPSysUpdateCtlr> first(new KyPSysUpdateCtlr()), second(new KyPSysUpdateCtlr());
    KyPointer<KyPSysResetOnLoopCtlr> other(new KyPSysResetOnLoopCtlr());
    first->SetTarget(system);
    other->SetTarget(system);  // prepends: before the first
    second->SetTarget(system);
    std::vector<KyTimeController*> chain;
    for (KyTimeController* c = system->GetControllers(); c != nullptr; c = c->GetNext()) chain.push_back(c);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], other.Get());
    EXPECT_EQ(chain[1], first.Get());
    EXPECT_EQ(chain[2], second.Get());
    for (KyTimeController* c : chain) EXPECT_EQ(c->GetTarget(), system.Get());
    system->RemoveAllControllers();
}

TEST_F(LegacyTest, EmitterControllerDataReadsItsKeysAndRefusesACountPastTheBytes) {
    struct Case {
        const char* what;
        uint32_t count;
        uint32_t written;
        bool loads;
    };
    for (const Case& c : {Case{"two keys", 2, 2, true}, Case{"none", 0, 0, true}, Case{"past", 1u << 28, 1, false}}) {
        SCOPED_TRACE(c.what);
        LegacyFile legacy(kKeep);
        kyf::FieldWriter out = legacy.Writer();
        out.U32(c.count);
        if (c.count > 0) out.U32(1);  // linear
        for (uint32_t k = 0; k < c.written; ++k) out.F32(float(k)).F32(10.0f * k);
        out.U32(0);  // no activity keys
        const uint32_t data = legacy.Add("KyPSysEmitterCtlrData", out);
        ASSERT_EQ(Load(legacy, data), c.loads) << m_stream.GetLastErrorMessage();
        if (!c.loads) continue;
        auto* d = Object<KyPSysEmitterCtlrData>(data);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_kBirthRateKeys.m_uiNumKeys, c.count);
        EXPECT_EQ(d->m_kEmitterActiveKeys.m_uiNumKeys, 0u);
    }
}

TEST_F(LegacyTest, TheLibraryRegistersTheOlderClassesAndRemovesThemAtShutdown) {
    uint32_t currentCount = 0;
    const char* const* current = KyParticleLibrary::GetClassNames(currentCount);
    ASSERT_EQ(currentCount, 54u);
    EXPECT_STREQ(current[0], "KyPSAlignedQuadGenerator");
    EXPECT_STREQ(current[6], "KyPSPlanarCollider");
    EXPECT_STREQ(current[53], "KyPSSimulatorMeshAlignStep");
    uint32_t count = 0;
    const char* const* names = KyParticleLibrary::GetLegacyClassNames(count);
    ASSERT_EQ(count, 51u);
    EXPECT_STREQ(names[0], "KyMeshParticleSystem");
    EXPECT_STREQ(names[17], "KyPSysEmitterCtlr");
    EXPECT_STREQ(names[50], "KyPSysVortexFieldModifier");
    for (uint32_t i = 0; i < count; ++i) EXPECT_NE(KyStream::GetLoader(names[i]), nullptr) << names[i];
    KyParticleLibrary::Shutdown();
    EXPECT_EQ(KyStream::GetLoader("KyPSysData"), nullptr);
    EXPECT_EQ(KyStream::GetLoader("KyPSParticleSystem"), nullptr);
    KyParticleLibrary::Init();
    KyParticleLibrary::Init();
    EXPECT_NE(KyStream::GetLoader("KyPSysData"), nullptr);
    EXPECT_NE(KyStream::GetLoader("KyPSParticleSystem"), nullptr);
}

// A loader asked to rebuild an object in place keeps the storage and the
// count, so the references held across it stay valid, and gives fresh
// members: the ones it held are released.
TEST_F(LegacyTest, AnInPlaceRequestRebuildsTheObjectTheReferencesHold) {
    KyPointer<KyNode> meshes(new KyNode());
    KyPointer<KyMeshPSysData> data(new KyMeshPSysData());
    KyPointer<KyObject> second(data.Get());
    data->m_spParticleMeshes = meshes;
    data->m_uiNumGenerations = 3;
    data->m_kParticles.resize(4);
    ASSERT_EQ(meshes->GetRefCount(), 2u);
    KyMeshPSysData* const address = data.Get();

    EXPECT_EQ(KyStream::RebuildInPlace(data.Get()), address);
    EXPECT_EQ(data.Get(), address);
    EXPECT_EQ(data->GetRefCount(), 2u);
    EXPECT_TRUE(data->IsExactKindOf(&KyMeshPSysData::ms_RTTI));
    EXPECT_EQ(data->m_spParticleMeshes.Get(), nullptr);
    EXPECT_EQ(data->m_uiNumGenerations, 1u);
    EXPECT_TRUE(data->m_kParticles.empty());
    EXPECT_EQ(meshes->GetRefCount(), 1u);

    KyPointer<KyPSParticleSystem> system(new KyPSParticleSystem());
    system->SetName(KyFixedString("spark"));
    KyPSParticleSystem* const systemAddress = system.Get();
    KyRebuildRequest request(system.Get());
    KyObjectCreateFunction create = KyStream::GetLoader("KyPSParticleSystem");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create(request.arguments, kKyRebuildArgumentCount), systemAddress);
    EXPECT_EQ(system->GetRefCount(), 1u);
    EXPECT_FALSE(system->GetName().Exists());
}

// Every loader of the library: an ordinary request makes a new object of the
// loader's own class, and an in-place request answers the object it names,
// still of that class and with its count.
TEST_F(LegacyTest, EveryLoaderMakesNewObjectsAndRebuildsItsOwnInPlace) {
    std::vector<const char*> names;
    for (bool legacy : {false, true}) {
        uint32_t count = 0;
        const char* const* list = legacy ? KyParticleLibrary::GetLegacyClassNames(count)
                                         : KyParticleLibrary::GetClassNames(count);
        names.insert(names.end(), list, list + count);
    }
    ASSERT_EQ(names.size(), 105u);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        KyObjectCreateFunction create = KyStream::GetLoader(name);
        ASSERT_NE(create, nullptr);
        KyPointer<KyObject> first(create(nullptr, 0));
        ASSERT_NE(first.Get(), nullptr);
        EXPECT_STREQ(first->GetRTTI()->GetName(), name);
        const char* text[] = {"one", "two"};
        KyPointer<KyObject> other(create(text, 2));
        ASSERT_NE(other.Get(), nullptr);
        EXPECT_NE(other.Get(), first.Get());
        KyPointer<KyObject> held(first.Get());
        EXPECT_EQ(KyStream::RebuildInPlace(first.Get()), first.Get());
        EXPECT_STREQ(first->GetRTTI()->GetName(), name);
        EXPECT_EQ(first->GetRefCount(), 2u);
    }
}

// Storage of one class cannot be rebuilt as another: the loader refuses and
// the object keeps its members. A loader that knows only new objects cannot
// rebuild either; the new object it answers is released.
TEST_F(LegacyTest, AnInPlaceRequestForAnotherClassIsRefused) {
    KyPointer<KyMeshPSysData> data(new KyMeshPSysData());
    data->m_uiNumGenerations = 3;
    KyRebuildRequest request(data.Get());
    EXPECT_EQ(KyStream::GetLoader("KyPSysData")(request.arguments, kKyRebuildArgumentCount),
              nullptr);
    KyRebuildRequest none(nullptr);
    EXPECT_EQ(KyStream::GetLoader("KyPSysData")(none.arguments, kKyRebuildArgumentCount),
              nullptr);
    EXPECT_EQ(data->m_uiNumGenerations, 3u);
    EXPECT_EQ(data->GetRefCount(), 1u);

    KyPointer<KyNode> node(new KyNode());
    node->SetName(KyFixedString("kept"));
    const uint32_t live = KySharedObject::GetLiveObjectCount();
    EXPECT_EQ(KyStream::RebuildInPlace(node.Get()), nullptr);
    EXPECT_EQ(KySharedObject::GetLiveObjectCount(), live);
    EXPECT_TRUE(node->GetName().Equals("kept"));
    EXPECT_EQ(KyStream::RebuildInPlace(nullptr), nullptr);
}

}  // namespace
}  // namespace particletest
