// Graph nodes and their sockets.
#include "engine/main/materials/KyMaterialNode.h"

// Builds and copies graph nodes whose sockets are counted resources in two ordered arrays, inputs
// and outputs. New sockets pass through MakeResource and Append, existing ones through Append
// alone, so running out of memory shows up as null or false. Cloning runs in two virtual steps:
// CreateEmpty makes a node of the right class, then CopyMembers fills it with cloned sockets, so a
// clone shares no socket with its source. The producer and consumer nodes extend both steps to
// carry their stage type along.
const KyRTTI KyMaterialNode::ms_RTTI("KyMaterialNode", nullptr);
const KyRTTI KyMaterialResourceProducerNode::ms_RTTI("KyMaterialResourceProducerNode",
                                                     &KyMaterialNode::ms_RTTI);
const KyRTTI KyMaterialResourceConsumerNode::ms_RTTI("KyMaterialResourceConsumerNode",
                                                     &KyMaterialNode::ms_RTTI);

namespace {

bool Lists(const KyMaterialResourceArray& resources, const KyMaterialResource* resource) {
    // A null resource is no socket, even if an array entry should be empty.
    if (resource == nullptr) return false;
    for (uint32_t i = 0; i < resources.GetSize(); ++i)
        if (resources.GetAt(i).Get() == resource) return true;
    return false;
}

KyMaterialResource* FindByVariable(const KyMaterialResourceArray& resources,
                                   const KyFixedString& variable) {
    // Scans from the front, so of two sockets with the same variable the one added earlier is
    // found.
    for (uint32_t i = 0; i < resources.GetSize(); ++i) {
        KyMaterialResource* resource = resources.GetAt(i);
        if (resource != nullptr && resource->GetVariable() == variable) return resource;
    }
    return nullptr;
}

KyMaterialResource* MakeResource(const KyFixedString& type, const KyFixedString& semantic,
                                 const KyFixedString& label, const KyFixedString& variable,
                                 uint32_t count, uint32_t source, uint32_t objectType,
                                 uint32_t extraData) {
    // Sets every field except the default value, which stays empty; AddOutputConstant fills that
    // in itself. The returned object has no owner until Append or a counted pointer takes it.
    auto* resource = new (std::nothrow) KyMaterialResource();
    if (resource == nullptr) return nullptr;
    resource->SetType(type);
    resource->SetSemantic(semantic);
    resource->SetLabel(label);
    resource->SetVariable(variable);
    resource->SetCount(count);
    resource->SetSource(source);
    resource->SetObjectType(objectType);
    resource->SetExtraData(extraData);
    return resource;
}

// Appends and answers the resource, or null when it could not be stored
// (the array holds the only reference, so a refused one is freed).
KyMaterialResource* Append(KyMaterialResourceArray& resources, KyMaterialResource* resource) {
    // Lets callers pass the result of MakeResource or Clone straight in, without checking for null
    // first.
    if (resource == nullptr) return nullptr;
    KyPointer<KyMaterialResource> hold(resource);
    // Add answers the index of the new entry, or kMaxSize when it stored nothing. A resource the
    // caller also holds survives a refusal, because only the reference in `hold` is dropped.
    return resources.Add(hold) == KyMaterialResourceArray::kMaxSize ? nullptr : resource;
}

void CloneInto(KyMaterialResourceArray& target, const KyMaterialResourceArray& source) {
    for (uint32_t i = 0; i < source.GetSize(); ++i) {
        const KyMaterialResource* resource = source.GetAt(i);
        // Empty entries are skipped, so a later socket can have a lower index in the copy than in
        // the source.
        if (resource != nullptr) Append(target, resource->Clone());
    }
}

}  // namespace

bool KyMaterialNode::ContainsResource(const KyMaterialResource* resource) const {
    return Lists(m_kInputs, resource) || Lists(m_kOutputs, resource);
}

bool KyMaterialNode::IsOutputResource(const KyMaterialResource* resource) const {
    return Lists(m_kOutputs, resource);
}

bool KyMaterialNode::IsInputResource(const KyMaterialResource* resource) const {
    return Lists(m_kInputs, resource);
}

KyMaterialNode* KyMaterialNode::CreateEmpty() const {
    return new (std::nothrow) KyMaterialNode();
}

KyMaterialNode* KyMaterialNode::Clone() const {
    // CreateEmpty and CopyMembers are both virtual, so a class derived from this one overrides
    // those two and gets a working Clone. A class that leaves CreateEmpty alone would be cloned as
    // its base.
    KyMaterialNode* clone = CreateEmpty();
    if (clone != nullptr) clone->CopyMembers(*this);
    return clone;
}

