// The interned-string table and its handles. Each text lives in one block:
// an 8-byte header (count, length, bucket) followed by the text and its NUL;
// a handle points at the text, so it is a zero-terminated string itself.
#include "tov/Strings/InternedString.h"

#include <cstring>
#include <new>

#include "tov/Log/Log.h"
#include "tov/System/TextHelpers.h"

namespace tov {
namespace {

struct TextHeader {
    // The table's own reference included; changed only with atomic operations.
    std::atomic<int32_t> count;
    uint16_t length;
    uint16_t bucket;
};
static_assert(sizeof(TextHeader) == 8, "the text follows an 8-byte header");
static_assert(std::atomic<int32_t>::is_always_lock_free, "counts are changed without a lock");

TextHeader* HeaderOf(const char* text) {
    return reinterpret_cast<TextHeader*>(const_cast<char*>(text) - sizeof(TextHeader));
}

// Written by the start-up and shutdown on the main thread, read by any thread.
std::atomic<InternedStringTable*> g_table{nullptr};

constexpr size_t kInitialBucketRoom = 10;

}  // namespace

// ---------------------------------------------------------------- handles

InternedString::InternedString(const char* text) {
    if (text == nullptr) return;
    InternedStringTable* table = InternedStringTable::Get();
    if (table == nullptr) {
        TOV_LOG(kLogErr1, "InternedString: no table yet for \"%.64s\"", text);
        return;
    }
    m_text = table->AddString(text);
}

InternedString::InternedString(const InternedString& other) {
    if (other.m_text != nullptr) HeaderOf(other.m_text)->count.fetch_add(1);
    m_text = other.m_text;
}

InternedString& InternedString::operator=(const InternedString& other) {
    if (m_text == other.m_text) return *this;
    // The new reference first: other may be owned by what the release frees.
    const char* text = other.m_text;
    if (text != nullptr) HeaderOf(text)->count.fetch_add(1);
    Release();
    m_text = text;
    return *this;
}

InternedString::~InternedString() {
    Release();
}

void InternedString::Release() {
    if (m_text == nullptr) return;
    const char* text = m_text;
    m_text = nullptr;
    TextHeader* header = HeaderOf(text);
    // Read before the decrement: once the count is down, another thread may
    // free the block.
    uint32_t bucket = header->bucket;
    if (header->count.fetch_sub(1) - 1 != 1) return;
    InternedStringTable* table = InternedStringTable::Get();
    if (table != nullptr) table->RemoveString(text, bucket);
}

uint32_t InternedString::GetLength() const {
    return m_text != nullptr ? HeaderOf(m_text)->length : 0;
}

int32_t InternedString::GetRefCount() const {
    return m_text != nullptr ? HeaderOf(m_text)->count.load() : 0;
}

bool InternedString::Equals(const char* text) const {
    if (m_text == text) return true;
    if (m_text == nullptr || text == nullptr) return false;
    return std::strcmp(m_text, text) == 0;
}

bool InternedString::EqualsNoCase(const char* text) const {
    if (m_text == text) return true;
    if (m_text == nullptr || text == nullptr) return false;
    return Stricmp(m_text, text) == 0;
}

bool InternedString::Contains(const char* text) const {
    if (m_text == text && text != nullptr) return true;
    if (m_text == nullptr || text == nullptr || text[0] == '\0') return false;
    return std::strstr(m_text, text) != nullptr;
}

bool InternedString::ContainsNoCase(const char* text) const {
    if (m_text == text && text != nullptr) return true;
    if (m_text == nullptr || text == nullptr || text[0] == '\0') return false;
    size_t searched = std::strlen(text);
    uint32_t length = GetLength();
    for (uint32_t start = 0; start < length; ++start) {
        if (Strnicmp(m_text + start, text, searched) == 0) return true;
    }
    return false;
}

// ------------------------------------------------------------------ table

InternedStringTable* InternedStringTable::Get() {
    return g_table.load(std::memory_order_acquire);
}

bool InternedStringTable::Init() {
    if (Get() != nullptr) return true;
    void* memory = New(sizeof(InternedStringTable));
    if (memory == nullptr) return false;
    g_table.store(new (memory) InternedStringTable(), std::memory_order_release);
    return true;
}

void InternedStringTable::Shutdown() {
    InternedStringTable* table = g_table.exchange(nullptr, std::memory_order_acq_rel);
    delete table;
}

InternedStringTable::InternedStringTable() {
    for (Bucket& bucket : m_buckets) bucket.reserve(kInitialBucketRoom);
}

uint32_t InternedStringTable::BucketOf(const char* text, size_t length) {
    uint32_t hash = 0;
    for (size_t i = 0; i < length; ++i) {
        hash =
            33u * hash + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i])));
    }
    return hash % kBucketCount;
}

