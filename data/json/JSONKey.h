// Interned member names: one live key per distinct text, shared by every
// object member and string value with that text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "data/json/JSONValue.h"
#include "tov/Strings/utf8string.h"

class JSONKey {
public:
    // The live key for the text, created when absent; one reference for the
    // caller. Null before JSONLibraryStartup, or for a null text.
    static JSONKeyPtr Intern(const char* text);
    static JSONKeyPtr Intern(const char* bytes, size_t byteCount);
    // The same with the text's TextHash already known (the parser's).
    static JSONKeyPtr Intern(const char* bytes, size_t byteCount, uint64_t textHash);
    // The live key for the text, or null when no key has that text; never
    // creates one (a name no key has cannot be any member's name).
    static JSONKeyPtr Find(const char* bytes, size_t byteCount);

    // Inline: every member name and string value a parse makes takes one.
    int32_t AddRef() const { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    // `count` references at once: a parse counts the names it hands out from
    // its caches and adds them together (the parser's ParseInterning).
    void AddRefs(uint32_t count) const {
        m_count.fetch_add(static_cast<int32_t>(count), std::memory_order_relaxed);
    }
    // At zero the key leaves the key table and is freed.
    int32_t Release() const;
    // Within a JSONReleaseScope the release is gathered: the releases of one
    // key drop its count together, at most once an outermost scope (one
    // atomic operation for a name that a thousand members share); outside
    // one it is made at once.
    static void DeferRelease(const JSONKey* key);
    // Makes the releases gathered on this thread (JSONReleaseScope's end).
    static void ReleaseDeferred();

    // Member order: smaller hash first, then strcmp order of the bytes.
    // Inline: a parse orders every object's members by it.
    static bool Compare(const JSONKey* left, const JSONKey* right) {
        // One key per text: the same key is never ordered before itself.
        if (left == right) return false;
        if (left->m_hash != right->m_hash) return left->m_hash < right->m_hash;
        return CompareTexts(left, right);
    }

    // How the key table finds a text: a fast 64-bit hash of the bytes. It
    // orders nothing (members follow GetHash); tables of the parser use it too.
    static uint64_t TextHash(const char* bytes, size_t byteCount);
    // Spreads a 64-bit value's bits over the whole word: the parser's number
    // table hashes a double's bits with it.
    static uint64_t MixHash(uint64_t value) { return Fold(value ^ kHashFirst, kHashSecond); }

    // Zero-terminated; GetSize bytes before the terminator.
    const char* GetText() const { return reinterpret_cast<const char*>(this + 1); }
    size_t GetSize() const { return m_size; }
    uint32_t GetHash() const { return m_hash; }
    int32_t GetRefCount() const { return m_count.load(std::memory_order_relaxed); }

    // Start-up and shutdown of the key table (JSONLibraryStartup/Shutdown).
    static void StartupTable();
    static void ShutdownTable();
    // Number of live keys in the table.
    static size_t GetTableCount();
    // Counts the library's start-ups: 0 while the key table is down, a new
    // number from each JSONLibraryStartup on (what JSONHeldKey checks its
    // key against).
    static uint32_t GetTableStart() { return s_tableStart.load(std::memory_order_acquire); }
    // The key for the text with a reference that the key table keeps until
    // its shutdown (JSONHeldKey); null as Intern's. Borrowed: valid until
    // JSONLibraryShutdown.
    static const JSONKey* Hold(const char* text);

    // Drops `count` references at once (the last ones under the table's
    // lock, as Release).
    void ReleaseCount(uint32_t count) const;
    // ReleaseCount of counts[i] references of each keys[i] (a tree freed
    // whole), the last references under one hold of the lock for all of
    // them rather than one each.
    static void ReleaseCounts(const JSONKey* const* keys, const uint32_t* counts, size_t count);

private:
    static constexpr uint64_t kHashFirst = 0xA0761D6478BD642Full;
    static constexpr uint64_t kHashSecond = 0xE7037ED1A0B428DBull;
    // One multiplication into 128 bits, the halves folded together: the step
    // of TextHash and MixHash.
    static uint64_t Fold(uint64_t left, uint64_t right) {
        const unsigned __int128 product = static_cast<unsigned __int128>(left) * right;
        return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
    }

    // The texts of two keys of one hash, in strcmp order.
    static bool CompareTexts(const JSONKey* left, const JSONKey* right);

    JSONKey(const char* bytes, size_t byteCount, uint64_t textHash);
    JSONKey(const JSONKey&) = delete;
    JSONKey& operator=(const JSONKey&) = delete;
    ~JSONKey() = default;
    // A key and its text are one block: a lookup that finds the key reads
    // its text from the same lines, and a key costs one allocation.
    static JSONKey* Create(const char* bytes, size_t byteCount, uint64_t textHash);
    void Destroy() const;

    static std::atomic<uint32_t> s_tableStart;

    uint64_t m_textHash;  // where the key table keeps it
    uint32_t m_size;
    uint32_t m_hash;
    // Atomic whatever JSONThreadSafe says: keys are shared with the loader
    // thread's parses even while the content database builds its tree.
    mutable std::atomic<int32_t> m_count{0};
    // The text follows the key.
};

// A member name that code builds objects with over and over (a panel's
// names), interned once per start of the library and held by the key table
// until its shutdown: an object made with it neither takes the table's lock
// for the name nor, when it is the only object that has the name, frees the
// key as it goes and makes it again the next time. Any thread; a static of
// the code that uses it.
class JSONHeldKey {
public:
    explicit constexpr JSONHeldKey(const char* text) : m_text(text) {}
    JSONHeldKey(const JSONHeldKey&) = delete;
    JSONHeldKey& operator=(const JSONHeldKey&) = delete;

    // The key with one reference for the caller (what the setters consume);
    // null before JSONLibraryStartup, as Intern's.
    JSONKeyPtr Get() const {
        const uint32_t start = JSONKey::GetTableStart();
        if (start != 0 && m_start.load(std::memory_order_acquire) == start) {
            const JSONKey* key = m_key.load(std::memory_order_relaxed);
            key->AddRef();
            return JSONKeyPtr::Adopt(const_cast<JSONKey*>(key));
        }
        return Refresh(start);
    }

private:
    // The first use after a start-up: the key of an earlier start is no
    // key of the table any more.
    JSONKeyPtr Refresh(uint32_t start) const;

    const char* m_text;
    // Written before m_start, read after it: a key read under a start that
    // matches is that start's.
    mutable std::atomic<const JSONKey*> m_key{nullptr};
    mutable std::atomic<uint32_t> m_start{0};
};

// The key's text, or null for a null key.
inline const char* JSONKeyText(const JSONKey* key) {
    return key != nullptr ? key->GetText() : nullptr;
}
