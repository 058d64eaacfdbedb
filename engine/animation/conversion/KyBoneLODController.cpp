// The older bone levels of detail: their record, SetLOD, and the
// conversion into a KySkinningLODController.
#include "engine/animation/conversion/KyBoneLODController.h"

#include <algorithm>

#include "engine/animation/controllers/KyMeshControllers.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/conversion/KyLegacyGeometryConversion.h"
#include "engine/mesh/mesh/KyMesh.h"

// Holds per-level lists of bones and of shape and skin pairs, switches between them, and rebuilds
// them as a KySkinningLODController after loading. Loading runs in three steps: LoadBinary sizes
// the lists and reads link IDs, ResolveLinks fills the pointers in that same order, and
// FinishLinks applies the stored level. ConvertAll then walks the graphs and hands each controller
// it finds to ConvertOne. The skin pairs tie the two uses together: SetLOD shows their shapes, and
// the conversion turns those shapes into meshes.
KY_IMPLEMENT_RTTI(KyBoneLODController, KyTimeController)
KY_IMPLEMENT_CLONING(KyBoneLODController)

namespace {

// Culling and selective update change together, so a hidden shape is also taken out of selective
// updates.
void Show(KyAVObject* object, bool shown) {
    object->SetAppCulled(!shown);
    object->SetFlag(KyAVObject::kSelectiveUpdate, shown);
}

}  // namespace

// Must come before AddBone and AddSkinPair, which silently drop entries for a level that has no
// list yet.
void KyBoneLODController::SetLevels(uint32_t count) {
    m_uiNumLODs = count;
    m_kBoneLevels.resize(count);
    m_kSkinLevels.resize(count);
}
void KyBoneLODController::AddBone(uint32_t level, KyAVObject* bone) {
    if (level < m_kBoneLevels.size()) m_kBoneLevels[level].emplace_back(bone);
}
void KyBoneLODController::AddSkinPair(uint32_t level, KyGeometry* shape, KySkinInstance* skin) {
    if (level < m_kSkinLevels.size()) m_kSkinLevels[level].push_back({shape, skin});
}
void KyBoneLODController::AddShape(KyGeometry* shape) {
    m_kShapes.emplace_back(shape);
}

// With three levels, SetLOD(1) updates the bones of levels 1 and 2, stops those of level 0, and
// shows only the shapes paired with level 1.
bool KyBoneLODController::SetLOD(int32_t level) {
    if (m_uiNumLODs == 0 || level == m_iLOD) return false;
    if (level != -1 && (level < 0 || static_cast<uint32_t>(level) >= m_uiNumLODs)) return false;
    for (size_t i = 0; i < m_kBoneLevels.size(); ++i) {
        // The −1 test is needed because each index is greater than −1, which would otherwise turn
        // all the bones on. The 64-bit cast keeps the comparison signed.
        const bool updated = level != -1 && static_cast<int64_t>(i) >= level;
        for (KyPointer<KyAVObject>& bone : m_kBoneLevels[i])
            if (bone) bone->SetFlag(KyAVObject::kSelectiveUpdate, updated);
    }
    // Hiding comes first so that a shape shared by the old and new levels ends up shown. Only
    // shapes in m_kShapes are hidden, so a paired shape has to be added with AddShape as well to
    // disappear on a later switch.
    for (KyPointer<KyGeometry>& shape : m_kShapes)
        if (shape) Show(shape, false);
    // The level count and the skin list are stored separately in a file, so a valid level may have
    // no skin list.
    if (level != -1 && static_cast<uint32_t>(level) < m_kSkinLevels.size()) {
        for (SkinPair& pair : m_kSkinLevels[level]) {
            if (!pair.m_spShape) continue;
            Show(pair.m_spShape, true);
            // One shape can be paired with a different skin at each level, so the skin is set
            // again on every switch.
            pair.m_spShape->SetSkinInstance(pair.m_spSkinInstance);
        }
    }
    m_iLOD = level;
    return true;
}

bool KyBoneLODController::CheckTargetType(KyObjectNET* target) const {
    return KyIsKindOf(&KyNode::ms_RTTI, target);
}

// ---- Record

void KyBoneLODController::LoadBinary(KyStream& stream) {
    KyTimeController::LoadBinary(stream);
    stream.Read(m_iLOD);
    stream.Read(m_uiNumLODs);
    // Every count is bounded by the bytes its entries need.
    m_kBoneLevels.assign(stream.ReadCount(4), {});
    // The pointers stay null for now; the list sizes tell ResolveLinks how many IDs to take back.
    for (std::vector<KyPointer<KyAVObject>>& level : m_kBoneLevels) {
        level.resize(stream.ReadCount(4));
        for (size_t i = 0; i < level.size(); ++i) stream.ReadLinkID();
    }
    m_kSkinLevels.assign(stream.ReadCount(4), {});
    for (std::vector<SkinPair>& level : m_kSkinLevels) {
        // A pair takes 8 bytes: a 4-byte link for the shape and another for the skin.
        level.resize(stream.ReadCount(8));
        for (size_t i = 0; i < level.size(); ++i) {
            stream.ReadLinkID();
            stream.ReadLinkID();
        }
    }
    m_kShapes.resize(stream.ReadCount(4));
    for (size_t i = 0; i < m_kShapes.size(); ++i) stream.ReadLinkID();
}

