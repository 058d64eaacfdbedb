// The memory overlay: registered entries keyed by their upper-cased name.
#include "files/MemoryOverlayFileSystem.h"

#include <cstring>

namespace {

const char kConfigTextName[] = "Config.ini";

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

// Entries never change once registered, so the file reads them without a lock.
class MemoryOverlayFile : public IFile {
public:
    MemoryOverlayFile(MemoryOverlayFileSystem* overlay, const MemoryOverlayEntry* entry)
        : m_overlay(overlay), m_entry(entry) {}

    uint32_t Read(void* destination, uint32_t count) override {
        if (m_entry == nullptr || m_position >= m_entry->size) return 0;
        uint32_t available = m_entry->size - m_position;
        if (count > available) count = available;
        if (count == 0) return 0;
        std::memcpy(destination, m_entry->data + m_position, count);
        m_position += count;
        return count;
    }
    uint32_t GetSize() override { return m_entry != nullptr ? m_entry->size : 0; }
    uint32_t Tell() override { return m_entry != nullptr ? m_position : 0; }
    // Unlike a memory file, the end itself is refused.
    bool Seek(uint32_t position) override {
        if (m_entry == nullptr || position >= m_entry->size) return false;
        m_position = position;
        return true;
    }
    uint64_t GetModificationTime() override {
        return m_entry != nullptr ? m_entry->modificationTime : 0;
    }
    bool IsOpen() override { return m_entry != nullptr; }
    void Close() override {
        m_entry = nullptr;
        m_overlay = nullptr;
    }
    // Callers that write their settings back expect success; nothing changes.
    bool Write(const void*, uint32_t) override { return true; }

private:
    CountedPtr<MemoryOverlayFileSystem> m_overlay;
    const MemoryOverlayEntry* m_entry;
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
    for (auto& entry : m_entries) {
        tov::Free(entry.second->data);
        delete entry.second;
    }
}

bool MemoryOverlayFileSystem::SetConfigText(void* data, uint32_t size) {
    FileString keyText = MakeKeyText(kConfigTextName);
    FileNameAtomPtr key = FileNameAtomPtr::Adopt(FileNameAtom::Intern(keyText.c_str()));
    tov::ScopedLock lock(m_lock);
    if (m_entries.count(key->GetDigest()) != 0) return false;
    MemoryOverlayEntry* entry = new MemoryOverlayEntry;
    entry->key = key;
    entry->data = static_cast<uint8_t*>(data);
    entry->size = size;
    m_entries.emplace(key->GetDigest(), entry);
    return true;
}

MemoryOverlayEntry* MemoryOverlayFileSystem::FindEntry(const char* path) {
    FileString keyText = MakeKeyText(path);
    FileNameDigest digest = ComputeFileNameDigest(keyText.data(), keyText.size());
    auto found = m_entries.find(digest);
    return found != m_entries.end() ? found->second : nullptr;
}

bool MemoryOverlayFileSystem::OpenFile(const char* path, IFile** out) {
    if (path == nullptr) return false;
    {
        tov::ScopedLock lock(m_lock);
        MemoryOverlayEntry* entry = FindEntry(path);
        if (entry != nullptr) {
            *out = new MemoryOverlayFile(this, entry);
            return true;
        }
    }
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
