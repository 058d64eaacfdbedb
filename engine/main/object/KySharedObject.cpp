// The live-object count behind every engine object.
#include "engine/main/object/KySharedObject.h"

namespace {

// Counts the engine objects alive: construction adds one, destruction takes one away, and
// DeleteThis leads to the destructor. Relaxed order suffices because the number guards no other
// data.
std::atomic<uint32_t> s_liveObjects{0};

}  // namespace

KySharedObject::KySharedObject() {
    s_liveObjects.fetch_add(1, std::memory_order_relaxed);
}

KySharedObject::~KySharedObject() {
    s_liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

void KySharedObject::DeleteThis() {
    delete this;
}

uint32_t KySharedObject::GetLiveObjectCount() {
    return s_liveObjects.load(std::memory_order_relaxed);
}