void KyBoneLODController::ResolveLinks(KyStream& stream) {
    KyTimeController::ResolveLinks(stream);
    // Links come back in the order they were read, so these loops must match LoadBinary: bones,
    // then pairs with the shape before the skin, then shapes.
    for (std::vector<KyPointer<KyAVObject>>& level : m_kBoneLevels)
        for (KyPointer<KyAVObject>& bone : level) bone = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
    for (std::vector<SkinPair>& level : m_kSkinLevels) {
        for (SkinPair& pair : level) {
            pair.m_spShape = KyDynamicCast<KyGeometry>(stream.ResolveLinkID());
            pair.m_spSkinInstance = KyDynamicCast<KySkinInstance>(stream.ResolveLinkID());
        }
    }
    for (KyPointer<KyGeometry>& shape : m_kShapes) shape = KyDynamicCast<KyGeometry>(stream.ResolveLinkID());
}

void KyBoneLODController::FinishLinks(KyStream& stream) {
    KyTimeController::FinishLinks(stream);
    const int32_t stored = m_iLOD;
    // SetLOD does nothing for the current level, so the member is reset to −1 to make the stored
    // level take effect. A stored level out of range leaves it at −1.
    m_iLOD = -1;
    SetLOD(stored);
}

bool KyBoneLODController::RegisterForSave(KyStream& stream) {
    if (!KyTimeController::RegisterForSave(stream)) return false;
    // A skin belonging to a level that is not shown may hang on no shape at the moment, so the
    // skins are registered from here.
    for (std::vector<SkinPair>& level : m_kSkinLevels)
        for (SkinPair& pair : level)
            if (pair.m_spSkinInstance) pair.m_spSkinInstance->RegisterForSave(stream);
    return true;
}

void KyBoneLODController::SaveBinary(KyStream& stream) {
    KyTimeController::SaveBinary(stream);
    // The order and widths of these fields must stay those LoadBinary reads.
    stream.Write(m_iLOD);
    stream.Write(m_uiNumLODs);
    stream.Write(static_cast<uint32_t>(m_kBoneLevels.size()));
    for (const std::vector<KyPointer<KyAVObject>>& level : m_kBoneLevels) {
        stream.Write(static_cast<uint32_t>(level.size()));
        for (const KyPointer<KyAVObject>& bone : level) stream.SaveLinkID(bone);
    }
    stream.Write(static_cast<uint32_t>(m_kSkinLevels.size()));
    for (const std::vector<SkinPair>& level : m_kSkinLevels) {
        stream.Write(static_cast<uint32_t>(level.size()));
        for (const SkinPair& pair : level) {
            stream.SaveLinkID(pair.m_spShape);
            stream.SaveLinkID(pair.m_spSkinInstance);
        }
    }
    stream.Write(static_cast<uint32_t>(m_kShapes.size()));
    for (const KyPointer<KyGeometry>& shape : m_kShapes) stream.SaveLinkID(shape);
}

bool KyBoneLODController::IsEqual(const KyObject* other) const {
    if (!KyTimeController::IsEqual(other)) return false;
    const auto* controller = static_cast<const KyBoneLODController*>(other);
    if (controller->m_iLOD != m_iLOD || controller->m_uiNumLODs != m_uiNumLODs ||
        controller->m_kBoneLevels.size() != m_kBoneLevels.size() ||
        controller->m_kSkinLevels.size() != m_kSkinLevels.size() || controller->m_kShapes.size() != m_kShapes.size())
        return false;
    // Only the list sizes are compared, level by level; the bones, shapes and skins behind the
    // links are not.
    for (size_t i = 0; i < m_kBoneLevels.size(); ++i)
        if (controller->m_kBoneLevels[i].size() != m_kBoneLevels[i].size()) return false;
    for (size_t i = 0; i < m_kSkinLevels.size(); ++i)
        if (controller->m_kSkinLevels[i].size() != m_kSkinLevels[i].size()) return false;
    return true;
}

void KyBoneLODController::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTimeController::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBoneLODController::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringInt("m_iLOD", m_iLOD));
    strings.Add(KyGetDebugStringUInt("m_uiNumLODs", m_uiNumLODs));
}

void KyBoneLODController::CopyMembers(KyBoneLODController* clone, KyCloneContext& context) {
    KyTimeController::CopyMembers(clone, context);
    clone->m_iLOD = m_iLOD;
    clone->m_uiNumLODs = m_uiNumLODs;
}

// ---- Conversion

