// Helpers of the configuration tests: a temporary folder for generated
// configuration files, and the capture of reported configuration problems.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../Support/TempFolder.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Config/ConfigProblem.h"

namespace configtest {

// Problems reported while the current test runs.
inline std::vector<std::string>& Problems() {
    static std::vector<std::string> problems;
    return problems;
}

inline void RecordProblem(const char* text) {
    Problems().push_back(text);
}

// True when one reported problem holds every fragment.
inline bool HasProblem(const std::vector<std::string>& fragments) {
    for (const std::string& problem : Problems()) {
        bool all = true;
        for (const std::string& fragment : fragments) {
            all = all && problem.find(fragment) != std::string::npos;
        }
        if (all) return true;
    }
    return false;
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A fresh folder with the configuration files a test writes; paths are
// handed to the program in its Windows form ("\tmp\fv_cfg_...\Config.ini").
class ConfigFolderTest : public ::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        Problems().clear();
        tov::SetConfigProblemObserver(&RecordProblem);
    }
    void TearDown() override {
        tov::SetConfigProblemObserver(nullptr);
        TempFolderTest::TearDown();
    }

    std::string Path(const std::string& name) const { return Windows(name); }
    void Write(const std::string& name, const std::string& text) const { WriteNative(name, text); }
    std::string Read(const std::string& name) const { return ReadNative(name); }

    // A manager over "Config.ini" of the folder and the given arguments.
    tov::SmartPointer<tov::ConfigManager> Manager(std::vector<const char*> arguments = {},
                                                  bool environment = false) const {
        const std::string file = Path("Config.ini");
        return new tov::ConfigManager(file.c_str(), static_cast<int32_t>(arguments.size()),
                                      arguments.empty() ? nullptr : arguments.data(), environment);
    }
};

}  // namespace configtest
