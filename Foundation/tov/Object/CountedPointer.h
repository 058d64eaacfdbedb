// The intrusive counted pointer shared by every reference-counted family:
// framework objects (IncRefCount/DecRefCount) and the file and JSON objects
// (AddRef/Release), which count through their own bases.
#pragma once

#include <cstddef>
#include <utility>

namespace tov {

struct IncDecCounting {
    template <typename T>
    static void Acquire(T* target) {
        target->IncRefCount();
    }
    template <typename T>
    static void Release(T* target) {
        target->DecRefCount();
    }
};

struct AddRefCounting {
    template <typename T>
    static void Acquire(T* target) {
        target->AddRef();
    }
    template <typename T>
    static void Release(T* target) {
        target->Release();
    }
};

template <typename T, typename Counting>
class CountedPointer {
public:
    CountedPointer() = default;
    CountedPointer(std::nullptr_t) {}              // NOLINT: implicit by design
    CountedPointer(T* target) : m_target(target) {  // NOLINT: implicit by design
        if (m_target != nullptr) Counting::Acquire(m_target);
    }
    CountedPointer(const CountedPointer& other) : CountedPointer(other.m_target) {}
    CountedPointer(CountedPointer&& other) noexcept : m_target(other.m_target) {
        other.m_target = nullptr;
    }
    template <typename U>
    CountedPointer(const CountedPointer<U, Counting>& other)  // NOLINT: implicit by design
        : CountedPointer(other.Get()) {}
    template <typename U>
    CountedPointer(CountedPointer<U, Counting>&& other) noexcept  // NOLINT: implicit by design
        : m_target(other.Detach()) {}
    ~CountedPointer() {
        if (m_target != nullptr) Counting::Release(m_target);
    }

    // Takes over a reference the caller already holds.
    static CountedPointer Adopt(T* target) {
        CountedPointer result;
        result.m_target = target;
        return result;
    }

    // The new target's reference is taken before the old one is released, so
    // that `p = p->next` cannot free the object it is about to hold.
    CountedPointer& operator=(T* target) {
        if (target == m_target) return *this;
        if (target != nullptr) Counting::Acquire(target);
        T* old = m_target;
        m_target = target;
        if (old != nullptr) Counting::Release(old);
        return *this;
    }
    CountedPointer& operator=(const CountedPointer& other) { return *this = other.m_target; }
    CountedPointer& operator=(CountedPointer&& other) noexcept {
        if (this != &other) {
            T* old = m_target;
            m_target = other.m_target;
            other.m_target = nullptr;
            if (old != nullptr) Counting::Release(old);
        }
        return *this;
    }
    CountedPointer& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

    // Gives the reference up without releasing it.
    T* Detach() {
        T* target = m_target;
        m_target = nullptr;
        return target;
    }

    T* Get() const { return m_target; }
    T* operator->() const { return m_target; }
    T& operator*() const { return *m_target; }
    explicit operator bool() const { return m_target != nullptr; }
    operator T*() const { return m_target; }  // NOLINT: implicit by design

private:
    T* m_target = nullptr;
};

}  // namespace tov
