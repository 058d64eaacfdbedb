// The atom pool: one map from digest to atom under one lock.
#include "files/FileNameAtom.h"

#include <nettle/md5.h>

#include <atomic>
#include <mutex>

#include "tov/Log/Log.h"
#include "tov/Threads/CriticalSection.h"

namespace {

struct AtomTableState {
    tov::CriticalSection lock;
    FileNameDigestMap<FileNameAtom*> atoms;
    FileNameAtom* emptyAtom = nullptr;
};

// The mutex guards creation and destruction of the state itself; the state's
// own lock guards the map. The state is made on first use, so an atom interned
// before Init still finds a table.
std::mutex g_stateMutex;
std::atomic<AtomTableState*> g_state{nullptr};

AtomTableState* GetState() {
    AtomTableState* state = g_state.load(std::memory_order_acquire);
    if (state != nullptr) return state;
    std::lock_guard<std::mutex> guard(g_stateMutex);
    state = g_state.load(std::memory_order_relaxed);
    if (state == nullptr) {
        state = tov::NewObject<AtomTableState>();
        g_state.store(state, std::memory_order_release);
    }
    return state;
}

}  // namespace

FileNameDigest ComputeFileNameDigest(const void* bytes, size_t length) {
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, length, static_cast<const uint8_t*>(bytes));
    FileNameDigest digest;
    md5_digest(&context, sizeof(digest.bytes), digest.bytes);
    return digest;
}

FileNameAtom::FileNameAtom(const char* text, int32_t length, const FileNameDigest& digest)
    : m_length(length), m_bucketHash(digest.BucketHash()), m_digest(digest) {
    m_text = static_cast<char*>(tov::Malloc(static_cast<size_t>(length) + 1));
    if (m_text != nullptr) {
        std::memcpy(m_text, text, static_cast<size_t>(length));
        m_text[length] = '\0';
    }
}

FileNameAtom::~FileNameAtom() {
    tov::Free(m_text);
}

FileNameAtom* FileNameAtom::Intern(const char* text, int32_t length) {
    if (text == nullptr) text = "";
    if (length < 0) length = static_cast<int32_t>(std::strlen(text));
    FileNameDigest digest = ComputeFileNameDigest(text, static_cast<size_t>(length));
    AtomTableState* state = GetState();
    tov::ScopedLock lock(state->lock);
    auto found = state->atoms.find(digest);
    FileNameAtom* atom = nullptr;
    if (found != state->atoms.end()) {
        atom = found->second;
    } else {
        atom = new FileNameAtom(text, length, digest);
        state->atoms.emplace(digest, atom);
    }
    ++atom->m_refCount;
    return atom;
}

void FileNameAtom::AddRef() {
    tov::ScopedLock lock(GetState()->lock);
    ++m_refCount;
}

void FileNameAtom::Release() {
    AtomTableState* state = GetState();
    tov::ScopedLock lock(state->lock);
    if (--m_refCount > 0) return;
    state->atoms.erase(m_digest);
    delete this;
}

int32_t FileNameAtom::GetRefCount() const {
    tov::ScopedLock lock(GetState()->lock);
    return m_refCount;
}

void FileNameAtomTable::Init() {
    AtomTableState* state = GetState();
    tov::ScopedLock lock(state->lock);  // recursive: Intern takes it again
    if (state->emptyAtom == nullptr) state->emptyAtom = FileNameAtom::Intern("", 0);
}

void FileNameAtomTable::Shutdown() {
    std::lock_guard<std::mutex> guard(g_stateMutex);
    AtomTableState* state = g_state.load(std::memory_order_relaxed);
    if (state == nullptr) return;
    {
        tov::ScopedLock lock(state->lock);
        FileNameAtom* empty = state->emptyAtom;
        state->emptyAtom = nullptr;
        if (empty != nullptr && --empty->m_refCount == 0) {
            state->atoms.erase(empty->m_digest);
            delete empty;
        }
        if (!state->atoms.empty()) {
            // Freeing the map now would leave those atoms pointing at nothing;
            // keeping it costs a little memory at exit.
            TOV_LOG(tov::kLogErr1, "File name atoms still referenced at shutdown: %zu",
                    state->atoms.size());
            return;
        }
    }
    g_state.store(nullptr, std::memory_order_release);
    tov::DeleteObject(state);
}

size_t FileNameAtomTable::GetAtomCount() {
    AtomTableState* state = g_state.load(std::memory_order_acquire);
    if (state == nullptr) return 0;
    tov::ScopedLock lock(state->lock);
    return state->atoms.size();
}

bool SplitNextPathComponent(const char*& cursor, FileNameAtomPtr& atom) {
    if (cursor == nullptr || *cursor == '\0') return false;
    const char* end = cursor;
    while (*end != '\0' && *end != '/' && *end != '\\') ++end;
    atom = FileNameAtomPtr::Adopt(FileNameAtom::Intern(cursor, static_cast<int32_t>(end - cursor)));
    cursor = *end != '\0' ? end + 1 : end;
    return true;
}
