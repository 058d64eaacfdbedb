// One walk for every library's layering test: each project include of the
// library's sources (its tests aside) must start with one of the prefixes
// the library may reach.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace fvtest {

// Checks the .h and .cpp files below `root`; answers how many includes it
// read, so a test can tell that it looked at the library at all.
inline int ExpectIncludesOnly(const std::filesystem::path& root, std::initializer_list<const char*> allowed) {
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
            bool reachable = false;
            for (const char* prefix : allowed) reachable = reachable || target.rfind(prefix, 0) == 0;
            EXPECT_TRUE(reachable) << path << " includes " << target;
        }
    }
    return checked;
}

// Checks the .h and .cpp files below `root` (tests included: a test that
// reaches above its library is as much a break of the layers) for includes
// that start with a forbidden prefix; answers how many includes it read.
inline int ExpectIncludesNone(const std::filesystem::path& root, std::initializer_list<const char*> forbidden) {
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        if (entry.path().extension() != ".h" && entry.path().extension() != ".cpp") continue;
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            if (line.rfind("#include \"", 0) != 0) continue;
            const std::string target = line.substr(10, line.find('"', 10) - 10);
            ++checked;
            for (const char* prefix : forbidden)
                EXPECT_NE(target.rfind(prefix, 0), 0u) << entry.path().string() << " includes " << target;
        }
    }
    return checked;
}

}  // namespace fvtest
