// Interned strings: one copy of each text per process, shared by counted
// handles that compare by pointer. KyFixedString is the scene-graph layer's
// name for the same handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

namespace tov {

// A handle to an interned text; the null handle stands for no string at all.
// Copies and releases are interlocked and may happen on any thread.
class InternedString {
public:
    // Texts of this many bytes or more cannot be interned: the block keeps a
    // 16-bit length.
    static constexpr size_t kMaxLength = 0xFFFF;

    InternedString() = default;
    // Null for a null pointer, for a text too long to intern, or before the
    // table exists.
    InternedString(const char* text);
    InternedString(const InternedString& other);
    InternedString& operator=(const InternedString& other);
    ~InternedString();

    bool Exists() const { return m_text != nullptr; }
    uint32_t GetLength() const;
    // Same text (two nulls included); false when only one is null; else bytes.
    bool Equals(const char* text) const;
    bool EqualsNoCase(const char* text) const;
    // True for the handle's own text; false when either is null or the text
    // searched for is empty; else whether it occurs.
    bool Contains(const char* text) const;
    bool ContainsNoCase(const char* text) const;

    operator const char*() const { return m_text; }
    const char* GetText() const { return m_text; }
    // Handles of one text are one pointer.
    bool operator==(const InternedString& other) const { return m_text == other.m_text; }

    // The text's count, the table's own reference included; 0 for null.
    int32_t GetRefCount() const;

private:
    void Release();

    const char* m_text = nullptr;
};

// The process-wide table of interned texts: 513 buckets under one lock.
class InternedStringTable {
public:
    static constexpr uint32_t kBucketCount = 513;

    // Null before Init and after Shutdown.
    static InternedStringTable* Get();
    // The foundation's start-up and shutdown. Texts still referenced at
    // shutdown are left alone; their later releases find no table.
    static bool Init();
    static void Shutdown();

    // The text's entry with one more reference, or a new entry with two (the
    // caller's and the table's). Null for null and for texts of kMaxLength + 1
    // bytes or more.
    const char* AddString(const char* text);
    // Frees the entry when only the table's reference is left under the lock.
    void RemoveString(const char* text, uint32_t bucket);

    static uint32_t BucketOf(const char* text, size_t length);
    // Entries currently held, over all buckets.
    uint32_t GetEntryCount();

    TOV_DECLARE_ALLOCATION

private:
    InternedStringTable();
    ~InternedStringTable() = default;

    using Bucket = std::vector<char*, StdAllocator<char*>>;
    // Every bucket is guarded by m_lock.
    Bucket m_buckets[kBucketCount];
    CriticalSection m_lock;
};

}  // namespace tov

// The scene-graph layer's name for the interned-string handle, with the
// helpers of its arrays of handles.
class KyFixedString : public tov::InternedString {
public:
    using tov::InternedString::InternedString;
    KyFixedString() = default;
    KyFixedString(const tov::InternedString& other) : tov::InternedString(other) {}

    // n null handles after a count word; null when the block cannot be had.
    static KyFixedString* AllocateArray(uint32_t count);
    // Destroys the handles from the last to the first and frees the block.
    static void DeleteArray(KyFixedString* array);
};

// A bounded array of handles that knows how many of its entries are not null.
class KyFixedStringArray {
public:
    KyFixedStringArray(uint16_t maxSize, uint16_t growBy);
    virtual ~KyFixedStringArray();
    KyFixedStringArray(const KyFixedStringArray&) = delete;
    KyFixedStringArray& operator=(const KyFixedStringArray&) = delete;

    // Changes the maximum; entries at n and above are dropped.
    void SetSize(uint16_t n);
    // Stores a handle at an index below the maximum; false (nothing stored)
    // for an index at or beyond it.
    bool SetAt(uint16_t index, const KyFixedString& handle);

    uint16_t GetSize() const { return m_size; }
    uint16_t GetMaxSize() const { return m_maxSize; }
    uint16_t GetEffectiveSize() const { return m_nonEmptyCount; }
    uint16_t GetGrowBy() const { return m_growBy; }
    // The null handle for an index at or beyond the size.
    const KyFixedString& GetAt(uint16_t index) const;

    TOV_DECLARE_ALLOCATION

private:
    KyFixedString* m_array = nullptr;
    uint16_t m_maxSize = 0;
    uint16_t m_size = 0;
    uint16_t m_nonEmptyCount = 0;
    uint16_t m_growBy = 0;
};
