// Loading, saving and editing of asset-web graphs.
#include "tov/Assets/AssetWeb/AssetWebGraph.h"

#include "tov/Assets/AssetWeb/AssetWebTripleReader.h"
#include "tov/Assets/AssetWeb/AssetWebTripleWriter.h"
#include "tov/Files/FilePath.h"

namespace tov {

bool AssetWebGraph::Load(const utf8string& path) {
    m_path = FilePath::ToNativeSeparators(path);
    AssetWebTripleReader reader(*this, m_path);
    m_loaded = reader.ReadFile(m_path, true);
    m_modified = false;
    return m_loaded;
}

int32_t AssetWebGraph::Save(bool force) {
    if (!m_modified && !force) return 1;
    if (m_triples.empty()) {
        if (!AssetWebTripleWriter::DeleteFile(m_path)) return -1;
        m_modified = false;
        return 0;
    }
    AssetWebTripleWriter writer;
    if (!writer.Open(m_path, true)) return -1;
    for (const AssetWebTriple& triple : m_triples) writer.Write(triple);
    if (!writer.Close()) return -1;
    m_modified = false;
    return 0;
}

void AssetWebGraph::Find(const AssetWebTriple& pattern, AssetWebTripleList& out) const {
    for (const AssetWebTriple& triple : m_triples) {
        if (triple.Matches(pattern)) out.push_back(triple);
    }
}

bool AssetWebGraph::Contains(const AssetWebTriple& pattern) const {
    for (const AssetWebTriple& triple : m_triples) {
        if (triple.Matches(pattern)) return true;
    }
    return false;
}

void AssetWebGraph::Add(const AssetWebTriple& triple) {
    if (Contains(triple)) return;
    m_triples.push_back(triple);
    m_modified = true;
}

void AssetWebGraph::Set(const AssetWebTriple& triple) {
    const AssetWebTriple pattern(triple.subject, triple.predicate, utf8string(), triple.subjectKind,
                                 triple.predicateKind, kAssetWebAny);
    for (AssetWebTriple& held : m_triples) {
        if (!held.Matches(pattern)) continue;
        if (held.object != triple.object || held.objectKind != triple.objectKind) {
            held.object = triple.object;
            held.objectKind = triple.objectKind;
            m_modified = true;
        }
        return;
    }
    m_triples.push_back(triple);
    m_modified = true;
}

bool AssetWebGraph::IsLoaded(bool keep) {
    if (!keep) {
        m_triples.clear();
        m_loaded = false;
        m_modified = false;
    }
    return m_loaded;
}

}  // namespace tov
