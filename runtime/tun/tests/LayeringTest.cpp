// The entity framework sits on the foundation alone: its sources include
// their own headers, the foundation's, TinyXML and the standard library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(Layering, TheFrameworkIncludesOnlyItselfAndTheFoundation) {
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
            EXPECT_TRUE(target.rfind("runtime/tun/", 0) == 0 || target.rfind("tov/", 0) == 0)
                << path << " includes " << target;
        }
    }
    EXPECT_GT(checked, 50);
}

}  // namespace
