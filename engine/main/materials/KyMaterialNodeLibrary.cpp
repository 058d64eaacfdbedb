// Fragment libraries.
#include "engine/main/materials/KyMaterialNodeLibrary.h"

// Keeps fragments in the order they were added and finds them by a linear scan, so of two nodes
// with one name the earlier is used. Null or refused nodes give false.
bool KyMaterialNodeLibrary::AddNode(KyMaterialNode* node) {
    if (node == nullptr) return false;
    return m_kNodes.Add(KyPointer<KyMaterialNode>(node)) !=
           KyTArray<KyPointer<KyMaterialNode>>::kMaxSize;
}

KyMaterialNode* KyMaterialNodeLibrary::GetFragmentNode(const KyFixedString& name,
                                                       bool clone) const {
    for (uint32_t i = 0; i < m_kNodes.GetSize(); ++i) {
        KyMaterialNode* node = m_kNodes.GetAt(i);
        if (node == nullptr || !(node->GetName() == name)) continue;
        return clone ? node->Clone() : node;
    }
    return nullptr;
}
