// KyDX9SubmeshBones: the bones one submesh of a hardware-skinned mesh is
// drawn with. The mesh's skinning modifier holds one matrix per bone; the
// mesh's "BONE_PALETTE" stream lists, in the submesh's region, which bones
// the submesh's vertices blend (their blend slots index this list). The
// list is copied out under a read lock, and a list naming a bone the
// modifier lacks is not valid, so nothing reads past the matrices.
//
// Device thread (inside the renderer's drawing), after the mesh's render
// work has completed, so the bone task no longer writes the matrices.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Memory/Memory.h"

class KyMesh;
class KySkinningMeshModifier;
struct KyBoneMatrix;

class KyDX9SubmeshBones {
public:
    KyDX9SubmeshBones(const KyMesh* mesh, uint32_t submesh);

    // A skinning modifier, a palette, and every entry names one of its bones.
    bool IsValid() const { return m_bValid; }
    uint32_t GetCount() const { return static_cast<uint32_t>(m_kBones.size()); }
    const uint16_t* GetBones() const { return m_kBones.data(); }
    // The modifier's matrices, indexed by bone (not by palette slot).
    const KyBoneMatrix* GetMatrices() const;

    // The number of bones a submesh's palette region lists (0 without one).
    static uint32_t CountBones(const KyMesh* mesh, uint32_t submesh);

private:
    const KySkinningMeshModifier* m_pkModifier = nullptr;
    bool m_bHasPalette = false;
    bool m_bValid = false;
    std::vector<uint16_t, tov::StdAllocator<uint16_t>> m_kBones;
};
