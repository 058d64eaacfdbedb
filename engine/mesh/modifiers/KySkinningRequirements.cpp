// The skinning modifier's stream checks by platform, its requirement lists
// for stream-building tools, and single-vertex skinning.
#include <cstring>
#include <vector>

#include "engine/mesh/geometry/KyStreamRequirements.h"
#include "engine/mesh/kernels/KySkinningKernels.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"

namespace {

using E = KyDataStreamElement;
using S = KyDataStream;
using Formats = std::vector<uint32_t, tov::StdAllocator<uint32_t>>;

// The stream index is fixed at 0, so the requirement checks here look only at the first stream of
// each semantic.
bool Check(const char* caller, const KyMesh* mesh, const KyFixedString& semantic,
           const Formats& formats, uint8_t access) {
    return KyCheckStreamFormatList(caller, mesh, semantic, 0, formats.data(),
                                   static_cast<uint32_t>(formats.size()), access);
}

// The data stream bound to the semantic holds more than one element.
bool Interleaved(const KyMesh* mesh, const KyFixedString& semantic) {
    // A semantic the mesh lacks yields false, so an absent optional stream counts as not
    // interleaved and blocks nothing.
    const KyBoundElement found = KyBoundElement::Find(mesh, semantic, 0);
    return found && found.stream->GetElementCount() > 1;
}

// Compares the references by pointer. Two absent semantics give false, not true, because the first
// must be non-null; the platform 4 test below relies on this for meshes without normals.
bool SameReference(const KyMesh* mesh, const KyFixedString& a, const KyFixedString& b) {
    const KyDataStreamRef* first = mesh->FindStreamRef(a, 0);
    return first != nullptr && first == mesh->FindStreamRef(b, 0);
}

bool Has(const KyMesh* mesh, const KyFixedString& semantic) {
    return mesh->ContainsData(semantic, 0);
}

}  // namespace

