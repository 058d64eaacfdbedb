// KyMaterialConfigurator: the working graph of one program: its nodes, the
// bindings between their sockets, and what the program cache says about
// the target (platform, language, the profiles a code block may be written
// for). A fragment material builds one per program it generates; Generate
// (KyHLSLProgramWriter.cpp) writes it out as HLSL text. One thread uses a
// configurator at a time.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/materials/KyMaterialNode.h"
#include "engine/main/system/KyString.h"

// One connection: a value flows from an output socket of one node into an
// input socket of another.
class KyMaterialResourceBinding : public KySharedObject {
public:
    KyMaterialResourceBinding(KyMaterialResource* output, KyMaterialNode* outputNode,
                              KyMaterialResource* input, KyMaterialNode* inputNode)
        : m_spOutput(output),
          m_spInput(input),
          m_spOutputNode(outputNode),
          m_spInputNode(inputNode) {}

    KyMaterialResource* GetOutputResource() const { return m_spOutput; }
    KyMaterialResource* GetInputResource() const { return m_spInput; }
    KyMaterialNode* GetOutputNode() const { return m_spOutputNode; }
    // The expression that carries the value in generated code; empty until
    // the writer names it.
    const KyFixedString& GetVariableName() const { return m_kVariableName; }
    void SetVariableName(const KyFixedString& name) { m_kVariableName = name; }

private:
    KyPointer<KyMaterialResource> m_spOutput;
    KyPointer<KyMaterialResource> m_spInput;
    KyPointer<KyMaterialNode> m_spOutputNode;
    KyPointer<KyMaterialNode> m_spInputNode;
    KyFixedString m_kVariableName;
};

class KyMaterialConfigurator : public KySharedObject {
public:
    // The sort slot of semantics the table does not know; the last slot.
    static constexpr uint32_t kOtherSemanticSlot = 6;

    // `targets`: the cache's null-terminated profile list, which must
    // outlive the configurator.
    KyMaterialConfigurator(const KyFixedString& platform, const KyFixedString& language,
                           const char* const* targets);

    // Writes the program text and collects its uniforms; see
    // KyHLSLProgramWriter.cpp. Without bindings: an empty text, the uniform
    // list untouched, true. False (an empty text) when the nodes cannot be
    // ordered (a cycle) or a fragment has no code block for the target.
    virtual bool Generate(KyString& text, const char* key, uint32_t programType,
                          KyMaterialResourceArray& uniforms);
    // Removes every node and every binding.
    virtual void RemoveAll();
    // Equal types; or a wider float vector into a narrower one.
    virtual bool AreTypesCompatible(const KyFixedString& outputType,
                                    const KyFixedString& inputType) const;
    // Both present and of compatible types.
    virtual bool CanBindResources(const KyMaterialResource* output,
                                  const KyMaterialResource* input) const;
    // The HLSL semantic of a resource semantic ("TexCoord" -> "TEXCOORD"),
    // "TEXCOORD" for one the table lacks.
    virtual const char* GetPlatformSemantic(const KyFixedString& semantic) const;
    virtual uint32_t GetSemanticSlot(const KyFixedString& semantic) const;
    virtual uint32_t GetLastSemanticSlot() const { return 13; }

    // ---- Nodes, in insertion order.
    bool AddNode(KyMaterialNode* node);
    uint32_t GetNodeCount() const { return m_kNodes.GetSize(); }
    KyMaterialNode* GetNodeAt(uint32_t index) const { return m_kNodes.GetAt(index); }
    // The occurrence-th node (from 0) of that name, or null.
    KyMaterialNode* GetNodeByName(const KyFixedString& name, uint32_t occurrence = 0) const;
    // The first node, in insertion order, that lists the resource.
    KyMaterialNode* FindNodeOwningResource(const KyMaterialResource* resource) const;
    bool HoldsNode(const KyMaterialNode* node) const;

    // ---- Bindings. Each refuses (false) a missing resource, one no node of
    // this configurator owns, and incompatible types.
    bool AddBinding(KyMaterialResource* output, KyMaterialResource* input);
    bool AddBindingByName(const KyFixedString& outputVariable, KyMaterialNode* outputNode,
                          const KyFixedString& inputVariable, KyMaterialNode* inputNode);
    bool AddBindingToInputName(KyMaterialResource* output, const KyFixedString& inputVariable,
                               KyMaterialNode* inputNode);
    bool AddBindingFromOutputName(const KyFixedString& outputVariable, KyMaterialNode* outputNode,
                                  KyMaterialResource* input);
    // The last binding moves into the removed one's place; false when the
    // binding is not here.
    bool RemoveBinding(KyMaterialResourceBinding* binding);
    uint32_t GetBindingCount() const { return m_kBindings.GetSize(); }
    KyMaterialResourceBinding* GetBindingAt(uint32_t index) const {
        return m_kBindings.GetAt(index);
    }
    // The occurrence-th binding (from 0, in binding order) into that input,
    // or from that output; null when there are fewer.
    KyMaterialResourceBinding* GetBindingToInput(const KyMaterialResource* input,
                                                 uint32_t occurrence = 0) const;
    KyMaterialResourceBinding* GetBindingFromOutput(const KyMaterialResource* output,
                                                    uint32_t occurrence = 0) const;
    // Names every binding of the resource; without `overwrite` only those
    // still unnamed.
    void SetBindingNamesToInput(const KyMaterialResource* input, const KyFixedString& name,
                                bool overwrite);
    void SetBindingNamesFromOutput(const KyMaterialResource* output, const KyFixedString& name,
                                   bool overwrite);

    // ---- What the program is for.
    const KyString& GetDescription() const { return m_kDescription; }
    void SetDescription(const char* text) { m_kDescription = text; }
    const KyFixedString& GetPlatform() const { return m_kPlatform; }
    const KyFixedString& GetLanguage() const { return m_kLanguage; }
    const char* const* GetTargets() const { return m_ppcTargets; }

private:
    bool AddBindingRecord(KyMaterialResource* output, KyMaterialNode* outputNode,
                          KyMaterialResource* input, KyMaterialNode* inputNode);

    KyTArray<KyPointer<KyMaterialNode>> m_kNodes{10, 10};
    KyTArray<KyPointer<KyMaterialResourceBinding>> m_kBindings{10, 10};
    uint32_t m_uiInstancingMode = 0;
    KyString m_kDescription;
    KyFixedString m_kPlatform;
    KyFixedString m_kLanguage;
    const char* const* m_ppcTargets;
};
