// Property and tag tables of the asset-web metadata.
#include "tov/Assets/AssetWeb/AssetWebInstance.h"

#include "tov/Assets/AssetWeb/AssetWebTripleReader.h"
#include "tov/Assets/AssetWeb/AssetWebTripleWriter.h"
#include "tov/Files/FilePath.h"

namespace tov {
namespace {

// Buckets asked for at construction; the table rounds up to a prime and
// grows past one entry per bucket.
constexpr size_t kInitialBuckets = 100;

}  // namespace

size_t AssetWebTextHash::operator()(const utf8string& text) const noexcept {
    uint32_t hash = 0;
    for (char byte : text) {
        hash = 5 * hash + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
    }
    return hash;
}

AssetWebTriple AssetWebInstance::Iterator::operator*() const {
    return m_owner->MakeEntry(m_entry->first, m_entry->second);
}

AssetWebInstance::AssetWebInstance(const utf8string& predicate, bool reverse,
                                   const utf8string& fixedValue)
    : m_reverse(reverse),
      m_forward(kInitialBuckets),
      m_predicate(predicate),
      m_fixedValue(fixedValue),
      m_reverseIndex(kInitialBuckets) {}

AssetWebTriple AssetWebInstance::MakeEntry(const utf8string& subject,
                                           const utf8string& value) const {
    return AssetWebTriple(subject, m_predicate, value);
}

bool AssetWebInstance::Load(const utf8string& path) {
    m_path = FilePath::ToNativeSeparators(path);
    AssetWebTripleReader reader(*this, m_path);
    m_loaded = reader.ReadFile(m_path, false);
    m_modified = false;
    return m_loaded;
}

void AssetWebInstance::Add(const AssetWebTriple& triple) {
    m_forward[triple.subject] = m_fixedValue.empty() ? triple.object : m_fixedValue;
    m_modified = true;
    if (m_reverse && triple.predicate == m_predicate) {
        m_reverseIndex[triple.object].push_back(triple.subject);
    }
}

void AssetWebInstance::AddSubject(const utf8string& subject, const utf8string& object) {
    Add(AssetWebTriple(subject, m_predicate, object));
}

void AssetWebInstance::Find(const AssetWebTriple& pattern, AssetWebTripleList& out) const {
    if (pattern.subjectKind == kAssetWebAny) {
        if (pattern.predicate != m_predicate) return;
        if (!m_reverse) {
            for (Iterator it = begin(); it != end(); ++it) {
                AssetWebTriple entry = *it;
                if (entry.Matches(pattern)) out.push_back(std::move(entry));
            }
            return;
        }
        auto found = m_reverseIndex.find(pattern.object);
        if (found == m_reverseIndex.end()) return;
        for (const utf8string& subject : found->second) {
            out.push_back(MakeEntry(subject, pattern.object));
        }
        return;
    }
    auto found = m_forward.find(pattern.subject);
    if (found == m_forward.end()) return;
    AssetWebTriple entry = MakeEntry(found->first, found->second);
    if (entry.Matches(pattern)) out.push_back(std::move(entry));
}

void AssetWebInstance::Intersect(AssetWebTripleList& triples) const {
    std::erase_if(triples,
                  [this](const AssetWebTriple& triple) { return !HasSubject(triple.subject); });
}

void AssetWebInstance::AppendAll(AssetWebTripleList& out) const {
    for (Iterator it = begin(); it != end(); ++it) out.push_back(*it);
}

int32_t AssetWebInstance::Save(bool force) {
    if (!m_modified && !force) return 1;
    if (m_forward.empty()) {
        Clear(true);
        return 0;
    }
    AssetWebTripleWriter writer;
    if (!writer.Open(m_path, false)) return -1;
    for (Iterator it = begin(); it != end(); ++it) writer.Write(*it);
    if (!writer.Close()) return -1;
    m_modified = false;
    return 0;
}

void AssetWebInstance::Clear(bool deleteFile) {
    m_forward.clear();
    if (m_reverse) m_reverseIndex.clear();
    m_loaded = false;
    m_modified = false;
    if (deleteFile) AssetWebTripleWriter::DeleteFile(m_path);
}

const utf8string* AssetWebInstance::GetValue(const utf8string& subject) const {
    auto found = m_forward.find(subject);
    return found == m_forward.end() ? nullptr : &found->second;
}

}  // namespace tov
