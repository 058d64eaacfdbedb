// Shader fragments: graph nodes that carry code. A fragment is one HLSL
// function with typed inputs and outputs; its code blocks implement it for
// languages, platforms and program profiles, and the program writer takes
// the first block that fits the program being written.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/materials/KyMaterialNode.h"
#include "engine/main/system/KyString.h"

// One implementation of a fragment. Blocks are shared between a library's
// fragment and its clones, and never change once the library is built.
class KyCodeBlock : public KySharedObject {
public:
    KyCodeBlock() : m_kText(256u) {}

    // Lists with any separator: "hlsl/Cg", "D3D11/D3D10/DX9", "vs_2_0/vs_3_0".
    const KyFixedString& GetLanguage() const { return m_kLanguage; }
    void SetLanguage(const KyFixedString& language) { m_kLanguage = language; }
    const KyFixedString& GetPlatforms() const { return m_kPlatforms; }
    void SetPlatforms(const KyFixedString& platforms) { m_kPlatforms = platforms; }
    const KyFixedString& GetTargets() const { return m_kTargets; }
    void SetTargets(const KyFixedString& targets) { m_kTargets = targets; }
    // The function body.
    const KyString& GetText() const { return m_kText; }
    void SetText(const char* text) { m_kText = text; }

    // Whether every list names its value (case-insensitive substrings; an
    // empty or null value or list never matches).
    bool Fits(const char* language, const char* platform, const char* target) const;

private:
    KyFixedString m_kLanguage;
    KyFixedString m_kPlatforms;
    KyFixedString m_kTargets;
    KyString m_kText;
};

class KyMaterialFragmentNode : public KyMaterialNode {
public:
    static const KyRTTI ms_RTTI;

    KyMaterialFragmentNode() : m_kDescription(256u) {}
    KyMaterialFragmentNode(const KyFixedString& type, const KyFixedString& name)
        : KyMaterialNode(type, name), m_kDescription(256u) {}

    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    // The base copy, then the source's code blocks (shared) and description.
    void CopyMembers(const KyMaterialNode& source) override;

    // Free text, written as a comment above the function.
    const KyString& GetDescription() const { return m_kDescription; }
    void SetDescription(const char* text) { m_kDescription = text; }
    bool AddCodeBlock(KyCodeBlock* block);
    uint32_t GetCodeBlockCount() const { return m_kCodeBlocks.GetSize(); }
    KyCodeBlock* GetCodeBlockAt(uint32_t index) const { return m_kCodeBlocks.GetAt(index); }
    // For each target of the null-terminated list in order, the first block
    // that fits the language, the platform and that target; null when none.
    KyCodeBlock* GetCodeBlock(const char* language, const char* platform,
                              const char* const* targets) const;

protected:
    KyMaterialNode* CreateEmpty() const override;

private:
    KyTArray<KyPointer<KyCodeBlock>> m_kCodeBlocks{0, 1};
    KyString m_kDescription;
};
