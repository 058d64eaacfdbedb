// Helpers of the configuration tests: a temporary folder for generated
// configuration files, and the capture of reported configuration problems.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
class ConfigFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/fv_cfg_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_native = pattern;
        m_windows = m_native;
        for (char& c : m_windows) {
            if (c == '/') c = '\\';
        }
        Problems().clear();
        tov::SetConfigProblemObserver(&RecordProblem);
    }
    void TearDown() override {
        tov::SetConfigProblemObserver(nullptr);
        std::filesystem::remove_all(m_native);
    }

    std::string Path(const std::string& name) const { return m_windows + "\\" + name; }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(m_native + "/" + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(m_native + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A manager over "Config.ini" of the folder and the given arguments.
    tov::SmartPointer<tov::ConfigManager> Manager(std::vector<const char*> arguments = {},
                                                  bool environment = false) const {
        const std::string file = Path("Config.ini");
        return new tov::ConfigManager(file.c_str(), static_cast<int32_t>(arguments.size()),
                                      arguments.empty() ? nullptr : arguments.data(), environment);
    }

    std::string m_native;
    std::string m_windows;
};

}  // namespace configtest