void KyBoneLODController::ConvertOne(KyNode* node, std::vector<KyPointer<KyObject>>& topObjects) {
    // Keeps this object alive, since RemoveController may drop the last other reference while the
    // members are still needed.
    KyPointer<KyBoneLODController> self(this);
    node->RemoveController(this);
    if (m_kBoneLevels.empty()) return;
    KyPointer<KySkinningLODController> levels = new (std::nothrow) KySkinningLODController();
    if (!levels) return;
    levels->SetTarget(node);

    // Coarsest level first: each level's bones are a prefix of the list.
    std::vector<KyAVObject*> bones;
    // Walks from the last level down to 0. If level 0 holds A, level 1 holds B and level 2 holds
    // C, the list grows as C, B, A and the levels get bone counts 3, 2 and 1. A bone listed at
    // several levels is kept once, at its coarsest.
    for (size_t i = m_kBoneLevels.size(); i-- > 0;) {
        for (const KyPointer<KyAVObject>& bone : m_kBoneLevels[i])
            if (bone && std::find(bones.begin(), bones.end(), bone.Get()) == bones.end()) bones.push_back(bone);
        const uint32_t pairs = i < m_kSkinLevels.size() ? static_cast<uint32_t>(m_kSkinLevels[i].size()) : 0;
        levels->AddLevel(static_cast<uint32_t>(i), static_cast<uint32_t>(bones.size()), pairs);
    }

    // A shape shown at two levels is a second copy at the later one.
    std::vector<KyGeometry*> seen;
    // These references keep the old shapes alive while conversion replaces them in their parents,
    // so their addresses still identify them afterwards.
    std::vector<KyPointer<KyGeometry>> toConvert;
    for (std::vector<SkinPair>& level : m_kSkinLevels) {
        for (SkinPair& pair : level) {
            if (!pair.m_spShape) continue;
            if (std::find(seen.begin(), seen.end(), pair.m_spShape.Get()) != seen.end()) {
                // The parent is read from the original before the pair is pointed at the copy,
                // which then joins the same parent so that it too has a slot to convert in.
                KyNode* parent = pair.m_spShape->GetParent();
                auto* copy = static_cast<KyGeometry*>(pair.m_spShape->Clone());
                // Without a copy the pair keeps the shared shape, and both levels later receive
                // its one mesh.
                if (copy == nullptr) continue;
                pair.m_spShape = copy;
                if (parent != nullptr) parent->AttachChild(copy);
            } else {
                seen.push_back(pair.m_spShape);
            }
            // The skin must be on the shape before conversion, so that the mesh is built with this
            // level's skin.
            pair.m_spShape->SetSkinInstance(pair.m_spSkinInstance);
            toConvert.push_back(pair.m_spShape);
        }
    }

    // Each shape becomes a mesh in its parent's slot.
    KyLegacyGeometryConverter converter;
    std::vector<std::pair<KyGeometry*, KyMesh*>> converted;
    for (KyPointer<KyGeometry>& shape : toConvert) {
        KyNode* parent = shape->GetParent();
        if (parent == nullptr) continue;
        uint32_t slot = 0;
        while (slot < parent->GetArrayCount() && parent->GetAt(slot) != shape) ++slot;
        // The slot is found beforehand because the shape no longer sits there after conversion;
        // reading the slot again gives the mesh.
        converter.ConvertNode(shape, topObjects, -1, 0);
        if (slot < parent->GetArrayCount())
            if (auto* mesh = KyDynamicCast<KyMesh>(parent->GetAt(slot))) converted.emplace_back(shape.Get(), mesh);
    }
    for (size_t i = 0; i < m_kSkinLevels.size(); ++i) {
        for (const SkinPair& pair : m_kSkinLevels[i]) {
            // Pairs are matched to meshes by the old shape's address, which is why repeated shapes
            // were copied above.
            for (const auto& [shape, mesh] : converted)
                if (shape == pair.m_spShape) levels->AddMeshToLevel(static_cast<uint32_t>(i), mesh);
        }
    }
    levels->SetBones(static_cast<uint32_t>(bones.size()), bones.data());
    levels->Reset();
}

namespace {

void ConvertFrom(KyObject* object, std::vector<KyPointer<KyObject>>& topObjects) {
    auto* node = KyDynamicCast<KyNode>(object);
    if (node == nullptr) return;
    // Children go first, and the child count is read again on each pass because converting a child
    // may change this node's array.
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i) ConvertFrom(node->GetAt(i), topObjects);
    // ConvertOne takes controllers off the chain, so they are collected before any is converted.
    std::vector<KyPointer<KyBoneLODController>> found;
    for (KyTimeController* c = node->GetControllers(); c != nullptr; c = c->GetNext())
        if (auto* old = KyDynamicCast<KyBoneLODController>(c)) found.emplace_back(old);
    for (KyPointer<KyBoneLODController>& old : found) old->ConvertOne(node, topObjects);
}

}  // namespace

void KyBoneLODController::ConvertAll(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects) {
    ConvertAll(stream.GetFileVersion(), topObjects);
}

void KyBoneLODController::ConvertAll(uint32_t fileVersion, std::vector<KyPointer<KyObject>>& topObjects) {
    if (fileVersion > kLastVersion) return;
    // The list may grow as shapes become meshes: walk a copy.
    std::vector<KyPointer<KyObject>> roots = topObjects;
    for (KyPointer<KyObject>& root : roots) ConvertFrom(root, topObjects);
}
