// Shader description records and semantic adapter tables as shader files
// carry them: any bytes load or are refused without reading past them, a
// load moves on through the file, and a refused load leaves what the record
// or table held.
#include <cstdint>

#include "engine/main/shaders/KySemanticAdapterTable.h"
#include "engine/main/shaders/KyShaderDescEntry.h"
#include "engine/main/stream/KyMemStream.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool SameTable(const KySemanticAdapterTable& a, const KySemanticAdapterTable& b) {
    if (a.GetNumEntries() != b.GetNumEntries() || a.GetNumFilledTableEntries() != b.GetNumFilledTableEntries())
        return false;
    for (uint32_t i = 0; i < a.GetNumEntries(); ++i)
        if (!(a.GetEntry(i) == b.GetEntry(i))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    if (size > 0x7FFFFFFF) return 0;
    const auto length = static_cast<uint32_t>(size);
    // The first byte chooses what the rest is.
    if (length == 0) return 0;
    KyMemStream file(data + 1, length - 1);
    if ((data[0] & 1) == 0) {
        KyPointer<KyShaderDescEntry> entry = new KyShaderDescEntry();
        KyPointer<KyShaderDescEntry> before = new KyShaderDescEntry();
        while (file.Tell() < static_cast<int32_t>(length - 1)) {
            *before = *entry;
            const int32_t at = file.Tell();
            if (!entry->Load(file)) {
                FUZZ_CHECK(*entry == *before);
                break;
            }
            FUZZ_CHECK(file.Tell() > at && file.Tell() <= static_cast<int32_t>(length - 1));
        }
        return 0;
    }
    KySemanticAdapterTable table;
    KySemanticAdapterTable before;
    while (file.Tell() < static_cast<int32_t>(length - 1)) {
        FUZZ_CHECK(before.Copy(table));
        const int32_t at = file.Tell();
        if (!table.LoadBinary(file)) {
            FUZZ_CHECK(SameTable(table, before));
            break;
        }
        FUZZ_CHECK(file.Tell() > at && file.Tell() <= static_cast<int32_t>(length - 1));
    }
    return 0;
}
