// The handle table of Flash values given to scripts.
#include "game/ui/service/GFxValueHandles.h"

#include <map>

namespace GFxValueHandles {
namespace {

// Values live in one map keyed by handle: Register copies a value, its owner and a share of its
// movie into an entry, both lookups read it, and Unregister drops it all.
struct Entry {
    uikit::Value value;
    uint32_t owner = 0;
    uikit::Ptr<uikit::MovieView> movie;  // null: given without one
};

std::map<uint64_t, Entry>& Table() {
    static std::map<uint64_t, Entry> table;
    return table;
}
uint64_t g_next = 0;

}  // namespace

uint64_t Register(const uikit::Value& value, uint32_t owner, uikit::MovieView* movie) {
    const uint64_t handle = ++g_next;
    Table()[handle] = Entry{value, owner, uikit::Ptr<uikit::MovieView>::Share(movie)};
    return handle;
}

uikit::MovieView* FindMovie(uint64_t handle) {
    const auto found = Table().find(handle);
    return found != Table().end() ? found->second.movie.Get() : nullptr;
}

void Unregister(uint64_t handle) { Table().erase(handle); }

const uikit::Value* Find(uint64_t handle, uint32_t* owner) {
    const auto found = Table().find(handle);
    if (found == Table().end()) return nullptr;
    if (owner != nullptr) *owner = found->second.owner;
    // The pointer leads into the map's own node: other handles may come and go meanwhile, but it
    // dangles once this one is unregistered, so callers copy what they keep.
    return &found->second.value;
}

uint32_t GetLiveCount() { return static_cast<uint32_t>(Table().size()); }

}  // namespace GFxValueHandles
