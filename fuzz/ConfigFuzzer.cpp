// Configuration files: any text is read, line by line, with its problems
// reported; a setting written before the text is never lost to it.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Config/ConfigProblem.h"

namespace {

void IgnoreProblem(const char*) {}

// The folder of this process's Config.ini, in the program's path form.
const std::string& ConfigFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/fv_fuzz_config_XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern) != nullptr);
        return std::string(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    tov::SetConfigProblemObserver(&IgnoreProblem);
    const std::string native = ConfigFolder() + "/Config.ini";
    FILE* file = std::fopen(native.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    const char kept[] = "[Keep]\nSentinel = yes\n";
    std::fwrite(kept, 1, sizeof(kept) - 1, file);
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    std::string windows = native;
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    tov::SmartPointer<tov::ConfigManager> manager(
        new tov::ConfigManager(windows.c_str(), 0, nullptr, false));
    // Unless the text names the setting itself: it continues the [Keep]
    // section, so "Sentinel = other" there is a later value, not a loss.
    std::string lower(reinterpret_cast<const char*>(data), size);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("sentinel") == std::string::npos) {
        FUZZ_CHECK(manager->GetValueString("Keep.Sentinel") == "yes");
    }
    return 0;
}
