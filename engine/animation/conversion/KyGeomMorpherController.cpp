// The older morph controller: its record and its conversion into morph
// streams, a morph modifier and a KyMorphWeightsController.
#include "engine/animation/conversion/KyGeomMorpherController.h"

#include <cstring>

#include "engine/animation/controllers/KyMeshControllers.h"
#include "engine/animation/conversion/KyLegacyControllerConversion.h"
#include "engine/main/geometry/KyGeometry.h"
#include "engine/main/geometry/KySkinInstance.h"
#include "engine/main/geometry/KySkinPartition.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/conversion/KyLegacyGeometryConversion.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KyMorphMeshModifier.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"
#include "tov/Log/Log.h"

// Loads a morph controller from three record layouts and rebuilds it as data streams, a morph
// modifier and a weights controller on a mesh. SetMorphData sizes the interpolator and weight
// lists, one entry per target, so it has to run before either is filled; ResolveLinks follows that
// order. ConvertAll walks the graphs for meshes that still carry this controller, and ConvertOne
// does the work. It checks the targets and any skin partitions first, then takes the controller
// off and builds the replacements.
KY_IMPLEMENT_RTTI(KyGeomMorpherController, KyInterpController)

void KyGeomMorpherController::SetMorphData(KyMorphData* data) {
    m_spMorphData = data;
    const uint32_t targets = data != nullptr ? data->GetNumTargets() : 0;
    // Both lists are replaced even when the target count is unchanged, so interpolators and
    // weights set earlier are lost.
    m_kInterpolators.assign(targets, nullptr);
    m_kWeights.assign(targets, 0.0f);
}

bool KyGeomMorpherController::CheckTargetType(KyObjectNET* target) const {
    return KyIsKindOf(&KyGeometry::ms_RTTI, target);
}

uint16_t KyGeomMorpherController::GetInterpolatorCount() const {
    return m_spMorphData ? static_cast<uint16_t>(m_spMorphData->GetNumTargets()) : 0;
}
const char* KyGeomMorpherController::GetInterpolatorID(uint16_t index) const {
    const KyMorphData::MorphTarget* target = m_spMorphData ? m_spMorphData->GetTarget(index) : nullptr;
    return target != nullptr ? static_cast<const char*>(target->GetName()) : nullptr;
}
uint16_t KyGeomMorpherController::GetInterpolatorIndex(const char* id) const {
    if (id == nullptr || !m_spMorphData) return kInvalidIndex;
    // Stopping below kInvalidIndex keeps a found index from being mistaken for the not-found
    // result. When names repeat, the first match wins.
    for (uint32_t i = 0; i < m_spMorphData->GetNumTargets() && i < kInvalidIndex; ++i) {
        const char* name = m_spMorphData->GetTarget(i)->GetName();
        if (name != nullptr && std::strcmp(name, id) == 0) return static_cast<uint16_t>(i);
    }
    return kInvalidIndex;
}
KyInterpolator* KyGeomMorpherController::GetInterpolator(uint16_t index) const {
    return index < m_kInterpolators.size() ? m_kInterpolators[index].Get() : nullptr;
}
void KyGeomMorpherController::SetInterpolator(KyInterpolator* interpolator, uint16_t index) {
    if (index >= m_kInterpolators.size()) return;
    // An interpolator that gives no float, or a null one, clears the slot instead of leaving the
    // old entry in place.
    m_kInterpolators[index] = InterpolatorIsCorrectType(interpolator, index) ? interpolator : nullptr;
}
bool KyGeomMorpherController::InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t) const {
    return interpolator != nullptr && interpolator->IsFloatValueSupported();
}
bool KyGeomMorpherController::ResetTimeExtrema() {
    return ResetTimeExtremaOver(m_kInterpolators);
}
void KyGeomMorpherController::GuaranteeTimeRange(float start, float end) {
    for (KyPointer<KyInterpolator>& interpolator : m_kInterpolators)
        if (interpolator) interpolator->GuaranteeTimeRange(start, end);
}

// ---- Record

