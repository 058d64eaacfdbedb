// A temporary folder for one test, removed with everything in it afterwards;
// shared by the foundation's test groups.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/fv_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_native = pattern;
        m_windows = ToWindows(m_native);
    }
    void TearDown() override { std::filesystem::remove_all(m_native); }

    static std::string ToWindows(std::string path) {
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return path;
    }
    // The folder in the program's form ("\tmp\fv_test_...") joined with a relative path.
    std::string Windows(const std::string& relative = {}) const {
        return relative.empty() ? m_windows : m_windows + "\\" + relative;
    }
    std::string Native(const std::string& relative) const { return m_native + "/" + relative; }

    void WriteNative(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Native(relative)).parent_path());
        std::ofstream(Native(relative), std::ios::binary) << bytes;
    }
    std::string ReadNative(const std::string& relative) const {
        std::ifstream in(Native(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& relative) const {
        return std::filesystem::exists(Native(relative));
    }

    std::string m_native;
    std::string m_windows;
};
