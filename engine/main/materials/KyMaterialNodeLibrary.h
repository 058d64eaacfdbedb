// KyMaterialNodeLibrary: the fragments a material may use. Built once (the
// standard library fills one per material) and cloned from, so generation
// never changes it.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/materials/KyMaterialNode.h"

class KyMaterialNodeLibrary : public KySharedObject {
public:
    // The version enters the program version of every material that uses
    // the library, so programs of an older library are not taken.
    explicit KyMaterialNodeLibrary(uint16_t version) : m_usVersion(version) {}

    // Appends, shared.
    bool AddNode(KyMaterialNode* node);
    uint32_t GetNodeCount() const { return m_kNodes.GetSize(); }
    KyMaterialNode* GetNodeAt(uint32_t index) const { return m_kNodes.GetAt(index); }
    // The first node of that name: with `clone`, a new copy the caller owns
    // (null when memory is out), else the library's node itself.
    KyMaterialNode* GetFragmentNode(const KyFixedString& name, bool clone) const;
    uint16_t GetVersion() const { return m_usVersion; }

private:
    KyTArray<KyPointer<KyMaterialNode>> m_kNodes{100, 1};
    uint16_t m_usVersion;
};
