// A property table of the asset-web metadata: one value per subject for one
// predicate (or one tag), with an optional reverse index by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tov/Assets/AssetWeb/AssetWebTriple.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/utf8string.h"

namespace tov {

// h = 5h + c over the bytes, each taken as a signed 8-bit value.
struct AssetWebTextHash {
    size_t operator()(const utf8string& text) const noexcept;
};

class AssetWebInstance {
    using ForwardMap =
        std::unordered_map<utf8string, utf8string, AssetWebTextHash, std::equal_to<utf8string>,
                           StdAllocator<std::pair<const utf8string, utf8string>>>;

public:
    using SubjectList = std::vector<utf8string, StdAllocator<utf8string>>;

    // Walks the entries as (subject, predicate, value) statements in the
    // forward table's order.
    class Iterator {
    public:
        AssetWebTriple operator*() const;
        Iterator& operator++() {
            ++m_entry;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_entry == other.m_entry; }

    private:
        friend class AssetWebInstance;
        Iterator(const AssetWebInstance* owner, ForwardMap::const_iterator entry)
            : m_owner(owner), m_entry(entry) {}
        const AssetWebInstance* m_owner;
        ForwardMap::const_iterator m_entry;
    };

    // A tag table passes its tag name as fixedValue: every subject then
    // stores it, whatever the statement's object.
    AssetWebInstance(const utf8string& predicate, bool reverse, const utf8string& fixedValue);

    // Each statement of the file goes through Add; a file's last line without
    // its line end is not taken. A missing file loads as empty. Answers loaded.
    bool Load(const utf8string& path);
    // A later statement for a subject replaces its value; the reverse index
    // keeps every subject ever added under a value, duplicates included.
    void Add(const AssetWebTriple& triple);
    void AddSubject(const utf8string& subject, const utf8string& object);

    // With an "any" subject: the entries whose value matches (through the
    // reverse index when there is one), provided the pattern names this
    // table's predicate. Otherwise the subject's entry when it matches.
    void Find(const AssetWebTriple& pattern, AssetWebTripleList& out) const;
    // Appends every entry for which test(entry, pattern) is true.
    template <typename Test>
    void FindIf(const AssetWebTriple& pattern, Test&& test, AssetWebTripleList& out) const {
        for (Iterator it = begin(); it != end(); ++it) {
            AssetWebTriple entry = *it;
            if (test(entry, pattern)) out.push_back(std::move(entry));
        }
    }
    // Keeps, in order, the statements whose subject has an entry here.
    void Intersect(AssetWebTripleList& triples) const;
    void AppendAll(AssetWebTripleList& out) const;

    Iterator begin() const { return Iterator(this, m_forward.begin()); }
    Iterator end() const { return Iterator(this, m_forward.end()); }

    // 1: not modified and not forced. 0: written, or cleared with its file
    // when empty. -1: the file could not be opened or written.
    int32_t Save(bool force);
    void Clear(bool deleteFile);

    bool HasSubject(const utf8string& subject) const { return m_forward.count(subject) != 0; }
    // The subject's value, or null.
    const utf8string* GetValue(const utf8string& subject) const;
    size_t GetCount() const { return m_forward.size(); }
    bool IsLoaded() const { return m_loaded; }
    bool IsModified() const { return m_modified; }
    const utf8string& GetPredicate() const { return m_predicate; }
    // With '\' separators.
    const utf8string& GetPath() const { return m_path; }

private:
    using ReverseMap =
        std::unordered_map<utf8string, SubjectList, AssetWebTextHash, std::equal_to<utf8string>,
                           StdAllocator<std::pair<const utf8string, SubjectList>>>;

    AssetWebTriple MakeEntry(const utf8string& subject, const utf8string& value) const;

    bool m_loaded = false;
    bool m_reverse = false;
    bool m_modified = false;
    utf8string m_path;
    ForwardMap m_forward;
    utf8string m_predicate;
    utf8string m_fixedValue;
    ReverseMap m_reverseIndex;
};

}  // namespace tov