void KyGeomMorpherController::LoadBinary(KyStream& stream) {
    KyInterpController::LoadBinary(stream);
    stream.Read(m_uMorpherFlags);
    stream.ReadLinkID();
    stream.Read(m_bAlwaysUpdate);
    const uint32_t version = stream.GetFileVersion();
    m_uiLinkCount = 0;
    m_kWeights.clear();
    // The file version selects the layout: no interpolator links up to kVersionNoLinks, bare
    // 4-byte links below kVersionWeights, and from there on links each followed by a float weight,
    // 8 bytes in all.
    if (version <= kVersionNoLinks) return;
    if (version < kVersionWeights) {
        m_uiLinkCount = stream.ReadCount(4);
        for (uint32_t i = 0; i < m_uiLinkCount; ++i) stream.ReadLinkID();
        return;
    }
    m_uiLinkCount = stream.ReadCount(8);
    // The weights are held here by file entry, not yet by morph target; ResolveLinks matches them
    // up once the target count is known.
    m_kWeights.resize(m_uiLinkCount);
    for (uint32_t i = 0; i < m_uiLinkCount; ++i) {
        stream.ReadLinkID();
        stream.Read(m_kWeights[i]);
    }
}

void KyGeomMorpherController::ResolveLinks(KyStream& stream) {
    KyInterpController::ResolveLinks(stream);
    // SetMorphData zeroes m_kWeights, so the loaded values are copied out before the call.
    const std::vector<float> weights = m_kWeights;
    SetMorphData(KyDynamicCast<KyMorphData>(stream.ResolveLinkID()));
    const bool weighted = stream.GetFileVersion() >= kVersionWeights;
    for (uint32_t i = 0; i < m_uiLinkCount; ++i) {
        // The link is taken before the range check so that later links stay in step. With five
        // entries and three targets, entries 3 and 4 are resolved and then dropped.
        auto* interpolator = KyDynamicCast<KyInterpolator>(stream.ResolveLinkID());
        // Entries past the morph data's targets are dropped.
        if (i >= m_kInterpolators.size()) continue;
        SetInterpolator(interpolator, static_cast<uint16_t>(i));
        if (weighted) m_kWeights[i] = weights[i];
    }
    // Records without weights of their own take each target's weight from the morph data.
    if (!weighted && m_spMorphData)
        for (uint32_t i = 0; i < m_kWeights.size(); ++i) m_kWeights[i] = m_spMorphData->GetTarget(i)->GetLegacyWeight();
}

bool KyGeomMorpherController::IsEqual(const KyObject* other) const {
    if (!KyInterpController::IsEqual(other)) return false;
    const auto* controller = static_cast<const KyGeomMorpherController*>(other);
    // The double negation compares presence only: both must have morph data or both must lack it.
    // The contents are compared next.
    if (!m_spMorphData != !controller->m_spMorphData) return false;
    if (m_spMorphData && !m_spMorphData->IsEqual(controller->m_spMorphData)) return false;
    if (controller->m_kWeights != m_kWeights || controller->m_kInterpolators.size() != m_kInterpolators.size())
        return false;
    for (size_t i = 0; i < m_kInterpolators.size(); ++i) {
        const KyInterpolator* mine = m_kInterpolators[i];
        const KyInterpolator* theirs = controller->m_kInterpolators[i];
        // Slots match when both are empty or when both hold interpolators that compare equal.
        if ((mine == nullptr) != (theirs == nullptr) || (mine != nullptr && !mine->IsEqual(theirs))) return false;
    }
    return true;
}

void KyGeomMorpherController::GetDebugStrings(KyDebugStringArray& strings) const {
    KyInterpController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyGeomMorpherController::ms_RTTI.GetName()));
}

// ---- Conversion

