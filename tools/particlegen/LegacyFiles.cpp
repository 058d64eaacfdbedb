// The older particle files and their checks.
#include "tools/particlegen/LegacyFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/particles/colliders/KyPSColliders.h"
#include "engine/particles/colliders/KyPSSimulatorCollidersStep.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/core/KyPSMeshParticleSystem.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/particles/core/KyPSSimulatorGeneralStep.h"
#include "engine/particles/forces/KyPSForces.h"
#include "engine/particles/forces/KyPSSimulatorForcesStep.h"
#include "engine/particles/legacy/KyPSysLegacy.h"
#include "tools/particlegen/LegacyRecords.h"
#include "tools/particlegen/ParticleScenes.h"
#include "tov/Math/Random.h"

namespace particlegen {

namespace {

// Writes a fixed set of older particle files and checks what the engine's loader makes of them.
// LegacyTable drives the writing, the counting and the checking alike, so a new row reaches all
// three. The checker loads each file, gathers its particle systems and picks the tests by the
// entry's version and flags. A plain fountain is held against an expectation built from the same
// description that wrote it, then kept as a scene. The two kept scenes, one per byte order, are
// finally stepped together and compared frame by frame. The files must be written before they are
// checked, since a file that does not load counts as a difference.
struct LegacyEntry {
    const char* file;
    LegacyFountain fountain;
};

// Each variant starts as a copy of the plain fountain and changes one field, so a failure in one
// row points at that field. The plain row must stay first, because HasLegacyFiles looks for the
// front entry. Exactly two rows may reach the plain fountain stage of CheckLegacyFiles, which
// plays them as a pair.
std::vector<LegacyEntry> LegacyTable() {
    LegacyFountain plain;
    LegacyFountain big = plain;
    big.bigEndian = true;
    LegacyFountain kept = plain;
    // One byte per version part: 0x14, 0x03, 0x00, 0x0A is 20.3.0.10. CheckLegacyFiles uses the
    // same number as the point from which the older system must be left alone.
    kept.version = 0x1403000A;
    LegacyFountain meshes = plain;
    meshes.meshSystem = true;
    LegacyFountain top = plain;
    top.systemAtTop = true;
    return {{"old_fountain_20309.kyf", plain},
            {"old_fountain_20309_be.kyf", big},
            {"old_fountain_20310.kyf", kept},
            {"old_meshes_20309.kyf", meshes},
            {"old_top_20309.kyf", top}};
}

template <class T>
T* StepOf(KyPSParticleSystem* system) {
    // The static_cast rests on the step being looked up by T's own type, so T must be the class
    // whose ms_RTTI names the step. A system without a simulator gives null, and callers must test
    // for it.
    KyPSSimulator* simulator = system->GetSimulator();
    return simulator != nullptr ? static_cast<T*>(simulator->GetStepByType(&T::ms_RTTI)) : nullptr;
}

// Every particle system in a tree, current and older.
void Collect(KyAVObject* object, std::vector<KyPSParticleSystem*>& current, uint32_t& older) {
    // The list holds bare pointers into the loaded tree, a parent before its children, so it must
    // not be used after the stream and its objects are gone.
    if (auto* system = KyDynamicCast<KyPSParticleSystem>(object)) current.push_back(system);
    if (KyDynamicCast<KyParticleSystem>(object) != nullptr) ++older;
    if (auto* node = KyDynamicCast<KyNode>(object))
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) Collect(node->GetAt(i), current, older);
}

// The conversion's rules, written out here on their own so that the check
// does not take the converter's word for them: a channel clamped to
// [0, 1] (NaN as 0) before it becomes a byte; a key at 0 before a first
// key after 0, then the keys, at most 255, and one at 1 after a last key
// before 1 (in place of the 255th when there is no room); a gravity force
// type other than 1 (spherical) as 0 (planar).
uint8_t ChannelByRule(float channel) {
    // NaN is the one value unequal to itself. It has to be caught before the clamp, because
    // std::max and std::min would hand it through here and converting NaN to an integer is
    // undefined.
    const float clamped = channel != channel ? 0.0f : std::min(std::max(channel, 0.0f), 1.0f);
    // The cast cuts the fraction off and does not round: 0.5 gives 127.5 and so 127, 0.2 gives 51,
    // and 1 gives 255.
    return static_cast<uint8_t>(static_cast<int32_t>(clamped * 255.0f));
}
KyRGBA ColorByRule(const float (&c)[4]) {
    return {ChannelByRule(c[0]), ChannelByRule(c[1]), ChannelByRule(c[2]), ChannelByRule(c[3])};
}
// Two keys at 0.2 and 0.8 become four, at 0, 0.2, 0.8 and 1, the outer ones repeating their
// neighbour's colour. The keys are taken to be in rising time order, as just the first and the
// last are looked at for the ends.
std::vector<KyPSColorKey> KeysByRule(const std::vector<LegacyColorKey>& keys) {
    constexpr size_t kMost = 255;
    std::vector<KyPSColorKey> out;
    if (keys.empty()) return out;
    if (keys.front().time > 0.0f) out.push_back({ColorByRule(keys.front().color), 0.0f});
    for (const LegacyColorKey& key : keys) {
        // The opening key counts towards the limit, so when one was added at most 254 of the given
        // keys follow it.
        if (out.size() == kMost) break;
        out.push_back({ColorByRule(key.color), key.time});
    }
    if (keys.back().time < 1.0f) {
        // The closing key is built before the list changes, as its colour comes from the last key
        // kept. With 300 given keys that start at 0 and end before 1, the first 255 are kept and
        // the 255th then moves to time 1 with its own colour.
        const KyPSColorKey closing{out.back().color, 1.0f};
        if (out.size() < kMost)
            out.push_back(closing);
        else
            out.back() = closing;
    }
    return out;
}

// The table a converted plain fountain must match, built from the
// fountain's description by those rules: each emitter as a current one
// (the writer's emitter fields, the rotation modifier's values), the
// forces in list order, the colour keys and the controller chain.
struct FountainExpectation {
    std::vector<std::string> emitterNames;
    // A box emitter serves as the carrier for all three kinds. Just the values of the common base
    // are compared, so the box's own dimensions play no part.
    KyPointer<KyPSEmitter> emitter;  // the values every emitter shares
    std::vector<std::string> forces;
    int32_t gravityType = 0;  // 0 planar, 1 spherical
    std::vector<KyPSColorKey> keys;
    // Controller class names from the head of the chain to its end.
    std::vector<std::string> chain;
    // The table's entries: per emitter its name and 19 values, the force
    // names and the gravity type, the shared spawner, the key count and
    // each key, the chain, the emission rule.
    uint32_t Entries() const {
        // For a fountain whose two colour keys become four this is 60 + 9 + 1 + 1 + 1 + 4 + 1 + 1
        // = 78. The 20 must move with EmitterDifferences: one name, fifteen floats, the axis, two
        // flags and the colour.
        return static_cast<uint32_t>(emitterNames.size() * 20 + forces.size() + 1 + 1 + 1 + keys.size() + 1 + 1);
    }
};

bool ExpectFountain(const LegacyFountain& f, FountainExpectation& out) {
    // The order is that in which PutFountainSystem lists the emitter modifiers;
    // FountainDifferences pairs names and emitters by place.
    out.emitterNames = {"box", "sphere", "cylinder"};
    out.emitter = new (std::nothrow) KyPSBoxEmitter();
    if (out.emitter == nullptr) return false;
    const LegacyEmitterFields from = FountainEmitterFields(f);
    // Left at its defaults on purpose of matching: the writer passes default rotation fields for
    // the "spin" modifier too.
    const LegacyRotationFields rotation;
    KyPSEmitter& e = *out.emitter;
    e.m_fSpeed = from.speed;
    e.m_fSpeedVar = from.speedVar;
    // The older emitter record has no such field, so the expected value is a plain 0.
    e.m_fSpeedFlipRatio = 0.0f;
    e.m_fDeclination = from.declination;
    e.m_fDeclinationVar = from.declinationVar;
    e.m_fPlanarAngle = from.planarAngle;
    e.m_fPlanarAngleVar = from.planarAngleVar;
    e.m_fSize = from.radius;
    e.m_fSizeVar = f.version >= 0x0A030002 ? from.radiusVar : 0.0f;
    e.m_fLifeSpan = from.lifeSpan;
    e.m_fLifeSpanVar = from.lifeSpanVar;
    e.m_fRotAngle = rotation.angle;
    e.m_fRotAngleVar = rotation.angleVar;
    e.m_fRotSpeed = rotation.speed;
    e.m_fRotSpeedVar = rotation.speedVar;
    e.m_bRandomRotSpeedSign = rotation.randomSign;
    e.m_kRotAxis = KyPoint3{rotation.axis[0], rotation.axis[1], rotation.axis[2]};
    e.m_bRandomRotAxis = rotation.randomAxis;
    e.m_kColor = ColorByRule(f.emitterColor);
    // The names PutFountainSystem gives its force modifiers, in its order. Gravity must stay
    // first, since FountainDifferences reads the gravity type from force 0.
    out.forces = {"gravity", "drag", "bomb", "air", "dragfield", "pull", "radial", "turbulence", "vortex"};
    out.gravityType = f.gravityForceType == 1 ? 1 : 0;
    out.keys = KeysByRule(FountainColorKeys(f));
    // One rotation-speed controller per emitter in the initial-rotation
    // controller's place; the update controller gone.
    out.chain = {"KyPSEmitParticlesCtlr", "KyPSEmitterRotSpeedCtlr", "KyPSEmitterRotSpeedCtlr",
                 "KyPSEmitterRotSpeedCtlr", "KyPSFieldMagnitudeCtlr", "KyPSForceActiveCtlr",
                 "KyPSResetOnLoopCtlr",     "KyTransformController"};
    return true;
}

// The emitter values the table holds; the names of those that differ.
std::vector<std::string> EmitterDifferences(const KyPSEmitter& got, const KyPSEmitter& want) {
    std::vector<std::string> out;
    const struct {
        const char* name;
        float got, want;
    } values[] = {{"speed", got.m_fSpeed, want.m_fSpeed},
                  {"speed variation", got.m_fSpeedVar, want.m_fSpeedVar},
                  {"speed flip ratio", got.m_fSpeedFlipRatio, want.m_fSpeedFlipRatio},
                  {"declination", got.m_fDeclination, want.m_fDeclination},
                  {"declination variation", got.m_fDeclinationVar, want.m_fDeclinationVar},
                  {"planar angle", got.m_fPlanarAngle, want.m_fPlanarAngle},
                  {"planar angle variation", got.m_fPlanarAngleVar, want.m_fPlanarAngleVar},
                  {"size", got.m_fSize, want.m_fSize},
                  {"size variation", got.m_fSizeVar, want.m_fSizeVar},
                  {"life span", got.m_fLifeSpan, want.m_fLifeSpan},
                  {"life span variation", got.m_fLifeSpanVar, want.m_fLifeSpanVar},
                  {"rotation angle", got.m_fRotAngle, want.m_fRotAngle},
                  {"rotation angle variation", got.m_fRotAngleVar, want.m_fRotAngleVar},
                  {"rotation speed", got.m_fRotSpeed, want.m_fRotSpeed},
                  {"rotation speed variation", got.m_fRotSpeedVar, want.m_fRotSpeedVar}};
    // The comparison is exact, with no tolerance, because the values are expected to pass through
    // the conversion unchanged. A NaN on either side is reported as a difference.
    for (const auto& v : values)
        if (v.got != v.want) out.emplace_back(v.name);
    if (!(got.m_kRotAxis == want.m_kRotAxis)) out.emplace_back("rotation axis");
    if (got.m_bRandomRotSpeedSign != want.m_bRandomRotSpeedSign) out.emplace_back("random speed sign");
    if (got.m_bRandomRotAxis != want.m_bRandomRotAxis) out.emplace_back("random axis");
    if (!(got.m_kColor == want.m_kColor)) out.emplace_back("colour");
    return out;
}

// Where a converted plain fountain departs from the table; the colliders
// and the death rule must share one spawner.
std::vector<std::string> FountainDifferences(KyPSParticleSystem* system, const KyPSEmitter& emitter,
                                             const FountainExpectation& want) {
    std::vector<std::string> out;
    if (system->GetEmitterCount() != want.emitterNames.size()) out.push_back("emitter count");
    // A wrong count has been reported already; stopping at the shorter of the two keeps both lists
    // in range and still compares the emitters that pair up.
    for (uint32_t i = 0; i < system->GetEmitterCount() && i < want.emitterNames.size(); ++i) {
        const KyPSEmitter* e = system->GetEmitterAt(i);
        const std::string name = want.emitterNames[i];
        if (!e->GetName().Equals(name.c_str())) out.push_back("emitter " + name + " name");
        for (const std::string& what : EmitterDifferences(*e, emitter)) out.push_back("emitter " + name + " " + what);
    }
    auto* forces = StepOf<KyPSSimulatorForcesStep>(system);
    // Forces are compared by place, so a missing step or another count ends this part with one
    // entry instead of reading past the end.
    if (forces == nullptr || forces->GetForceCount() != want.forces.size()) {
        out.push_back("force count");
    } else {
        for (uint32_t i = 0; i < want.forces.size(); ++i)
            if (!forces->GetForceAt(i)->GetName().Equals(want.forces[i].c_str())) out.push_back("force " + want.forces[i]);
        auto* gravity = KyDynamicCast<KyPSGravityForce>(forces->GetForceAt(0));
        if (gravity == nullptr || gravity->GetBlock().forceType != want.gravityType) out.push_back("gravity type");
    }
    auto* colliders = StepOf<KyPSSimulatorCollidersStep>(system);
    // The tests run left to right and stop at the first that holds, so no collider is fetched
    // unless there are two. The null test matters too: without it two colliders with no spawner
    // would pass as sharing one.
    if (colliders == nullptr || colliders->GetColliderCount() != 2 ||
        colliders->GetColliderAt(0)->GetSpawner() == nullptr ||
        colliders->GetColliderAt(0)->GetSpawner() != colliders->GetColliderAt(1)->GetSpawner() ||
        system->GetDeathSpawner() != colliders->GetColliderAt(0)->GetSpawner())
        out.push_back("colliders and their spawner");
    auto* general = StepOf<KyPSSimulatorGeneralStep>(system);
    // The count is settled before the key array is indexed.
    if (general == nullptr || general->GetParameters().numColorKeys != want.keys.size()) {
        out.push_back("colour key count");
    } else {
        for (uint32_t k = 0; k < want.keys.size(); ++k)
            if (!(general->GetColorKeys()[k] == want.keys[k])) out.push_back("colour key " + std::to_string(k));
    }
    std::vector<std::string> chain;
    for (KyTimeController* c = system->GetControllers(); c != nullptr; c = c->GetNext())
        chain.emplace_back(c->GetRTTI()->GetName());
    // Compared as a whole, so one missing, extra or misplaced controller gives a single
    // difference.
    if (chain != want.chain) out.push_back("controller chain");
    if (!system->GetLegacyEmission()) out.push_back("legacy emission");
    return out;
}

}  // namespace