// Splits on the software flag. Software skinning reads its sources and writes the live streams on
// the CPU, hardware skinning has the GPU read the bind-pose and blend streams. The formats
// accepted here must stay in step with those RetrieveRequirements lists, or streams built to that
// list would be refused here.
bool KySkinningMeshModifier::AreRequirementsMet(KyMesh* mesh, uint32_t platform) const {
    if (mesh == nullptr) return false;
    const bool p1 = platform == 1;
    const bool p4 = platform == 4;
    if (GetSoftwareSkinned()) {
        const char* caller = "KySkinningMeshModifier(Software)";
        if (p4) {
            // Comparing the two answers with != demands the same layout on both sides: position
            // and normal share one stream in both the bind-pose and live data, or in neither.
            // Bind-pose data sharing a stream while the live data is split is refused. A mesh
            // without normals gives false on both sides and passes.
            if (SameReference(mesh, KySemantic::PositionBP(), KySemantic::NormalBP()) !=
                SameReference(mesh, KySemantic::Position(), KySemantic::Normal()))
                return false;
        } else {
            // Off platform 4 every vector needs a data stream of its own, with no other element in
            // it.
            for (const KyFixedString* semantic :
                 {&KySemantic::PositionBP(), &KySemantic::NormalBP(), &KySemantic::BinormalBP(),
                  &KySemantic::TangentBP(), &KySemantic::Position(), &KySemantic::Normal(),
                  &KySemantic::Binormal(), &KySemantic::Tangent()})
                if (Interleaved(mesh, *semantic)) return false;
        }
        // The blend streams must stand alone on every platform, including platform 4, where
        // position and normal may share.
        if (Interleaved(mesh, KySemantic::BlendIndices()) ||
            Interleaved(mesh, KySemantic::BlendWeight()))
            return false;
        // Three-float vectors are accepted everywhere. Platform 4 takes nothing else for
        // positions, platform 1 takes all three forms, and other platforms take the first two.
        Formats vectors{E::F_FLOAT32_3};
        if (!p4) vectors.push_back(E::F_FLOAT16_4);
        if (p1) vectors.push_back(E::F_FLOAT16_3);
        constexpr uint8_t kWrite = S::CPU_WRITE_MUTABLE | S::CPU_WRITE_VOLATILE;
        if (!Check(caller, mesh, KySemantic::Position(), vectors, kWrite) ||
            !Check(caller, mesh, KySemantic::PositionBP(), vectors, S::CPU_READ))
            return false;
        // Added only after the position checks, so platform 4 accepts packed 16-bit normals,
        // tangents and binormals but never packed positions. Moving this line up would let packed
        // positions through.
        if (p4) vectors.push_back(E::F_NORMINT16_3);
        // Normals are checked only when both the live and the bind-pose stream exist; with one of
        // the pair missing, neither it nor the tangent frame is looked at.
        if (Has(mesh, KySemantic::Normal()) && Has(mesh, KySemantic::NormalBP())) {
            if (!Check(caller, mesh, KySemantic::Normal(), vectors, kWrite) ||
                !Check(caller, mesh, KySemantic::NormalBP(), vectors, S::CPU_READ))
                return false;
            // The tangent frame counts only when all four streams are present, and only on top of
            // a full pair of normals.
            if (Has(mesh, KySemantic::Tangent()) && Has(mesh, KySemantic::Binormal()) &&
                Has(mesh, KySemantic::TangentBP()) && Has(mesh, KySemantic::BinormalBP())) {
                if (!Check(caller, mesh, KySemantic::Tangent(), vectors, kWrite) ||
                    !Check(caller, mesh, KySemantic::Binormal(), vectors, kWrite) ||
                    !Check(caller, mesh, KySemantic::TangentBP(), vectors, S::CPU_READ) ||
                    !Check(caller, mesh, KySemantic::BinormalBP(), vectors, S::CPU_READ))
                    return false;
            }
        }
        // Platform 4 accepts weights as three floats or four normalized bytes, and indices only as
        // bytes; the other platforms also take wider indices and half-float weights.
        Formats weights = p4 ? Formats{E::F_FLOAT32_3, E::F_NORMUINT8_4}
                             : Formats{E::F_FLOAT32_3, E::F_FLOAT32_4, E::F_FLOAT16_4};
        if (p1) weights.push_back(E::F_FLOAT16_3);
        const Formats indices = p4 ? Formats{E::F_UINT8_4} : Formats{E::F_UINT8_4, E::F_INT16_4};
        return Check(caller, mesh, KySemantic::BlendWeight(), weights, S::CPU_READ) &&
               Check(caller, mesh, KySemantic::BlendIndices(), indices, S::CPU_READ);
    }
    const char* caller = "KySkinningMeshModifier(Hardware)";
    // Unlike the software list, this one allows four-half vectors on platform 4 too, and the live
    // streams are not examined at all.
    Formats vectors{E::F_FLOAT32_3, E::F_FLOAT16_4};
    if (p1) vectors.push_back(E::F_FLOAT16_3);
    if (!Check(caller, mesh, KySemantic::PositionBP(), vectors, S::GPU_READ)) return false;
    if (Has(mesh, KySemantic::NormalBP())) {
        if (!Check(caller, mesh, KySemantic::NormalBP(), vectors, S::GPU_READ)) return false;
        // Tangents and binormals are checked as a pair; a mesh carrying just one of them is not
        // refused for it.
        if (Has(mesh, KySemantic::TangentBP()) && Has(mesh, KySemantic::BinormalBP()) &&
            (!Check(caller, mesh, KySemantic::TangentBP(), vectors, S::GPU_READ) ||
             !Check(caller, mesh, KySemantic::BinormalBP(), vectors, S::GPU_READ)))
            return false;
    }
    Formats weights{E::F_FLOAT32_3, E::F_FLOAT32_4, E::F_FLOAT16_4};
    if (p1) weights.push_back(E::F_FLOAT16_3);
    // The palette is the one stream here checked for CPU reading, since the renderer looks up bone
    // matrices through it rather than passing it to the GPU as vertex data.
    return Check(caller, mesh, KySemantic::BlendWeight(), weights, S::GPU_READ) &&
           Check(caller, mesh, KySemantic::BlendIndices(),
                 {E::F_UINT8_4, E::F_INT16_4, E::F_NORMUINT8_4_BGRA}, S::GPU_READ) &&
           Check(caller, mesh, KySemantic::BonePalette(), {E::F_UINT16_1}, S::CPU_READ);
}