const char* InternedStringTable::AddString(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    if (length > InternedString::kMaxLength) {
        // Cutting the length to 16 bits would make the header lie about the
        // text: refuse it, and the caller holds the null handle.
        TOV_LOG(kLogErr1, "InternedString: text of %zu bytes refused (at most %zu)", length,
                InternedString::kMaxLength);
        return nullptr;
    }
    uint32_t bucketIndex = BucketOf(text, length);

    ScopedLock lock(m_lock);
    Bucket& bucket = m_buckets[bucketIndex];
    for (char* entry : bucket) {
        if (entry == text ||
            (HeaderOf(entry)->length == length && std::memcmp(entry, text, length) == 0)) {
            HeaderOf(entry)->count.fetch_add(1);
            return entry;
        }
    }

    size_t blockSize = (sizeof(TextHeader) + length + 1 + 3) & ~size_t{3};
    char* block = static_cast<char*>(Malloc(blockSize, 0));
    if (block == nullptr) return nullptr;
    TextHeader* header = new (block) TextHeader;
    header->count.store(2);
    header->length = static_cast<uint16_t>(length);
    header->bucket = static_cast<uint16_t>(bucketIndex);
    char* entry = block + sizeof(TextHeader);
    std::memcpy(entry, text, length + 1);
    bucket.push_back(entry);
    return entry;
}

void InternedStringTable::RemoveString(const char* text, uint32_t bucketIndex) {
    if (text == nullptr || bucketIndex >= kBucketCount) return;
    ScopedLock lock(m_lock);
    Bucket& bucket = m_buckets[bucketIndex];
    for (auto entry = bucket.begin(); entry != bucket.end(); ++entry) {
        if (*entry != text) continue;
        TextHeader* header = HeaderOf(text);
        // Above 1: another thread took a new handle since the count fell. At
        // 1 no handle exists, and new ones are only made under this lock.
        if (header->count.load() == 1) {
            header->count.store(0);
            bucket.erase(entry);
            header->~TextHeader();
            Free(header, kUnknownSize);
        }
        return;
    }
}

uint32_t InternedStringTable::GetEntryCount() {
    ScopedLock lock(m_lock);
    uint32_t count = 0;
    for (const Bucket& bucket : m_buckets) count += static_cast<uint32_t>(bucket.size());
    return count;
}

}  // namespace tov

// ------------------------------------------------------- scene-graph names

namespace {

// The count word sits in front of the handles, one handle wide so that the
// handles stay aligned.
static_assert(sizeof(KyFixedString) == sizeof(uint64_t), "a handle is one pointer");
constexpr size_t kCountWordSize = sizeof(uint64_t);

}  // namespace

KyFixedString* KyFixedString::AllocateArray(uint32_t count) {
    uint64_t bytes = uint64_t{count} * sizeof(KyFixedString) + kCountWordSize;
    // Requests beyond 32 bits are refused, as they could never be asked for.
    if (bytes > 0xFFFFFFFFull) return nullptr;
    char* block = static_cast<char*>(tov::NewArray(static_cast<size_t>(bytes)));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<uint64_t*>(block) = count;
    KyFixedString* array = reinterpret_cast<KyFixedString*>(block + kCountWordSize);
    for (uint32_t i = 0; i < count; ++i) new (&array[i]) KyFixedString();
    return array;
}

void KyFixedString::DeleteArray(KyFixedString* array) {
    if (array == nullptr) return;
    char* block = reinterpret_cast<char*>(array) - kCountWordSize;
    uint64_t count = *reinterpret_cast<uint64_t*>(block);
    for (uint64_t i = count; i > 0; --i) array[i - 1].~KyFixedString();
    tov::DeleteArray(block);
}

KyFixedStringArray::KyFixedStringArray(uint16_t maxSize, uint16_t growBy) : m_growBy(growBy) {
    SetSize(maxSize);
}

KyFixedStringArray::~KyFixedStringArray() {
    KyFixedString::DeleteArray(m_array);
}

void KyFixedStringArray::SetSize(uint16_t n) {
    if (n == m_maxSize) return;
    KyFixedString* array = nullptr;
    if (n > 0) {
        array = KyFixedString::AllocateArray(n);
        if (array == nullptr) {
            TOV_LOG(tov::kLogErr1, "KyFixedStringArray: no memory for %u entries", n);
            return;
        }
    }
    if (n < m_size) {
        for (uint16_t i = n; i < m_size; ++i) {
            if (m_array[i].Exists()) {
                m_array[i] = KyFixedString();
                --m_nonEmptyCount;
            }
        }
        m_size = n;
    }
    m_maxSize = n;
    for (uint16_t i = 0; i < m_size; ++i) array[i] = m_array[i];
    KyFixedString* old = m_array;
    m_array = array;
    KyFixedString::DeleteArray(old);
}

bool KyFixedStringArray::SetAt(uint16_t index, const KyFixedString& handle) {
    // Past the maximum there is no entry to write.
    if (index >= m_maxSize) return false;
    if (index < m_size) {
        if (!handle.Exists() && m_array[index].Exists()) --m_nonEmptyCount;
        if (handle.Exists() && !m_array[index].Exists()) ++m_nonEmptyCount;
    } else {
        m_size = static_cast<uint16_t>(index + 1);
        if (handle.Exists()) ++m_nonEmptyCount;
    }
    m_array[index] = handle;
    return true;
}

const KyFixedString& KyFixedStringArray::GetAt(uint16_t index) const {
    static const KyFixedString s_null;
    return index < m_size ? m_array[index] : s_null;
}
