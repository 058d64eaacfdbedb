// Shared pieces of the asset-web tests: the temporary folder, and the text of
// generated triple-file lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../Support/TempFolder.h"
#include "tov/Assets/AssetWeb/AssetWebTriple.h"

namespace awebtest {

using TempFolderTest = ::TempFolderTest;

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