bool KyGeomMorpherController::ConvertOne(KyMesh* mesh) {
    using E = KyDataStreamElement;
    using S = KyDataStream;
    const KyMorphData* data = m_spMorphData;
    // These early returns, like the partition checks below, come before anything is changed, so a
    // refused mesh keeps its controller.
    if (mesh == nullptr || data == nullptr || data->GetNumTargets() == 0 ||
        data->GetNumTargets() > KyMorphWeightsController::kMaxTargets)
        return false;
    const uint32_t targets = data->GetNumTargets();
    const uint32_t vertices = data->GetNumVertsPerTarget();

    // A skinned mesh morphs its bind pose, laid out partition by partition.
    const auto* skinning =
        KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierByType(&KySkinningMeshModifier::ms_RTTI));
    const KySkinPartition* partitions = nullptr;
    if (skinning != nullptr) {
        // The partitions belong to the skin of the old geometry, which is reached through the
        // controller's target, so this is read before the controller is removed.
        const auto* old = KyDynamicCast<KyGeometry>(m_pkTarget);
        const KySkinInstance* skin = old != nullptr ? old->GetSkinInstance() : nullptr;
        partitions = skin != nullptr ? skin->GetSkinPartition() : nullptr;
        if (partitions == nullptr) {
            TOV_LOG(tov::kLogErr2, "KyGeomMorpherController: a skinned mesh without skin partitions is not morphed");
            return false;
        }
    }
    std::vector<uint32_t> counts;
    std::vector<uint32_t> sources;  // the morph-data vertex of each stream vertex
    if (partitions != nullptr) {
        for (uint32_t p = 0; p < partitions->GetPartitionCount(); ++p) {
            const KySkinPartition::Partition* partition = partitions->GetPartition(p);
            counts.push_back(partition->m_usVertices);
            for (uint32_t v = 0; v < partition->m_usVertices; ++v) {
                // A partition without a map uses its vertex numbers directly. With the map 4, 0, 2
                // its three stream vertices take morph-data vertices 4, 0 and 2; a vertex used by
                // two partitions is stored twice.
                const uint32_t source = partition->m_bHasVertexMap ? partition->m_vertexMap[v] : v;
                // The copy loop below indexes the targets with these numbers unchecked, so one
                // past the end must stop the conversion here.
                if (source >= vertices) {
                    TOV_LOG(tov::kLogErr2, "KyGeomMorpherController: a partition's vertex map reaches past the morph "
                                    "targets; the mesh is not morphed");
                    return false;
                }
                sources.push_back(source);
            }
        }
    } else {
        // An unskinned mesh is treated as one run of vertices in their original order.
        counts.push_back(vertices);
        for (uint32_t v = 0; v < vertices; ++v) sources.push_back(v);
    }
    const uint32_t streamVertices = static_cast<uint32_t>(sources.size());
    // With partitions, the morph works on the bind-pose streams and leaves the skinned result to
    // the skinning step.
    const KyFixedString& position = partitions != nullptr ? KySemantic::PositionBP() : KySemantic::Position();
    const KyFixedString& normal = partitions != nullptr ? KySemantic::NormalBP() : KySemantic::Normal();

    // Holds this controller, and through it the morph data that the raw pointer refers to, after
    // the mesh lets go of it.
    KyPointer<KyGeomMorpherController> self(this);
    mesh->RemoveController(this);
    KyPointer<KyMorphMeshModifier> modifier = new (std::nothrow) KyMorphMeshModifier(static_cast<uint16_t>(targets));
    if (!modifier) return false;
    modifier->SetFlag(KyMorphMeshModifier::BIND_POSE, partitions != nullptr);
    modifier->SetFlag(KyMorphMeshModifier::CPU_SKINNED, skinning != nullptr && skinning->GetSoftwareSkinned());

    const KyFixedString targetSemantic = KyMorphTargetSemantic(position);
    std::vector<KyPoint3> points(streamVertices);
    // Each target becomes its own stream, told apart by the semantic index j, with its vertices
    // rearranged into the mesh's order through sources.
    for (uint32_t j = 0; j < targets; ++j) {
        const KyPoint3* source = data->GetTarget(j)->GetTargetVerts();
        for (uint32_t v = 0; v < streamVertices; ++v) points[v] = source[sources[v]];
        KyDataStreamRef* ref = mesh->AddStream(targetSemantic, j, E::F_FLOAT32_3, streamVertices,
                                               S::CPU_READ | S::CPU_WRITE_STATIC, S::USAGE_VERTEX, points.data(),
                                               false, partitions == nullptr);
        if (ref != nullptr && partitions != nullptr) {
            // Regions lie end to end, one per partition. Counts of 3 and 5 give the regions {0, 3}
            // and {3, 5}.
            uint32_t first = 0;
            for (uint16_t p = 0; p < counts.size(); ++p) {
                ref->BindRegion(p, {first, counts[p]});
                first += counts[p];
            }
        }
    }
    std::vector<float> weights(targets);
    for (uint32_t j = 0; j < targets; ++j) weights[j] = GetWeight(j);
    // One float per target. The stream is mutable and for user data, since the weights change as
    // the animation plays and are not vertex data.
    mesh->AddStream(KySemantic::MorphWeights(), 0, E::F_FLOAT32_1, targets, S::CPU_READ | S::CPU_WRITE_MUTABLE,
                    S::USAGE_USER, weights.data());

    // Normals are updated only if the old flag asks for it and the sharing data could be built;
    // without the flag the build is not attempted. If it fails, the mesh still morphs its
    // positions.
    const bool normals = (m_uMorpherFlags & kUpdateNormals) != 0 && KyBuildNormalSharing(mesh, position, normal);
    modifier->SetFlag(KyMorphMeshModifier::ALWAYS_UPDATE, m_bAlwaysUpdate);
    modifier->SetFlag(KyMorphMeshModifier::UPDATE_PENDING, IsActive());
    modifier->SetFlag(KyMorphMeshModifier::RELATIVE_TARGETS, data->GetRelativeTargets());
    modifier->SetFlag(KyMorphMeshModifier::UPDATE_NORMALS, normals);
    modifier->AddMorphElement(position, 0);
    // The bound is computed after the target streams, the flags and the morph element are in
    // place.
    modifier->ComputeMorphedBound(mesh);
    // Index 0 puts the morph ahead of a skinning modifier, so that skinning starts from the
    // morphed bind pose.
    mesh->AddModifierAt(0, modifier, true);

    KyPointer<KyMorphWeightsController> controller = new (std::nothrow) KyMorphWeightsController(targets);
    // The modifier is already on the mesh, so the conversion counts as done; the weights then stay
    // at the values written above.
    if (!controller) return true;
    for (uint32_t j = 0; j < targets; ++j) {
        controller->SetInterpolator(GetInterpolator(static_cast<uint16_t>(j)), static_cast<uint16_t>(j));
        controller->SetTargetName(j, data->GetTarget(j)->GetName());
    }
    // App-init, cycle type, active and direction come over; the rest is
    // the new controller's own.
    const uint16_t kept = 0x001F;
    // Bits 0 to 4 come from the old controller and the higher bits from the new one. Old flags
    // 0x0029 and new flags 0x0040 give 0x0049.
    controller->SetFlags(static_cast<uint16_t>((controller->GetFlags() & ~kept) | (GetFlags() & kept)));
    controller->SetFrequency(GetFrequency());
    controller->SetPhase(m_fPhase);
    controller->SetKeyRange(GetBeginKeyTime(), GetEndKeyTime());
    controller->SetTarget(mesh);
    controller->ResetTimeExtrema();
    return true;
}

