// The device layer is the lowest layer: its sources include the platform
// layer's own headers, the packages it links and the standard library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(GpuLayering, TheDeviceLayerIncludesOnlyThePlatformLayer) {
    const std::filesystem::path root = FV_TEST_SOURCE_DIR;
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos) continue;
        if (entry.path().extension() != ".h" && entry.path().extension() != ".cpp") continue;
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            if (line.rfind("#include \"", 0) != 0) continue;
            const std::string target = line.substr(10, line.find('"', 10) - 10);
            ++checked;
            EXPECT_EQ(target.rfind("platform/", 0), 0u) << path << " includes " << target;
        }
    }
    EXPECT_GT(checked, 40);
}

}  // namespace
