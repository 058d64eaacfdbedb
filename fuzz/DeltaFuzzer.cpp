// Patch deltas over a fixed package archive: any delta is refused or serves
// its members with the same bytes whole, in pieces and at random places.
#include "files/DeltaFileSystem.h"
#include "files/PsarcFileSystem.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedNames.h"
#include "tools/psarc/PsarcWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    static const std::vector<uint8_t> base = fuzz::DeltaBaseArchive();
    CountedPtr<PsarcFileSystem> baseArchive(
        PsarcFileSystem::Create(fuzz::MemoryFileOf(base.data(), base.size()), 0));
    FUZZ_CHECK(baseArchive);
    CountedPtr<DeltaFileSystem> delta(
        DeltaFileSystem::Create(fuzz::MemoryFileOf(data, size), baseArchive, 1));
    if (!delta) return 0;
    fuzz::CheckMembers(delta, fuzz::kMemberPaths, fuzz::kMemberPathCount, data, size);
    return 0;
}
