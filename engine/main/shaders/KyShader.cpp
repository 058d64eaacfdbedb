// Shaders: the adapter table from a declaration, and instance descriptors.
#include "engine/main/shaders/KyShader.h"

#include "engine/main/shaders/KyBitfieldDescriptor.h"
#include "engine/main/shaders/KyShaderDeclaration.h"

// Builds a shader's semantic adapter table by flattening the streams of a vertex declaration into
// one array of inputs, and defines the type records of the shader classes.
// CreateSemanticAdapterTable fills a local array, passes it to m_kAdapterTable and returns that
// call's result. The fragment descriptor's type record points to that of the base descriptor,
// while the other two have no parent.
const KyRTTI KyShader::ms_RTTI("KyShader", nullptr);
const KyRTTI KyShader::KyShaderInstanceDescriptor::ms_RTTI("KyShader::KyShaderInstanceDescriptor", nullptr);
const KyRTTI KyFragmentShaderInstanceDescriptor::ms_RTTI("KyFragmentShaderInstanceDescriptor",
                                                         &KyShader::KyShaderInstanceDescriptor::ms_RTTI);

bool KyShader::CreateSemanticAdapterTable(const KyShaderDeclaration* declaration, bool bindPose) {
    KySemanticAdapterTable::ShaderInput inputs[kMaxInputs];
    uint32_t count = 0;
    if (declaration == nullptr) {
        inputs[0].m_iKind = 0;
        inputs[0].m_uiDataType = 2;
        inputs[0].m_kUsage = KyShaderDeclaration::GetUsageName(0);
        count = 1;
    }
    for (uint32_t stream = 0; declaration != nullptr && stream < declaration->GetStreamCount(); ++stream) {
        // Used entries beyond kMaxInputs are dropped without an error; the table is then built
        // from the first 15.
        for (uint32_t entry = 0; entry < declaration->GetEntryCount(stream) && count < kMaxInputs; ++entry) {
            const KyShaderDeclaration::Entry* slot = declaration->GetEntry(stream, entry);
            if (slot->m_iKind == KyShaderDeclaration::kUnusedKind) continue;
            KySemanticAdapterTable::ShaderInput& input = inputs[count];
            // Registers follow the packed count, so skipped entries leave no gap: used, unused,
            // used gives registers 0 and 1.
            input.m_iRegister = static_cast<int32_t>(count);
            input.m_iKind = slot->m_iKind;
            input.m_uiDataType = slot->m_uiDataType;
            input.m_kUsage = slot->m_kUsage;
            input.m_uiUsageIndex = slot->m_uiUsageIndex;
            ++count;
        }
    }
    return m_kAdapterTable.CreateFromShaderInputs(inputs, count, bindPose);
}

KyFragmentShaderInstanceDescriptor::KyFragmentShaderInstanceDescriptor(KyMaterialDescriptor* descriptor)
    : m_spDescriptor(descriptor) {}

KyFragmentShaderInstanceDescriptor::~KyFragmentShaderInstanceDescriptor() = default;
