// The counted reference through which JSON values and keys are held.
#pragma once

#include <cstddef>
#include <utility>

// T provides AddRef() and Release(), both callable on a const object.
template <typename T>
class JSONPtr {
public:
    JSONPtr() = default;
    JSONPtr(std::nullptr_t) {}               // NOLINT: implicit by design
    JSONPtr(T* target) : m_target(target) {  // NOLINT: implicit by design
        if (m_target != nullptr) m_target->AddRef();
    }
    JSONPtr(const JSONPtr& other) : JSONPtr(other.m_target) {}
    JSONPtr(JSONPtr&& other) noexcept : m_target(other.m_target) { other.m_target = nullptr; }
    template <typename U>
    JSONPtr(const JSONPtr<U>& other) : JSONPtr(other.Get()) {}  // NOLINT: implicit by design
    template <typename U>
    JSONPtr(JSONPtr<U>&& other) noexcept : m_target(other.Detach()) {}  // NOLINT
    ~JSONPtr() {
        if (m_target != nullptr) m_target->Release();
    }

    // Takes over a reference the caller already owns.
    static JSONPtr Adopt(T* target) {
        JSONPtr result;
        result.m_target = target;
        return result;
    }

    // The new target is referenced before the old one is released, so that
    // `p = p->child` cannot free what it is about to hold.
    JSONPtr& operator=(T* target) {
        if (target == m_target) return *this;
        if (target != nullptr) target->AddRef();
        T* old = m_target;
        m_target = target;
        if (old != nullptr) old->Release();
        return *this;
    }
    JSONPtr& operator=(const JSONPtr& other) { return *this = other.m_target; }
    JSONPtr& operator=(JSONPtr&& other) noexcept {
        if (this != &other) {
            T* old = m_target;
            m_target = other.m_target;
            other.m_target = nullptr;
            if (old != nullptr) old->Release();
        }
        return *this;
    }
    JSONPtr& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

    // Hands the reference to the caller.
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