// Describes alternative stream sets, from richest to poorest: a holds position, normal and tangent
// frame, b drops the tangent frame, c keeps only position. The blend streams belong to all three.
// For software skinning on platform 4, a4 and b4 repeat a and b with packed normals and tangent
// frames.
void KySkinningMeshModifier::RetrieveRequirements(KyStreamRequirementCollection& collection) const {
    const uint32_t platform = collection.GetPlatform();
    const bool p1 = platform == 1;
    const bool p4 = platform == 4;
    const uint32_t a = collection.AddSet();
    // Off platform 4 the 0 is only a filler and may equal a real set's index, so a4 and b4 may be
    // used only under p4.
    const uint32_t a4 = p4 ? collection.AddSet() : 0;
    const uint32_t b = collection.AddSet();
    const uint32_t b4 = p4 ? collection.AddSet() : 0;
    const uint32_t c = collection.AddSet();
    // One requirement made in the first set and shared by the others listed.
    auto add = [&collection](std::initializer_list<uint32_t> sets, const KyFixedString& semantic,
                             uint32_t rule, uint32_t id, uint32_t usage, uint8_t access,
                             const Formats& formats) {
        // Both lists must be non-empty: the first set creates the requirement with formats[0], and
        // the rest of each list is added afterwards. With sets {a, b, c}, a creates the object and
        // b and c receive the same one, so a later change to it shows in all three.
        const uint32_t first = *sets.begin();
        const int32_t at =
            collection.AddRequirement(first, semantic, 0, rule, id, usage, access, formats[0]);
        // A negative index means nothing was created, so there is nothing to extend or share, and
        // the other sets go without it too.
        if (at < 0) return;
        KyStreamRequirement* requirement =
            collection.GetSet(first).GetAt(static_cast<uint32_t>(at));
        for (size_t i = 1; i < formats.size(); ++i) requirement->AddFormat(formats[i]);
        for (auto set = sets.begin() + 1; set != sets.end(); ++set)
            collection.AddToSet(*set, requirement);
    };
    if (GetSoftwareSkinned()) {
        Formats vectors{E::F_FLOAT32_3};
        if (!p4) vectors.push_back(E::F_FLOAT16_4);
        if (p1) vectors.push_back(E::F_FLOAT16_3);
        if (p4) {
            add({a, b, c, a4, b4}, KySemantic::Position(), 0, 1, 1, 0x18, vectors);
            add({a, b, c, a4, b4}, KySemantic::PositionBP(), 0, 2, 1, 0x03, vectors);
        } else {
            add({a, b, c}, KySemantic::Position(), 0, 1, 1, 0x18, vectors);
            add({a, b, c}, KySemantic::PositionBP(), 0, 5, 1, 0x03, vectors);
        }
        // On platform 4 the live vectors all carry id 1 and the bind-pose vectors id 2; elsewhere
        // the eight streams have ids 1 to 8, one each. AreRequirementsMet draws the same line,
        // refusing shared vector streams off platform 4.
        add({a, b}, KySemantic::Normal(), 0, p4 ? 1 : 2, 1, 0x18, vectors);
        add({a, b}, KySemantic::NormalBP(), 0, p4 ? 2 : 6, 1, 0x03, vectors);
        add({a}, KySemantic::Binormal(), 0, p4 ? 1 : 3, 1, 0x18, vectors);
        add({a}, KySemantic::Tangent(), 0, p4 ? 1 : 4, 1, 0x18, vectors);
        add({a}, KySemantic::BinormalBP(), 0, p4 ? 2 : 7, 1, 0x03, vectors);
        add({a}, KySemantic::TangentBP(), 0, p4 ? 2 : 8, 1, 0x03, vectors);
        Formats weights{E::F_FLOAT32_3};
        if (p4)
            weights.push_back(E::F_NORMUINT8_4);
        else
            weights.insert(weights.end(), {E::F_FLOAT32_4, E::F_FLOAT16_4});
        if (p1) weights.push_back(E::F_FLOAT16_3);
        Formats indices{E::F_UINT8_4};
        if (!p4) indices.push_back(E::F_INT16_4);
        if (p4) {
            add({a, b, c, a4, b4}, KySemantic::BlendWeight(), 0, 9, 1, 0x03, weights);
            add({a, b, c, a4, b4}, KySemantic::BlendIndices(), 0, 10, 1, 0x03, indices);
            const Formats compressed{E::F_NORMINT16_3};
            // The packed vectors take ids 3 and 4, apart from the float positions in the same
            // sets, which keep 1 and 2. Sets a4 and b4 were left out of the float normals above,
            // so each holds a single requirement per semantic.
            add({a4, b4}, KySemantic::Normal(), 0, 3, 1, 0x18, compressed);
            add({a4, b4}, KySemantic::NormalBP(), 0, 4, 1, 0x03, compressed);
            add({a4}, KySemantic::Binormal(), 0, 3, 1, 0x18, compressed);
            add({a4}, KySemantic::Tangent(), 0, 3, 1, 0x18, compressed);
            add({a4}, KySemantic::BinormalBP(), 0, 4, 1, 0x03, compressed);
            add({a4}, KySemantic::TangentBP(), 0, 4, 1, 0x03, compressed);
        } else {
            add({a, b, c}, KySemantic::BlendWeight(), 0, 9, 1, 0x03, weights);
            add({a, b, c}, KySemantic::BlendIndices(), 0, 10, 1, 0x03, indices);
        }
        return;
    }
    Formats vectors{E::F_FLOAT32_3, E::F_FLOAT16_4};
    if (p1) vectors.push_back(E::F_FLOAT16_3);
    add({a, b, c}, KySemantic::PositionBP(), 2, 0, 1, 0x12, vectors);
    add({a, b}, KySemantic::NormalBP(), 2, 0, 1, 0x12, vectors);
    add({a}, KySemantic::TangentBP(), 2, 0, 1, 0x12, vectors);
    add({a}, KySemantic::BinormalBP(), 2, 0, 1, 0x12, vectors);
    Formats weights{E::F_FLOAT32_3, E::F_FLOAT32_4, E::F_FLOAT16_4};
    if (p1) weights.push_back(E::F_FLOAT16_3);
    add({a, b, c}, KySemantic::BlendWeight(), 2, 0, 1, 0x12, weights);
    add({a, b, c}, KySemantic::BlendIndices(), 2, 0, 1, 0x12,
        {E::F_UINT8_4, E::F_NORMUINT8_4_BGRA, E::F_INT16_4});
    add({a, b, c}, KySemantic::BonePalette(), 2, 0, 3, 0x03, {E::F_UINT16_1});
}