void KyMaterialNode::CopyMembers(const KyMaterialNode& source) {
    m_kType = source.m_kType;
    m_kName = source.m_kName;
    // Sockets are appended to those already there, not put in their place, so the target must be
    // empty to become an exact copy. Clone meets this by starting from CreateEmpty.
    CloneInto(m_kInputs, source.m_kInputs);
    CloneInto(m_kOutputs, source.m_kOutputs);
}

KyMaterialResource* KyMaterialNode::AddInputResource(const KyFixedString& type,
                                                     const KyFixedString& semantic,
                                                     const KyFixedString& label,
                                                     const KyFixedString& variable, uint32_t count,
                                                     uint32_t source, uint32_t objectType,
                                                     uint32_t extraData) {
    return Append(m_kInputs, MakeResource(type, semantic, label, variable, count, source,
                                          objectType, extraData));
}

KyMaterialResource* KyMaterialNode::AddOutputResource(const KyFixedString& type,
                                                      const KyFixedString& semantic,
                                                      const KyFixedString& label,
                                                      const KyFixedString& variable, uint32_t count,
                                                      uint32_t source, uint32_t objectType,
                                                      uint32_t extraData) {
    // Keeps output variables unique within calls to this method: adding "Color" twice gives the
    // same resource both times, with the type and count of the first call. Outputs without a
    // variable match each other too.
    if (KyMaterialResource* existing = FindByVariable(m_kOutputs, variable)) return existing;
    return Append(m_kOutputs, MakeResource(type, semantic, label, variable, count, source,
                                           objectType, extraData));
}

// No copy is made, so a later change to the resource shows in every node that lists it. False
// means a null resource or an array that could not take it.
bool KyMaterialNode::InsertInputResource(KyMaterialResource* resource) {
    return Append(m_kInputs, resource) != nullptr;
}

bool KyMaterialNode::InsertOutputResource(KyMaterialResource* resource) {
    return Append(m_kOutputs, resource) != nullptr;
}

KyMaterialResource* KyMaterialNode::GetInputResourceByVariableName(
    const KyFixedString& variable) const {
    return FindByVariable(m_kInputs, variable);
}

KyMaterialResource* KyMaterialNode::GetOutputResourceByVariableName(
    const KyFixedString& variable) const {
    return FindByVariable(m_kOutputs, variable);
}

// ---- Interface nodes

KyMaterialNode* KyMaterialResourceProducerNode::CreateEmpty() const {
    // The empty name and stage type are placeholders that CopyMembers overwrites.
    return new (std::nothrow) KyMaterialResourceProducerNode(KyFixedString(), KyFixedString());
}

void KyMaterialResourceProducerNode::CopyMembers(const KyMaterialNode& source) {
    KyMaterialNode::CopyMembers(source);
    // The cast is valid only for a producer. From a source of another class the sockets, type and
    // name are still copied, and the stage type keeps its value.
    if (source.GetRTTI()->IsKindOf(&ms_RTTI))
        m_kStageType = static_cast<const KyMaterialResourceProducerNode&>(source).m_kStageType;
}

KyMaterialResource* KyMaterialResourceProducerNode::AddOutputConstant(
    const KyFixedString& type, const KyFixedString& literal) {
    // With type "float4" and literal "(0, 0, 0, 0)" the output stands for the expression float4(0,
    // 0, 0, 0).
    KyMaterialResource* resource =
        MakeResource(type, KyFixedString(), KyFixedString(), KyFixedString(), 1,
                     KyMaterialResource::kSourceLiteral, 0, 0);
    if (resource == nullptr) return nullptr;
    // Owns the resource until the output array shares it. If the array refuses it, this is the
    // last reference and frees it on return, which is why null is answered then.
    KyPointer<KyMaterialResource> hold(resource);
    resource->SetDefaultValue(literal);
    // Constants have no variable, so each is an output of its own
    // (AddOutputResource would hand back the first one).
    return InsertOutputResource(resource) ? resource : nullptr;
}

KyMaterialNode* KyMaterialResourceConsumerNode::CreateEmpty() const {
    return new (std::nothrow) KyMaterialResourceConsumerNode(KyFixedString(), KyFixedString());
}

void KyMaterialResourceConsumerNode::CopyMembers(const KyMaterialNode& source) {
    KyMaterialNode::CopyMembers(source);
    // As for producers, the stage type is taken only from a source that is itself a consumer,
    // since the cast needs one.
    if (source.GetRTTI()->IsKindOf(&ms_RTTI))
        m_kStageType = static_cast<const KyMaterialResourceConsumerNode&>(source).m_kStageType;
}