bool WriteLegacyFiles(const std::string& folder, std::string* error) {
    std::error_code ignored;
    // The result is dropped because a folder that could not be made shows up below, when the first
    // file in it fails to open.
    std::filesystem::create_directories(folder, ignored);
    for (const LegacyEntry& entry : LegacyTable()) {
        const kyf::Bytes bytes = LegacyFountainFile(entry.fountain);
        const std::string path = folder + "/" + entry.file;
        // Binary mode keeps a byte of value 10 from being widened to two on Windows.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // One test covers a failed open and a failed write, as both leave the stream in a failed
        // state. Files written earlier in the loop stay in the folder.
        if (!out) {
            *error = path + ": cannot be written";
            return false;
        }
    }
    return true;
}

size_t LegacyFileCount() {
    return LegacyTable().size();
}

bool HasLegacyFiles(const std::string& folder) {
    return std::filesystem::exists(folder + "/" + LegacyTable().front().file);
}

// Both counters are added to and not reset, so the caller must pass valid pointers to initialised
// values. A check that ends a file early leaves that file's later checks uncounted.
uint32_t CheckLegacyFiles(const std::string& folder, uint32_t* files, uint32_t* checks) {
    uint32_t differ = 0;
    const auto fail = [&differ](const std::string& file, const std::string& what) {
        std::printf("%s: %s\n", file.c_str(), what.c_str());
        ++differ;
    };
    // The two byte orders' conversions, played side by side.
    std::vector<Scene> fountains;
    for (const LegacyEntry& entry : LegacyTable()) {
        const std::string path = folder + "/" + entry.file;
        ++*files;
        ++*checks;
        auto stream = std::make_unique<KyStream>();
        if (!stream->Load(path.c_str())) {
            fail(entry.file, "refused");
            continue;
        }
        std::vector<KyPSParticleSystem*> current;
        uint32_t older = 0;
        for (uint32_t i = 0; i < stream->GetObjectCount(); ++i)
            Collect(KyDynamicCast<KyAVObject>(stream->GetObjectAt(i)), current, older);
        const LegacyFountain& f = entry.fountain;
        ++*checks;
        if (f.version >= 0x1403000A) {
            if (older != 1 || !current.empty()) fail(entry.file, "the older system did not stay as it was");
            continue;
        }
        if (older != 0 || current.size() != 1) {
            fail(entry.file, "not converted into one current system");
            continue;
        }
        KyPSParticleSystem* system = current.front();
        if (f.systemAtTop) {
            ++*checks;
            if (stream->GetObjectAt(0) != system) fail(entry.file, "the system does not take the top entry");
            continue;
        }
        auto* root = KyDynamicCast<KyNode>(stream->GetObjectAt(0));
        ++*checks;
        // The writer puts the system before its sibling "ground", so finding it in the last place
        // shows that the converted system was attached after the nodes already there.
        if (root == nullptr || root->GetAt(root->GetArrayCount() - 1) != system)
            fail(entry.file, "the converted system is not after its siblings");
        if (f.meshSystem) {
            auto* meshes = KyDynamicCast<KyPSMeshParticleSystem>(system);
            ++*checks;
            // The file's data part states 2 generations while its mesh emitter lists three shapes;
            // the converted system must have three. The flag also guards the loop, which is not
            // entered for a system of another class and stops at the first master that is no mesh.
            bool masters = meshes != nullptr && meshes->GetNumGenerations() == 3;
            for (uint16_t g = 0; masters && g < 3; ++g)
                masters = KyDynamicCast<KyMesh>(meshes->GetMasterParticle(g)) != nullptr;
            if (!masters) fail(entry.file, "the masters are not the three converted shapes");
            continue;
        }
        FountainExpectation expected;
        if (!ExpectFountain(f, expected)) {
            fail(entry.file, "no room for the table");
            continue;
        }
        *checks += expected.Entries();
        for (const std::string& what : FountainDifferences(system, *expected.emitter, expected))
            fail(entry.file, what + " differs from the rules");
        // The stream is destroyed at the end of this pass, whereas the scenes are played after the
        // loop.
        Scene scene;
        scene.name = "fountain";
        scene.root = root;
        scene.system = system;
        Scene code;
        // The loaded file brings no camera of its own to this scene, so it is borrowed from the
        // scene built in code under the same name. If that build fails, the camera keeps its
        // initial value.
        if (BuildScene("fountain", {}, code)) scene.camera = code.camera;
        fountains.push_back(scene);
    }
    ++*checks;
    // The steps below index both entries, so a fountain that was refused or not converted ends the
    // function here.
    if (fountains.size() != 2) {
        fail("old_fountain_20309", "both byte orders are needed");
        return differ;
    }
    ++*checks;
    if (!fountains[0].system->IsEqual(fountains[1].system)) fail("old_fountain_20309", "the byte orders convert apart");
    uint32_t peak = 0;
    for (uint32_t frame = 1; frame <= 60; ++frame) {
        for (Scene& scene : fountains) {
            // Reseeding before each scene gives both the same random numbers for the frame. Seeded
            // once per frame, the second scene would go on from where the first stopped and the
            // two would part at once.
            tov::SRand(frame);
            StepFrame(scene, frame);
        }
        peak = std::max(peak, fountains[0].system->GetNumParticles());
        // Leaving at the first unequal frame gives one message, not one for each of the frames
        // that would follow.
        if (SnapshotArrays(*fountains[0].system) != SnapshotArrays(*fountains[1].system)) {
            fail("old_fountain_20309", "the byte orders play apart at frame " + std::to_string(frame));
            break;
        }
    }
    ++*checks;
    // Two empty systems would match in every frame, so the comparison above means something only
    // if particles were alive at some point.
    if (peak == 0) fail("old_fountain_20309", "the converted fountain emits nothing");
    return differ;
}

}  // namespace particlegen
