// One asset-web statement (subject, predicate, object) with the node kind of
// each position, its pattern matching and its line in a triple file.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Memory/Memory.h"
#include "tov/Strings/utf8string.h"

namespace tov {

enum AssetWebNodeKind : int32_t {
    kAssetWebURI = 0,      // written between '<' and '>'
    kAssetWebText = 1,     // written between double quotes; never read back as such
    kAssetWebLiteral = 2,  // written between double quotes
    kAssetWebAny = 3,      // patterns only: matches every node; not written
};

struct AssetWebTriple {
    AssetWebTriple() = default;
    AssetWebTriple(utf8string subjectText, utf8string predicateText, utf8string objectText,
                   int32_t subjectNodeKind = kAssetWebURI, int32_t predicateNodeKind = kAssetWebURI,
                   int32_t objectNodeKind = kAssetWebLiteral);

    // A position matches when either side's kind is "any", or texts and kinds
    // are equal; the triple matches when all three positions do.
    bool Matches(const AssetWebTriple& pattern) const;
    // Appends the statement's line: the three nodes separated by one space,
    // then ".\n".
    void AppendLine(utf8string& out) const;

    utf8string subject;
    utf8string predicate;
    utf8string object;
    int32_t subjectKind = kAssetWebURI;
    int32_t predicateKind = kAssetWebURI;
    int32_t objectKind = kAssetWebLiteral;
};

using AssetWebTripleList = std::vector<AssetWebTriple, StdAllocator<AssetWebTriple>>;

}  // namespace tov