namespace {

void ConvertFrom(KyObject* object) {
    if (auto* mesh = KyDynamicCast<KyMesh>(object)) {
        // Gathered first because ConvertOne removes controllers from the chain being walked; the
        // references also keep them alive until their turn.
        std::vector<KyPointer<KyGeomMorpherController>> found;
        for (KyTimeController* c = mesh->GetControllers(); c != nullptr; c = c->GetNext())
            if (auto* old = KyDynamicCast<KyGeomMorpherController>(c)) found.emplace_back(old);
        // The result is not used: a controller that cannot be converted does not stop the others.
        for (KyPointer<KyGeomMorpherController>& old : found) old->ConvertOne(mesh);
        return;
    }
    if (auto* node = KyDynamicCast<KyNode>(object))
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) ConvertFrom(node->GetAt(i));
}

}  // namespace

void KyGeomMorpherController::ConvertAll(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects) {
    ConvertAll(stream.GetFileVersion(), topObjects);
}

void KyGeomMorpherController::ConvertAll(uint32_t fileVersion, std::vector<KyPointer<KyObject>>& topObjects) {
    // Only meshes are searched for controllers, so the file's geometry must already have been
    // turned into meshes when this runs. Files from kKyFirstMeshFileVersion on, or a disabled
    // legacy conversion, leave nothing to do.
    if (fileVersion >= kKyFirstMeshFileVersion || !KyIsLegacyConversionEnabled()) return;
    for (KyPointer<KyObject>& object : topObjects) ConvertFrom(object);
}
