// Settings files: any bytes are read with their damaged lines skipped, and a
// setting written into them reads back.
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/profile/PrivateProfile.h"

namespace {

void IgnoreProblem(const char*, uint32_t, const char*) {}

const std::string& ProfilePath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/fv_fuzz_profile_XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern) != nullptr);
        return std::string(pattern) + "/Fretvault.ini";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    win32::SetProfileProblemObserver(&IgnoreProblem);
    const std::string& path = ProfilePath();
    FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    char value[64];
    win32::GetPrivateProfileStringA("Audio", "LatencyBuffer", "none", value, sizeof(value),
                                    path.c_str());
    win32::GetPrivateProfileIntA("Renderer.Win32", "ScreenWidth", 1280, path.c_str());
    if (win32::WritePrivateProfileStringA("Audio", "FuzzedKey", "4321", path.c_str())) {
        FUZZ_CHECK(win32::GetPrivateProfileIntA("Audio", "FuzzedKey", -1, path.c_str()) == 4321);
    } else {
        // Only a file too large for settings is refused.
        FUZZ_CHECK(size > win32::kMaxProfileFileSize);
    }
    return 0;
}
