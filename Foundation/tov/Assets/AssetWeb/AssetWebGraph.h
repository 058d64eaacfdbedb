// An ordered list of asset-web statements loaded from and saved to one
// triple file.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetWeb/AssetWebTriple.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class AssetWebGraph {
public:
    AssetWebGraph() = default;

    // Appends the statements of the file to those already held (see
    // AssetWebTripleReader); a missing file loads as empty. Answers loaded.
    bool Load(const utf8string& path);
    // 1: not modified and not forced, nothing done. 0: written, or the file
    // deleted when the graph is empty. -1: the file could not be written
    // (modified stays set).
    int32_t Save(bool force);

    // Appends every matching statement, in order.
    void Find(const AssetWebTriple& pattern, AssetWebTripleList& out) const;
    bool Contains(const AssetWebTriple& pattern) const;
    // Appends the statement unless a matching one is held.
    void Add(const AssetWebTriple& triple);
    // Replaces the object of the first statement with the same subject and
    // predicate, or appends the statement when there is none.
    void Set(const AssetWebTriple& triple);
    // With keep false, first empties the graph and forgets its load.
    bool IsLoaded(bool keep);

    const AssetWebTripleList& GetTriples() const { return m_triples; }
    bool IsModified() const { return m_modified; }
    // With '\' separators.
    const utf8string& GetPath() const { return m_path; }

private:
    friend class AssetWebTripleReader;

    // In file order, then in order of addition.
    AssetWebTripleList m_triples;
    bool m_loaded = false;
    bool m_modified = false;
    utf8string m_path;
};

}  // namespace tov
