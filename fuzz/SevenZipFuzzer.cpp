// 7z archives: any bytes open or are refused; the seed archives' members read
// the same whole, in pieces and at random places, within the member limit.
#include "files/SevenZipFileSystem.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    // Members are decoded whole: keep what one input may take small.
    SevenZipFileSystem::SetMemberSizeLimit(16u << 20);
    CountedPtr<SevenZipFileSystem> archive(
        SevenZipFileSystem::Create(fuzz::MemoryFileOf(data, size), 0));
    if (!archive) return 0;
    fuzz::CheckMembers(archive, fuzz::kMemberPaths, fuzz::kMemberPathCount, data, size);
    return 0;
}
