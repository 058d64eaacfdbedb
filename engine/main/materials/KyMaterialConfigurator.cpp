// The working graph of one program: nodes, bindings and the semantic table.
#include "engine/main/materials/KyMaterialConfigurator.h"

#include <cstring>

namespace {

struct SemanticEntry {
    const char* semantic;
    const char* platformSemantic;
};

// In slot order: the index is the sort slot.
constexpr SemanticEntry kSemantics[] = {
    {"Position", "POSITION"},
    {"BlendWeight", "BLENDWEIGHT"},
    {"BlendIndices", "BLENDINDICES"},
    {"Normal", "NORMAL"},
    {"PSize", "PSIZE"},
    {"TexCoord", "TEXCOORD"},
    {"Tangent", "TANGENT"},
    {"Binormal", "BINORMAL"},
    {"TessFactor", "TESSFACTOR"},
    {"PositionT", "POSITIONT"},
    {"Color", "COLOR"},
    {"Fog", "FOG"},
    {"Depth", "DEPTH"},
    {"Sample", "SAMPLE"},
};
constexpr uint32_t kSemanticCount = sizeof(kSemantics) / sizeof(kSemantics[0]);

// The table's index of a semantic, or kSemanticCount.
uint32_t FindSemantic(const KyFixedString& semantic) {
    if (!semantic.Exists()) return kSemanticCount;
    for (uint32_t i = 0; i < kSemanticCount; ++i)
        if (std::strcmp(kSemantics[i].semantic, semantic.GetText()) == 0) return i;
    return kSemanticCount;
}

bool IsOneOf(const KyFixedString& type, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (std::strcmp(type.GetText(), name) == 0) return true;
    return false;
}

}  // namespace

KyMaterialConfigurator::KyMaterialConfigurator(const KyFixedString& platform,
                                               const KyFixedString& language,
                                               const char* const* targets)
    : m_kDescription(256u), m_kPlatform(platform), m_kLanguage(language), m_ppcTargets(targets) {}

void KyMaterialConfigurator::RemoveAll() {
    m_kNodes.RemoveAll();
    m_kBindings.RemoveAll();
}

bool KyMaterialConfigurator::AreTypesCompatible(const KyFixedString& outputType,
                                                const KyFixedString& inputType) const {
    if (!outputType.Exists() || !inputType.Exists()) return false;
    if (outputType == inputType) return true;
    // A wider float vector feeds a narrower one (HLSL truncates); never the
    // other way round.
    if (IsOneOf(outputType, {"float4"})) return IsOneOf(inputType, {"float3", "float2", "float"});
    if (IsOneOf(outputType, {"float3"})) return IsOneOf(inputType, {"float2", "float"});
    if (IsOneOf(outputType, {"float2"})) return IsOneOf(inputType, {"float"});
    return false;
}

bool KyMaterialConfigurator::CanBindResources(const KyMaterialResource* output,
                                              const KyMaterialResource* input) const {
    return output != nullptr && input != nullptr &&
           AreTypesCompatible(output->GetType(), input->GetType());
}

const char* KyMaterialConfigurator::GetPlatformSemantic(const KyFixedString& semantic) const {
    const uint32_t index = FindSemantic(semantic);
    return index < kSemanticCount ? kSemantics[index].platformSemantic : "TEXCOORD";
}

uint32_t KyMaterialConfigurator::GetSemanticSlot(const KyFixedString& semantic) const {
    const uint32_t index = FindSemantic(semantic);
    return index < kSemanticCount ? index : kOtherSemanticSlot;
}

// ---- Nodes

bool KyMaterialConfigurator::AddNode(KyMaterialNode* node) {
    if (node == nullptr) return false;
    return m_kNodes.Add(KyPointer<KyMaterialNode>(node)) !=
           KyTArray<KyPointer<KyMaterialNode>>::kMaxSize;
}

KyMaterialNode* KyMaterialConfigurator::GetNodeByName(const KyFixedString& name,
                                                      uint32_t occurrence) const {
    for (uint32_t i = 0; i < m_kNodes.GetSize(); ++i) {
        KyMaterialNode* node = m_kNodes.GetAt(i);
        if (node == nullptr || !(node->GetName() == name)) continue;
        if (occurrence-- == 0) return node;
    }
    return nullptr;
}

KyMaterialNode* KyMaterialConfigurator::FindNodeOwningResource(
    const KyMaterialResource* resource) const {
    if (resource == nullptr) return nullptr;
    for (uint32_t i = 0; i < m_kNodes.GetSize(); ++i) {
        KyMaterialNode* node = m_kNodes.GetAt(i);
        if (node != nullptr && node->ContainsResource(resource)) return node;
    }
    return nullptr;
}

bool KyMaterialConfigurator::HoldsNode(const KyMaterialNode* node) const {
    if (node == nullptr) return false;
    for (uint32_t i = 0; i < m_kNodes.GetSize(); ++i)
        if (m_kNodes.GetAt(i).Get() == node) return true;
    return false;
}

// ---- Bindings

