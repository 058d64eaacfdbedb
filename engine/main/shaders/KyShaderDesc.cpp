// Shader and library descriptions.
#include "engine/main/shaders/KyShaderDesc.h"

#include "engine/main/object/KyNamedObject.h"
#include "tov/Memory/Memory.h"

// Gathers what shaders require into ranges and flag bits, and holds the descriptions of shaders
// and libraries. The base owns its two texts, which the setters replace through CopyName and the
// destructor frees. Absorb widens one set of requirements by another through AddRequirement.
KyShaderDescBase::~KyShaderDescBase() {
    tov::Free(m_pcName);
    tov::Free(m_pcDescription);
}

void KyShaderDescBase::SetName(const char* name) {
    KyNamedObject::CopyName(m_pcName, name);
}

void KyShaderDescBase::SetDescription(const char* description) {
    KyNamedObject::CopyName(m_pcDescription, description);
}

// The two tests are independent because the first value must set both ends: adding 5 to an empty
// range gives 5 to 5, then adding 2 gives 2 to 5.
void KyShaderRequirementDesc::AddRequirement(uint32_t range, uint32_t value) {
    if (range >= kRangeCount) return;
    Range& r = m_akRanges[range];
    if (value < r.minimum) r.minimum = value;
    if (value > r.maximum) r.maximum = value;
}

void KyShaderRequirementDesc::Absorb(const KyShaderRequirementDesc& other) {
    for (uint32_t i = 0; i < kRangeCount; ++i) {
        // Passing on an empty range's ends, 0xFFFFFFFF and 0, would stretch ours to cover every
        // value.
        const Range& r = other.m_akRanges[i];
        // An empty range (minimum above maximum) adds nothing.
        if (r.minimum > r.maximum) continue;
        AddRequirement(i, r.minimum);
        AddRequirement(i, r.maximum);
    }
    m_uiFlags |= other.m_uiFlags;
}

KyShaderDesc::~KyShaderDesc() = default;

bool KyShaderDesc::AddDescription(KySharedObject* description) {
    // Add answers an index, and kMaxSize stands for failure.
    return description != nullptr && m_kDescriptions.Add(description) != KyTArray<KyPointer<KySharedObject>>::kMaxSize;
}

void KyShaderDesc::SetImplementationDesc(uint32_t implementation, KyShaderRequirementDesc* desc) {
    m_kImplementations.SetAt(implementation, desc);
}

bool KyShaderLibraryDesc::AddDescription(KyShaderDesc* description) {
    if (description == nullptr) return false;
    return m_kDescriptions.AddFirstEmpty(description) != KyTArray<KyPointer<KyShaderDesc>>::kMaxSize;
}
