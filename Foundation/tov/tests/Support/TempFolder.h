// The one temporary folder of every library's tests: made fresh under /tmp,
// removed with everything in it afterwards. TempFolderTest is the fixture
// form for tests that want it as members.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fv_test {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/fv_test_XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder in the system's form.
    const std::string& Path() const { return m_path; }
    std::string Native(const std::string& relative) const { return m_path + "/" + relative; }
    // The folder in the program's form ("\tmp\fv_test_...") joined with a
    // relative path.
    std::string Windows(const std::string& relative = {}) const {
        std::string path = relative.empty() ? m_path : m_path + "\\" + relative;
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return path;
    }

    // Writes a file below the folder, making its parent folders; its native path.
    std::string Write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path path = Native(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream stream(path, std::ios::binary);
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!stream) throw std::runtime_error("cannot write " + path.string());
        return path.string();
    }
    std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        return Write(relative, std::string(bytes.begin(), bytes.end()));
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(Native(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& relative) const {
        return std::filesystem::exists(Native(relative));
    }

private:
    std::string m_path;
};

}  // namespace fv_test

class TempFolderTest : public ::testing::Test {
protected:
    std::string Windows(const std::string& relative = {}) const {
        return m_folder.Windows(relative);
    }
    std::string Native(const std::string& relative) const { return m_folder.Native(relative); }
    void WriteNative(const std::string& relative, const std::string& bytes) const {
        m_folder.Write(relative, bytes);
    }
    std::string ReadNative(const std::string& relative) const { return m_folder.Read(relative); }
    bool Exists(const std::string& relative) const { return m_folder.Exists(relative); }

    fv_test::TempFolder m_folder;
    const std::string m_native = m_folder.Path();
    const std::string m_windows = m_folder.Windows();
};
