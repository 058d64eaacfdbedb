// Shared pieces of the asset-web tests: a temporary folder removed after each
// test, and the text of generated triple-file lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tov/Assets/AssetWeb/AssetWebTriple.h"

namespace awebtest {

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/fv_aweb_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_native = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_native); }

    // The folder joined with a relative path, in the program's form ("\tmp\...").
    std::string Windows(const std::string& relative = {}) const {
        std::string path = m_native + (relative.empty() ? "" : "/" + relative);
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return path;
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
};

// One statement as the writer puts it: URI subject and predicate, literal object.
inline std::string Line(const std::string& subject, const std::string& predicate,
                        const std::string& object) {
    return "<" + subject + "> <" + predicate + "> \"" + object + "\".\n";
}

// "subject|predicate|object|kinds" of a triple, for readable comparisons.
inline std::string Describe(const tov::AssetWebTriple& triple) {
    return std::string(triple.subject.c_str(), triple.subject.size()) + "|" +
           std::string(triple.predicate.c_str(), triple.predicate.size()) + "|" +
           std::string(triple.object.c_str(), triple.object.size()) + "|" +
           std::to_string(triple.subjectKind) + std::to_string(triple.predicateKind) +
           std::to_string(triple.objectKind);
}

template <typename List>
std::vector<std::string> DescribeAll(const List& triples) {
    std::vector<std::string> out;
    for (const tov::AssetWebTriple& triple : triples) out.push_back(Describe(triple));
    return out;
}

}  // namespace awebtest
