// Dropping the prototype links of a loaded file that would make its object
// graph cyclic, and filling the mesh systems' pools afterwards.
#include "engine/particles/system/KyParticlePrototypes.h"

#include <type_traits>
#include <unordered_set>

#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSMeshParticleSystem.h"
#include "engine/particles/legacy/KyPSysLegacy.h"
#include "tov/Log/Log.h"

namespace {

// The meshes an older modifier holds: a mesh-update modifier's and a mesh
// emitter's; null for any other.
template <typename Object>
auto* HeldMeshesOf(Object* object) {
    using List =
        std::conditional_t<std::is_const_v<Object>, const KyPSysObjectList, KyPSysObjectList>;
    List* meshes = nullptr;
    if (auto* update = KyDynamicCast<KyPSysMeshUpdateModifier>(object)) meshes = &update->m_kMeshes;
    if (auto* emitter = KyDynamicCast<KyPSysMeshEmitter>(object)) meshes = &emitter->m_kMeshes;
    return meshes;
}

// What the walk follows from an object: a node's children, a mesh system's
// masters, an older system's data and modifiers, the older mesh data's
// particle-meshes node and a mesh-update modifier's or mesh emitter's meshes.
void AppendHeld(const KyObject* object, std::vector<const KyObject*>& held) {
    if (const auto* node = KyDynamicCast<KyNode>(object)) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) held.push_back(node->GetAt(i));
    } else if (const auto* meshes = KyDynamicCast<KyPSMeshParticleSystem>(object)) {
        for (uint16_t g = 0; g < meshes->GetNumGenerations(); ++g)
            held.push_back(meshes->GetMasterParticle(g));
    } else if (const auto* older = KyDynamicCast<KyParticleSystem>(object)) {
        held.push_back(older->GetModelData());
        for (uint32_t i = 0; i < older->GetModifierCount(); ++i)
            held.push_back(older->GetModifierAt(i));
    } else if (const auto* data = KyDynamicCast<KyMeshPSysData>(object)) {
        held.push_back(data->m_spParticleMeshes);
    } else if (const auto* meshes = HeldMeshesOf(object)) {
        for (const KyPointer<KyObject>& mesh : *meshes) held.push_back(mesh);
    }
}

// Whether `object` is `system` or leads to it. By a list, not by recursion:
// the file decides the depth; an object met twice is walked once, so a
// cycle the walk meets elsewhere ends too.
bool Holds(const KyObject* object, const KyObject* system) {
    std::vector<const KyObject*> pending{object};
    std::unordered_set<const KyObject*> seen;
    while (!pending.empty()) {
        const KyObject* next = pending.back();
        pending.pop_back();
        if (next == nullptr || !seen.insert(next).second) continue;
        if (next == system) return true;
        AppendHeld(next, pending);
    }
    return false;
}

template <typename System>
const char* NameOfSystem(const System& system) {
    const char* name = system.GetName().GetText();
    return name != nullptr ? name : "";
}

void DropMasters(KyPSMeshParticleSystem& system) {
    for (uint16_t g = 0; g < system.GetNumGenerations(); ++g) {
        KyAVObject* master = system.GetMasterParticle(g);
        if (master == nullptr || !Holds(master, &system)) continue;
        TOV_LOG(tov::kLogErr1,
                "KyPSMeshParticleSystem: system \"%s\" lets go of generation %u's master, "
                "which holds the system",
                NameOfSystem(system), static_cast<uint32_t>(g));
        system.SetMasterParticle(g, nullptr);
    }
}

void DropOlderPrototypes(KyParticleSystem& system) {
    if (auto* data = KyDynamicCast<KyMeshPSysData>(system.GetModelData())) {
        if (data->m_spParticleMeshes && Holds(data->m_spParticleMeshes, &system)) {
            TOV_LOG(tov::kLogErr1,
                    "KyParticleSystem: system \"%s\" lets go of its data's particle meshes, "
                    "which hold the system",
                    NameOfSystem(system));
            data->m_spParticleMeshes = nullptr;
        }
    }
    for (uint32_t i = 0; i < system.GetModifierCount(); ++i) {
        KyPSysModifier* modifier = system.GetModifierAt(i);
        KyPSysObjectList* meshes = HeldMeshesOf(modifier);
        if (meshes == nullptr) continue;
        const char* what = KyDynamicCast<KyPSysMeshEmitter>(modifier) != nullptr
                               ? "an emitter's mesh"
                               : "a mesh-update mesh";
        for (size_t m = meshes->size(); m-- > 0;) {
            if (!Holds((*meshes)[m], &system)) continue;
            TOV_LOG(tov::kLogErr1,
                    "KyParticleSystem: system \"%s\" lets go of %s, which holds the system",
                    NameOfSystem(system), what);
            meshes->erase(meshes->begin() + static_cast<std::ptrdiff_t>(m));
        }
    }
}

}  // namespace

void KyDropParticlePrototypeCycles(KyStream& stream, std::vector<KyPointer<KyObject>>&) {
    // Every loaded object, in or out of the trees: a cycle outside them
    // would hold itself once the stream lets go. Each link is tested in the
    // graph as it stands, the links dropped before it gone: a link kept then
    // closes no cycle later either (links are only dropped), and every cycle
    // runs through one of the links tested, so none is left.
    std::vector<KyPSMeshParticleSystem*> meshSystems;
    for (uint32_t i = 0; i < stream.GetLoadedObjectCount(); ++i) {
        KyObject* object = stream.GetLoadedObject(i);
        if (auto* system = KyDynamicCast<KyPSMeshParticleSystem>(object)) {
            DropMasters(*system);
            meshSystems.push_back(system);
        } else if (auto* older = KyDynamicCast<KyParticleSystem>(object)) {
            DropOlderPrototypes(*older);
        }
    }
    // Only now: a pool clones its masters, and a cycle anywhere under them
    // would clone without end.
    for (KyPSMeshParticleSystem* system : meshSystems)
        if (system->GetAutoFillPools()) system->FillPools();
}
