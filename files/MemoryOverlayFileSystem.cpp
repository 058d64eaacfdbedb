// The memory overlay: registered entries keyed by their upper-cased name.
#include "files/MemoryOverlayFileSystem.h"

#include <cstring>

namespace {

// Keeps a map from the digest of a normalised name to a heap-allocated entry that holds a buffer.
// SetConfigText and SetFile change the map; OpenFile and QueryFile look in it first and ask the
// inner file system when no entry matches. Both sides pass names through MakeKeyText and must keep
// sharing it, or registered names are no longer found. Lookups and changes take m_lock, while an
// opened file works on its own buffer reference and needs no lock.
const char kConfigTextName[] = "Config.ini";

// Turns data\Maps/a.txt into DATA/MAPS/A.TXT; bytes outside a to z pass through, so accented
// letters still differ by case.
FileString MakeKeyText(const char* path) {
    FileString key(path);
    for (char& c : key) {
        if (c == '\\') {
            c = '/';
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return key;
}

// A buffer's bytes never change, so the file reads them without a lock; it
// holds the buffer, which outlives a replaced or removed entry.
class MemoryOverlayFile : public IFile {
public:
    explicit MemoryOverlayFile(MemoryBuffer* buffer) : m_buffer(buffer) {}

    uint32_t Read(void* destination, uint32_t count) override {
        if (!m_buffer || m_position >= m_buffer->GetSize()) return 0;
        // Cannot wrap, as the position is below the size here. With size 12 and position 10, a
        // request for 8 bytes is cut to 2.
        uint32_t available = m_buffer->GetSize() - m_position;
        if (count > available) count = available;
        if (count == 0) return 0;
        std::memcpy(destination, m_buffer->GetData() + m_position, count);
        m_position += count;
        return count;
    }
    uint32_t GetSize() override { return m_buffer ? m_buffer->GetSize() : 0; }
    uint32_t Tell() override { return m_buffer ? m_position : 0; }
    // Unlike a memory file, the end itself is refused.
    bool Seek(uint32_t position) override {
        // An empty buffer therefore refuses even position 0.
        if (!m_buffer || position >= m_buffer->GetSize()) return false;
        m_position = position;
        return true;
    }
    uint64_t GetModificationTime() override {
        return m_buffer ? m_buffer->GetModificationTime() : 0;
    }
    bool IsOpen() override { return static_cast<bool>(m_buffer); }
    void Close() override { m_buffer = nullptr; }
    // Callers that write their settings back expect success; nothing changes.
    bool Write(const void*, uint32_t) override { return true; }

private:
    MemoryBufferPtr m_buffer;
    uint32_t m_position = 0;
};

}  // namespace

MemoryOverlayFileSystem* MemoryOverlayFileSystem::Create(IFileSystem* inner, uint32_t priority) {
    if (inner == nullptr) return nullptr;
    return new MemoryOverlayFileSystem(inner, priority);
}

MemoryOverlayFileSystem::MemoryOverlayFileSystem(IFileSystem* inner, uint32_t priority)
    : m_inner(inner), m_priority(priority) {}

MemoryOverlayFileSystem::~MemoryOverlayFileSystem() {
    // Deleting an entry drops its buffer reference only; a file still open holds its own.
    for (auto& entry : m_entries) delete entry.second;
}

bool MemoryOverlayFileSystem::SetConfigText(void* data, uint32_t size) {
    FileString keyText = MakeKeyText(kConfigTextName);
    FileNameAtomPtr key = FileNameAtomPtr::Adopt(FileNameAtom::Intern(keyText.c_str()));
    tov::ScopedLock lock(m_lock);
    // Checked before the buffer is created, because from then on the buffer frees data and the
    // caller must not.
    if (m_entries.count(key->GetDigest()) != 0) return false;
    MemoryOverlayEntry* entry = new MemoryOverlayEntry;
    entry->key = key;
    entry->buffer = MemoryBuffer::Create(data, size, 0, &MemoryBuffer::FreeMallocedData, nullptr);
    m_entries.emplace(key->GetDigest(), entry);
    return true;
}

bool MemoryOverlayFileSystem::SetFile(const char* path, MemoryBuffer* buffer) {
    if (path == nullptr) return false;
    MemoryBufferPtr kept(buffer);  // a new buffer is released here when refused
    FileString keyText = MakeKeyText(path);
    FileNameAtomPtr key = FileNameAtomPtr::Adopt(FileNameAtom::Intern(keyText.c_str()));
    // Taken after kept and key are set up, so on return the lock is released before they are
    // destroyed.
    tov::ScopedLock lock(m_lock);
    auto found = m_entries.find(key->GetDigest());
    if (!kept) {
        if (found != m_entries.end()) {
            delete found->second;
            m_entries.erase(found);
        }
        return true;
    }
    if (found != m_entries.end()) {
        found->second->buffer = kept;
        return true;
    }
    MemoryOverlayEntry* entry = new MemoryOverlayEntry;
    entry->key = key;
    entry->buffer = kept;
    m_entries.emplace(key->GetDigest(), entry);
    return true;
}

MemoryOverlayEntry* MemoryOverlayFileSystem::FindEntry(const char* path) {
    FileString keyText = MakeKeyText(path);
    // Must equal the interned atom's GetDigest for the same text, since entries are stored under
    // that.
    FileNameDigest digest = ComputeFileNameDigest(keyText.data(), keyText.size());
    auto found = m_entries.find(digest);
    return found != m_entries.end() ? found->second : nullptr;
}

bool MemoryOverlayFileSystem::OpenFile(const char* path, IFile** out) {
    if (path == nullptr) return false;
    {
        // Held until the new file has its own buffer reference; otherwise SetFile on another
        // thread could delete the entry in between.
        tov::ScopedLock lock(m_lock);
        MemoryOverlayEntry* entry = FindEntry(path);
        if (entry != nullptr) {
            *out = new MemoryOverlayFile(entry->buffer.Get());
            return true;
        }
    }
    // Called with m_lock released, and with the caller's spelling, not the key text.
    return m_inner->OpenFile(path, out);
}

bool MemoryOverlayFileSystem::QueryFile(const char* path) {
    if (path == nullptr) return false;
    {
        tov::ScopedLock lock(m_lock);
        if (FindEntry(path) != nullptr) return true;
    }
    return m_inner->QueryFile(path);
}
