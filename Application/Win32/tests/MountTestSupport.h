// A generated program folder mounted the way the start-up mounts it, with a
// stepped archive clock, and the writers of the archives the tests read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Application/Win32/content/ContentMounts.h"
#include "Application/Win32/content/FileSystemSetup.h"
#include "Foundation/tov/tests/Support/TempFolder.h"

namespace mounttest {

using FileMap = std::map<std::string, std::string>;

// A 7z archive of the files, written with libarchive.
std::vector<uint8_t> SevenZip(const FileMap& files);
// A package archive of the files.
std::vector<uint8_t> Package(const FileMap& files);
// "Config.enc" as the content ships it, under the test key.
std::vector<uint8_t> EncipheredConfig(const std::string& text);
const uint8_t* TestKey();

// The archive clock, stepped by the tests.
extern uint64_t g_nowMs;

class MountedFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The executable folder "<temp>/exe/" and the content folder beside it.
    bool Mount();
    void WriteExe(const std::string& relative, const std::string& bytes) {
        m_folder.Write("exe/" + relative, bytes);
    }
    void WriteExe(const std::string& relative, const std::vector<uint8_t>& bytes) {
        m_folder.Write("exe/" + relative, bytes);
    }
    void WriteContent(const std::string& relative, const std::string& bytes) {
        m_folder.Write("Data/" + relative, bytes);
    }
    std::string Exe(const std::string& relative = {}) const {
        return m_folder.Path() + "/exe/" + relative;
    }
    std::string ContentFolder() const { return m_folder.Path() + "/exe/../Data/"; }
    // Through the foundation's file hooks, as every reader of the program.
    // "<missing>" when the file does not open.
    static std::string Read(const std::string& path);

    fv_test::TempFolder m_folder;
};

}  // namespace mounttest
