// The older particle files and their checks.
#include "tools/particlegen/LegacyFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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

struct LegacyEntry {
    const char* file;
    LegacyFountain fountain;
};

std::vector<LegacyEntry> LegacyTable() {
    LegacyFountain plain;
    LegacyFountain big = plain;
    big.bigEndian = true;
    LegacyFountain kept = plain;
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
    KyPSSimulator* simulator = system->GetSimulator();
    return simulator != nullptr ? static_cast<T*>(simulator->GetStepByType(&T::ms_RTTI)) : nullptr;
}

// Every particle system in a tree, current and older.
void Collect(KyAVObject* object, std::vector<KyPSParticleSystem*>& current, uint32_t& older) {
    if (auto* system = KyDynamicCast<KyPSParticleSystem>(object)) current.push_back(system);
    if (KyDynamicCast<KyParticleSystem>(object) != nullptr) ++older;
    if (auto* node = KyDynamicCast<KyNode>(object))
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) Collect(node->GetAt(i), current, older);
}

// What the conversion makes of the plain fountain, by its rules: the
// emitters with the rotation modifier's values and the clamped colour, the
// forces in list order (type 7 gravity planar), both colliders and the
// death on one spawner, four colour keys, the controller chain.
std::vector<std::string> FountainDifferences(KyPSParticleSystem* system) {
    std::vector<std::string> out;
    const char* emitters[] = {"box", "sphere", "cylinder"};
    if (system->GetEmitterCount() != 3) out.push_back("emitter count");
    for (uint32_t i = 0; i < system->GetEmitterCount() && i < 3; ++i) {
        const KyPSEmitter* e = system->GetEmitterAt(i);
        if (!e->GetName().Equals(emitters[i]) || e->m_fSpeed != 5.0f || e->m_fSize != 0.06f ||
            e->m_fRotSpeed != 1.0f || e->m_fRotAngle != 0.5f || !(e->m_kColor == KyRGBA{255, 127, 0, 255}) ||
            e->m_bRandomRotAxis)
            out.push_back(std::string("emitter ") + emitters[i]);
    }
    auto* forces = StepOf<KyPSSimulatorForcesStep>(system);
    const char* forceNames[] = {"gravity", "drag", "bomb", "air", "dragfield", "pull", "radial", "turbulence", "vortex"};
    if (forces == nullptr || forces->GetForceCount() != 9) {
        out.push_back("force count");
    } else {
        for (uint32_t i = 0; i < 9; ++i)
            if (!forces->GetForceAt(i)->GetName().Equals(forceNames[i])) out.push_back(std::string("force ") + forceNames[i]);
        auto* gravity = KyDynamicCast<KyPSGravityForce>(forces->GetForceAt(0));
        if (gravity == nullptr || gravity->GetBlock().forceType != 0) out.push_back("gravity type");
    }
    auto* colliders = StepOf<KyPSSimulatorCollidersStep>(system);
    if (colliders == nullptr || colliders->GetColliderCount() != 2 ||
        colliders->GetColliderAt(0)->GetSpawner() == nullptr ||
        colliders->GetColliderAt(0)->GetSpawner() != colliders->GetColliderAt(1)->GetSpawner() ||
        system->GetDeathSpawner() != colliders->GetColliderAt(0)->GetSpawner())
        out.push_back("colliders and their spawner");
    auto* general = StepOf<KyPSSimulatorGeneralStep>(system);
    const float times[] = {0.0f, 0.2f, 0.8f, 1.0f};
    if (general == nullptr || general->GetParameters().numColorKeys != 4) {
        out.push_back("colour key count");
    } else {
        for (uint32_t k = 0; k < 4; ++k)
            if (general->GetColorKeys()[k].time != times[k]) out.push_back("colour key " + std::to_string(k));
    }
    std::vector<std::string> chain;
    for (KyTimeController* c = system->GetControllers(); c != nullptr; c = c->GetNext())
        chain.emplace_back(c->GetRTTI()->GetName());
    const std::vector<std::string> expected = {
        "KyPSEmitParticlesCtlr", "KyPSEmitterRotSpeedCtlr", "KyPSEmitterRotSpeedCtlr", "KyPSEmitterRotSpeedCtlr",
        "KyPSFieldMagnitudeCtlr", "KyPSForceActiveCtlr",    "KyPSResetOnLoopCtlr",     "KyTransformController"};
    if (chain != expected) out.push_back("controller chain");
    if (!system->GetLegacyEmission()) out.push_back("legacy emission");
    return out;
}

}  // namespace

bool WriteLegacyFiles(const std::string& folder, std::string* error) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    for (const LegacyEntry& entry : LegacyTable()) {
        const kyf::Bytes bytes = LegacyFountainFile(entry.fountain);
        const std::string path = folder + "/" + entry.file;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
        if (root == nullptr || root->GetAt(root->GetArrayCount() - 1) != system)
            fail(entry.file, "the converted system is not after its siblings");
        if (f.meshSystem) {
            auto* meshes = KyDynamicCast<KyPSMeshParticleSystem>(system);
            ++*checks;
            bool masters = meshes != nullptr && meshes->GetNumGenerations() == 3;
            for (uint16_t g = 0; masters && g < 3; ++g)
                masters = KyDynamicCast<KyMesh>(meshes->GetMasterParticle(g)) != nullptr;
            if (!masters) fail(entry.file, "the masters are not the three converted shapes");
            continue;
        }
        for (const std::string& what : FountainDifferences(system)) {
            ++*checks;
            fail(entry.file, what + " differs from the rules");
        }
        *checks += 8;
        Scene scene;
        scene.name = "fountain";
        scene.root = root;
        scene.system = system;
        Scene code;
        if (BuildScene("fountain", {}, code)) scene.camera = code.camera;
        fountains.push_back(scene);
    }
    ++*checks;
    if (fountains.size() != 2) {
        fail("old_fountain_20309", "both byte orders are needed");
        return differ;
    }
    ++*checks;
    if (!fountains[0].system->IsEqual(fountains[1].system)) fail("old_fountain_20309", "the byte orders convert apart");
    uint32_t peak = 0;
    for (uint32_t frame = 1; frame <= 60; ++frame) {
        for (Scene& scene : fountains) {
            tov::SRand(frame);
            StepFrame(scene, frame);
        }
        peak = std::max(peak, fountains[0].system->GetNumParticles());
        if (SnapshotArrays(*fountains[0].system) != SnapshotArrays(*fountains[1].system)) {
            fail("old_fountain_20309", "the byte orders play apart at frame " + std::to_string(frame));
            break;
        }
    }
    ++*checks;
    if (peak == 0) fail("old_fountain_20309", "the converted fountain emits nothing");
    return differ;
}

}  // namespace particlegen