bool KyMaterialConfigurator::AddBindingRecord(KyMaterialResource* output,
                                              KyMaterialNode* outputNode, KyMaterialResource* input,
                                              KyMaterialNode* inputNode) {
    // A node outside the graph would never be written, and the ordering
    // would wait for it forever.
    if (!HoldsNode(outputNode) || !HoldsNode(inputNode)) return false;
    if (!outputNode->ContainsResource(output) || !inputNode->ContainsResource(input)) return false;
    if (!CanBindResources(output, input)) return false;
    auto* binding =
        new (std::nothrow) KyMaterialResourceBinding(output, outputNode, input, inputNode);
    if (binding == nullptr) return false;
    return m_kBindings.Add(KyPointer<KyMaterialResourceBinding>(binding)) !=
           KyTArray<KyPointer<KyMaterialResourceBinding>>::kMaxSize;
}

bool KyMaterialConfigurator::AddBinding(KyMaterialResource* output, KyMaterialResource* input) {
    if (output == nullptr || input == nullptr) return false;
    return AddBindingRecord(output, FindNodeOwningResource(output), input,
                            FindNodeOwningResource(input));
}

bool KyMaterialConfigurator::AddBindingByName(const KyFixedString& outputVariable,
                                              KyMaterialNode* outputNode,
                                              const KyFixedString& inputVariable,
                                              KyMaterialNode* inputNode) {
    if (outputNode == nullptr || inputNode == nullptr) return false;
    KyMaterialResource* output = outputNode->GetOutputResourceByVariableName(outputVariable);
    KyMaterialResource* input = inputNode->GetInputResourceByVariableName(inputVariable);
    if (output == nullptr || input == nullptr) return false;
    return AddBindingRecord(output, outputNode, input, inputNode);
}

bool KyMaterialConfigurator::AddBindingToInputName(KyMaterialResource* output,
                                                   const KyFixedString& inputVariable,
                                                   KyMaterialNode* inputNode) {
    if (output == nullptr || inputNode == nullptr) return false;
    KyMaterialResource* input = inputNode->GetInputResourceByVariableName(inputVariable);
    if (input == nullptr) return false;
    return AddBindingRecord(output, FindNodeOwningResource(output), input, inputNode);
}

bool KyMaterialConfigurator::AddBindingFromOutputName(const KyFixedString& outputVariable,
                                                      KyMaterialNode* outputNode,
                                                      KyMaterialResource* input) {
    if (outputNode == nullptr || input == nullptr) return false;
    KyMaterialResource* output = outputNode->GetOutputResourceByVariableName(outputVariable);
    if (output == nullptr) return false;
    return AddBindingRecord(output, outputNode, input, FindNodeOwningResource(input));
}

bool KyMaterialConfigurator::RemoveBinding(KyMaterialResourceBinding* binding) {
    if (binding == nullptr) return false;
    const uint32_t count = m_kBindings.GetSize();
    for (uint32_t i = 0; i < count; ++i) {
        if (m_kBindings.GetAt(i).Get() != binding) continue;
        KyPointer<KyMaterialResourceBinding> last = m_kBindings.GetAt(count - 1);
        m_kBindings.SetAt(i, last);
        m_kBindings.SetAt(count - 1, nullptr);
        return true;
    }
    return false;
}

KyMaterialResourceBinding* KyMaterialConfigurator::GetBindingToInput(
    const KyMaterialResource* input, uint32_t occurrence) const {
    for (uint32_t i = 0; i < m_kBindings.GetSize(); ++i) {
        KyMaterialResourceBinding* binding = m_kBindings.GetAt(i);
        if (binding == nullptr || binding->GetInputResource() != input) continue;
        if (occurrence-- == 0) return binding;
    }
    return nullptr;
}

KyMaterialResourceBinding* KyMaterialConfigurator::GetBindingFromOutput(
    const KyMaterialResource* output, uint32_t occurrence) const {
    for (uint32_t i = 0; i < m_kBindings.GetSize(); ++i) {
        KyMaterialResourceBinding* binding = m_kBindings.GetAt(i);
        if (binding == nullptr || binding->GetOutputResource() != output) continue;
        if (occurrence-- == 0) return binding;
    }
    return nullptr;
}

void KyMaterialConfigurator::SetBindingNamesToInput(const KyMaterialResource* input,
                                                    const KyFixedString& name, bool overwrite) {
    for (uint32_t i = 0; i < m_kBindings.GetSize(); ++i) {
        KyMaterialResourceBinding* binding = m_kBindings.GetAt(i);
        if (binding == nullptr || binding->GetInputResource() != input) continue;
        if (overwrite || binding->GetVariableName().GetLength() == 0)
            binding->SetVariableName(name);
    }
}

void KyMaterialConfigurator::SetBindingNamesFromOutput(const KyMaterialResource* output,
                                                       const KyFixedString& name, bool overwrite) {
    for (uint32_t i = 0; i < m_kBindings.GetSize(); ++i) {
        KyMaterialResourceBinding* binding = m_kBindings.GetAt(i);
        if (binding == nullptr || binding->GetOutputResource() != output) continue;
        if (overwrite || binding->GetVariableName().GetLength() == 0)
            binding->SetVariableName(name);
    }
}
