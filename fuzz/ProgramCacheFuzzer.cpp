// GPU program cache files: any bytes load as far as their entries are
// whole, or are refused, without reading or allocating past the file; what
// loaded saves and loads back with as many programs.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/dx9/programs/KyDX9GPUProgramCache.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SimulatedRenderer.h"

namespace {

// The process id in the path keeps harnesses running side by side from overwriting each other's
// files.
std::string Folder(const char* name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fv_fuzz_programcache_" + std::to_string(getpid())) / name;
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Used for caches that are read straight after construction. Apart from the folder, only the last
// argument differs from target below, which is filled by Merge instead.
KyPointer<KyDX9GPUProgramCache> Cache(const std::string& folder) {
    return new KyDX9GPUProgramCache(1, folder.c_str(), KyDX9GPUProgramCache::kPixel, "ps_3_0", "Fuzz", false, false,
                                    false, false, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    if (fuzz::SimulatedRenderer() == nullptr) return 0;
    static const std::string in = Folder("in"), out = Folder("out");
    {
        // The enclosing block closes the stream, so the bytes are written out before the cache
        // opens the file. Truncation drops the tail of a longer earlier input.
        std::ofstream file(in + "/Fuzz_ps_3_0_DX9.cache", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    KyPointer<KyDX9GPUProgramCache> loaded = Cache(in);
    FUZZ_CHECK(loaded->IsLoaded());
    const uint32_t programs = loaded->GetProgramCount();
    // The out folder can still hold the file saved for the previous input. The count check after
    // Merge holds only if none of those programs are in target.
    KyPointer<KyDX9GPUProgramCache> target = new KyDX9GPUProgramCache(
        1, out.c_str(), KyDX9GPUProgramCache::kPixel, "ps_3_0", "Fuzz", false, false, false, false, false);
    target->Merge(*loaded);
    FUZZ_CHECK(target->GetProgramCount() == programs);
    // Saving must come before reread is built, since that reads the same folder.
    FUZZ_CHECK(target->Save());
    KyPointer<KyDX9GPUProgramCache> reread = Cache(out);
    FUZZ_CHECK(reread->GetProgramCount() == programs);
    return 0;
}