// ---- Single-vertex skinning

namespace {

// Reads three components, 12 bytes as floats or 6 as halves, so the fourth half of a four-half
// element is ignored. Copying with memcpy avoids any alignment demand on the element's address.
KyPoint3 ReadVector(const uint8_t* element, bool half) {
    if (half) {
        uint16_t h[3];
        std::memcpy(h, element, sizeof(h));
        return {KyHalfToFloat(h[0]), KyHalfToFloat(h[1]), KyHalfToFloat(h[2])};
    }
    float f[3];
    std::memcpy(f, element, sizeof(f));
    return {f[0], f[1], f[2]};
}

}  // namespace

// Blends the four bones' matrices by weight and applies the result to the bind-pose vertex. Every
// check that can fail comes before the first write to an output. It recomputes the matrices from
// the bones instead of reading the bone task's output, so that task need not have completed.
bool KySkinningMeshModifier::SkinVertex(KyPoint3& position, KyPoint3& normal, KyMesh* mesh,
                                        uint16_t submesh, uint32_t vertex) const {
    // Attach builds m_boneWorlds, so a size mismatch means the modifier is not attached. With zero
    // bones the sizes agree, and the bone range check further down refuses the vertex instead.
    if (mesh == nullptr || m_boneWorlds.size() != m_boneCount) return false;
    // The key names one of 24 bodies: three weight forms, two index forms,
    // two position forms, two normal forms.
    const uint32_t key = m_formatKey;
    uint32_t weightFormat;
    // The low six bits carry the weight and index forms. The two labels of each pair differ only
    // in 0x04 against 0x08, the index form, so they share a weight format. Key 0x8A5, for example,
    // has 0x25 here and selects three-float weights.
    switch (key & 0x3F) {
        case 0x25:
        case 0x29:
            weightFormat = E::F_FLOAT32_3;
            break;
        case 0x26:
        case 0x2A:
            weightFormat = E::F_FLOAT32_4;
            break;
        case 0x16:
        case 0x1A:
            weightFormat = E::F_FLOAT16_4;
            break;
        default:
            return false;
    }
    const bool wideIndices = (key & KySkinningFormatKey::kIndicesNot4Bytes) != 0;
    // What is left must be exactly one position form with one normal form: 0x8A5 leaves 0x880,
    // which is accepted. Any other combination, including a stray extra bit, is refused.
    const uint32_t vectorPart = key & ~0x3Fu;
    if (vectorPart != 0x880 && vectorPart != 0x900 && vectorPart != 0x480 && vectorPart != 0x500)
        return false;
    const bool halfPosition = (key & KySkinningFormatKey::kPosition8) != 0;
    const bool halfNormal = (key & KySkinningFormatKey::kNormal8) != 0;

    const KyDataStreamLock weights(mesh, KySemantic::BlendWeight(), 0, weightFormat, S::LOCK_READ);
    if (!weights.IsLocked()) return false;
    const KyDataStreamLock indices(mesh, KySemantic::BlendIndices(), 0,
                                   wideIndices ? E::F_INT16_4 : E::F_UINT8_4, S::LOCK_READ);
    const KyDataStreamLock positions(mesh, KySemantic::PositionBP(), 0,
                                     halfPosition ? E::F_FLOAT16_4 : E::F_FLOAT32_3, S::LOCK_READ);
    if (!indices.IsLocked() || !positions.IsLocked()) return false;
    // Normals and palette are optional, so a failed lock is not an error here; each is tested
    // where it is used.
    const KyDataStreamLock normals(mesh, KySemantic::NormalBP(), 0,
                                   halfNormal ? E::F_FLOAT16_4 : E::F_FLOAT32_3, S::LOCK_READ);
    const KyDataStreamLock palette(mesh, KySemantic::BonePalette(), 0, E::F_UINT16_1, S::LOCK_READ);

    const KyDataStreamLock::Range weightRange = weights.GetElementRange(submesh);
    const KyDataStreamLock::Range indexRange = indices.GetElementRange(submesh);
    const KyDataStreamLock::Range positionRange = positions.GetElementRange(submesh);
    // The vertex number counts from the start of the submesh, and must fit all three ranges before
    // any pointer is formed from it.
    if (vertex >= weightRange.m_count || vertex >= indexRange.m_count ||
        vertex >= positionRange.m_count)
        return false;
    const uint8_t* weight =
        weightRange.m_pointer + static_cast<size_t>(vertex) * weightRange.m_stride;
    float w[3];
    if (weightFormat == E::F_FLOAT16_4) {
        uint16_t h[3];
        std::memcpy(h, weight, sizeof(h));
        for (int k = 0; k < 3; ++k) w[k] = KyHalfToFloat(h[k]);
    } else {
        std::memcpy(w, weight, sizeof(w));
    }
    // The fourth weight is derived so that the four sum to one: 0.5, 0.25 and 0.125 give 0.125. A
    // fourth value stored in the stream is never read.
    const float weightOf[4] = {w[0], w[1], w[2], 1.0f - w[0] - w[1] - w[2]};

    const uint8_t* index = indexRange.m_pointer + static_cast<size_t>(vertex) * indexRange.m_stride;
    uint32_t bones[4];
    for (int k = 0; k < 4; ++k) {
        if (wideIndices) {
            // Read as unsigned although the format is signed: a stored -1 becomes 65535 and meets
            // the range checks as a large index, not a negative one.
            uint16_t value;
            std::memcpy(&value, index + 2 * k, sizeof(value));
            bones[k] = value;
        } else {
            bones[k] = index[k];
        }
    }
    // With a palette the vertex indices are palette slots, replaced in place by bone numbers: slot
    // 2 of a palette 5, 9, 12 becomes bone 12. Without one they are already bone numbers.
    if (palette.IsLocked()) {
        const KyDataStreamLock::Range entries = palette.GetElementRange(submesh);
        for (uint32_t& bone : bones) {
            if (bone >= entries.m_count) return false;
            uint16_t entry;
            std::memcpy(&entry, entries.m_pointer + static_cast<size_t>(bone) * entries.m_stride,
                        sizeof(entry));
            bone = entry;
        }
    }
    // All four bones must be valid even where the weight is zero, because the loop below
    // dereferences each one's transform regardless.
    for (uint32_t bone : bones)
        if (bone >= m_boneCount) return false;

    KyTransform worldToSkin;
    ComputeWorldToSkin(worldToSkin);
    KyBoneMatrix blend;
    for (int k = 0; k < 4; ++k) {
        // Applied from right to left: skin space to the bone's bind space, then to the world by
        // the bone's current transform, then back into skin space. The order cannot be changed.
        const KyTransform transform =
            worldToSkin * *m_boneWorlds[bones[k]] * m_skinToBone[bones[k]];
        KyBoneMatrix term;
        KyBoneMatrix::FromTransform(transform).Scaled(weightOf[k], term);
        // The first term is assigned, so the sum does not depend on what a default-constructed
        // KyBoneMatrix holds.
        if (k == 0)
            blend = term;
        else
            blend += term;
    }
    position = blend.ApplyPoint(
        ReadVector(positionRange.m_pointer + static_cast<size_t>(vertex) * positionRange.m_stride,
                   halfPosition));
    // Without a normal stream, or with one too short for this vertex, normal keeps the caller's
    // value and the call still succeeds.
    if (normals.IsLocked()) {
        const KyDataStreamLock::Range normalRange = normals.GetElementRange(submesh);
        if (vertex < normalRange.m_count) {
            KyPoint3 n = blend.ApplyDirection(ReadVector(
                normalRange.m_pointer + static_cast<size_t>(vertex) * normalRange.m_stride,
                halfNormal));
            // A weighted sum of matrices need not preserve length, even when each bone only
            // rotates, so the normal is brought back to unit length.
            KyUnitize(n);
            normal = n;
        }
    }
    return true;
}
