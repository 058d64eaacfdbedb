// The engine's input layer sits on the scene-graph core's objects and
// containers, the foundation and the platform's input and window layers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(InputLayering, TheInputSystemIncludesOnlyItselfTheEngineCoreAndThePlatform) {
    const std::filesystem::path root = FV_TEST_SOURCE_DIR;
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos) continue;
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            if (line.rfind("#include \"", 0) != 0) continue;
            const std::string target = line.substr(10, line.find('"', 10) - 10);
            ++checked;
            const bool allowed = target.rfind("engine/input/", 0) == 0 ||
                                 target.rfind("engine/main/object/", 0) == 0 ||
                                 target.rfind("engine/main/containers/", 0) == 0 ||
                                 target.rfind("tov/", 0) == 0 ||
                                 target.rfind("platform/input/", 0) == 0 ||
                                 target.rfind("platform/window/", 0) == 0;
            EXPECT_TRUE(allowed) << path << " includes " << target;
        }
    }
    EXPECT_GT(checked, 30);
}

}  // namespace
