// Binary shader files: any bytes load or are refused without reading or
// allocating past the file; what loaded converts its packing definitions,
// and its constant maps and user data write back and read back alike.
#include <cstdint>

#include "engine/dx9/binary/KyBinaryShaderConversion.h"
#include "engine/dx9/binary/ksb/KSBShader.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The map written in the current layout reads back with the same lists.
void RoundTrip(const KSBConstantMap& map) {
    KSBWriter writer(true);
    FUZZ_CHECK(map.SaveBinary(writer));
    KSBReader reader(writer.GetBytes().data(), writer.GetBytes().size());
    reader.SetVersion(kKSBCurrentVersion);
    KyPointer<KSBConstantMap> again = new KSBConstantMap;
    FUZZ_CHECK(again->LoadBinary(reader));
    FUZZ_CHECK(reader.GetRemaining() == 0);
    for (uint32_t list = 0; list < KSBConstantMap::kListCount; ++list)
        FUZZ_CHECK(again->GetList(list).size() == map.GetList(list).size());
}

void RoundTrip(const KSBUserDefinedDataSet* set) {
    if (set == nullptr) return;
    KSBWriter writer(false);
    FUZZ_CHECK(set->SaveBinary(writer));
    KSBReader reader(writer.GetBytes().data(), writer.GetBytes().size());
    reader.SetVersion(kKSBCurrentVersion);
    reader.SetLittleEndian(false);
    KyPointer<KSBUserDefinedDataSet> again = new KSBUserDefinedDataSet;
    FUZZ_CHECK(again->LoadBinary(reader));
    FUZZ_CHECK(again->m_kBlocks.size() == set->m_kBlocks.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    KSBReader reader(data, size);
    KyPointer<KSBShader> shader = new KSBShader;
    if (!shader->LoadBinary(reader)) return 0;
    FUZZ_CHECK(reader.GetPosition() <= size);
    for (const auto& named : shader->m_kPackingDefs) {
        KyPointer<KyShaderDeclaration> declaration = ConvertPackingDefinition(named.second);
        if (declaration) (void)DeclarationHasColorBlendIndices(*declaration);
    }
    RoundTrip(shader->m_spUserData);
    for (const auto& implementation : shader->m_kImplementations) {
        RoundTrip(implementation->m_spUserData);
        for (const KSBMapList& maps : implementation->m_akMaps)
            for (const auto& map : maps) RoundTrip(*map);
        for (const auto& pass : implementation->m_kPasses) {
            RoundTrip(pass->m_spUserData);
            for (const KSBMapList& maps : pass->m_akMaps)
                for (const auto& map : maps) RoundTrip(*map);
        }
    }
    return 0;
}
