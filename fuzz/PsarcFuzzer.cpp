// Package archives: any bytes mount or are refused; the members that the seed
// archives hold read the same whole, in pieces and at random places.
#include "files/PsarcFileSystem.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    CountedPtr<PsarcFileSystem> archive(PsarcFileSystem::Create(fuzz::MemoryFileOf(data, size), 0));
    if (!archive) return 0;
    fuzz::CheckMembers(archive, fuzz::kMemberPaths, fuzz::kMemberPathCount, data, size);
    return 0;
}
