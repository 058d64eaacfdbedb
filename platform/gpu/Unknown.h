// Reference counting of every object of the device layer. An object starts
// with one reference, owned by whoever created it; Release of the last one
// destroys it. Counts are atomic, so a reference may be dropped on any
// thread; every other call on an object belongs to its device's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace gpu {

using ULONG = uint32_t;

class IUnknown {
public:
    // Virtual so that the surfaces of a texture's levels can count on their
    // texture, as Direct3D's do.
    virtual ULONG AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
    virtual ULONG Release() {
        const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    IUnknown() = default;
    virtual ~IUnknown() = default;
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

private:
    std::atomic<ULONG> references_{1};
};

// Holds one reference; for callers who would rather not count by hand.
template <typename T>
class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller owns (what a Create call handed out).
    static Ref Adopt(T* object) {
        Ref ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own.
    static Ref Share(T* object) {
        if (object) object->AddRef();
        return Adopt(object);
    }
    Ref(const Ref& other) : object_(other.object_) {
        if (object_) object_->AddRef();
    }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref other) {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() { Reset(); }

    void Reset() {
        if (object_) std::exchange(object_, nullptr)->Release();
    }
    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // For the out-parameter of a Create or Get call; drops what was held.
    T** Out() {
        Reset();
        return &object_;
    }

private:
    T* object_ = nullptr;
};

}  // namespace gpu
