// Fragments and their code blocks.
#include "engine/main/materials/KyMaterialFragmentNode.h"

#include <strings.h>

#include <cstring>

const KyRTTI KyMaterialFragmentNode::ms_RTTI("KyMaterialFragmentNode", &KyMaterialNode::ms_RTTI);

namespace {

// A case-insensitive substring test.
bool ListNames(const char* list, const char* value) {
    if (list == nullptr || value == nullptr || *list == '\0' || *value == '\0') return false;
    const size_t length = std::strlen(value);
    for (const char* at = list; *at != '\0'; ++at)
        if (strncasecmp(at, value, length) == 0) return true;
    return false;
}

}  // namespace

bool KyCodeBlock::Fits(const char* language, const char* platform, const char* target) const {
    return ListNames(m_kLanguage.GetText(), language) &&
           ListNames(m_kPlatforms.GetText(), platform) && ListNames(m_kTargets.GetText(), target);
}

KyMaterialNode* KyMaterialFragmentNode::CreateEmpty() const {
    return new (std::nothrow) KyMaterialFragmentNode();
}

void KyMaterialFragmentNode::CopyMembers(const KyMaterialNode& source) {
    KyMaterialNode::CopyMembers(source);
    if (!source.GetRTTI()->IsKindOf(&ms_RTTI)) return;
    const auto& fragment = static_cast<const KyMaterialFragmentNode&>(source);
    for (uint32_t i = 0; i < fragment.m_kCodeBlocks.GetSize(); ++i)
        AddCodeBlock(fragment.m_kCodeBlocks.GetAt(i));
    m_kDescription = fragment.m_kDescription.GetText();
}

bool KyMaterialFragmentNode::AddCodeBlock(KyCodeBlock* block) {
    if (block == nullptr) return false;
    return m_kCodeBlocks.Add(KyPointer<KyCodeBlock>(block)) !=
           KyTArray<KyPointer<KyCodeBlock>>::kMaxSize;
}

KyCodeBlock* KyMaterialFragmentNode::GetCodeBlock(const char* language, const char* platform,
                                                  const char* const* targets) const {
    for (const char* const* target = targets; target != nullptr && *target != nullptr; ++target) {
        for (uint32_t i = 0; i < m_kCodeBlocks.GetSize(); ++i) {
            KyCodeBlock* block = m_kCodeBlocks.GetAt(i);
            if (block != nullptr && block->Fits(language, platform, *target)) return block;
        }
    }
    return nullptr;
}
